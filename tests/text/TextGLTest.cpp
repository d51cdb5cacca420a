// Text drawn on OpenGL (llvmpipe, EGL surfaceless) through the font component and the 2D
// renderer, read back from the back buffer.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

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

// A bitmap-style text shows FreeType's own 1-bit rendering of each glyph, pixel for pixel, at
// the pen and the ascent, in the first frame and in the next (from the cached cells).
TEST(TextOnGL, BitmapStyleGlyphsShowFreeTypesOneBitRenderingFrameAfterFrame) {
  const char* const path = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  ScopedEnv backend("TLV_FONTS_BACKEND", "freetype");
  Renderer2DEngine env(Renderer2DEngine::Backend::GL);
  ASSERT_TRUE(env.ready);
  ASSERT_TRUE(TalvoEngine::GetFont()->registerFontFile(FromUTF8(path)));
  const Font font(11, u"DejaVu Sans", FontStyle::Bitmap);
  ASSERT_FALSE(font.isEmpty());
  const TextMetrics tm = TalvoEngine::GetFont()->metrics(font.id());

  FT_Library library = nullptr;
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  FT_Face face = nullptr;
  ASSERT_EQ(FT_New_Face(library, path, 0, &face), 0);
  ASSERT_EQ(FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(tm.tmHeight - tm.tmInternalLeading)), 0);

  const Color background(11, 22, 33), white(255, 255, 255);
  // "j" hangs left of its pen; the kana is the missing glyph's box.
  const struct {
    char16_t c;
    Point at;
  } glyphs[] = {{u'j', {100, 100}}, {u'ぬ', {200, 100}}, {u'g', {300, 100}}};
  for (int32 frame = 0; frame < 2; ++frame) {
    SCOPED_TRACE(::testing::Message() << "frame " << frame);
    ASSERT_TRUE(env.graphics().clear());
    for (const auto& g : glyphs) font(String(1, g.c)).draw(g.at.x, g.at.y, white);
    ASSERT_TRUE(env.graphics().flush());
    ASSERT_TRUE(env.graphics().present());
    ASSERT_TRUE(env.graphics().getSwapChain()->captureScreen());
    const Image& shot = env.graphics().getSwapChain()->capturedImage();
    for (const auto& g : glyphs) {
      SCOPED_TRACE(static_cast<int>(g.c));
      ASSERT_EQ(FT_Load_Char(face, g.c, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_MONO), 0);
      ASSERT_EQ(FT_Render_Glyph(face->glyph, FT_RENDER_MODE_MONO), 0);
      const FT_Bitmap& b = face->glyph->bitmap;
      // The first glyph of a line starts its cell at the pen; its top is the ascent above the bitmap's.
      const int32 left = g.at.x, top = g.at.y + tm.tmAscent - face->glyph->bitmap_top;
      int32 wrong = 0;
      for (int32 y = top - 2; y < top + static_cast<int32>(b.rows) + 2; ++y)
        for (int32 x = left - 2; x < left + static_cast<int32>(b.width) + 2; ++x) {
          const int32 bx = x - left, by = y - top;
          const bool set = bx >= 0 && by >= 0 && bx < static_cast<int32>(b.width) && by < static_cast<int32>(b.rows) &&
                           ((b.buffer[by * b.pitch + bx / 8] >> (7 - bx % 8)) & 1);
          const Color want = set ? white : background, got = shot[y][x];
          wrong += std::abs(got.r - want.r) > 2 || std::abs(got.g - want.g) > 2 || std::abs(got.b - want.b) > 2;
        }
      EXPECT_EQ(wrong, 0) << b.width << " x " << b.rows << " cell";
    }
  }
  FT_Done_Face(face);
  FT_Done_FreeType(library);
}

} // namespace
} // namespace tlv::test
