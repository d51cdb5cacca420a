// Packing real glyphs (UmePlus P Gothic, the game's face) into the atlas: glyphs rising above
// the ascent, frames of mixed scripts, no cell outside the atlas and none over another.
#include <gtest/gtest.h>

#include "FontFixture.hpp"

namespace tlv::test {
namespace {

// Draws text in one real font at size 16 and inspects what the drawing leaves behind: the glyph
// table, the atlas texels and the recorded quads. SetUp registers the face before asking for a
// font by its name, and stores the id that the tests pass on. Glyph table and atlas belong to the
// font, so they carry over between draws within a test, while the quad list has to be cleared by
// hand.
class AtlasPacking : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(env.ready);
    ASSERT_TRUE(env.fonts().registerFontFile(u"/usr/share/fonts/truetype/umeplus/umeplus-p-gothic.ttf"));
    id = env.fonts().create(u"UmePlus P Gothic", 16, FontStyle::Regular);
    ASSERT_NE(id, 0u);
  }
  FontFixture env{"freetype"};
  uint32 id = 0;
};

TEST_F(AtlasPacking, AGlyphRisingAboveTheAscentFirstGetsACellWithItsCoverage) {
  const FontData& f = env.data(id);
  env.fonts().draw(id, u"ÀÉあ", {0, 0}, 1.0, Color(255, 255, 255));
  ASSERT_EQ(env.quads().size(), 3u) << "nothing after the tall glyph is lost";
  const GlyphInfo& g = f.glyphs.at(u'À');
  EXPECT_LT(g.yOffset, 0) << "the accent rises above the ascent";
  EXPECT_EQ(env.quads()[0].rect.top, static_cast<float>(g.yOffset)) << "drawn where its metrics put it";
  const std::vector<uint8> texels = env.atlasTexels(id);
  int32 covered = 0;
  // The A8 atlas is 1024 texels wide with packed rows, so texel (3, 2) is byte 2 * 1024 + 3 =
  // 2051. The comparison adds 1 for a texel with any ink.
  for (int32 y = g.y; y < g.y + g.height; ++y)
    for (int32 x = g.x; x < g.x + g.width; ++x) covered += texels[static_cast<size_t>(y) * 1024 + x] > 0;
  EXPECT_GT(covered, g.width * g.height / 8);
}

TEST_F(AtlasPacking, FramesOfMixedCharactersKeepEveryCellInsideAndApart) {
  std::vector<String> frames;
  String latin, kana, kanji, ascii;
  for (char16_t c = u'!'; c <= u'~'; ++c) ascii.push_back(c);
  for (char16_t c = 0xC0; c <= 0xFF; ++c) latin.push_back(c);
  for (char16_t c = 0x3041; c <= 0x3096; ++c) kana.push_back(c);
  for (char16_t c = 0x4E00; c < 0x4E00 + 200; ++c) kanji.push_back(c);
  frames = {latin, ascii + kana, kanji, latin + kanji};
  // The frames share one font, so later ones meet an atlas already in use; the last repeats the
  // characters of the first and third.
  for (size_t frame = 0; frame < frames.size(); ++frame) {
    SCOPED_TRACE(frame);
    env.quads().clear();
    env.fonts().draw(id, frames[frame], {0, 0}, 1.0, Color(255, 255, 255));
    const FontData& f = env.data(id);
    std::vector<Rect> cells;
    for (const auto& [c, g] : f.glyphs) {
      // A glyph without a bitmap has no cell to check here and no quad to expect below.
      if (g.bitmapBytes == 0) continue;
      ASSERT_GE(g.x, 0);
      ASSERT_GE(g.y, 0);
      ASSERT_LE(g.x + g.width, f.atlasWidth);
      ASSERT_LE(g.y + g.height, f.atlasHeight);
      cells.push_back({g.x, g.y, g.width, g.height});
    }
    for (size_t i = 0; i < cells.size(); ++i)
      for (size_t j = i + 1; j < cells.size(); ++j) ASSERT_FALSE(cells[i].intersects(cells[j])) << i << " " << j;
    size_t printable = 0;
    // at() throws for a glyph missing from the table, so the draw must leave the whole frame
    // cached at once.
    for (const char16_t c : frames[frame]) printable += f.glyphs.at(c).bitmapBytes != 0;
    EXPECT_EQ(env.quads().size(), printable);
    for (const auto& q : env.quads()) {
      ASSERT_EQ(q.texture, f.atlas.id());
      ASSERT_TRUE(q.uv.left >= 0 && q.uv.top >= 0 && q.uv.right <= 1 && q.uv.bottom <= 1);
    }
  }
}

} // namespace
} // namespace tlv::test
