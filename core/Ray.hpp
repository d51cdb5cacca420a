#pragma once
// tlv::Ray: a half line from an origin along a direction.
#include "core/Vec3.hpp"

namespace tlv {

struct Ray {
  Vec3 origin;
  Vec3 direction{0.0, 0.0, 1.0};

  constexpr bool operator==(const Ray&) const noexcept = default;
  // The point at distance t along the direction.
  constexpr Vec3 at(double t) const noexcept { return origin + direction * t; }
};

} // namespace tlv
