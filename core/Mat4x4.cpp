/*
 * Products, transpose and inverse of 4 x 4 matrices for row vectors. The matrix product is built
 * from the vector product, one row at a time. Transpose and inverse copy the named components into
 * a plain array, so that elements can be reached by row and column, and convert the result back.
 */
#include "core/Mat4x4.hpp"

namespace tlv {

namespace {

using Rows = float[4][4];

void toArray(const Mat4x4& m, Rows out) {
  for (int i = 0; i < 4; ++i) {
    out[i][0] = m.r[i].x;
    out[i][1] = m.r[i].y;
    out[i][2] = m.r[i].z;
    out[i][3] = m.r[i].w;
  }
}

Mat4x4 fromArray(const Rows a) {
  Mat4x4 m;
  for (int i = 0; i < 4; ++i) m.r[i] = {a[i][0], a[i][1], a[i][2], a[i][3]};
  return m;
}

} // namespace

Mat4x4 operator*(const Mat4x4& a, const Mat4x4& b) noexcept {
  Mat4x4 out;
  // Row i of a x b is row i of a, taken as a row vector, times b.
  for (int i = 0; i < 4; ++i) out.r[i] = a.r[i] * b;
  return out;
}

Float4 operator*(const Float4& v, const Mat4x4& m) noexcept {
  // Each component is the dot product of v with one column of m; a point with w = 1 thus picks up
  // the translation from row 3.
  return {v.x * m.r[0].x + v.y * m.r[1].x + v.z * m.r[2].x + v.w * m.r[3].x,
          v.x * m.r[0].y + v.y * m.r[1].y + v.z * m.r[2].y + v.w * m.r[3].y,
          v.x * m.r[0].z + v.y * m.r[1].z + v.z * m.r[2].z + v.w * m.r[3].z,
          v.x * m.r[0].w + v.y * m.r[1].w + v.z * m.r[2].w + v.w * m.r[3].w};
}

Mat4x4 transpose(const Mat4x4& m) noexcept {
  Rows a, t;
  toArray(m, a);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) t[i][j] = a[j][i];
  return fromArray(t);
}

// Expands the determinant along pairs of rows, so the twelve 2 x 2 minors serve both the
// determinant and all sixteen cofactors. For a diagonal of 2, 2, 2, 1, s0 = 4 and c5 = 2 give det
// = 8, and b[0][0] = 2 * 2 / 8 = 0.5.
Mat4x4 inverse(const Mat4x4& m, float* determinant) noexcept {
  Rows a;
  toArray(m, a);
  // The 2 x 2 minors of the upper and the lower two rows.
  const float s0 = a[0][0] * a[1][1] - a[1][0] * a[0][1];
  const float s1 = a[0][0] * a[1][2] - a[1][0] * a[0][2];
  const float s2 = a[0][0] * a[1][3] - a[1][0] * a[0][3];
  const float s3 = a[0][1] * a[1][2] - a[1][1] * a[0][2];
  const float s4 = a[0][1] * a[1][3] - a[1][1] * a[0][3];
  const float s5 = a[0][2] * a[1][3] - a[1][2] * a[0][3];
  // c minors come from rows 2 and 3, numbered so that s0 to s5 pair with c5 to c0: the two of a
  // pair cover complementary columns.
  const float c5 = a[2][2] * a[3][3] - a[3][2] * a[2][3];
  const float c4 = a[2][1] * a[3][3] - a[3][1] * a[2][3];
  const float c3 = a[2][1] * a[3][2] - a[3][1] * a[2][2];
  const float c2 = a[2][0] * a[3][3] - a[3][0] * a[2][3];
  const float c1 = a[2][0] * a[3][2] - a[3][0] * a[2][2];
  const float c0 = a[2][0] * a[3][1] - a[3][0] * a[2][1];
  const float det = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
  // Stored before the division, so a caller can detect a zero determinant.
  if (determinant) *determinant = det;
  const float k = 1.0f / det;
  Rows b;
  // The cofactors are written already transposed: b[i][j] leaves out row j and column i of a.
  // Columns 0 and 1 therefore use the lower-row minors c, columns 2 and 3 the upper-row minors s.
  b[0][0] = (a[1][1] * c5 - a[1][2] * c4 + a[1][3] * c3) * k;
  b[0][1] = (-a[0][1] * c5 + a[0][2] * c4 - a[0][3] * c3) * k;
  b[0][2] = (a[3][1] * s5 - a[3][2] * s4 + a[3][3] * s3) * k;
  b[0][3] = (-a[2][1] * s5 + a[2][2] * s4 - a[2][3] * s3) * k;
  b[1][0] = (-a[1][0] * c5 + a[1][2] * c2 - a[1][3] * c1) * k;
  b[1][1] = (a[0][0] * c5 - a[0][2] * c2 + a[0][3] * c1) * k;
  b[1][2] = (-a[3][0] * s5 + a[3][2] * s2 - a[3][3] * s1) * k;
  b[1][3] = (a[2][0] * s5 - a[2][2] * s2 + a[2][3] * s1) * k;
  b[2][0] = (a[1][0] * c4 - a[1][1] * c2 + a[1][3] * c0) * k;
  b[2][1] = (-a[0][0] * c4 + a[0][1] * c2 - a[0][3] * c0) * k;
  b[2][2] = (a[3][0] * s4 - a[3][1] * s2 + a[3][3] * s0) * k;
  b[2][3] = (-a[2][0] * s4 + a[2][1] * s2 - a[2][3] * s0) * k;
  b[3][0] = (-a[1][0] * c3 + a[1][1] * c1 - a[1][2] * c0) * k;
  b[3][1] = (a[0][0] * c3 - a[0][1] * c1 + a[0][2] * c0) * k;
  b[3][2] = (-a[3][0] * s3 + a[3][1] * s1 - a[3][2] * s0) * k;
  b[3][3] = (a[2][0] * s3 - a[2][1] * s1 + a[2][2] * s0) * k;
  return fromArray(b);
}

} // namespace tlv
