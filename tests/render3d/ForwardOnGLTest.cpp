// The forward renderer on llvmpipe: frames recorded, replayed by the graphics component's flush
// and read back from the screen, against the lighting and fog formulas computed here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "render3d/CD3D11ForwardRenderer.hpp"
#include "render3d/Render3DFixture.hpp"

namespace tlv::test {
namespace {

Mat4x4 placed(double scale, const Vec3& at) {
  Mat4x4 m;
  const float s = static_cast<float>(scale);
  m.r[0] = {s, 0, 0, 0};
  m.r[1] = {0, s, 0, 0};
  m.r[2] = {0, 0, s, 0};
  m.r[3] = {static_cast<float>(at.x), static_cast<float>(at.y), static_cast<float>(at.z), 1};
  return m;
}

double len(const Vec3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
double toLinear(double c) { return std::pow(c, 2.2); }
// What the screen shows for a linear value of the 3D target (PS 23's 1 / 2.2 out).
double shown(double linear) { return 255.0 * std::pow(std::clamp(linear, 0.0, 1.0), 1 / 2.2); }

class ForwardOnGL : public ::testing::Test {
protected:
  explicit ForwardOnGL(Size size = {800, 600}) : env(Render3DEngine::Backend::GL, {.size = size}) {}
  void SetUp() override { ASSERT_TRUE(env.ready); }
  CD3D11ForwardRenderer& forward() { return *static_cast<CD3D11ForwardRenderer*>(TalvoEngine::GetForwardRenderer()); }
  // One frame through the graphics component's flush to the screen; the forward draw count.
  const Image& frame(int32* forwardDraws = nullptr) {
    EXPECT_TRUE(env.graphics().flush());
    const auto counters = env.endFrame();
    if (forwardDraws) *forwardDraws = counters[1];
    EXPECT_TRUE(env.graphics().present());
    EXPECT_TRUE(env.graphics().getSwapChain()->captureScreen());
    return env.graphics().getSwapChain()->capturedImage();
  }

  Render3DEngine env;

  const Mesh cube{MeshData::Box(1.0, false)};
};

// 601 rows: the middle row's rays are level, where mode 4's fraction has its limit only.
class ForwardFogOnGL : public ForwardOnGL {
protected:
  ForwardFogOnGL() : ForwardOnGL({800, 601}) {}
};

// The front face (normal -z) under the default light, whose direction (0.1, 0.5, -0.9) gives 0.9.
TEST_F(ForwardOnGL, LitCubesFrameAfterFrame) {
  forward().setCamera(Camera::Perspective({0, 0, -5}, {0, 0, 0}, {0, 1, 0}, 60, 0.1, 1000));
  struct Case {
    ColorF near, far;
    double x, y;
  };
  const Case cases[] = {
      {ColorF(0.8, 0.2, 0.1, 1), ColorF(0.1, 0.9, 0.2, 1), -1.0, 0.0},
      {ColorF(0.2, 0.3, 0.9, 1), ColorF(0.9, 0.9, 0.1, 1), 1.0, 0.0},
      {ColorF(0.5, 0.5, 0.5, 1), ColorF(0.0, 0.0, 1.0, 1), 0.0, 1.0},
  };
  // Pixels per world unit at the near cubes' front face (distance 3.5 from the eye, fov 60).
  const double scale = 300.0 / (3.5 * std::tan(std::numbers::pi / 6));
  Color background;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(::testing::Message() << "frame " << i);
    ASSERT_TRUE(env.graphics().clear());
    // The nearer cube first: the farther one drawn after it must lose under the depth test.
    forward().drawMesh(cube, 0, cube.indexCount(), none, placed(1.0, {c.x, c.y, -1}), c.near);
    forward().drawMesh(cube, 0, cube.indexCount(), none, placed(1.0, {c.x, c.y, 1}), c.far);
    int32 draws = 0;
    const Image& shot = frame(&draws);
    ASSERT_EQ(shot.size(), (Size{800, 600}));
    EXPECT_EQ(draws, 1) << "two instances of one mesh merge into one draw";
    const Float4 ambient = forward().vsConstants().ambient;
    const int32 cx = 400 + static_cast<int32>(std::lround(c.x * scale));
    const int32 cy = 300 - static_cast<int32>(std::lround(c.y * scale));
    const Color p = shot[cy][cx];
    EXPECT_NE(shot[cy + static_cast<int32>(scale)][cx], p) << "below the cube: not upside down";
    const double lit[3] = {ambient.x + 0.9, ambient.y + 0.9, ambient.z + 0.9};
    EXPECT_NEAR(p.r, shown(lit[0] * toLinear(c.near.r)), 3.0);
    EXPECT_NEAR(p.g, shown(lit[1] * toLinear(c.near.g)), 3.0);
    EXPECT_NEAR(p.b, shown(lit[2] * toLinear(c.near.b)), 3.0);
    if (i == 0) background = shot[20][20];
    EXPECT_EQ(shot[20][20], background) << "outside the cubes";
    if (i > 0) {
      const int32 lastX = 400 + static_cast<int32>(std::lround(cases[i - 1].x * scale));
      if (std::abs(lastX - cx) > 150) {
        EXPECT_EQ(shot[300][lastX], background) << "last frame's cubes are gone";
      }
    }
  }
  // A frame that records nothing draws no 3D: the screen shows the background only.
  ASSERT_TRUE(env.graphics().clear());
  int32 draws = -1;
  const Image& empty = frame(&draws);
  EXPECT_EQ(draws, 0);
  EXPECT_EQ(empty[300][400], empty[20][20]) << "the 2D scene's background everywhere";
}

// A grey face of side 10 at distance 100 from a level eye, under a white fog.
TEST_F(ForwardFogOnGL, FogModes) {
  forward().setCamera(Camera::Perspective({0, 0, 0}, {0, 0, 1}, {0, 1, 0}, 60, 0.1, 1000));
  struct Case {
    int32 mode;
    double p0, p1;
    // F of the pixel whose ray from the eye is `ray` (view space, z 1) to the face at z 100.
    double (*expectedF)(const Vec3& ray);
  };
  const Case cases[] = {
      {2, 0.01, 0.0, [](const Vec3& ray) { return std::exp(-0.01 * 100 * len(ray)); }},
      // 1 - 0.5 (1 - exp(-0.01 d h)) / h with h = d ray.y / |ray|; level rays take the limit 0.01 d.
      {4, 0.01, 0.5,
       [](const Vec3& ray) {
         const double d = 100 * len(ray), h = 100 * ray.y;
         const double fraction = std::abs(h) < 1e-9 ? 0.01 * d : (1 - std::exp(-0.01 * d * h)) / h;
         return 1 - std::clamp(0.5 * fraction, 0.0, 1.0);
       }},
      {1, 1.5, 0.01, [](const Vec3& ray) { return std::clamp(1.5 - 0.01 * 100 * len(ray), 0.0, 1.0); }},
      {3, 0.01, 0.0, [](const Vec3& ray) { return std::exp(-std::pow(0.01 * 100 * len(ray), 2)); }},
      {0, 0.0, 0.0, [](const Vec3&) { return 1.0; }},
  };
  const double tanHalf = std::tan(std::numbers::pi / 6);
  const auto rayAt = [&](int32 x, int32 y) {
    return Vec3{(2 * (x + 0.5) / 800 - 1) * tanHalf * 800 / 601, (1 - 2 * (y + 0.5) / 601) * tanHalf, 1};
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "mode " << c.mode);
    Fog fog;
    fog.color = ColorF(1, 1, 1, 1);
    fog.mode = c.mode;
    fog.params[0] = c.p0;
    fog.params[1] = c.p1;
    forward().setFog(fog);
    ASSERT_TRUE(env.graphics().clear());
    forward().drawMesh(cube, 0, cube.indexCount(), none, placed(10.0, {0, 0, 105}), ColorF(0.5, 0.5, 0.5, 1));
    const Image& shot = frame();
    const Float4 ambient = forward().vsConstants().ambient;
    const double lit = (ambient.x + 0.9) * toLinear(0.5);
    for (const int32 y : {298, 299, 300, 301, 302}) {
      const double expected = shown(1.0 + c.expectedF(rayAt(400, y)) * (lit - 1.0));
      EXPECT_NEAR(shot[y][400].r, expected, 3.0) << "row " << y;
      EXPECT_NEAR(shot[y][400].b, expected, 3.0) << "row " << y;
    }
  }
}

} // namespace
} // namespace tlv::test
