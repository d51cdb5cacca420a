// One frame of the 2D renderer on OpenGL (llvmpipe, EGL surfaceless), read back at chosen pixels.
#include <gtest/gtest.h>

#include "graphics/Renderer2DFixture.hpp"
#include "image/Image.hpp"

namespace tlv::test {
namespace {

TEST(Renderer2DOnGL, AFrameOfShapesAndATexture) {
  Renderer2DEngine env(Renderer2DEngine::Backend::GL);
  ASSERT_TRUE(env.ready);
  CD3D11Renderer2D& r = env.renderer();
  Image picture(16, 16, Color(0, 0, 255));
  for (int32 y = 0; y < 16; ++y)
    for (int32 x = 8; x < 16; ++x) picture[y][x] = Color(0, 255, 0);
  const Texture texture(Array<Image>{picture}, TextureDesc::Unmipped);
  ASSERT_FALSE(texture.isEmpty());

  ASSERT_TRUE(env.graphics().clear());
  r.addRect({100, 100, 200, 200}, Color(255, 0, 0));
  r.addTexturedRect(texture, {300, 100, 400, 200}, {0, 0, 1, 1}, Color(255, 255, 255));
  r.addCircle({500, 150}, 40, 0, Color(255, 255, 0));
  const Vec2 points[] = {{100, 400}, {700, 400}, {700, 500}};
  r.addLineString(points, 3, none, 10, Color(255, 255, 255), false);
  // The graphics component's flush replays the 2D frame into the scene and composes it.
  ASSERT_TRUE(env.graphics().flush());
  EXPECT_EQ(env.drawCalls(), 4) << "each shape changes the pixel shader or the texture";
  ASSERT_TRUE(env.graphics().present());
  ASSERT_TRUE(env.graphics().getSwapChain()->captureScreen());
  const Image& shot = env.graphics().getSwapChain()->capturedImage();
  ASSERT_EQ(shot.size(), (Size{800, 600}));

  const Color background(11, 22, 33);
  struct Probe {
    const char* what;
    int32 x, y;
    Color expected;
  };
  const Probe probes[] = {
      {"inside the rectangle", 150, 150, Color(255, 0, 0)},
      {"just outside the rectangle", 99, 150, background},
      {"left half of the texture", 320, 150, Color(0, 0, 255)},
      {"right half of the texture", 380, 150, Color(0, 255, 0)},
      {"centre of the circle", 500, 150, Color(255, 255, 0)},
      {"inside the circle near its rim", 500, 115, Color(255, 255, 0)},
      {"outside the circle, in its square", 468, 118, background},
      {"on the line string", 400, 402, Color(255, 255, 255)},
      {"beside the line string", 400, 410, background},
      {"on the second leg", 703, 450, Color(255, 255, 255)},
      {"nothing drawn here", 20, 20, background},
  };
  for (const Probe& p : probes) {
    SCOPED_TRACE(p.what);
    const Color c = shot[p.y][p.x];
    EXPECT_NEAR(c.r, p.expected.r, 2);
    EXPECT_NEAR(c.g, p.expected.g, 2);
    EXPECT_NEAR(c.b, p.expected.b, 2);
  }
}

} // namespace
} // namespace tlv::test
