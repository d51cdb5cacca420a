#pragma once
// tlv::Vec3: three doubles, the 3D positions, directions and sizes of the public 3D types.

namespace tlv {

struct Vec3 {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;

  constexpr Vec3 operator+(const Vec3& o) const noexcept { return {x + o.x, y + o.y, z + o.z}; }
  constexpr Vec3 operator-(const Vec3& o) const noexcept { return {x - o.x, y - o.y, z - o.z}; }
  constexpr Vec3 operator*(double s) const noexcept { return {x * s, y * s, z * s}; }
  constexpr bool operator==(const Vec3&) const noexcept = default;
};

} // namespace tlv
