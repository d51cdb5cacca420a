/*
 * Keeps glyphs in dense arrays and finds them through 256 pages of 256 slots, where a slot holds
 * the entry's index plus 1 and 0 means absent. Adding appends to entries_ and cells_ together, and
 * erasing moves the last entry into the gap, so the two stay parallel and references into them
 * last only until the next change. Cells carry texture coordinates, which useAtlasSize recomputes
 * when the atlas changes size.
 */
#include "text/GlyphCache.hpp"

#include <stdexcept>

namespace tlv {

namespace {
// Stands for each page without entries, so slotOf can index without a null test.
const std::array<uint32, 256> kEmptyPage{};
} // namespace

GlyphCache::GlyphCache() { pages_.fill(&kEmptyPage); }
GlyphCache::~GlyphCache() = default;

const GlyphInfo& GlyphCache::at(char16_t c) const {
  const GlyphInfo* info = find(c);
  if (!info) throw std::out_of_range("GlyphCache::at");
  return *info;
}

bool GlyphCache::emplace(char16_t c, const GlyphInfo& info) {
  if (contains(c)) return false;
  add(c, info);
  return true;
}

uint32 GlyphCache::add(char16_t c, const GlyphInfo& info) {
  std::unique_ptr<Page>& page = owned_[c >> 8];
  // The first character of a page gives it storage of its own; the shared empty page is const.
  if (!page) {
    page = std::make_unique<Page>();
    pages_[c >> 8] = page.get();
  }
  const uint32 index = static_cast<uint32>(entries_.size());
  entries_.push_back({c, info});
  cells_.push_back(drawCell(info));
  (*page)[c & 0xFF] = index + 1;
  return index;
}

void GlyphCache::erase(char16_t c) {
  const uint32 slot = slotOf(c);
  if (slot == 0) return;
  const uint32 index = slot - 1, last = static_cast<uint32>(entries_.size() - 1);
  // With five entries, erasing the one in slot 2 moves the fifth there and points its character at
  // slot 2.
  if (index != last) {
    entries_[index] = entries_[last];
    cells_[index] = cells_[last];
    slotRef(entries_[index].character) = slot;
  }
  entries_.pop_back();
  cells_.pop_back();
  slotRef(c) = 0;
}

void GlyphCache::clear() {
  // Resets just the slots in use; the pages stay allocated for later characters.
  for (const Entry& e : entries_) slotRef(e.character) = 0;
  entries_.clear();
  cells_.clear();
}

bool GlyphCache::containsAll(std::u16string_view text) const noexcept {
  for (const char16_t c : text)
    if (slotOf(c) == 0) return false;
  return true;
}

void GlyphCache::useAtlasSize(const Size& atlasSize) {
  if (atlasSize == atlasSize_) return;
  atlasSize_ = atlasSize;
  for (size_t i = 0; i < entries_.size(); ++i) cells_[i].uv = texCoords(entries_[i].info);
}

FloatRect GlyphCache::texCoords(const GlyphInfo& g) const noexcept {
  const double w = atlasSize_.width, h = atlasSize_.height;
  return {static_cast<float>(g.x / w), static_cast<float>(g.y / h), static_cast<float>((g.x + g.width) / w),
          static_cast<float>((g.y + g.height) / h)};
}

GlyphCache::DrawCell GlyphCache::drawCell(const GlyphInfo& g) const noexcept {
  return {texCoords(g),
          double(g.xOffset),
          double(g.yOffset),
          double(g.width),
          double(g.height),
          double(g.advance),
          double(g.advance - g.xOffset - g.width),
          g.bitmapBytes != 0};
}

} // namespace tlv
