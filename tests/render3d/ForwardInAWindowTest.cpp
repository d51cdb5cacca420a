// The forward renderer presenting into a real window (an X server, as under Xvfb), where its
// frames go straight into the window's back buffer: cubes moving frame after frame show in the
// window as the same frames with whole clears and whole passes do.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "graphics/CD3D11Renderer2D.hpp"
#include "render3d/CD3D11ForwardRenderer.hpp"
#include "render3d/CFullScreenTriangle.hpp"
#include "render3d/MeshData.hpp"

#include "graphics/WindowEngineFixture.hpp" // last: it brings the X headers

namespace tlv {
namespace {

constexpr int32 Width = 224, Height = 160;

class ForwardInAWindow : public test::WindowEngine {
protected:
  // In the bottom-left corner of the 1280 x 1024 screen, away from other tests' windows.
  ForwardInAWindow() : WindowEngine({"forward", 0, 864, Width, Height, true}) {}
  CD3D11ForwardRenderer& forward() { return *static_cast<CD3D11ForwardRenderer*>(TalvoEngine::GetForwardRenderer()); }
};

Mat4x4 placed(double scale, double x, double y) {
  Mat4x4 m = Mat4x4::Identity();
  const float s = static_cast<float>(scale);
  m.r[0].x = m.r[1].y = m.r[2].z = s;
  m.r[3] = {static_cast<float>(x), static_cast<float>(y), 0, 1};
  return m;
}

// The 3D targets cleared inside the last frame's drawn tiles and the 3D image's pass drawn inside
// this frame's: frame after frame, as the cubes move across tiles, under and after a 2D rectangle
// and after a frame without 3D, the window shows what the same frames with whole clears and
// whole passes show, in each anti-aliasing mode.
TEST_F(ForwardInAWindow, CubesMovingFrameAfterFrameShowAsWithWholeClearsAndPasses) {
  CFullScreenTriangle& fst = *static_cast<CFullScreenTriangle*>(TalvoEngine::GetFullScreenTriangle());
  D3D11RenderTarget& targets = *graphics_->getRenderTarget();
  forward().setCamera(Camera::Perspective({0, 0, -5}, {0, 0, 0}, {0, 1, 0}, 60, 0.1, 1000));
  const Mesh cube{MeshData::Box(1.0, false)};
  const auto draw = [&](double x, double y, const ColorF& colour) {
    forward().drawMesh(cube, 0, cube.indexCount(), none, placed(0.6, x, y), colour);
  };
  const ColorF orange(0.9, 0.5, 0.2, 1), blue(0.2, 0.3, 0.9, 0.6);
  struct Step {
    const char* what;
    std::function<void()> frame;
    bool cubes = true;
  };
  const Step steps[] = {
      {"no 3D draws", [] {}, false},
      {"a cube", [&] { draw(-2.0, 0.5, orange); }},
      {"the cube moved across tiles", [&] { draw(-1.2, 0.3, orange); }},
      {"moved again", [&] { draw(-0.4, -0.2, orange); }},
      {"two cubes", [&] { draw(0.4, 0.1, orange), draw(1.5, -1.0, blue); }},
      {"a cube under a 2D rectangle",
       [&] {
         draw(-0.4, 0.1, orange);
         TalvoEngine::GetRenderer2D()->addRect({40, 30, 100, 60}, Color(20, 220, 90, 200));
       }},
      {"a cube after the 2D rectangle", [&] { draw(0.3, 0.6, blue); }},
      {"no 3D draws again", [] {}, false},
      {"a cube elsewhere", [&] { draw(0.8, 1.2, blue); }},
      {"the cube moved back", [&] { draw(-1.5, -1.0, blue); }},
  };
  for (const int32 mode : {0, 1}) {
    fst.overrideAntiAliasingMode(mode);
    std::vector<std::vector<uint32>> shown[2];
    for (const bool inRegion : {true, false}) {
      targets.allowClearsInRegion(inRegion);
      fst.allowAreas(inRegion);
      // Frames whose 3D clears, and whose pass, kept to tiles.
      int clearedInTiles = 0, drawnInTiles = 0;
      for (const Step& step : steps) {
        SCOPED_TRACE(::testing::Message() << "mode " << mode << ", " << step.what);
        SDL_Event e;
        while (SDL_PollEvent(&e)) {}
        ASSERT_TRUE(graphics_->clear());
        step.frame();
        EXPECT_TRUE(graphics_->flush());
        clearedInTiles += step.cubes && targets.clears3DInRegion();
        drawnInTiles += step.cubes && fst.drewInAreas();
        EXPECT_TRUE(graphics_->present());
        ASSERT_TRUE(graphics_->getSwapChain()->getSwapChain()->drawsIntoWindow())
            << "the frames go straight into this window";
        shown[inRegion ? 0 : 1].push_back(windowPixels());
      }
      SCOPED_TRACE(::testing::Message() << "mode " << mode << (inRegion ? ", in tiles" : ", whole"));
      EXPECT_EQ(clearedInTiles > 0, inRegion);
      EXPECT_EQ(drawnInTiles > 0, inRegion);
    }
    for (size_t i = 0; i < std::size(steps); ++i) {
      SCOPED_TRACE(::testing::Message() << "mode " << mode << ", " << steps[i].what);
      ASSERT_EQ(shown[0][i].size(), static_cast<size_t>(Width * Height));
      ASSERT_EQ(shown[1][i].size(), shown[0][i].size());
      size_t differing = 0, drawn = 0;
      for (size_t k = 0; k < shown[0][i].size(); ++k) {
        differing += shown[0][i][k] != shown[1][i][k];
        drawn += shown[1][i][k] != shown[1][i][0];
      }
      EXPECT_EQ(differing, 0u);
      if (steps[i].cubes) {
        EXPECT_GT(drawn, 100u) << "the cubes are in view";
      }
    }
  }
  targets.allowClearsInRegion(true);
  fst.allowAreas(true);
  fst.overrideAntiAliasingMode(std::nullopt);
}

} // namespace
} // namespace tlv
