// The camera's matrices: the default view and projection, reversed depth of both projections,
// the inverse and billboard matrices, and the shadow projection's ordinary depth.
#include <gtest/gtest.h>

#include <cmath>

#include "render3d/Camera.hpp"

namespace tlv::test {
namespace {

// The difference may equal the tolerance, so a tolerance of 0 demands equal elements.
void expectNear(const Mat4x4& a, const Mat4x4& b, float tolerance) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(a.at(i, j), b.at(i, j), tolerance) << "row " << i << " column " << j;
}

// Points are row vectors with w = 1 and stand to the left of the matrix, so translation sits in
// row 3 and products apply from left to right.
Float4 point(double x, double y, double z) {
  return {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z), 1.0f};
}

// Depth after the perspective divide.
float depthOf(const Float4& clip) { return clip.z / clip.w; }

TEST(Camera, DefaultViewAndProjection) {
  const Camera c;
  EXPECT_EQ(c.eye, (Vec3{0, 4, -16}));
  EXPECT_EQ(c.focus, (Vec3{0, 1, 0}));
  EXPECT_TRUE(c.perspective);
  const Mat4x4 view = c.viewMatrix();
  // The eye must land on the origin. The focus keeps only its distance: from (0, 4, -16) to (0, 1,
  // 0) that is the root of 3 * 3 + 16 * 16 = 265.
  const Float4 eye = point(0, 4, -16) * view, focus = point(0, 1, 0) * view;
  EXPECT_NEAR(eye.x, 0, 1e-5f);
  EXPECT_NEAR(eye.y, 0, 1e-5f);
  EXPECT_NEAR(eye.z, 0, 1e-5f);
  EXPECT_NEAR(focus.x, 0, 1e-5f);
  EXPECT_NEAR(focus.y, 0, 1e-5f);
  EXPECT_NEAR(focus.z, std::sqrt(265.0f), 1e-4f) << "the focus lies ahead on +Z";
  // Up in view space stays up: a point above the focus has a positive y.
  EXPECT_GT((point(0, 2, 0) * view).y, 0.0f);
  // Left-handed: +X in the world is to the right for a camera looking along +Z.
  EXPECT_GT((point(1, 1, 0) * view).x, 0.0f);

  const Mat4x4 p = c.projectionMatrix(4.0 / 3.0);
  // The y scale 2.41421 is the cotangent of 22.5 degrees, half of a 45 degree field of view.
  // Dividing by the aspect 4/3 gives the x scale 1.81066.
  const Mat4x4 expected{{{1.81066f, 0, 0, 0}, {0, 2.41421f, 0, 0}, {0, 0, 1.0e-7f, 1}, {0, 0, 0.1f, 0}}};
  expectNear(p, expected, 1e-5f);
  // The tolerance of 1e-5 above would hide a zero or a wrong sign in an element of about 1e-7, so
  // its sign and value are checked separately.
  EXPECT_GT(p.r[2].z, 0.0f);
  EXPECT_NEAR(p.r[2].z, 0.1f / (1000000.0f - 0.1f), 1e-12f);
}

// Nearer points get the greater depth. With near n and far f, the perspective depth at z is n / (f
// - n) * (1 + f / z): for 1 and 10 that gives 11/9 at z = 1, 1/3 at 5 and 2/9 at 10. The
// orthographic depth falls evenly from 1 to 0.
TEST(Camera, ReversedDepth) {
  struct Case {
    const char* what;
    Camera camera;
    double aspect;
    double z;
    float depth;
  };
  const Vec3 o{0, 0, 0}, ahead{0, 0, 1}, up{0, 1, 0};
  const Camera near1far10 = Camera::Perspective(o, ahead, up, 60, 1, 10);
  const Camera ortho = Camera::Orthographic(o, ahead, up, -1, 1, -1, 1, 0, 10);
  const Case cases[] = {
      {"perspective at the near plane", near1far10, 1.0, 1, 11.0f / 9},
      {"perspective at the far plane", near1far10, 1.0, 10, 2.0f / 9},
      {"perspective half way", near1far10, 1.0, 5, 1.0f * (5 + 10) / (9 * 5)},
      {"orthographic at the near plane", ortho, 1.0, 0, 1},
      {"orthographic at the far plane", ortho, 1.0, 10, 0},
      {"orthographic ignores the aspect", ortho, 2.5, 10, 0},
      {"orthographic half way", ortho, 0.5, 5, 0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_NEAR(depthOf(point(0, 0, c.z) * c.camera.viewProjectionMatrix(c.aspect)), c.depth, 1e-6f);
  }
  // The orthographic width comes from its own left and right bounds, so the aspect must not change
  // a single element.
  expectNear(ortho.projectionMatrix(1.0), ortho.projectionMatrix(3.0), 0);
  // The aspect narrows x only.
  const Mat4x4 wide = near1far10.projectionMatrix(2.0), square = near1far10.projectionMatrix(1.0);
  EXPECT_NEAR(wide.r[0].x * 2, square.r[0].x, 1e-6f);
  EXPECT_EQ(wide.r[1].y, square.r[1].y);
}

TEST(Camera, InverseAndBillboardUndoTheirMatrices) {
  const Camera cameras[] = {
      Camera{},
      Camera::Perspective({3, -2, 5}, {-1, 0.5, 2}, {0, 1, 0}, 70, 0.5, 500),
      Camera::Orthographic({1, 8, -3}, {0, 0, 0}, {0, 1, 0}, -4, 6, -2, 3, 1, 50),
  };
  for (const Camera& c : cameras) {
    // The product gathers float rounding from both matrices, hence a looser tolerance than for the
    // billboard matrix.
    expectNear(c.inverseViewProjectionMatrix(1.5) * c.viewProjectionMatrix(1.5), Mat4x4::Identity(), 2e-3f);
    // The billboard matrix undoes the view, so its rows hold the camera's axes and position in
    // world space.
    expectNear(c.billboardMatrix() * c.viewMatrix(), Mat4x4::Identity(), 1e-5f);
    const Mat4x4 b = c.billboardMatrix();
    EXPECT_NEAR(b.r[3].x, c.eye.x, 1e-4f) << "row 3 is the eye";
    EXPECT_NEAR(b.r[3].y, c.eye.y, 1e-4f);
    EXPECT_NEAR(b.r[3].z, c.eye.z, 1e-4f);
    const Vec3 d = c.focus - c.eye;
    const double len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    EXPECT_NEAR(b.r[2].x, d.x / len, 1e-5f) << "row 2 is the forward direction";
    EXPECT_NEAR(b.r[2].y, d.y / len, 1e-5f);
    EXPECT_NEAR(b.r[2].z, d.z / len, 1e-5f);
  }
  // A point through the inverse comes back from clip space.
  const Camera c;
  const Float4 clip = point(2, 3, 40) * c.viewProjectionMatrix(1.5);
  const Float4 back = clip * c.inverseViewProjectionMatrix(1.5);
  // The inverse returns homogeneous coordinates, so the division by w is needed to get the point
  // back.
  EXPECT_NEAR(back.x / back.w, 2, 1e-3f);
  EXPECT_NEAR(back.y / back.w, 3, 1e-3f);
  EXPECT_NEAR(back.z / back.w, 40, 1e-2f);
}

// Depth runs the other way here: 0 at distance 1 and 1 at 8192, even though this camera's own far
// plane is 100. Passing another aspect changes nothing, so x and y share one scale.
TEST(Camera, ShadowProjectionUsesOrdinaryDepthAndNoAspect) {
  const Camera c = Camera::Perspective({0, 0, 0}, {0, 0, 1}, {0, 1, 0}, 45, 1, 100);
  expectNear(c.shadowViewProjectionMatrix(1.0), c.shadowViewProjectionMatrix(2.0), 0);
  const Mat4x4 s = c.shadowViewProjectionMatrix(1.0);
  EXPECT_NEAR(depthOf(point(0, 0, 1) * s), 0.0f, 1e-6f) << "near plane";
  EXPECT_NEAR(depthOf(point(0, 0, 8192) * s), 1.0f, 1e-6f) << "the fixed far plane";
  EXPECT_NEAR(s.r[0].x, s.r[1].y, 1e-7f) << "square";
  EXPECT_NEAR(s.r[1].y, 2.41421f, 1e-5f);
}

} // namespace
} // namespace tlv::test
