// Text into images: blending and replacing by coverage on real glyphs (DejaVu Sans), clipping
// at the image's edges, and outline text at the extremes of its arithmetic.
#include <gtest/gtest.h>

#include "FontFixture.hpp"
#include "image/Image.hpp"
#include "platform/fonts/Fonts.hpp"

namespace tlv::test {
namespace {

// Compares text put into images with a result reached another way: pixels worked out from the font
// layer's own glyph coverage, a second image, or the rectangles and quads of draw. paint blends
// the ink into the image and leaves an opaque image opaque, while overwrite replaces the glyph
// boxes and takes the coverage as alpha. The tests on the real face share a font made in SetUp;
// the outline tests run on the fixed glyphs and make their own.
const char16_t* const kDejaVu = u"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

class TextIntoImage : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(env.ready);
    ASSERT_TRUE(env.fonts().registerFontFile(kDejaVu));
    id = env.fonts().create(u"DejaVu Sans", 12, FontStyle::Regular);
    ASSERT_NE(id, 0u);
  }
  // The coverage of c's glyph pixel (x, y), 0 outside its box.
  int32 coverage(char16_t c, int32 x, int32 y) {
    // glyph is called twice: without a buffer it returns the byte count needed, then it writes the
    // coverage into a buffer of that size.
    fonts::GlyphMetrics m;
    const uint32 n = env.fonts().layer()->glyph(env.data(id).font, c, fonts::GlyphFormat::Gray8, m);
    std::vector<uint8> bits(n);
    env.fonts().layer()->glyph(env.data(id).font, c, fonts::GlyphFormat::Gray8, m, n, bits.data());
    if (x < 0 || y < 0 || x >= static_cast<int32>(m.blackBoxX) || y >= static_cast<int32>(m.blackBoxY)) return 0;
    // Rows are stepped by the pitch, which can be larger than the box's width. The scaling takes
    // levels of 0 to 64 to 0 to 255: 64 gives 255 and 32 gives 127.
    return (bits[static_cast<size_t>(y) * fonts::GlyphPitch(fonts::GlyphFormat::Gray8, m.blackBoxX) + x] * 255) >> 6;
  }
  fonts::GlyphMetrics metricsOf(char16_t c) {
    fonts::GlyphMetrics m;
    env.fonts().layer()->glyph(env.data(id).font, c, fonts::GlyphFormat::Gray8, m);
    return m;
  }
  FontFixture env{"freetype"};
  uint32 id = 0;
};

TEST_F(TextIntoImage, PaintBlendsByCoverageAndKeepsTheAlpha) {
  Image image(60, 40, Color(255, 255, 255, 255));
  const Rect r = env.fonts().paint(id, image, u"W", {10, 5}, 1.0, Color(0, 0, 0, 255));
  const Rect measured = env.fonts().region(id, u"W", 1.0);
  EXPECT_EQ(r, (Rect{10, 5, measured.w, measured.h}));
  const fonts::GlyphMetrics m = metricsOf(u'W');
  // The first glyph of a line starts at the pen, without its left bearing. Its top is the
  // baseline, 5 plus the ascent, less the glyph's height above it.
  const int32 left = 10, top = 5 + env.data(id).metrics.tmAscent - m.originY;
  int32 darkened = 0;
  for (int32 y = 0; y < image.height(); ++y)
    for (int32 x = 0; x < image.width(); ++x) {
      const int32 k = coverage(u'W', x - left, y - top);
      const Color p = image[y][x];
      ASSERT_EQ(p.a, 255);
      // Black over white at coverage k: 65025 is 255 * 255, so the formula comes to 255 - k, and k
      // = 127 leaves 128.
      ASSERT_EQ(p.r, (255 * (65025 - 255 * k)) / 65025) << x << "," << y;
      darkened += p.r < 255;
    }
  // The loop would also pass if the glyph had no coverage at all, so some ink is required.
  EXPECT_GT(darkened, 20);
}

TEST_F(TextIntoImage, OverwriteReplacesEachBoxWithCoverageAsAlphaAndLeavesTheGapsAlone) {
  // Box pixels without ink must change as well: they take the ink's colour with alpha 0, which
  // this colour tells apart from untouched ones.
  const Color sentinel(1, 2, 3, 4);
  Image image(80, 40, sentinel);
  const Color ink(200, 100, 50, 255);
  env.fonts().overwrite(id, image, u"l l", {4, 4}, 1.0, ink);
  const fonts::GlyphMetrics l = metricsOf(u'l'), space = metricsOf(u' ');
  const int32 top = 4 + env.data(id).metrics.tmAscent - l.originY;
  // The two originX terms cancel: the line is shifted left by the first glyph's bearing and the
  // last glyph adds the same bearing again. The second box therefore starts the advances of one l
  // and one space after the first.
  const int32 first = 4, second = 4 - l.originX + l.cellIncX + space.cellIncX + l.originX;
  for (int32 y = 0; y < image.height(); ++y)
    for (int32 x = 0; x < image.width(); ++x) {
      const bool inFirst = x >= first && x < first + static_cast<int32>(l.blackBoxX);
      const bool inSecond = x >= second && x < second + static_cast<int32>(l.blackBoxX);
      const bool inRows = y >= top && y < top + static_cast<int32>(l.blackBoxY);
      const Color p = image[y][x];
      if (!inRows || (!inFirst && !inSecond)) {
        ASSERT_EQ(p, sentinel) << "untouched at " << x << "," << y;
        continue;
      }
      const int32 k = coverage(u'l', x - (inFirst ? first : second), y - top);
      ASSERT_EQ(p, Color(ink.r, ink.g, ink.b, static_cast<uint8>(k * 255 / 255))) << x << "," << y;
    }
}

TEST_F(TextIntoImage, TextStartingLeftOfAndAboveTheImageIsClippedPixelByPixel) {
  const Color ink(10, 20, 30, 255);
  for (const bool replace : {false, true}) {
    SCOPED_TRACE(replace ? "overwrite" : "paint");
    // The second image is 5 pixels smaller each way and its text starts 5 further left and up, so
    // its pixel (0, 0) must equal pixel (5, 5) of the whole one.
    Image whole(100, 40, Color(255, 255, 255, 255)), clipped(95, 35, Color(255, 255, 255, 255));
    if (replace) {
      env.fonts().overwrite(id, whole, u"AWg", {0, 0}, 1.0, ink);
      env.fonts().overwrite(id, clipped, u"AWg", {-5, -5}, 1.0, ink);
    } else {
      env.fonts().paint(id, whole, u"AWg", {0, 0}, 1.0, ink);
      env.fonts().paint(id, clipped, u"AWg", {-5, -5}, 1.0, ink);
    }
    for (int32 y = 0; y < clipped.height(); ++y)
      for (int32 x = 0; x < clipped.width(); ++x) ASSERT_EQ(clipped[y][x], whole[y + 5][x + 5]) << x << "," << y;
  }
}

TEST_F(TextIntoImage, PaintLaysOutLinesAndTabsAsDrawDoes) {
  const char16_t* texts[] = {u"AB", u"A\tB", u"\tA\nBC", u"A\n\n"};
  for (const char16_t* text : texts) {
    SCOPED_TRACE(ToUTF8(text));
    Image image(200, 100, Color(255, 255, 255, 255));
    const Rect painted = env.fonts().paint(id, image, text, {3, 4}, 1.0, Color(0, 0, 0, 255));
    const RectF drawn = env.fonts().draw(id, text, {3, 4}, 1.0, Color(0, 0, 0, 255));
    // paint returns integers and draw returns floating-point values, so equality also requires
    // draw to report whole pixels for these texts.
    EXPECT_EQ(RectF(painted), drawn);
  }
}

class OutlineIntoImage : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(env.ready); }
  FontFixture env{"fake"};
};

TEST_F(OutlineIntoImage, PaintedAndDrawnTabStopsAgree) {
  const uint32 id = env.fonts().create(u"Face", 8, FontStyle::Outline);
  for (const char16_t* text : {u"A\tB", u"\tB", u"AA\tB"}) {
    SCOPED_TRACE(ToUTF8(text));
    env.quads().clear();
    env.fonts().draw(id, text, {0, 0}, 1.0, Color(255, 255, 255));
    // back() on an empty vector is undefined, so the test has to stop here if nothing was drawn.
    ASSERT_FALSE(env.quads().empty());
    const float drawnLeft = env.quads().back().rect.left;
    const Color sentinel(1, 2, 3, 4);
    Image image(200, 20, sentinel);
    env.fonts().overwrite(id, image, text, {0, 0}, 1.0, Color(255, 255, 255));
    // The last box: the run of touched columns ending at the rightmost one.
    auto touched = [&](int32 x) {
      for (int32 y = 0; y < image.height(); ++y)
        if (!(image[y][x] == sentinel)) return true;
      return false;
    };
    // Scans from the right edge over untouched columns, then over the last box, and stops one
    // column left of it. A box on columns 30 to 38 stops the scan at 29, hence the + 1. The gap
    // left by the tab keeps the box apart from the one before it.
    int32 x = image.width() - 1;
    while (x >= 0 && !touched(x)) --x;
    while (x >= 0 && touched(x)) --x;
    const int32 paintedLeft = x + 1;
    EXPECT_EQ(static_cast<float>(paintedLeft), drawnLeft);
  }
}

TEST_F(OutlineIntoImage, FullChannelsBlendWithoutOverflow) {
  const uint32 id = env.fonts().create(u"Face", 8, FontStyle::Outline);
  OutlineStyle style;
  style.outlineColor = Color(255, 255, 255, 255);
  style.innerColor = Color(255, 255, 255, 255);
  ASSERT_TRUE(env.fonts().changeOutlineStyle(id, style));
  // Starts black, so a blend that wrapped or lost weight would leave the checked pixel darker than
  // white.
  Image image(40, 20, Color(0, 0, 0, 255));
  env.fonts().paint(id, image, u"A", {0, 0}, 1.0, Color(255, 255, 255, 255));
  // Inside the glyph every block is stroke or fill in white at full weight: white.
  EXPECT_EQ(image[5][4], Color(255, 255, 255, 255));
  for (int32 y = 0; y < image.height(); ++y)
    for (int32 x = 0; x < image.width(); ++x) ASSERT_EQ(image[y][x].a, 255);

  // Starts fully transparent, so the alpha of 255 checked below must come from the glyph and not
  // from the image.
  Image replaced(40, 20, Color(0, 0, 0, 0));
  env.fonts().overwrite(id, replaced, u"A", {0, 0}, 1.0, Color(255, 255, 255, 255));
  EXPECT_EQ(replaced[5][4], Color(255, 255, 255, 255));
}

} // namespace
} // namespace tlv::test
