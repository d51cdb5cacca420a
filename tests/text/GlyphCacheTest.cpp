// The glyph cache's table: code units on every page, erasing and clearing without losing the
// others, and the texture coordinates of cells across atlas sizes.
#include <gtest/gtest.h>

#include <stdexcept>

#include "text/GlyphCache.hpp"

namespace tlv::test {
namespace {

GlyphInfo cellAt(int32 x, int32 y, int32 bytes = 1) { return GlyphInfo{x, y, 10, 20, 3, bytes, 12, 1}; }

// A cell of w x h at (x, y) in an atlas of aw x ah, as texture coordinates.
FloatRect cellUV(double x, double y, double w, double h, double aw, double ah) {
  return {float(x / aw), float(y / ah), float((x + w) / aw), float((y + h) / ah)};
}

bool sameInfo(const GlyphInfo& a, const GlyphInfo& b) {
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height && a.yOffset == b.yOffset &&
         a.bitmapBytes == b.bitmapBytes && a.advance == b.advance && a.xOffset == b.xOffset;
}

// Page edges and both ends of the code-unit range.
constexpr char16_t kUnits[] = {0x0000, 0x00FF, 0x0100, 0x01FF, 0x3042, 0x4E00, 0xFF00, 0xFFFF};

TEST(GlyphCacheTable, EachCodeUnitFindsItsOwnEntryAndNoNeighbourIsFound) {
  GlyphCache cache;
  for (size_t i = 0; i < std::size(kUnits); ++i) EXPECT_TRUE(cache.emplace(kUnits[i], cellAt(int32(i), 0)));
  EXPECT_EQ(cache.size(), std::size(kUnits));
  for (size_t i = 0; i < std::size(kUnits); ++i) {
    const char16_t c = kUnits[i];
    SCOPED_TRACE(int(c));
    ASSERT_NE(cache.find(c), nullptr);
    EXPECT_TRUE(sameInfo(*cache.find(c), cellAt(int32(i), 0)));
    EXPECT_FALSE(cache.emplace(c, cellAt(99, 99))) << "a cached unit keeps its entry";
    EXPECT_EQ(cache.at(c).x, int32(i));
  }
  for (const char16_t c : {char16_t{0x0001}, char16_t{0x00FE}, char16_t{0x0101}, char16_t{0x4E01}, char16_t{0xFFFE}})
    EXPECT_FALSE(cache.contains(c)) << int(c);
  EXPECT_THROW(cache.at(0x0002), std::out_of_range);
  EXPECT_TRUE(cache.containsAll(u"\u3042\u4E00"));
  EXPECT_FALSE(cache.containsAll(u"\u3042\u3043"));
  EXPECT_TRUE(cache.containsAll(u""));
}

TEST(GlyphCacheTable, ErasingOrClearingLeavesEveryOtherEntryAsItWas) {
  GlyphCache cache;
  for (size_t i = 0; i < std::size(kUnits); ++i) cache.emplace(kUnits[i], cellAt(int32(i), 0));
  // The first (the last added takes its place), one in the middle, the one moved into the
  // middle, and one that is not there.
  for (const char16_t gone : {kUnits[0], kUnits[4], kUnits[6], char16_t{0x1234}}) cache.erase(gone);
  size_t seen = 0;
  for (const auto& [c, g] : cache) {
    ++seen;
    EXPECT_TRUE(sameInfo(*cache.find(c), g));
  }
  EXPECT_EQ(seen, std::size(kUnits) - 3);
  for (size_t i = 0; i < std::size(kUnits); ++i) {
    const bool erased = i == 0 || i == 4 || i == 6;
    EXPECT_EQ(cache.contains(kUnits[i]), !erased) << i;
    if (!erased) {
      EXPECT_EQ(cache.find(kUnits[i])->x, int32(i));
    }
  }
  cache.clear();
  EXPECT_TRUE(cache.empty());
  for (const char16_t c : kUnits) EXPECT_FALSE(cache.contains(c));
  EXPECT_TRUE(cache.emplace(kUnits[2], cellAt(7, 0)));
  EXPECT_EQ(cache.at(kUnits[2]).x, 7);
  // A unit looked up for drawing that was never cached gets an all-zero entry.
  EXPECT_TRUE(sameInfo(cache[u'Z'], GlyphInfo{}));
  EXPECT_TRUE(cache.contains(u'Z'));
}

TEST(GlyphCacheTable, TextureCoordinatesFollowTheAtlasSizeInUse) {
  GlyphCache cache;
  cache.emplace(u'A', cellAt(0, 0));
  cache.useAtlasSize({1024, 160});
  cache.emplace(u'B', cellAt(512, 80));
  const auto uvOf = [&](char16_t c) { return cache.cell(c).uv; };
  EXPECT_EQ(uvOf(u'A'), cellUV(0, 0, 10, 20, 1024, 160));
  EXPECT_EQ(uvOf(u'B'), cellUV(512, 80, 10, 20, 1024, 160));
  // A grown atlas: entries made before and after the growth, before the new size is in use.
  cache.emplace(u'C', cellAt(0, 200));
  cache.useAtlasSize({1024, 240});
  EXPECT_EQ(uvOf(u'B'), cellUV(512, 80, 10, 20, 1024, 240));
  EXPECT_EQ(uvOf(u'C'), cellUV(0, 200, 10, 20, 1024, 240));
  // Moved by an erase, an entry keeps its coordinates.
  cache.erase(u'A');
  EXPECT_EQ(uvOf(u'C'), cellUV(0, 200, 10, 20, 1024, 240));
  EXPECT_TRUE(sameInfo(*cache.find(u'C'), cellAt(0, 200)));
}

} // namespace
} // namespace tlv::test
