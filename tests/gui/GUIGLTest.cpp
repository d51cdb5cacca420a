// A GUI window with a button drawn by the 2D renderer on OpenGL (llvmpipe, EGL surfaceless),
// read back frame after frame while the scripted mouse hovers, presses and releases.
#include <gtest/gtest.h>

#include <cstdlib>

#include "GUIFixture.hpp"
#include "graphics/D3D11SwapChain.hpp"
#include "gui/GUI.hpp"
#include "image/Image.hpp"

namespace tlv::test {
namespace {

// Allows each colour channel to be off by 3, to absorb rounding, and ignores alpha. Successive
// hover steps still differ by 6 in red (249, then 243), so a frame that lags one step fails.
bool near(const Color& a, const Color& b) {
  return std::abs(a.r - b.r) <= 3 && std::abs(a.g - b.g) <= 3 && std::abs(a.b - b.b) <= 3;
}

TEST(GUIOnGL, AButtonLightsUpAsItIsHoveredAndPressed) {
  // The faces are static and outlive a test, so they are cleared here and again at the end. The
  // metrics must be in place before a font is created, because create() copies them.
  FakeFonts::faces.clear();
  FakeFonts::faces[u"M+ 1p medium"] = {20, 20, 10};
  OverlayFrames env(OverlayFrames::Backend::GL);
  ASSERT_TRUE(env.ready);
  // The window at (40, 40) is 100 x 54; the button's face is (55, 55) to (124, 78).
  GUI gui{GUIStyle()};
  gui.setPos({40, 40});
  auto button = std::make_shared<GUIButton>(u"OK");
  gui.add(u"ok", button);

  const Color background(11, 22, 33), window(242, 242, 242), white(255, 255, 255);
  const Color hovered(224, 240, 252), lit(102, 179, 242);
  // Each row is one frame and builds on the state left by the previous ones, so the order matters.
  // The trailing number is the weight of lit over white: hovering adds 0.04 a frame up to 0.2,
  // pressing 0.25 up to 1. At 0.45, red is 255 - 0.45 * 153, about 186.
  const struct {
    int32 x, y;
    bool down;
    Color face;
  } frames[] = {
      {600, 400, false, white},
      {70, 60, false, Color(249, 252, 254)}, // 0.04
      {70, 60, false, Color(243, 249, 254)}, // 0.08
      {70, 60, false, Color(237, 246, 253)}, // 0.12
      {70, 60, false, Color(231, 243, 253)}, // 0.16
      {70, 60, false, hovered},              // 0.2
      {70, 60, true, Color(186, 221, 249)},  // 0.45
      {70, 60, true, Color(148, 201, 246)},  // 0.7
      {70, 60, true, Color(110, 182, 243)},  // 0.95
      {70, 60, true, lit},                   // 1.0
      {70, 60, false, hovered},              // released: back to the hover level
  };
  int n = 0;
  for (const auto& f : frames) {
    SCOPED_TRACE("frame " + std::to_string(++n));
    env.frame(OverlayFrames::mouse(f.x, f.y, f.down));
    ASSERT_TRUE(env.graphics().present());
    ASSERT_TRUE(env.graphics().getSwapChain()->captureScreen());
    const Image& shot = env.graphics().getSwapChain()->capturedImage();
    // Stops the test before the probes index outside the image.
    ASSERT_EQ(shot.size(), (Size{640, 480}));
    const struct {
      const char* what;
      int32 x, y;
      Color expected;
    } probes[] = {
        {"the face", 70, 60, f.face},
        {"the face's far corner", 120, 74, f.face},
        {"the window's padding", 43, 70, window},
        {"the window's padding right of the face", 136, 66, window},
        {"far from the window", 600, 400, background},
    };
    for (const auto& p : probes) {
      // The row comes first, then the column.
      const Color c = shot[p.y][p.x];
      EXPECT_TRUE(near(c, p.expected)) << p.what << ": " << int(c.r) << "," << int(c.g) << "," << int(c.b);
    }
    // Only the eleventh frame, where the button is released over the face, counts as a push.
    EXPECT_EQ(gui.widget<GUIButton>(u"ok").pushed(), n == 11);
  }
  FakeFonts::faces.clear();
}

} // namespace
} // namespace tlv::test
