#pragma once
// tlv::Float2, tlv::Float3, tlv::Float4: two, three and four 32-bit floats, the GPU-side vector
// types of the 3D code.

namespace tlv {

struct Float2 {
  float x = 0.0f;
  float y = 0.0f;

  constexpr bool operator==(const Float2&) const noexcept = default;
};

struct Float3 {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;

  constexpr Float3 operator+(const Float3& o) const noexcept { return {x + o.x, y + o.y, z + o.z}; }
  constexpr Float3 operator-(const Float3& o) const noexcept { return {x - o.x, y - o.y, z - o.z}; }
  constexpr Float3 operator-() const noexcept { return {-x, -y, -z}; }
  constexpr Float3 operator*(float s) const noexcept { return {x * s, y * s, z * s}; }
  constexpr bool operator==(const Float3&) const noexcept = default;
};

struct Float4 {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  float w = 0.0f;

  constexpr bool operator==(const Float4&) const noexcept = default;
};

constexpr float dot(const Float3& a, const Float3& b) noexcept { return a.x * b.x + a.y * b.y + a.z * b.z; }
constexpr Float3 cross(const Float3& a, const Float3& b) noexcept {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// The vector scaled to length 1; the zero vector stays zero.
Float3 normalize(const Float3& v) noexcept;
float length(const Float3& v) noexcept;

} // namespace tlv
