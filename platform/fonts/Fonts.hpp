#pragma once
// tlv::fonts::FontLayer: the font layer the text code calls. It picks a back end from the table
// (TLV_FONTS_BACKEND=<name>, else the first one that starts), checks arguments once and hands
// them on. One thread at a time; each layer has its own library state.
#include <memory>
#include <vector>

#include "core/String.hpp"
#include "platform/fonts/Backend.hpp"

namespace tlv::fonts {

class FontLayer {
public:
  // Null when no back end starts (or the named one does not exist or fails), logged as an error.
  static std::unique_ptr<FontLayer> Create();
  FontLayer(platform::BackendPtr<Backend> backend, const char* name);

  const char* backendName() const noexcept { return name_; }

  bool addFontFile(const String& path);
  bool removeFontFile(const String& path);
  MemoryFontId addFontMemory(std::vector<uint8> bytes);
  bool removeFontMemory(MemoryFontId id);

  // 0 for an empty face name or a height below 1.
  FontId createFont(const FontRequest& request);
  void deleteFont(FontId id);
  String faceName(FontId id);
  bool metrics(FontId id, TextMetrics& out);
  // The bitmap size of c in the layout (0 for a glyph with nothing to draw); with a buffer of
  // at least that size, also the bitmap. GlyphError when it fails.
  uint32 glyph(FontId id, char16_t c, GlyphFormat format, GlyphMetrics& metrics, uint32 bufferSize = 0,
               uint8* buffer = nullptr);
  bool outlineCell(FontId id, char16_t c, int32 penWidth, OutlineCell& cell);

private:
  platform::BackendPtr<Backend> backend_;
  const char* name_;
};

// Bytes a row of a bitmap layout takes for a black box width.
constexpr uint32 GlyphPitch(GlyphFormat format, uint32 width) noexcept {
  return format == GlyphFormat::Bitmap ? (width + 31) / 32 * 4 : (width + 3) / 4 * 4;
}

// The highest level of a grey layout (1 for the 1-bit one).
constexpr uint32 GlyphLevels(GlyphFormat format) noexcept {
  switch (format) {
  case GlyphFormat::Gray2: return 4;
  case GlyphFormat::Gray4: return 16;
  case GlyphFormat::Gray8: return 64;
  default: return 1;
  }
}

} // namespace tlv::fonts
