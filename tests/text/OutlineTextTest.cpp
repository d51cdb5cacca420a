// Outline fonts on the fixed-metrics glyph source: the stroke width, the cells, the block rule
// of the RGBA atlas, and the quarter-size metrics of layout.
#include <gtest/gtest.h>

#include "FontFixture.hpp"
#include "platform/fonts/Fonts.hpp"

namespace tlv::test {
namespace {

// Follows an outline glyph from its quadruple-size source to the drawn text. The first tests check
// the arithmetic alone: the pen is four times the style's width, cut to an integer (0.3 gives 1.2,
// so 1), and a block of 4 x 4 source pixels becomes one atlas pixel. The later ones create outline
// fonts, set any style of their own before the first text, and compare cell sizes, line heights,
// texels and measured regions in final pixels.
TEST(OutlinePixels, PenWidthsAreFourTimesTheWidthTruncated) {
  const std::pair<double, int32> cases[] = {{1.0, 4}, {0.3, 1}, {0.2, 0}, {2.5, 10}};
  for (const auto& [width, pen] : cases) EXPECT_EQ(detail::outlinePenWidth(width), pen) << width;
}

TEST(OutlinePixels, BlocksWithoutBackgroundMixFillAndStrokeAndEdgesFadeTheStroke) {
  const OutlineStyle plain; // black stroke, white fill
  OutlineStyle tinted;
  tinted.outlineColor = Color(200, 100, 0, 128);
  tinted.innerColor = Color(0, 50, 250, 255);
  struct Case {
    const char* what;
    const OutlineStyle& style;
    int32 B, G, R;
    Color expected;
  };
  // B is the background summed over the block's 16 pixels; G and R are the averages of stroke and
  // fill. With B at 0 the two colours mix: the tinted red is (63 * 200 + 191 * 0) / 255 = 49. Any
  // background drops the fill and fades the stroke: 255 - 4 * 255 / 16 = 192, times the stroke's
  // alpha of 128 / 255, is 96.
  const Case cases[] = {
      {"fully inside the fill", plain, 0, 0, 255, Color(255, 255, 255, 255)},
      {"fully on the stroke", plain, 0, 255, 0, Color(0, 0, 0, 255)},
      {"half background", plain, 8 * 255, 127, 0, Color(0, 0, 0, 128)},
      {"all background", plain, 16 * 255, 0, 0, Color(0, 0, 0, 0)},
      {"one background pixel", plain, 255, 0, 239, Color(0, 0, 0, 240)},
      {"fill and stroke halves", plain, 0, 127, 127, Color(127, 127, 127, 254)},
      {"tinted mix", tinted, 0, 63, 191, Color(49, 62, 187, 222)},
      {"tinted edge", tinted, 4 * 255, 191, 0, Color(200, 100, 0, 96)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(detail::outlineAtlasPixel(c.B, c.G, c.R, c.style), c.expected);
  }
}

class OutlineText : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(env.ready); }
  FontFixture env{"fake"};
};

TEST_F(OutlineText, CellsAreTheBoxAndStrokeRoundedUpToWholeFinalPixels) {
  // Size 20: the layer's font is 160 high, its boxes 80 x 80 (20 final pixels).
  const std::pair<double, int32> cases[] = {{0.2, 20}, {0.3, 21}, {1.0, 21}, {1.25, 22}};
  // The pen is added to the box's 80 and the sum rounds up to a multiple of 4. Width 0.3 has pen
  // 1, so 81 becomes 84 and the cell 21; width 1.25 has pen 5, so 85 becomes 88 and the cell 22.
  for (const auto& [width, cell] : cases) {
    SCOPED_TRACE(width);
    const uint32 id = env.fonts().create(u"Face", 20, FontStyle::Outline);
    OutlineStyle style;
    style.width = width;
    ASSERT_TRUE(env.fonts().changeOutlineStyle(id, style));
    const TextureRegion r = env.fonts().getGlyphRegion(id, u'A');
    EXPECT_EQ(r.size, (Vec2{static_cast<double>(cell), static_cast<double>(cell)}));
    EXPECT_EQ(env.data(id).atlas.format(), TextureFormat::R8G8B8A8_Unorm);
  }
}

TEST_F(OutlineText, LinesAreAQuarterOfTheMetricsHeightWhileTheHandleReportsItWhole) {
  const Font font(20, u"Face", FontStyle::Outline);
  EXPECT_EQ(font.height(), 160);
  // The first pass makes the glyph and the later ones find it cached; the layout must not change
  // between them.
  for (int32 frame = 0; frame < 3; ++frame) {
    env.quads().clear();
    const RectF r = font.draw(u"A\nA", {0, 0});
    // Two lines of 160 / 4 = 40 each.
    EXPECT_EQ(r.h, 80);
    ASSERT_EQ(env.quads().size(), 2u);
    EXPECT_EQ(env.quads()[1].rect.top - env.quads()[0].rect.top, 40.0f);
  }
}

TEST_F(OutlineText, TheAtlasCellHoldsTheFillInsideAndTheStrokeAtItsEdge) {
  // A one-pixel stroke (width 0.3) along the 80 x 80 box at (0, 0) of an 84-pixel cell.
  const uint32 id = env.fonts().create(u"Face", 20, FontStyle::Outline);
  OutlineStyle thin;
  thin.width = 0.3;
  ASSERT_TRUE(env.fonts().changeOutlineStyle(id, thin));
  env.fonts().draw(id, u"A", {0, 0}, 1.0, Color(255, 255, 255));
  const GlyphInfo& g = env.data(id).glyphs.at(u'A');
  ASSERT_EQ(g.width, 21);
  const std::vector<uint8> t = env.atlasTexels(id);
  auto texel = [&](int32 x, int32 y) {
    // Four bytes a texel in an atlas 1024 wide; x and y count from the cell's corner, not the
    // atlas's.
    const uint8* p = &t[(static_cast<size_t>(g.y + y) * 1024 + g.x + x) * 4];
    return Color(p[0], p[1], p[2], p[3]);
  };
  EXPECT_EQ(texel(10, 10), Color(255, 255, 255, 255)) << "white fill";
  // Column 0: 4 stroke and 12 fill pixels; column 20: 4 stroke and 12 background pixels.
  EXPECT_EQ(texel(0, 10), Color(191, 191, 191, 254)) << "stroke and fill mix";
  // With 12 background pixels of 16 the alpha is 255 - 12 * 255 / 16 = 255 - 191 = 64.
  EXPECT_EQ(texel(20, 10), Color(0, 0, 0, 64)) << "an edge fades the stroke colour";
}

TEST_F(OutlineText, RegionEqualsTheDrawnRectangleBeforeAndAfterCaching) {
  const char16_t* texts[] = {u"A", u"AB", u"A B", u"\tA", u"A\tB\nC", u"  "};
  for (const char16_t* text : texts) {
    SCOPED_TRACE(ToUTF8(text));
    // A new font for each text, so the first region is measured with nothing cached.
    const uint32 id = env.fonts().create(u"Face", 20, FontStyle::Outline);
    const Rect before = env.fonts().region(id, text, 1.0);
    const RectF drawn = env.fonts().draw(id, text, {0, 0}, 1.0, Color(255, 255, 255));
    EXPECT_EQ(env.fonts().region(id, text, 1.0), before);
    EXPECT_EQ(drawn, (RectF{0, 0, static_cast<double>(before.w), static_cast<double>(before.h)}));
    // Counting stops at a line break but includes it: in the text with a tab and a break, the
    // break is at index 3 and the count is 4.
    EXPECT_EQ(env.fonts().countFittingCharacters(id, text, before.w),
              static_cast<int32>(String(text).find(u'\n') == String::npos ? String(text).size()
                                                                          : String(text).find(u'\n') + 1));
  }
}

} // namespace
} // namespace tlv::test

namespace tlv::test {
namespace {

TEST(OutlineCells, ABlackBoxOf37WithAPenOf4MakesA44PixelCellDrawn11Wide) {
  FontFixture env("freetype");
  ASSERT_TRUE(env.ready);
  ASSERT_TRUE(env.fonts().registerFontFile(u"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
  // Find a character whose 4x black box is 37 pixels wide.
  for (int32 size = 8; size <= 40; ++size) {
    const uint32 id = env.fonts().create(u"DejaVu Sans", size, FontStyle::Outline);
    for (char16_t c = u'A'; c <= u'z'; ++c) {
      fonts::GlyphMetrics m;
      env.fonts().layer()->glyph(env.data(id).font, c, fonts::GlyphFormat::Gray8, m);
      if (m.blackBoxX != 37) continue;
      fonts::OutlineCell cell;
      // 37 + 4 = 41 rounds up to 44, the next multiple of 4, and a quarter of that is the drawn
      // width of 11.
      ASSERT_TRUE(env.fonts().layer()->outlineCell(env.data(id).font, c, 4, cell));
      EXPECT_EQ(cell.cellWidth, 44);
      EXPECT_EQ(env.fonts().getGlyphRegion(id, c).size.x, 11.0);
      return;
    }
    env.fonts().release(id);
  }
  // Without this the test would pass having compared nothing.
  FAIL() << "no glyph 37 pixels wide";
}

} // namespace
} // namespace tlv::test
