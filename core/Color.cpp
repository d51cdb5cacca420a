/*
 * Gamma-corrects a ColorF, returning black for g = 0 before the division is reached.
 */
#include "core/Color.hpp"

#include <cmath>

namespace tlv {

ColorF ColorF::gamma(double g) const {
  if (g == 0.0) return {0.0, 0.0, 0.0, a};
  const double e = 1.0 / g;
  return {std::pow(r, e), std::pow(this->g, e), std::pow(b, e), a};
}

} // namespace tlv
