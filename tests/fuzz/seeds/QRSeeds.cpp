// QR symbols from the engine's own encoder, drawn with a quiet zone at a few scales (one of them
// mirrored), in the byte layouts of the two QR fuzz targets: the whole-picture reader (width,
// height, grey pixels) and the symbol reader (the same, with the symbol's four corners).
#include <cstdlib>
#include <string>

#include "image/Image.hpp"
#include "media/CQR.hpp"
#include "seeds/Seeds.hpp"

namespace tlv::seeds {

namespace {

constexpr int32 QuietModules = 4;

struct Symbol {
  const char* name;
  const char16_t* text;
  int32 mode, level, scale;
  bool mirrored;
};

// Corner c of the symbol as the symbol reader's harness stores it: (value + 100) x 64, two bytes.
void putCorner(Bytes& out, double x, double y) {
  for (const double v : {x, y}) PutLittle(out, static_cast<uint32_t>((v + 100) * 64), 2);
}

} // namespace

void WriteQRSeeds(const SeedFolder& seeds) {
  CQR qr;
  for (const Symbol& s :
       {Symbol{"numeric-v1.qr", u"0123456789", 0, 0, 3, false},
        Symbol{"alphanumeric.qr", u"talvo-engine", 1, 1, 3, false},
        Symbol{"bytes-mirrored.qr", u"ヌモリ runs to the right, https://example.invalid/", 2, 2, 2, true},
        Symbol{"kanji.qr", u"漢字", 3, 3, 4, false}}) {
    const Image symbol = qr.encode(s.text, s.mode, s.level, none);
    // Without the encoding library there is nothing to draw.
    if (symbol.isEmpty()) continue;
    const int32 modules = symbol.width(), side = (modules + 2 * QuietModules) * s.scale;
    if (side > 256) Fail(std::string(s.name) + " does not fit the picture");
    Bytes pixels;
    for (int32 y = 0; y < side; ++y)
      for (int32 x = 0; x < side; ++x) {
        const int32 mx = x / s.scale - QuietModules, my = y / s.scale - QuietModules;
        const bool inside = mx >= 0 && my >= 0 && mx < modules && my < modules;
        pixels.push_back(inside && symbol[my][s.mirrored ? modules - 1 - mx : mx].r == 0 ? 0 : 255);
      }
    Bytes picture{static_cast<uint8_t>(side - 1), static_cast<uint8_t>(side - 1)};
    picture.insert(picture.end(), pixels.begin(), pixels.end());
    seeds.put("fuzz_qr_image", s.name, picture);

    const double lo = QuietModules * s.scale, hi = (QuietModules + modules) * s.scale;
    Bytes located{static_cast<uint8_t>(side - 1), static_cast<uint8_t>(side - 1)};
    putCorner(located, lo, lo);
    putCorner(located, hi, lo);
    putCorner(located, hi, hi);
    putCorner(located, lo, hi);
    located.insert(located.end(), pixels.begin(), pixels.end());
    seeds.put("fuzz_qr_symbol", s.name, located);
  }
}

} // namespace tlv::seeds
