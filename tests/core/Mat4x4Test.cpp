// The 4 x 4 matrix for row vectors: products in the row-vector order and the general inverse.
#include <gtest/gtest.h>

#include "core/Mat4x4.hpp"

namespace tlv::test {
namespace {

// Compares element by element, so that a failure names the row and column.
void expectNear(const Mat4x4& a, const Mat4x4& b, float tolerance) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(a.at(i, j), b.at(i, j), tolerance) << "row " << i << " column " << j;
}

TEST(Mat4x4, RowVectorsAndTranslationInTheLastRow) {
  const Mat4x4 translate{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {5, 6, 7, 1}}};
  const Mat4x4 scale{{{2, 0, 0, 0}, {0, 3, 0, 0}, {0, 0, 4, 0}, {0, 0, 0, 1}}};
  // The last component is 1, so the last row is added in full: 1 + 5, 1 + 6, 1 + 7.
  EXPECT_EQ((Float4{1, 1, 1, 1} * translate), (Float4{6, 7, 8, 1}));
  // First scale, then translate.
  EXPECT_EQ((Float4{1, 1, 1, 1} * (scale * translate)), (Float4{7, 9, 11, 1}));
  // The reverse order scales the shift as well: (1 + 5) * 2 = 12, (1 + 6) * 3 = 21, (1 + 7) * 4 =
  // 32.
  EXPECT_EQ((Float4{1, 1, 1, 1} * (translate * scale)), (Float4{12, 21, 32, 1}));
  EXPECT_EQ(Mat4x4::Identity() * scale, scale);
  EXPECT_EQ(alignof(Mat4x4), 16u);
}

TEST(Mat4x4, GeneralInverse) {
  struct Case {
    const char* what;
    Mat4x4 m;
    float determinant;
  };
  const Case cases[] = {
      {"identity", Mat4x4::Identity(), 1},
      {"translation and scale", {{{2, 0, 0, 0}, {0, 4, 0, 0}, {0, 0, 8, 0}, {1, 2, 3, 1}}}, 64},
      {"a projection (w from z)", {{{1.5f, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 0.1f, 1}, {0, 0, 0.5f, 0}}}, -1.5f},
      {"no zero anywhere", {{{4, 7, 2, 3}, {0, 5, 1, 8}, {6, 2, 9, 1}, {3, 3, 3, 4}}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    float det = 0;
    const Mat4x4 inv = inverse(c.m, &det);
    // A 0 in the table means that the determinant is not compared for that case. It does not mark
    // the matrix as singular.
    if (c.determinant != 0) {
      EXPECT_NEAR(det, c.determinant, 1e-5f);
    }
    // Matrix products depend on their order, so the inverse is tried from both sides.
    expectNear(c.m * inv, Mat4x4::Identity(), 1e-5f);
    expectNear(inv * c.m, Mat4x4::Identity(), 1e-5f);
  }
  const Mat4x4 scaled{{{2, 0, 0, 0}, {0, 4, 0, 0}, {0, 0, 8, 0}, {1, 2, 3, 1}}};
  // The shift is undone in scaled units: -1 / 2, -2 / 4 and -3 / 8 make up the last row.
  expectNear(inverse(scaled),
             Mat4x4{{{0.5f, 0, 0, 0}, {0, 0.25f, 0, 0}, {0, 0, 0.125f, 0}, {-0.5f, -0.5f, -0.375f, 1}}}, 1e-7f);
  // Starts at 1, so the 0 below must have been written by inverse.
  float det = 1;
  // The second row is twice the first, so no inverse exists. The returned matrix is ignored, and
  // the determinant is what tells the caller.
  inverse(Mat4x4{{{1, 2, 3, 4}, {2, 4, 6, 8}, {0, 0, 1, 0}, {0, 0, 0, 1}}}, &det);
  EXPECT_EQ(det, 0.0f) << "two proportional rows";
}

} // namespace
} // namespace tlv::test
