#pragma once
// tlv::GlyphCache: the cached characters of one font, found by code unit through a table of
// 256-unit pages, each with what drawing reads of it: the texture coordinates of its cell in the
// atlas of the size in use, and its metrics as doubles.
#include <array>
#include <memory>
#include <string_view>
#include <vector>

#include "core/Geometry.hpp"
#include "graphics/TextureRegion.hpp"
#include "text/Font.hpp"

namespace tlv {

class GlyphCache {
public:
  struct Entry {
    char16_t character = 0;
    GlyphInfo info;
  };

  GlyphCache();
  ~GlyphCache();
  GlyphCache(const GlyphCache&) = delete;
  GlyphCache& operator=(const GlyphCache&) = delete;

  // Null when c is not cached.
  const GlyphInfo* find(char16_t c) const noexcept {
    const uint32 i = slotOf(c);
    return i == 0 ? nullptr : &entries_[i - 1].info;
  }
  bool contains(char16_t c) const noexcept { return slotOf(c) != 0; }
  // Throws std::out_of_range when c is not cached.
  const GlyphInfo& at(char16_t c) const;
  // The entry of c; an uncached c is added with an all-zero entry.
  const GlyphInfo& operator[](char16_t c) { return entries_[slotOrAdd(c)].info; }
  // Adds c unless it is cached already; true when added.
  bool emplace(char16_t c, const GlyphInfo& info);
  void erase(char16_t c);
  void clear();

  size_t size() const noexcept { return entries_.size(); }
  bool empty() const noexcept { return entries_.empty(); }
  auto begin() const noexcept { return entries_.cbegin(); }
  auto end() const noexcept { return entries_.cend(); }

  // True when every code unit of the text is cached.
  bool containsAll(std::u16string_view text) const noexcept;

  // The atlas size the texture coordinates are for; a new size computes them all again.
  void useAtlasSize(const Size& atlasSize);
  // What drawing reads of a cached character.
  struct DrawCell {
    FloatRect uv;
    double xOffset = 0, yOffset = 0, width = 0, height = 0, advance = 0;
    double rightBearing = 0; // advance - xOffset - width
    bool hasBitmap = false;
  };
  // The cell of c; an uncached c is added with an all-zero entry.
  const DrawCell& cell(char16_t c) { return cells_[slotOrAdd(c)]; }

private:
  using Page = std::array<uint32, 256>; // entry index + 1; 0 when absent

  uint32 slotOf(char16_t c) const noexcept { return (*pages_[c >> 8])[c & 0xFF]; }
  uint32& slotRef(char16_t c) noexcept { return (*owned_[c >> 8])[c & 0xFF]; }
  uint32 slotOrAdd(char16_t c) {
    const uint32 i = slotOf(c);
    return i != 0 ? i - 1 : add(c, GlyphInfo{});
  }
  uint32 add(char16_t c, const GlyphInfo& info);
  FloatRect texCoords(const GlyphInfo& g) const noexcept;
  DrawCell drawCell(const GlyphInfo& g) const noexcept;

  std::array<const Page*, 256> pages_;           // a page with no entry yet is one shared empty page
  std::array<std::unique_ptr<Page>, 256> owned_; // the pages with entries
  std::vector<Entry> entries_;
  std::vector<DrawCell> cells_; // parallel to entries_, the uv for atlasSize_
  Size atlasSize_{};
};

} // namespace tlv
