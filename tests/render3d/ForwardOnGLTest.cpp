// The forward renderer on llvmpipe: frames recorded, replayed by the graphics component's flush
// and read back from the screen, against the lighting and fog formulas computed here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <numbers>
#include <optional>

#include "graphics/CD3D11Renderer2D.hpp"
#include "render3d/CD3D11DeferredRenderer.hpp"
#include "render3d/CD3D11ForwardRenderer.hpp"
#include "render3d/CFullScreenTriangle.hpp"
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

// A frame through a variant and the same frame through the program it stands for: no pixel
// differs, and more than `covered` pixels show something other than the top-left one.
void expectSamePixels(const Image& variant, const Image& program, int32 covered) {
  ASSERT_EQ(variant.size(), program.size());
  int32 differing = 0, shown = 0;
  for (int32 y = 0; y < variant.height(); ++y)
    for (int32 x = 0; x < variant.width(); ++x) {
      differing += variant[y][x] != program[y][x];
      shown += variant[y][x] != variant[0][0];
    }
  EXPECT_EQ(differing, 0);
  EXPECT_GT(shown, covered) << "the cubes are in view";
}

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
  ASSERT_EQ(empty.size(), (Size{800, 600}));
  EXPECT_EQ(draws, 0);
  EXPECT_EQ(empty[300][400], empty[20][20]) << "the 2D scene's background everywhere";
}

// The back buffer's bytes, alpha included, read before the present.
std::vector<uint8> backBufferBytes(Render3DEngine& env) {
  gpu::Ref<gpu::Texture2D> buffer, staging;
  if (gpu::Failed(env.graphics().getSwapChain()->getSwapChain()->getBuffer(0, &buffer))) return {};
  gpu::Texture2DDesc d = buffer->desc();
  d.usage = gpu::Usage::Staging;
  d.bindFlags = 0;
  d.cpuAccessFlags = gpu::CpuAccess::Read;
  if (gpu::Failed(env.device().createTexture2D(d, nullptr, &staging))) return {};
  env.context().copyResource(staging.get(), buffer.get());
  gpu::MappedSubresource mapped;
  if (gpu::Failed(env.context().map(staging.get(), 0, gpu::MapType::Read, 0, &mapped))) return {};
  std::vector<uint8> bytes(static_cast<size_t>(d.width) * d.height * 4);
  for (uint32 y = 0; y < d.height; ++y)
    std::memcpy(bytes.data() + static_cast<size_t>(y) * d.width * 4,
                static_cast<const uint8*>(mapped.data) + static_cast<size_t>(y) * mapped.rowPitch, d.width * 4);
  env.context().unmap(staging.get(), 0);
  return bytes;
}

// Without smoothing the 3D image's copy runs only on the pixels the forward draws marked in the 3D
// stencil, the back buffer taking the copy of the image's clear by a clear: frame after frame its
// bytes, alpha included, are those of the copy of every pixel, whatever depth, blending and
// stencil states the draws take. A frame whose states use the stencil themselves copies every
// pixel, and its draws see the stencil as they left it.
TEST_F(ForwardOnGL, TheCopyOfTheMarkedPixelsGivesTheBackBufferOfTheWholeCopy) {
  CFullScreenTriangle& fst = env.triangle();
  ASSERT_TRUE(fst.backgroundReady()) << "llvmpipe's copy of the image's clear is known";
  fst.overrideAntiAliasingMode(0);
  forward().setCamera(Camera::Perspective({0, 0, -5}, {0, 0, 0}, {0, 1, 0}, 60, 0.1, 1000));
  const BlendState blend = forward().getBlendState();
  const DepthStencilState depth = forward().getDepthStencilState();
  const auto at = [](double x, double y, double z) { return placed(1.0, {x, y, z}); };
  const auto draw = [&](const Mat4x4& world, const ColorF& colour) {
    forward().drawMesh(cube, 0, cube.indexCount(), none, world, colour);
  };
  // A cube that marks the stencil, then a larger one behind it drawn only where the mark is.
  constexpr DepthStencilState kMarking{DepthStencilState::DepthTestWrite, DepthStencilState::StencilReplace};
  constexpr DepthStencilState kOnMark{DepthStencilState::DepthTestWrite, 0x11311301};
  struct Case {
    const char* what;
    bool overMarks;
    std::function<void(int32 frame)> draws;
  };
  const Case cases[] = {
      {"lit cubes", true,
       [&](int32 frame) {
         draw(at(-1.5 + 0.25 * frame, 0.5, 0), ColorF(0.8, 0.2, 0.1, 1));
         draw(at(1.0, -0.5 - 0.25 * frame, 1), ColorF(0.1, 0.9, 0.2, 1));
       }},
      {"no depth test or write", true,
       [&](int32 frame) {
         forward().setDepthStencilState({DepthStencilState::DepthOff, DepthStencilState::StencilOff});
         draw(at(0.5 * frame - 1.0, 0, 2), ColorF(0.2, 0.3, 0.9, 1));
         draw(at(0.5 * frame - 0.5, 0.5, -1), ColorF(0.9, 0.9, 0.1, 1));
       }},
      {"blended over the clear and over a cube", true,
       [&](int32 frame) {
         draw(at(0, 0, 1), ColorF(0.5, 0.5, 0.5, 1));
         forward().setBlendState(BlendState::Additive);
         draw(at(0.75 + 0.25 * frame, 0.25, -1), ColorF(0.3, 0.1, 0.6, 0.5));
       }},
      {"the draws' own stencil", false,
       [&](int32 frame) {
         forward().setDepthStencilState(kMarking);
         forward().setStencilValue(2);
         draw(at(0.25 * frame, 0, -1), ColorF(0.6, 0.4, 0.2, 1));
         forward().setDepthStencilState(kOnMark);
         draw(placed(3.0, {0, 0, 3}), ColorF(0.1, 0.7, 0.7, 1));
       }},
  };
  // Each frame three times: over the marks inside the draws' tiles, inside the tiles alone, whole.
  for (const Case& c : cases)
    for (int32 frame = 0; frame < 3; ++frame) {
      SCOPED_TRACE(::testing::Message() << c.what << ", frame " << frame);
      std::vector<uint8> shown[3];
      for (int32 variant = 0; variant < 3; ++variant) {
        fst.allowOverMarks(variant == 0);
        fst.allowAreas(variant < 2);
        ASSERT_TRUE(env.graphics().clear());
        forward().setBlendState(blend);
        forward().setDepthStencilState(depth);
        forward().setStencilValue(0);
        c.draws(frame);
        EXPECT_TRUE(env.graphics().flush());
        env.endFrame();
        EXPECT_EQ(fst.drewOverMarks(), variant == 0 && c.overMarks);
        EXPECT_EQ(fst.drewInAreas(), variant == 1 || (variant == 0 && !c.overMarks));
        shown[variant] = backBufferBytes(env);
        EXPECT_TRUE(env.graphics().present());
      }
      ASSERT_EQ(shown[2].size(), size_t{800 * 600 * 4});
      for (int32 variant = 0; variant < 2; ++variant) {
        ASSERT_EQ(shown[variant].size(), shown[2].size());
        size_t differing = 0;
        for (size_t k = 0; k < shown[2].size(); k += 4)
          differing += std::memcmp(&shown[variant][k], &shown[2][k], 4) != 0;
        EXPECT_EQ(differing, 0u) << "variant " << variant;
      }
      size_t drawn = 0;
      for (size_t k = 0; k < shown[2].size(); k += 4) drawn += std::memcmp(&shown[2][k], &shown[2][0], 4) != 0;
      EXPECT_GT(drawn, 2000u) << "the cubes are in view";
    }
  fst.allowAreas(true);
  fst.allowOverMarks(true);
  fst.overrideAntiAliasingMode(std::nullopt);
  forward().setBlendState(blend);
  forward().setDepthStencilState(depth);
}

// With smoothing the two draws of the 3D image's pass run only inside the tiles that the forward
// draws' bounding boxes reach, the back buffer taking the colour of the image's clear by a clear:
// frame after frame, in both smoothing modes, its bytes are those of the pass over every pixel.
// A draw that cannot be bounded (lines, a box reaching behind the eye) gives the whole image.
TEST_F(ForwardOnGL, SmoothingInsideTheDrawsAreasGivesTheBackBufferOfTheWholePass) {
  CFullScreenTriangle& fst = env.triangle();
  ASSERT_TRUE(fst.backgroundReady());
  forward().setCamera(Camera::Perspective({0, 0, -5}, {0, 0, 0}, {0, 1, 0}, 60, 0.1, 1000));
  const auto draw = [&](const Mat4x4& world, const ColorF& colour) {
    forward().drawMesh(cube, 0, cube.indexCount(), none, world, colour);
  };
  Mat4x4 turned = Mat4x4::Identity();
  turned.r[0] = {0.8f, 0.36f, -0.48f, 0};
  turned.r[1] = {0, 0.8f, 0.6f, 0};
  turned.r[2] = {0.6f, -0.48f, 0.64f, 0};
  struct Case {
    const char* what;
    bool inAreas;
    std::function<void(int32 frame)> draws;
  };
  const Case cases[] = {
      {"turned and scattered cubes", true,
       [&](int32 frame) {
         Mat4x4 m = turned;
         m.r[3] = {-2.0f + 0.37f * static_cast<float>(frame), 0.3f, 0, 1};
         draw(m, ColorF(0.9, 0.5, 0.2, 1));
         for (int32 i = 0; i < 12; ++i)
           draw(placed(0.2 + 0.05 * i, {-3.0 + 0.55 * i, 1.5 - 0.3 * (i % 4) - 0.1 * frame, 2.0 * (i % 3)}),
                ColorF(0.1 * (i % 5), 0.3, 0.8 - 0.05 * i, 1));
       }},
      {"a cube across the window's edge", true,
       [&](int32 frame) {
         draw(placed(1.5, {2.9 + 0.1 * frame, -1.9, 0}), ColorF(0.7, 0.7, 0.2, 1));
       }},
      {"a box reaching behind the eye", false,
       [&](int32 frame) {
         draw(placed(0.5, {0.3 * frame, 0, 0}), ColorF(0.2, 0.8, 0.4, 1));
         draw(placed(12.0, {0, 0, 0}), ColorF(0.5, 0.2, 0.6, 1));
       }},
      {"a line", false,
       [&](int32 frame) {
         draw(placed(0.5, {-1, 0.2 * frame, 0}), ColorF(0.8, 0.1, 0.1, 1));
         forward().drawLine({-2, -1, 0}, {2, 1.0 + 0.1 * frame, 0}, {Color(255, 255, 255), Color(20, 200, 20)});
       }},
  };
  for (const int32 mode : {1, 2}) {
    fst.overrideAntiAliasingMode(mode);
    for (const Case& c : cases)
      for (int32 frame = 0; frame < 3; ++frame) {
        SCOPED_TRACE(::testing::Message() << "mode " << mode << ", " << c.what << ", frame " << frame);
        std::vector<uint8> shown[2];
        for (const bool areas : {true, false}) {
          fst.allowAreas(areas);
          ASSERT_TRUE(env.graphics().clear());
          c.draws(frame);
          EXPECT_TRUE(env.graphics().flush());
          env.endFrame();
          EXPECT_EQ(fst.drewInAreas(), areas && c.inAreas);
          shown[areas ? 0 : 1] = backBufferBytes(env);
          EXPECT_TRUE(env.graphics().present());
        }
        ASSERT_EQ(shown[0].size(), size_t{800 * 600 * 4});
        ASSERT_EQ(shown[1].size(), shown[0].size());
        size_t differing = 0, drawn = 0;
        for (size_t i = 0; i < shown[0].size(); i += 4) {
          differing += std::memcmp(&shown[0][i], &shown[1][i], 4) != 0;
          drawn += std::memcmp(&shown[1][i], &shown[1][0], 4) != 0;
        }
        EXPECT_EQ(differing, 0u);
        EXPECT_GT(drawn, 1000u) << "the cubes are in view";
      }
  }
  fst.allowAreas(true);
  fst.overrideAntiAliasingMode(std::nullopt);
}

// The 3D image, its depth-stencil target and the back buffer the image's pass writes are cleared
// only inside the last frame's drawn tiles where they held their clears outside them: frame after
// frame, while the cubes move across tiles, after 2D drawn over the 3D image, a frame without 3D
// draws, a draw the replay cannot bound, another writer of the image, a deferred frame, a region
// too large to pay and a resize, the back buffer's bytes (alpha included) are those of the same frames with whole
// clears, in each anti-aliasing mode.
TEST_F(ForwardOnGL, ClearsInsideTheLastFramesTilesGiveTheFramesOfWholeClears) {
  CFullScreenTriangle& fst = env.triangle();
  D3D11RenderTarget& targets = *env.graphics().getRenderTarget();
  const Camera camera = Camera::Perspective({0, 0, -5}, {0, 0, 0}, {0, 1, 0}, 60, 0.1, 1000);
  forward().setCamera(camera);
  const auto draw = [&](double x, double y, const ColorF& colour) {
    forward().drawMesh(cube, 0, cube.indexCount(), none, placed(0.6, {x, y, 0}), colour);
  };
  const ColorF orange(0.9, 0.5, 0.2, 1), blue(0.2, 0.3, 0.9, 0.6);
  CD3D11DeferredRenderer& deferred = *static_cast<CD3D11DeferredRenderer*>(TalvoEngine::GetDeferredRenderer());
  struct Step {
    const char* what;
    std::function<void()> frame;
    // Whether this frame's clears of the 3D targets, and of the back buffer, keep to the last
    // frame's tiles.
    std::optional<bool> inRegion;
    bool backBufferInRegion[2]; // in modes 0 and 1
    Size size{800, 600};
  };
  const Step steps[] = {
      {"a cube after a resize", [&] { draw(-2.0, 0.5, orange); }, false, {false, false}},
      {"the cube moved across tiles", [&] { draw(-1.2, 0.3, orange); }, true, {true, true}},
      {"two cubes", [&] { draw(-0.4, 0.1, orange), draw(1.5, -1.0, blue); }, true, {true, true}},
      {"a cube under a 2D rectangle",
       [&] {
         draw(-0.4, 0.1, orange);
         TalvoEngine::GetRenderer2D()->addRect({40, 30, 200, 120}, Color(20, 220, 90, 200));
       },
       true,
       {true, true}},
      {"a cube after the 2D rectangle", [&] { draw(0.3, 0.6, blue); }, true, {false, false}},
      {"no 3D draws", [] {}, std::nullopt, {}},
      {"a cube elsewhere", [&] { draw(0.8, 1.2, blue); }, true, {false, false}},
      {"a cube and a line",
       [&] {
         draw(0.0, -0.8, orange);
         forward().drawLine({-2, -1, 0}, {2, 1, 0}, {Color(255, 255, 255), Color(20, 200, 20)});
       },
       true,
       {true, false}}, // the copy over the marks runs, over the whole image
      {"a cube after the line", [&] { draw(1.9, 0.0, orange); }, false, {false, false}},
      {"the image written before the draws",
       [&] {
         targets.composition3D().clear(ColorF(0.5, 0.1, 0.1, 1));
         draw(-1.0, -1.0, blue);
       },
       true,
       {false, false}},
      {"a cube after the other writer", [&] { draw(-1.5, 1.0, orange); }, false, {false, false}},
      {"a deferred cube",
       [&] {
         deferred.setCamera(camera);
         deferred.drawMesh(cube, 0, cube.indexCount(), none, placed(0.6, {0.5, 0.5, 0}), orange);
       },
       true,
       {true, true}},
      {"a cube after the deferred frame", [&] { draw(0.5, -0.5, blue); }, false, {true, true}},
      {"a cube over a fifth of the image",
       [&] {
         forward().drawMesh(cube, 0, cube.indexCount(), none, placed(2.0, {0, 0, 0}), orange);
       },
       true,
       {true, true}},
      {"a cube after the large one", [&] { draw(-0.5, 0.5, blue); }, false, {false, false}},
      {"a cube at a new size", [&] { draw(0.2, 0.2, orange); }, false, {false, false}, {640, 480}},
      {"the cube moved at the new size", [&] { draw(-0.6, 0.9, orange); }, true, {true, true}, {640, 480}},
  };
  for (const int32 mode : {0, 1}) {
    fst.overrideAntiAliasingMode(mode);
    std::vector<std::vector<uint8>> shown[2];
    for (const bool inRegion : {true, false}) {
      targets.allowClearsInRegion(inRegion);
      for (const Step& step : steps) {
        SCOPED_TRACE(::testing::Message() << "mode " << mode << ", " << step.what);
        ASSERT_TRUE(env.graphics().resizeBuffers(step.size));
        ASSERT_TRUE(env.graphics().clear());
        step.frame();
        EXPECT_TRUE(env.graphics().flush());
        env.endFrame();
        if (step.inRegion) {
          EXPECT_EQ(targets.clears3DInRegion(), inRegion && *step.inRegion);
          EXPECT_EQ(targets.clearedBackBufferInRegion(), inRegion && step.backBufferInRegion[mode]);
        }
        shown[inRegion ? 0 : 1].push_back(backBufferBytes(env));
        EXPECT_TRUE(env.graphics().present());
      }
    }
    for (size_t i = 0; i < std::size(steps); ++i) {
      SCOPED_TRACE(::testing::Message() << "mode " << mode << ", " << steps[i].what);
      ASSERT_EQ(shown[0][i].size(), shown[1][i].size());
      size_t differing = 0, drawn = 0;
      for (size_t k = 0; k < shown[0][i].size(); k += 4) {
        differing += std::memcmp(&shown[0][i][k], &shown[1][i][k], 4) != 0;
        drawn += std::memcmp(&shown[1][i][k], &shown[1][i][0], 4) != 0;
      }
      EXPECT_EQ(differing, 0u);
      if (steps[i].inRegion) {
        EXPECT_GT(drawn, 500u) << "the cubes are in view";
      }
    }
  }
  targets.allowClearsInRegion(true);
  fst.overrideAntiAliasingMode(std::nullopt);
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
    ASSERT_EQ(shot.size(), (Size{800, 601}));
    const Float4 ambient = forward().vsConstants().ambient;
    const double lit = (ambient.x + 0.9) * toLinear(0.5);
    for (const int32 y : {298, 299, 300, 301, 302}) {
      const double expected = shown(1.0 + c.expectedF(rayAt(400, y)) * (lit - 1.0));
      EXPECT_NEAR(shot[y][400].r, expected, 3.0) << "row " << y;
      EXPECT_NEAR(shot[y][400].b, expected, 3.0) << "row " << y;
    }
  }
}

// The fog mode's own variant of pixel programs 20 and 21 shows what the program itself shows
// (bound as a custom program) in every pixel, the fog's parameters changing frame after frame.
TEST_F(ForwardFogOnGL, EachFogVariantShowsWhatTheProgramShows) {
  forward().setCamera(Camera::Perspective({0, 1, 0}, {0, 0.9, 1}, {0, 1, 0}, 60, 0.1, 1000));
  Image picture(2, 2, Color(200, 90, 40));
  picture[0][1] = Color(30, 160, 220);
  const Texture texture(Array<Image>{picture}, TextureDesc::Unmipped);
  auto& shaders = *TalvoEngine::GetShader();
  const auto shot = [&](const Fog& fog, bool textured, bool throughProgram) {
    forward().setFog(fog);
    if (throughProgram)
      forward().setCustomPS(
          shaders.getBuiltinPS(textured ? CD3D11ForwardRenderer::TexturedPS : CD3D11ForwardRenderer::UntexturedPS));
    EXPECT_TRUE(env.graphics().clear());
    for (int32 i = 0; i < 6; ++i)
      forward().drawMesh(cube, 0, cube.indexCount(), textured ? Optional<Texture>(texture) : none,
                         placed(4.0, {-10.0 + 4 * i, -2.0 + i, 20.0 + 15 * i}), ColorF(0.6, 0.5, 0.4, 1));
    if (throughProgram) forward().resetPS();
    return frame();
  };
  for (const int32 mode : {0, 1, 2, 3, 4, 7}) {
    for (const bool textured : {false, true}) {
      SCOPED_TRACE(::testing::Message() << "mode " << mode << (textured ? " textured" : ""));
      Fog fog;
      fog.color = ColorF(0.7, 0.8, 0.9, 1);
      fog.mode = mode;
      fog.params[0] = mode == 1 ? 1.2 : 0.02;
      fog.params[1] = mode == 1 ? 0.01 : 0.6;
      expectSamePixels(shot(fog, textured, false), shot(fog, textured, true), 2000);
    }
  }
}

// Each number of lights in use, through its variant of the lit mesh program and through the
// program itself (a custom program binds no variant): the same pixels, frame after frame.
TEST_F(ForwardOnGL, EachLightVariantShowsWhatTheProgramShows) {
  forward().setCamera(Camera::Perspective({0, 2, -12}, {0, 0, 0}, {0, 1, 0}, 60, 0.1, 1000));
  const VertexShader& program = TalvoEngine::GetShader()->getBuiltinVS(CD3D11ForwardRenderer::MeshVS);
  Light directional;
  directional.type = 1;
  directional.diffuse = ColorF(0.3, 0.6, 0.2, 1);
  directional.direction = {-0.6, 0.3, -0.7};
  Light point;
  point.type = 2;
  point.diffuse = ColorF(0.9, 0.4, 0.7, 1);
  point.position = {1.5, 1, -3};
  point.attenuation = {0.2, 0.1, 0.05};
  const auto shot = [&](bool throughProgram) {
    if (throughProgram) forward().setCustomVS(program);
    EXPECT_TRUE(env.graphics().clear());
    for (int32 i = 0; i < 5; ++i)
      forward().drawMesh(cube, 0, cube.indexCount(), none, placed(1.5, {-4.0 + 2 * i, -1.0 + 0.5 * i, 2.0 * i}),
                         ColorF(0.7, 0.6, 0.5, 1));
    if (throughProgram) forward().resetVS();
    return frame();
  };
  const Light defaultLight = forward().getLight(0), off;
  // The four lights of a frame and how many of them are in use (up to the last with a colour).
  struct Step {
    uint32 inUse;
    Light lights[4];
  };
  const Step steps[] = {
      {1, {defaultLight, off, off, off}}, {4, {defaultLight, point, off, directional}}, {3, {off, off, point, off}},
      {0, {off, off, off, off}},          {2, {directional, point, off, off}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(::testing::Message() << step.inUse << " lights in use");
    for (uint32 k = 0; k < 4; ++k) forward().setLight(k, step.lights[k]);
    ASSERT_FALSE(forward().lightVariant(step.inUse).isEmpty());
    expectSamePixels(shot(false), shot(true), 5000);
  }
}

// Pixels per world unit at distance `d` from the eye (fov 60, 600 rows).
double pixelsPerUnit(double d) { return 300.0 / (d * std::tan(std::numbers::pi / 6)); }

bool nearColour(const Color& c, double r, double g, double b, double tolerance = 3.0) {
  return std::abs(c.r - r) <= tolerance && std::abs(c.g - g) <= tolerance && std::abs(c.b - b) <= tolerance;
}

// A 2 x 2 texture on a plane facing the eye: each quadrant shows its texel times the lit colour,
// frame after frame with another colour, upright and not mirrored.
TEST_F(ForwardOnGL, ATexturedPlaneShowsTexelTimesColour) {
  forward().setCamera(Camera::Perspective({0, 0, -5}, {0, 0, 0}, {0, 1, 0}, 60, 0.1, 1000));
  const Mesh plane{MeshData::Plane(Vec2{2, 2}, Vec2{1, 1}, Vec2{0, 0}, 1)};
  Image picture(2, 2, Color(0, 0, 0));
  const Color texels[2][2] = {{Color(250, 60, 30), Color(40, 220, 90)}, {Color(100, 110, 240), Color(200, 200, 200)}};
  for (int32 y = 0; y < 2; ++y)
    for (int32 x = 0; x < 2; ++x) picture[y][x] = texels[y][x];
  const Texture texture(Array<Image>{picture}, TextureDesc::Unmipped);
  ASSERT_FALSE(texture.isEmpty());
  const double scale = pixelsPerUnit(5.0);
  // At the texel centres linear filtering gives the texel itself.
  for (const auto& [colour, sampler] : {std::pair{ColorF(1, 1, 1, 1), SamplerState::RepeatLinear},
                                        std::pair{ColorF(0.6, 0.9, 0.3, 1), SamplerState::RepeatNearest}}) {
    SCOPED_TRACE(::testing::Message() << "colour " << colour.r << " " << colour.g << " " << colour.b);
    ASSERT_TRUE(env.graphics().clear());
    forward().setSamplerState(1, 0, sampler);
    forward().drawMesh(plane, 0, plane.indexCount(), texture, Mat4x4::Identity(), colour);
    const Image& shot = frame();
    ASSERT_EQ(shot.size(), (Size{800, 600}));
    const Float4 ambient = forward().vsConstants().ambient;
    const double lit[3] = {ambient.x + 0.9, ambient.y + 0.9, ambient.z + 0.9};
    const double channels[3] = {colour.r, colour.g, colour.b};
    for (int32 ty = 0; ty < 2; ++ty)
      for (int32 tx = 0; tx < 2; ++tx) {
        // The middle of the quadrant, half a unit from the centre.
        const int32 x = 400 + static_cast<int32>(std::lround((tx ? 0.5 : -0.5) * scale));
        const int32 y = 300 + static_cast<int32>(std::lround((ty ? 0.5 : -0.5) * scale));
        const Color t = texels[ty][tx];
        const double texel[3] = {t.r / 255.0, t.g / 255.0, t.b / 255.0};
        double expected[3];
        for (int k = 0; k < 3; ++k) expected[k] = shown(texel[k] * lit[k] * toLinear(channels[k]));
        const Color p = shot[y][x];
        EXPECT_TRUE(nearColour(p, expected[0], expected[1], expected[2]))
            << "texel " << tx << "," << ty << " at " << x << "," << y << ": " << int(p.r) << " " << int(p.g) << " "
            << int(p.b) << " expected " << expected[0] << " " << expected[1] << " " << expected[2];
      }
    EXPECT_EQ(shot[300][400 + static_cast<int32>(scale) + 10], shot[20][20]) << "right of the plane";
  }
}

// A particle seen from an oblique eye faces it: a square of the particle's size, unlit, in its
// own colour; the next frame's particle stands elsewhere in another colour.
TEST_F(ForwardOnGL, AParticleFacesTheCamera) {
  // Distance 5 from the origin, 53 degrees off the z axis: a quad in the xy plane would be
  // foreshortened to 0.6 of its width.
  forward().setCamera(Camera::Perspective({4, 0, -3}, {0, 0, 0}, {0, 1, 0}, 60, 0.1, 1000));
  const Mesh& quad = env.primitives().getMesh(6);
  const double half = 0.5 * pixelsPerUnit(5.0);
  struct Case {
    Float4 colour;
    double size;
  };
  for (const Case& c : {Case{{0.9f, 0.3f, 0.1f, 1}, 1.0}, Case{{0.2f, 0.5f, 1.0f, 1}, 1.4}}) {
    SCOPED_TRACE(::testing::Message() << "size " << c.size);
    ASSERT_TRUE(env.graphics().clear());
    Array<Particle> particles(1);
    particles[0].position = {0, 0, 0, 1};
    particles[0].size = {static_cast<float>(c.size), static_cast<float>(c.size)};
    particles[0].color = c.colour;
    forward().drawParticles(quad, particles, 0, 1, none);
    int32 draws = 0;
    const Image& shot = frame(&draws);
    ASSERT_EQ(shot.size(), (Size{800, 600}));
    EXPECT_EQ(draws, 1);
    const Color background = shot[20][20];
    const double e[3] = {shown(toLinear(c.colour.x)), shown(toLinear(c.colour.y)), shown(toLinear(c.colour.z))};
    const double h = half * c.size;
    for (const auto& [dx, dy] : {std::pair{0.0, 0.0}, std::pair{0.85, 0.0}, std::pair{-0.85, 0.0}, std::pair{0.0, 0.85},
                                 std::pair{0.0, -0.85}, std::pair{0.8, 0.8}}) {
      const Color p =
          shot[300 + static_cast<int32>(std::lround(dy * h))][400 + static_cast<int32>(std::lround(dx * h))];
      EXPECT_TRUE(nearColour(p, e[0], e[1], e[2])) << "inside at " << dx << "," << dy;
    }
    for (const auto& [dx, dy] :
         {std::pair{1.15, 0.0}, std::pair{-1.15, 0.0}, std::pair{0.0, 1.15}, std::pair{0.0, -1.15}}) {
      EXPECT_EQ(shot[300 + static_cast<int32>(std::lround(dy * h))][400 + static_cast<int32>(std::lround(dx * h))],
                background)
          << "outside at " << dx << "," << dy;
    }
  }
}

// A line between two cubes of one mesh: the line in its colour, and the second cube drawn after
// it still shows (the mesh's buffers come back after the line).
TEST_F(ForwardOnGL, ALineBetweenDrawsOfOneMesh) {
  forward().setCamera(Camera::Perspective({0, 0, -5}, {0, 0, 0}, {0, 1, 0}, 60, 0.1, 1000));
  const double scale = pixelsPerUnit(5.0);
  const Color lineColours[] = {Color(255, 255, 0), Color(0, 200, 255)};
  for (const Color& colour : lineColours) {
    ASSERT_TRUE(env.graphics().clear());
    forward().drawMesh(cube, 0, cube.indexCount(), none, placed(0.5, {-1.5, -1, 0}), ColorF(1, 0, 0, 1));
    forward().drawLine({-1, 1, 0}, {1, 1, 0}, {colour, colour});
    forward().drawMesh(cube, 0, cube.indexCount(), none, placed(0.5, {1.5, -1, 0}), ColorF(0, 1, 0, 1));
    int32 draws = 0;
    const Image& shot = frame(&draws);
    ASSERT_EQ(shot.size(), (Size{800, 600}));
    EXPECT_EQ(draws, 3);
    const Color background = shot[20][20];
    const int32 lineRow = 300 - static_cast<int32>(std::lround(scale));
    int32 lineRows = 0;
    for (int32 y = lineRow - 3; y <= lineRow + 3; ++y)
      lineRows += nearColour(shot[y][400], shown(toLinear(colour.r / 255.0)), shown(toLinear(colour.g / 255.0)),
                             shown(toLinear(colour.b / 255.0)));
    EXPECT_GE(lineRows, 1) << "the line crosses x = 400 near row " << lineRow;
    EXPECT_LE(lineRows, 2) << "one pixel wide";
    EXPECT_EQ(shot[lineRow - 10][400], background);
    const int32 cubeRow = 300 + static_cast<int32>(std::lround(scale));
    const Color left = shot[cubeRow][400 - static_cast<int32>(std::lround(1.5 * scale))];
    const Color right = shot[cubeRow][400 + static_cast<int32>(std::lround(1.5 * scale))];
    EXPECT_GT(left.r, 200);
    EXPECT_LT(left.g, 40);
    EXPECT_GT(right.g, 200) << "the cube after the line";
    EXPECT_LT(right.r, 40);
  }
}

// A small white plane facing a point light 2 units in front of it, no ambient and the default
// light off: lit by the attenuation's formula, one setting a frame.
TEST_F(ForwardOnGL, APointLightAtDistanceTwo) {
  forward().setCamera(Camera::Perspective({0, 0, -3}, {0, 0, 0}, {0, 1, 0}, 60, 0.1, 1000));
  forward().setAmbientColor(ColorF(0, 0, 0, 1));
  forward().setLight(0, Light{});
  const double side = 0.2;
  const Mesh plane{MeshData::Plane(Vec2{side, side}, Vec2{1, 1}, Vec2{0, 0}, 1)};
  struct Case {
    Vec3 attenuation;
  };
  for (const Case& c : {Case{{0, 0, 1}}, Case{{1, 0, 0}}, Case{{0, 1, 0}}, Case{{0.5, 0.25, 0.5}}}) {
    SCOPED_TRACE(::testing::Message() << "attenuation " << c.attenuation.x << " " << c.attenuation.y << " "
                                      << c.attenuation.z);
    Light point;
    point.type = 2;
    point.position = {0, 0, -2};
    point.diffuse = ColorF(1, 1, 1, 1);
    point.attenuation = c.attenuation;
    forward().setLight(1, point);
    ASSERT_TRUE(env.graphics().clear());
    forward().drawMesh(plane, 0, plane.indexCount(), none, Mat4x4::Identity(), ColorF(1, 1, 1, 1));
    const Image& shot = frame();
    ASSERT_EQ(shot.size(), (Size{800, 600}));
    // Lit at the vertices: every corner is r from the light and sees it at cos = 2 / r.
    const double r = std::sqrt(4 + 2 * (side / 2) * (side / 2));
    const double a = c.attenuation.x + c.attenuation.y * r + c.attenuation.z * r * r;
    const double expected = shown((2 / r) / a);
    const Color p = shot[300][400];
    EXPECT_NEAR(p.r, expected, 3.0);
    EXPECT_NEAR(p.g, expected, 3.0);
    EXPECT_NEAR(p.b, expected, 3.0);
  }
}

} // namespace
} // namespace tlv::test
