// Any bytes as a font registered in memory through the font layer (FreeType), a font made of it
// at a few sizes and styles, its metrics, glyphs in every layout and outline cells: refused, or
// bitmaps of the size the layout gives (exactly, not wrapped), grey levels within the layout's
// range and outline sums that add up to their block. fontconfig gets a configuration without fonts, so the only face
// a request can find is the registered one.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "FuzzFiles.hpp"
#include "platform/fonts/Fonts.hpp"

namespace {

namespace fonts = tlv::fonts;

fonts::FontLayer& layer() {
  static const std::unique_ptr<fonts::FontLayer> made = [] {
    const char config[] = "<?xml version=\"1.0\"?>\n<fontconfig></fontconfig>\n";
    const std::string file = tlv::fuzz::ScratchFolder::Get().write(
        "fonts.conf", reinterpret_cast<const uint8_t*>(config), sizeof config - 1);
    ::setenv("FONTCONFIG_FILE", file.c_str(), 1);
    ::setenv("TLV_FONTS_BACKEND", "freetype", 1);
    return fonts::FontLayer::Create();
  }();
  if (!made) std::abort();
  return *made;
}

constexpr char16_t Characters[] = {u'A', u'B', u'C', u'g', u' ', u'0', u'\u3042', u'\u4E00', u'\uFFFD'};
constexpr fonts::GlyphFormat Formats[] = {fonts::GlyphFormat::Metrics, fonts::GlyphFormat::Bitmap,
                                          fonts::GlyphFormat::Gray2, fonts::GlyphFormat::Gray4,
                                          fonts::GlyphFormat::Gray8};

// Glyphs are rendered only up to this many pixels: a font may draw a glyph many times its em,
// which renders correctly but slowly under the fuzzer's instrumentation.
constexpr uint64_t MaxRenderedPixels = uint64_t{1} << 16;

bool small(const fonts::GlyphMetrics& m) { return uint64_t{m.blackBoxX} * m.blackBoxY <= MaxRenderedPixels; }

void checkGlyph(fonts::FontLayer& fl, fonts::FontId id, char16_t c, fonts::GlyphFormat format) {
  fonts::GlyphMetrics m;
  const tlv::uint32 n = fl.glyph(id, c, format, m);
  if (n == fonts::GlyphError || n == 0) return;
  if (format == fonts::GlyphFormat::Metrics || n != uint64_t{fonts::GlyphPitch(format, m.blackBoxX)} * m.blackBoxY)
    std::abort();
  if (!small(m)) return;
  std::vector<uint8_t> bitmap(n);
  fonts::GlyphMetrics again;
  // Rendering may still fail (the text code takes that as a glyph with nothing to draw).
  const tlv::uint32 rendered = fl.glyph(id, c, format, again, n, bitmap.data());
  if (rendered == fonts::GlyphError) return;
  if (rendered != n || again.blackBoxX != m.blackBoxX || again.blackBoxY != m.blackBoxY) std::abort();
  if (format == fonts::GlyphFormat::Bitmap) return;
  const tlv::uint32 levels = fonts::GlyphLevels(format);
  for (const uint8_t level : bitmap)
    if (level > levels) std::abort();
}

void checkOutline(fonts::FontLayer& fl, fonts::FontId id, char16_t c, tlv::int32 pen) {
  fonts::GlyphMetrics m;
  if (fl.glyph(id, c, fonts::GlyphFormat::Metrics, m) == fonts::GlyphError || !small(m)) return;
  fonts::OutlineCell cell;
  if (!fl.outlineCell(id, c, pen, cell)) return;
  const size_t blocks = static_cast<size_t>(cell.cellWidth / 4) * (cell.cellHeight / 4);
  if (cell.cellWidth % 4 || cell.cellHeight % 4 || cell.blue.size() != blocks || cell.green.size() != blocks ||
      cell.red.size() != blocks)
    std::abort();
  // Each of a block's 16 pixels is background, stroke or fill (255 each; the last two over 16).
  for (size_t i = 0; i < blocks; ++i) {
    const tlv::int32 sum = cell.blue[i] + 16 * (cell.green[i] + cell.red[i]);
    if (cell.blue[i] < 0 || cell.green[i] < 0 || cell.red[i] < 0 || sum > 4080 || sum < 4080 - 30) std::abort();
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fonts::FontLayer& fl = layer();
  const fonts::MemoryFontId memory = fl.addFontMemory(std::vector<uint8_t>(data, data + size));
  if (memory == 0) return 0;
  struct Request {
    tlv::int32 height, weight;
    bool italic;
  };
  for (const Request r : {Request{20, 400, false}, Request{9, 700, true}, Request{40, 400, false}}) {
    const fonts::FontId id = fl.createFont({u"Fuzz", r.height, r.weight, r.italic});
    if (id == 0) continue;
    tlv::TextMetrics metrics;
    if (!fl.metrics(id, metrics) || metrics.tmHeight != r.height) std::abort();
    for (const char16_t c : Characters) {
      for (const fonts::GlyphFormat format : Formats) checkGlyph(fl, id, c, format);
      checkOutline(fl, id, c, r.height / 8);
    }
    fl.deleteFont(id);
  }
  if (!fl.removeFontMemory(memory)) std::abort();
  return 0;
}
