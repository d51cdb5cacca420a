#pragma once
// tlv::Mat3x2: a 2D affine transform of six floats in the row-vector convention: a point (x, y)
// maps to (x * _11 + y * _21 + _31, x * _12 + y * _22 + _32).

namespace tlv {

struct Mat3x2 {
  float _11 = 1.0f, _12 = 0.0f;
  float _21 = 0.0f, _22 = 1.0f;
  float _31 = 0.0f, _32 = 0.0f;

  static constexpr Mat3x2 Identity() noexcept { return {}; }

  friend constexpr bool operator==(const Mat3x2&, const Mat3x2&) = default;
};

} // namespace tlv
