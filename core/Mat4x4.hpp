#pragma once
// tlv::Mat4x4: a 4 x 4 single-precision matrix of four rows, for row vectors (p' = p x M, the
// translation in row 3), the order in which the 3D vertex shaders receive it.
#include "core/Float4.hpp"

namespace tlv {

struct alignas(16) Mat4x4 {
  Float4 r[4]{};

  static constexpr Mat4x4 Identity() noexcept { return {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}}; }
  // The element of row `row`, column `column`.
  constexpr float at(int row, int column) const noexcept {
    const Float4& v = r[row];
    return column == 0 ? v.x : column == 1 ? v.y : column == 2 ? v.z : v.w;
  }
  constexpr bool operator==(const Mat4x4&) const noexcept = default;
};

static_assert(sizeof(Mat4x4) == 64);

// a x b: first a, then b, for row vectors.
Mat4x4 operator*(const Mat4x4& a, const Mat4x4& b) noexcept;
// The row vector v x m.
Float4 operator*(const Float4& v, const Mat4x4& m) noexcept;
// The general inverse (cofactors over the determinant); a singular matrix gives non-finite
// elements. `determinant`, when given, receives the determinant.
Mat4x4 inverse(const Mat4x4& m, float* determinant = nullptr) noexcept;
Mat4x4 transpose(const Mat4x4& m) noexcept;

} // namespace tlv
