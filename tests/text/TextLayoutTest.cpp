// Text layout on the fixed-metrics glyph source: lines, tabs, the first glyph's shift, the
// measuring operations against drawing, per-character drawing, and the atlas's growth.
#include <gtest/gtest.h>

#include "FontFixture.hpp"

namespace tlv::test {
namespace {

namespace fake = fonts::fake;

// Size 10: cells 20 high (ascent 15), glyph boxes 10 x 10 one pixel right of the pen advancing
// 13 (right bearing 2), spaces advancing 5, so tabs are 40 wide.
constexpr int32 kSize = 10, kLine = 20, kBox = 10, kAdvance = 13, kSpace = 5, kTab = 40;
static_assert(fake::BoxSize(2 * kSize) == kBox && fake::Advance(2 * kSize) == kAdvance &&
              fake::SpaceAdvance(2 * kSize) == kSpace);

class TextLayout : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(env.ready);
    id = env.fonts().create(u"Face", kSize, FontStyle::Regular);
    ASSERT_NE(id, 0u);
  }
  RectF draw(const String& text, Vec2 pos = {100, 50}) {
    env.quads().clear();
    return env.fonts().draw(id, text, pos, 1.0, Color(255, 255, 255));
  }
  FontFixture env{"fake"};
  uint32 id = 0;
};

TEST_F(TextLayout, LinesCountAsDrawnAndATrailingLineFeedAddsNone) {
  struct Case {
    const char16_t* text;
    double w, h;
  };
  const Case cases[] = {
      {u"", 0, kLine},
      {u"A", kBox, kLine},
      {u"A\n", kBox, kLine},
      {u"A\n\nB", kBox, 3 * kLine},
      {u"AB\nA", kAdvance + kBox, 2 * kLine},
      {u"   ", 3 * kSpace, kLine},
      {u"A\x01\x7f\x9f"
       u"B",
       kAdvance + kBox, kLine},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUTF8(c.text));
    EXPECT_EQ(draw(c.text), (RectF{100, 50, c.w, c.h}));
  }
  EXPECT_TRUE(draw(u"").w == 0 && env.quads().empty());
}

TEST_F(TextLayout, RegionEqualsTheDrawnRectangleBeforeAndAfterCaching) {
  const char16_t* texts[] = {u"", u"A", u"AB C", u"A\tB", u"\tA", u"A\n\nBC", u"   ", u" A ", u"AAAA\nA\tA\tA"};
  for (const char16_t* text : texts) {
    SCOPED_TRACE(ToUTF8(text));
    const uint32 fresh = env.fonts().create(u"Face", kSize, FontStyle::Regular);
    const Rect before = env.fonts().region(fresh, text, 1.0);
    const RectF drawn = env.fonts().draw(fresh, text, {7, 9}, 1.0, Color(255, 255, 255));
    const Rect after = env.fonts().region(fresh, text, 1.0);
    EXPECT_EQ(before, after);
    EXPECT_EQ((RectF{7, 9, static_cast<double>(before.w), static_cast<double>(before.h)}), drawn);
  }
}

TEST_F(TextLayout, TheFirstGlyphOfEachLineStartsAtTheLeftAndTabsStopEveryEightSpaces) {
  struct Case {
    const char16_t* text;
    std::vector<Vec2> cells; // top-left of each drawn cell
  };
  const double top = 50 + fake::Ascent(kLine) - kBox;
  const Case cases[] = {
      {u"AB", {{100, top}, {100 + kAdvance, top}}},
      {u"A\nB", {{100, top}, {100, top + kLine}}},
      {u"\tA", {{100 + kTab + 1, top}}},
      {u"\t\tA", {{100 + 2 * kTab + 1, top}}},
      {u"        \tA", {{100 + 2 * kTab + 1, top}}}, // the pen on a stop goes a full tab on
      {u"A\tB", {{100, top}, {100 + kTab + 1, top}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUTF8(c.text));
    draw(c.text);
    ASSERT_EQ(env.quads().size(), c.cells.size());
    for (size_t i = 0; i < c.cells.size(); ++i) {
      EXPECT_EQ(env.quads()[i].rect.left, c.cells[i].x);
      EXPECT_EQ(env.quads()[i].rect.top, c.cells[i].y);
      EXPECT_EQ(env.quads()[i].rect.right - env.quads()[i].rect.left, kBox);
    }
  }
  EXPECT_EQ(env.fonts().region(id, u"\t", 1.0).w, kTab);
}

TEST_F(TextLayout, CountFittingCharactersStopsAtTheLineFeedAndAtTheWidth) {
  for (const bool cached : {false, true}) {
    SCOPED_TRACE(cached ? "cached" : "measured");
    if (cached) draw(u"ABCDEF");
    EXPECT_EQ(env.fonts().countFittingCharacters(id, u"ABC\nDEF", 10000), 4);
    EXPECT_EQ(env.fonts().countFittingCharacters(id, u"ABC", 0), 0);
    const double two = env.fonts().region(id, u"AB", 1.0).w + 2; // the advances, trim included
    EXPECT_EQ(env.fonts().countFittingCharacters(id, u"ABC", two), 2);
    EXPECT_EQ(env.fonts().countFittingCharacters(id, u"ABC", two + kAdvance - 1), 2);
    EXPECT_EQ(env.fonts().countFittingCharacters(id, u"ABC", two + kAdvance), 3);
    EXPECT_EQ(env.fonts().countFittingCharacters(id, u"", 5), 0);
  }
}

TEST_F(TextLayout, AZeroWidthSpaceLeavesTabsWhereThePenIs) {
  const uint32 tiny = env.fonts().create(u"Face", 1, FontStyle::Regular); // spaces advance 0
  EXPECT_EQ(env.fonts().region(tiny, u"A\tB", 1.0), env.fonts().region(tiny, u"AB", 1.0));
  EXPECT_EQ(env.fonts().draw(tiny, u"\tA", {0, 0}, 1.0, Color(255, 255, 255)),
            env.fonts().draw(tiny, u"A", {0, 0}, 1.0, Color(255, 255, 255)));
  EXPECT_EQ(env.fonts().draw(tiny, u"A\t", {0, 0}, 1.0, Color(255, 255, 255)).w,
            env.fonts().draw(tiny, u"A", {0, 0}, 1.0, Color(255, 255, 255)).w + 2)
      << "a control character ends the line's width at the pen, right bearing included";
  EXPECT_EQ(env.fonts().countFittingCharacters(tiny, u"\t\tA", 100), 3);
}

TEST_F(TextLayout, GlyphRegionsOfLettersSpacesAndControlCharacters) {
  const TextureRegion letter = env.fonts().getGlyphRegion(id, u'A');
  EXPECT_EQ(letter.size, (Vec2{kBox, kBox}));
  EXPECT_EQ(letter.texture.id(), env.data(id).atlas.id());
  const TextureRegion space = env.fonts().getGlyphRegion(id, u' ');
  EXPECT_EQ(space.size, (Vec2{kSpace, 0})) << "as wide as its advance, no height";
  EXPECT_EQ(env.fonts().getGlyphRegion(id, u'\t').size, (Vec2{0, 0}));
  // The cell holds full coverage.
  const GlyphInfo& g = env.data(id).glyphs.at(u'A');
  const std::vector<uint8> texels = env.atlasTexels(id);
  for (int32 y = g.y; y < g.y + g.height; ++y)
    for (int32 x = g.x; x < g.x + g.width; ++x) ASSERT_EQ(texels[static_cast<size_t>(y) * 1024 + x], 255);
}

TEST_F(TextLayout, ACallbackMovesAndTintsAGlyphButNotThePen) {
  draw(u"ABC");
  const auto plain = env.quads();
  ASSERT_EQ(plain.size(), 3u);
  env.quads().clear();
  std::vector<GlyphDrawInfo> seen;
  env.fonts().drawPerCharacter(
      id, u"A\tBC", {100, 50},
      [&](GlyphDrawInfo& info) {
        seen.push_back(info);
        if (info.index == 2) {
          info.position.y += 100;
          info.color = Color(255, 0, 0);
        }
      },
      1.0, Color(1, 2, 3));
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[1].character, u'B');
  EXPECT_EQ(seen[1].length, 4);
  EXPECT_EQ(seen[1].origin, (Vec2{100, 50}));
  EXPECT_EQ(seen[1].position, (Vec2{100 + kTab + 1, 50 + fake::Ascent(kLine) - kBox}));
  ASSERT_EQ(env.quads().size(), 3u);
  EXPECT_EQ(env.quads()[0].rect, plain[0].rect);
  EXPECT_EQ(env.quads()[1].rect.top, plain[1].rect.top + 100);
  EXPECT_EQ(env.quads()[1].color, Color(255, 0, 0));
  EXPECT_EQ(env.quads()[2].rect.left, env.quads()[1].rect.left + kAdvance) << "the pen did not move";
  EXPECT_EQ(env.quads()[2].rect.top, plain[2].rect.top);
  EXPECT_EQ(env.quads()[2].color, Color(1, 2, 3));
}

TEST_F(TextLayout, TheAtlasGrowsByHalfWhenFramesOfNewCharactersFillIt) {
  // Size 16: 16 x 16 cells, 54 to a row, rows 19 apart: 432 fit in 160 rows of texels, 648 in
  // 240. A growth empties the atlas, and the text that overflowed is all that is in the new one.
  const uint32 big = env.fonts().create(u"Face", 16, FontStyle::Regular);
  struct Frame {
    int32 count, height;
  };
  const Frame frames[] = {{200, 160}, {232, 160}, {1, 240}, {300, 240}, {347, 240}, {1, 360}, {100, 360}};
  char16_t next = 0x4E00;
  for (const Frame& f : frames) {
    SCOPED_TRACE(f.count);
    String text;
    for (int32 i = 0; i < f.count; ++i) text.push_back(next++);
    env.quads().clear();
    env.fonts().draw(big, text, {0, 0}, 1.0, Color(255, 255, 255));
    EXPECT_EQ(env.data(big).atlas.height(), f.height);
    ASSERT_EQ(env.quads().size(), static_cast<size_t>(f.count)) << "every character of the frame is drawn";
    // Each quad samples its character's cell in the atlas of this frame.
    for (size_t i = 0; i < text.size(); ++i) {
      const auto& q = env.quads()[i];
      const GlyphInfo& g = env.data(big).glyphs.at(text[i]);
      ASSERT_EQ(q.texture, env.data(big).atlas.id());
      ASSERT_EQ(q.uv, (FloatRect{float(g.x / 1024.0), float(g.y / double(f.height)), float((g.x + g.width) / 1024.0),
                                 float((g.y + g.height) / double(f.height))}))
          << i;
    }
  }
  // Each growth emptied the cache: the earlier characters come back in the new atlas.
  env.quads().clear();
  env.fonts().draw(big, String(1, char16_t{0x4E00}), {0, 0}, 1.0, Color(255, 255, 255));
  EXPECT_EQ(env.quads().size(), 1u);
}

TEST_F(TextLayout, ACellThatExactlyFillsTheRowOrTheAtlasStaysInIt) {
  // Size 10: cells of 10 pixels 13 apart, so 79 fill a 1024-texel row; size 40: 23 cells of 40 to
  // a row and rows 43 apart, so 9 rows fill its 384-row atlas. One frame draws `before` new
  // characters, the next frame one more.
  const struct {
    int32 size, before;
    Point cell;
    int32 atlasHeight;
  } cases[] = {
      {10, 78, {1014, 0}, 160},
      {10, 79, {0, 13}, 160},
      {40, 206, {946, 344}, 384},
      {40, 207, {0, 0}, 576}, // the grown atlas holds only the text that overflowed
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.size << " " << c.before);
    const uint32 font = env.fonts().create(u"Face", c.size, FontStyle::Regular);
    ASSERT_NE(font, 0u);
    String first;
    for (int32 i = 0; i < c.before; ++i) first.push_back(static_cast<char16_t>(0x4E00 + i));
    const char16_t last = static_cast<char16_t>(0x4E00 + c.before);
    env.fonts().draw(font, first, {0, 0}, 1.0, Color(255, 255, 255));
    env.quads().clear();
    env.fonts().draw(font, String(1, last), {0, 0}, 1.0, Color(255, 255, 255));
    const FontData& f = env.data(font);
    EXPECT_EQ(f.atlas.height(), c.atlasHeight);
    ASSERT_TRUE(f.glyphs.contains(last));
    EXPECT_EQ(f.glyphs.at(last).x, c.cell.x);
    EXPECT_EQ(f.glyphs.at(last).y, c.cell.y);
    ASSERT_EQ(env.quads().size(), 1u);
    EXPECT_EQ(env.quads()[0].texture, f.atlas.id());
  }
}

} // namespace
} // namespace tlv::test
