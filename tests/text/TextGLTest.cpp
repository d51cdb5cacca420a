// Text drawn on OpenGL (llvmpipe, EGL surfaceless) through the font component and the 2D
// renderer, read back from the back buffer.
#include <gtest/gtest.h>

#include "ScopedEnv.hpp"
#include "graphics/Renderer2DFixture.hpp"
#include "image/Image.hpp"
#include "text/CFont.hpp"

namespace tlv::test {
namespace {

TEST(TextOnGL, GlyphsLightPixelsOnlyInsideTheirDrawnRectangles) {
  ScopedEnv backend("TLV_FONTS_BACKEND", "freetype");
  Renderer2DEngine env(Renderer2DEngine::Backend::GL);
  ASSERT_TRUE(env.ready);
  ASSERT_TRUE(TalvoEngine::GetFont()->registerFontFile(u"/usr/share/fonts/truetype/umeplus/umeplus-p-gothic.ttf"));
  const Font font(24, u"UmePlus P Gothic");
  ASSERT_FALSE(font.isEmpty());
  ASSERT_TRUE(env.graphics().clear());
  // The second text reuses the cached cells of the first; the third adds new ones.
  const RectF rects[] = {font(u"ヌモリ").draw(100, 100, Color(255, 255, 255)),
                         font(u"リモヌ").draw(300, 250, Color(255, 255, 255)),
                         font(u"テキスト").draw(40, 400, Color(255, 255, 255))};
  ASSERT_TRUE(env.graphics().flush());
  ASSERT_TRUE(env.graphics().present());
  ASSERT_TRUE(env.graphics().getSwapChain()->captureScreen());
  const Image& shot = env.graphics().getSwapChain()->capturedImage();
  int32 inside[3] = {}, outside = 0;
  for (int32 y = 0; y < shot.height(); ++y)
    for (int32 x = 0; x < shot.width(); ++x) {
      if (shot[y][x].r < 128) continue; // the background is dark
      bool in = false;
      for (int32 i = 0; i < 3; ++i)
        if (rects[i].contains(Vec2{x + 0.5, y + 0.5})) {
          ++inside[i];
          in = true;
        }
      outside += !in;
    }
  EXPECT_GT(inside[0], 100) << "three kana in white";
  EXPECT_GT(inside[1], 100);
  EXPECT_GT(inside[2], 100);
  EXPECT_EQ(outside, 0);
}

} // namespace
} // namespace tlv::test
