/*
 * Length and scaling to unit length for Float3.
 */
#include "core/Float4.hpp"

#include <cmath>

namespace tlv {

float length(const Float3& v) noexcept { return std::sqrt(dot(v, v)); }

Float3 normalize(const Float3& v) noexcept {
  const float l = length(v);
  // The negated comparison also sends a NaN length to the zero vector.
  if (!(l > 0.0f)) return {};
  return v * (1.0f / l);
}

} // namespace tlv
