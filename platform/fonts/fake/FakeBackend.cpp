/*
 * Serves fonts without reading any font data: registered files and byte blocks are kept just so
 * that they can be removed again, and neither they nor the face name influence a font. A font is
 * its stored request, so metrics and glyph derive their numbers from the requested height through
 * the formulas in the header. outlineCell asks glyph for the box first and then classifies sample
 * points by arithmetic. Ids count up from 1, which leaves 0 free as the failure value of
 * addFontMemory.
 */
#include "platform/fonts/fake/FakeBackend.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <unordered_map>

#include "platform/fonts/Fonts.hpp"

namespace tlv::fonts::fake {

namespace {

// Blank are 0 to 32 and 127 to 159; 160 and above count as printable.
bool hasBitmap(char16_t c) { return c > 32 && !(c >= 127 && c <= 159); }

class FakeBackend final : public Backend {
public:
  bool addFontFile(const std::string& path) override {
    struct stat st {};
    // A missing path, a directory or a zero-length file is refused; the contents are not opened.
    // files_ is a set, so a path added twice is gone after one removal.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) return false;
    files_.insert(path);
    return true;
  }
  bool removeFontFile(const std::string& path) override { return files_.erase(path) > 0; }
  MemoryFontId addFontMemory(std::vector<uint8> bytes) override {
    if (bytes.empty()) return 0;
    memory_.emplace(++nextMemory_, std::move(bytes));
    return nextMemory_;
  }
  bool removeFontMemory(MemoryFontId id) override { return memory_.erase(id) > 0; }

  FontId createFont(const FontRequest& request) override {
    fonts_.emplace(++nextFont_, request);
    return nextFont_;
  }
  void deleteFont(FontId id) override { fonts_.erase(id); }
  String faceName(FontId id) override { return fonts_.contains(id) ? String(u"Fake") : String(); }

  bool metrics(FontId id, TextMetrics& out) override {
    const auto it = fonts_.find(id);
    if (it == fonts_.end()) return false;
    const int32 h = it->second.height;
    out = {};
    out.tmHeight = h;
    out.tmAscent = Ascent(h);
    out.tmDescent = h - out.tmAscent;
    out.tmAveCharWidth = Advance(h);
    out.tmMaxCharWidth = Advance(h);
    out.tmWeight = it->second.weight >= 600 ? 700 : 400;
    out.tmItalic = it->second.italic ? 1 : 0;
    return true;
  }

  uint32 glyph(FontId id, char16_t c, GlyphFormat format, GlyphMetrics& m, uint32 bufferSize, uint8* buffer) override {
    const auto it = fonts_.find(id);
    if (it == fonts_.end()) return GlyphError;
    const int32 h = it->second.height;
    if (!hasBitmap(c)) {
      m = {1, 1, 0, 0, static_cast<int16>(SpaceAdvance(h)), 0};
      return 0;
    }
    const uint32 box = static_cast<uint32>(BoxSize(h));
    m = {box, box, OriginX, static_cast<int32>(box), static_cast<int16>(Advance(h)), 0};
    // m is already filled here, so a Metrics request returns 0 with valid numbers. At height 16
    // the box is 8: Gray8 has a pitch of 8 and takes 64 bytes, Bitmap a pitch of 4 and 32 bytes.
    if (format == GlyphFormat::Metrics) return 0;
    const uint32 pitch = GlyphPitch(format, box);
    const uint32 n = pitch * box;
    if (!buffer) return n;
    if (bufferSize < n) return GlyphError;
    std::memset(buffer, 0, n);
    for (uint32 y = 0; y < box; ++y)
      for (uint32 x = 0; x < box; ++x) {
        if (format == GlyphFormat::Bitmap)
          buffer[y * pitch + x / 8] |= static_cast<uint8>(0x80u >> (x % 8));
        else
          buffer[y * pitch + x] = static_cast<uint8>(GlyphLevels(format));
      }
    return n;
  }

  // The box filled, with a stroke of max(penWidth, 1) pixels along its edge.
  bool outlineCell(FontId id, char16_t c, int32 penWidth, OutlineCell& cell) override {
    GlyphMetrics m;
    const uint32 n = glyph(id, c, GlyphFormat::Gray8, m, 0, nullptr);
    if (n == 0 || n == GlyphError) return false;
    const int32 bw = static_cast<int32>(m.blackBoxX), bh = static_cast<int32>(m.blackBoxY);
    cell.metrics = m;
    // Room for the box plus the pen, rounded up to whole 4 x 4 blocks: box 8 and pen 2 give 13 / 4
    // * 4 = 12, so three output cells across.
    cell.cellWidth = (bw + penWidth + 3) / 4 * 4;
    cell.cellHeight = (bh + penWidth + 3) / 4 * 4;
    const int32 ow = cell.cellWidth / 4, oh = cell.cellHeight / 4;
    const int32 x0 = penWidth / 2, y0 = penWidth / 2, stroke = std::max(penWidth, 1);
    auto kind = [&](int32 x, int32 y) {
      const bool inBox = x >= x0 && x < x0 + bw && y >= y0 && y < y0 + bh;
      // A ring straddling the box edge: with box 8 and pen 2, x runs from 0 to 9 and the interior
      // 2 to 7 is cut out, leaving two pixels on either side.
      const bool nearEdge = x >= x0 - stroke / 2 && x < x0 + bw + (stroke - stroke / 2) && y >= y0 - stroke / 2 &&
                            y < y0 + bh + (stroke - stroke / 2) &&
                            !(x >= x0 + (stroke - stroke / 2) && x < x0 + bw - stroke / 2 &&
                              y >= y0 + (stroke - stroke / 2) && y < y0 + bh - stroke / 2);
      return nearEdge ? 1 : inBox ? 2 : 0;
    };
    cell.blue.assign(static_cast<size_t>(ow) * oh, 0);
    cell.green.assign(cell.blue.size(), 0);
    cell.red.assign(cell.blue.size(), 0);
    for (int32 j = 0; j < oh; ++j)
      for (int32 i = 0; i < ow; ++i) {
        int32 b = 0, g = 0, r = 0;
        for (int32 y = 4 * j; y < 4 * j + 4; ++y)
          for (int32 x = 4 * i; x < 4 * i + 4; ++x) {
            const int32 k = kind(x, y);
            (k == 1 ? g : k == 2 ? r : b) += 255;
          }
        const size_t at = static_cast<size_t>(j) * ow + i;
        // blue keeps the sum over the 16 samples, up to 4080, while green and red are averages up
        // to 255.
        cell.blue[at] = b;
        cell.green[at] = g / 16;
        cell.red[at] = r / 16;
      }
    return true;
  }

private:
  std::set<std::string> files_;
  std::unordered_map<MemoryFontId, std::vector<uint8>> memory_;
  std::unordered_map<FontId, FontRequest> fonts_;
  MemoryFontId nextMemory_ = 0;
  FontId nextFont_ = 0;
};

} // namespace

std::unique_ptr<Backend> Create() { return std::make_unique<FakeBackend>(); }

} // namespace tlv::fonts::fake
