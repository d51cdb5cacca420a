#pragma once
// The font layer's back-end contract: private font registration, face matching, text metrics
// for a cell height, and glyphs in the bitmap layouts the text code reads. The front
// (platform/fonts/Fonts.hpp) checks arguments before a back end sees them.
#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/String.hpp"
#include "core/Types.hpp"
#include "platform/BackendChoice.hpp"
#include "platform/fonts/TextMetrics.hpp"

namespace tlv::fonts {

// Bitmap layouts of a glyph query.
enum class GlyphFormat : uint32 {
  Metrics = 0, // no bitmap; size 0
  Bitmap = 1,  // 1 bit per pixel, most significant bit leftmost, rows padded to 32 bits
  Gray2 = 4,   // levels 0..4, one byte a pixel, rows padded to 4 bytes
  Gray4 = 5,   // levels 0..16
  Gray8 = 6,   // levels 0..64
};

// The result of a failed glyph query.
inline constexpr uint32 GlyphError = 0xFFFFFFFFu;

struct GlyphMetrics {
  uint32 blackBoxX = 0;
  uint32 blackBoxY = 0;
  int32 originX = 0; // left of the black box from the pen
  int32 originY = 0; // top of the black box above the baseline
  int16 cellIncX = 0;
  int16 cellIncY = 0;
};

struct FontRequest {
  String face;
  int32 height = 0; // cell height in pixels, positive
  int32 weight = 0; // 700 and above: bold
  bool italic = false;
  // Glyphs without antialiasing: hinted for and rendered in the 1-bit mode, and measured so in
  // every layout (a grey layout gets only its top level and 0).
  bool monochrome = false;
};

// The outline cell of a character (rendered at the font's own size, four times the final one):
// for each output pixel
// of the cellWidth / 4 x cellHeight / 4 result, the block sums of background (blue, 0..4080),
// stroke (green / 16) and fill (red / 16).
struct OutlineCell {
  GlyphMetrics metrics; // of the glyph at the font's size
  int32 cellWidth = 0;  // 4x pixels, multiples of 4
  int32 cellHeight = 0;
  std::vector<int32> blue, green, red; // row-major, (cellWidth / 4) * (cellHeight / 4)
};

using FontId = uint32;       // 0: none
using MemoryFontId = uint32; // 0: none

class Backend {
public:
  virtual ~Backend() = default;

  // Registers a font file privately; false when it cannot be opened as a font.
  virtual bool addFontFile(const std::string& utf8Path) = 0;
  virtual bool removeFontFile(const std::string& utf8Path) = 0;
  // Registers font bytes (kept until removal); 0 when they are not a font.
  virtual MemoryFontId addFontMemory(std::vector<uint8> bytes) = 0;
  virtual bool removeFontMemory(MemoryFontId id) = 0;

  // A face for the request: never 0 while any font exists.
  virtual FontId createFont(const FontRequest& request) = 0;
  virtual void deleteFont(FontId id) = 0;
  // The family name of the face createFont chose.
  virtual String faceName(FontId id) = 0;
  virtual bool metrics(FontId id, TextMetrics& out) = 0;
  // The bitmap size for the layout; the bitmap is written when buffer is not null and holds
  // that many bytes. GlyphError on failure.
  virtual uint32 glyph(FontId id, char16_t c, GlyphFormat format, GlyphMetrics& metrics, uint32 bufferSize,
                       uint8* buffer) = 0;
  // The outline cell of c for a stroke of penWidth pixels; false when c has no outline.
  virtual bool outlineCell(FontId id, char16_t c, int32 penWidth, OutlineCell& cell) = 0;
};

using BackendEntry = platform::BackendEntry<Backend>;

// freetype, fake.
std::span<const BackendEntry> Backends();

// The installed double, else a back end of the one TLV_FONTS_BACKEND names, else of the first
// entry that starts. None, with `error` telling why, when there is none.
platform::Chosen<Backend> ChooseBackend(std::string& error);

} // namespace tlv::fonts
