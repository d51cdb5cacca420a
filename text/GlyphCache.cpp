#include "text/GlyphCache.hpp"

#include <stdexcept>

namespace tlv {

GlyphCache::GlyphCache() = default;
GlyphCache::~GlyphCache() = default;
GlyphCache::GlyphCache(GlyphCache&&) noexcept = default;
GlyphCache& GlyphCache::operator=(GlyphCache&&) noexcept = default;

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
  std::unique_ptr<Page>& page = pages_[c >> 8];
  if (!page) page = std::make_unique<Page>();
  const uint32 index = static_cast<uint32>(entries_.size());
  entries_.push_back({c, info});
  uvs_.push_back(texCoords(info));
  (*page)[c & 0xFF] = index + 1;
  return index;
}

void GlyphCache::erase(char16_t c) {
  const uint32 slot = slotOf(c);
  if (slot == 0) return;
  const uint32 index = slot - 1, last = static_cast<uint32>(entries_.size() - 1);
  if (index != last) {
    entries_[index] = entries_[last];
    uvs_[index] = uvs_[last];
    (*pages_[entries_[index].character >> 8])[entries_[index].character & 0xFF] = slot;
  }
  entries_.pop_back();
  uvs_.pop_back();
  (*pages_[c >> 8])[c & 0xFF] = 0;
}

void GlyphCache::clear() {
  for (const Entry& e : entries_) (*pages_[e.character >> 8])[e.character & 0xFF] = 0;
  entries_.clear();
  uvs_.clear();
}

bool GlyphCache::containsAll(std::u16string_view text) const noexcept {
  for (const char16_t c : text)
    if (slotOf(c) == 0) return false;
  return true;
}

void GlyphCache::useAtlasSize(const Size& atlasSize) {
  if (atlasSize == atlasSize_) return;
  atlasSize_ = atlasSize;
  for (size_t i = 0; i < entries_.size(); ++i) uvs_[i] = texCoords(entries_[i].info);
}

FloatRect GlyphCache::texCoords(const GlyphInfo& g) const noexcept {
  const double w = atlasSize_.width, h = atlasSize_.height;
  return {static_cast<float>(g.x / w), static_cast<float>(g.y / h), static_cast<float>((g.x + g.width) / w),
          static_cast<float>((g.y + g.height) / h)};
}

} // namespace tlv
