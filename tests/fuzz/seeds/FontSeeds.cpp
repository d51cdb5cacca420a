// Small TrueType fonts laid out table by table: a notdef box, an empty space, a glyph with a
// curve, one with a hole and a composite of both, mapped from U+0020, "A" to "C" and U+3042;
// a regular and a bold italic face, short and long glyph offsets, and a collection of both.
#include <algorithm>
#include <map>
#include <string>

#include "seeds/Seeds.hpp"

namespace tlv::seeds {

namespace {

// Builds each font as big-endian tables in memory and joins them into a complete TrueType file.
// The position of a glyph in glyphs() is its glyph number, which cmapTable(), the composite, and
// the metrics in font() all rely on, so adding or moving a glyph means changing them together.
// font() lays out the glyph data and its index, adds the tables that depend on the style, then
// writes the directory and the table data in one shared order. collection() takes finished fonts
// and only shifts their directory offsets, and WriteFontSeeds() stores two faces alone and then
// both together.
struct Point {
  int x, y;
  bool onCurve = true;
};
using Contour = std::vector<Point>;

struct Style {
  const char* family;
  const char* subfamily;
  int weight;
  bool italic;
  bool longOffsets;
};

constexpr int UnitsPerEm = 1000;

// Encodes one outline: contour count, bounding box, last point of each contour, flags, then all x
// deltas followed by all y deltas. The box counts off-curve points too, so the peak gets y up to
// 700 from its control point.
Bytes simpleGlyph(const std::vector<Contour>& contours) {
  int xMin = 0, yMin = 0, xMax = 0, yMax = 0;
  bool first = true;
  for (const Contour& c : contours)
    for (const Point& p : c) {
      // The first point replaces the zeros outright. Otherwise the origin would always be in the
      // box, and a glyph starting at x = 100 would get xMin 0.
      xMin = first ? p.x : std::min(xMin, p.x);
      yMin = first ? p.y : std::min(yMin, p.y);
      xMax = first ? p.x : std::max(xMax, p.x);
      yMax = first ? p.y : std::max(yMax, p.y);
      first = false;
    }
  Bytes g;
  PutBig(g, contours.size(), 2);
  for (const int v : {xMin, yMin, xMax, yMax}) PutBig(g, static_cast<uint16_t>(v), 2);
  // Each entry is the index of a contour's last point, counted across the whole glyph. Starting at
  // -1 makes two contours of four points give 3 and 7.
  int end = -1;
  for (const Contour& c : contours) PutBig(g, end += static_cast<int>(c.size()), 2);
  PutBig(g, 0, 2); // no instructions
  for (const Contour& c : contours)
    for (const Point& p : c) g.push_back(p.onCurve ? 1 : 0); // coordinates as 16-bit deltas
  for (const bool xs : {true, false}) {
    // Reset for each axis but not for each contour, because deltas run on across contours. From
    // the outer contour's last x of 600 to the inner one's first x of 200 the delta is -400,
    // stored as 0xFE70.
    int previous = 0;
    for (const Contour& c : contours)
      for (const Point& p : c) {
        const int v = xs ? p.x : p.y;
        PutBig(g, static_cast<uint16_t>(v - previous), 2);
        previous = v;
      }
  }
  return g;
}

// Glyph 2 at (0, 0), then glyph 3 moved right and scaled by a half.
Bytes compositeGlyph() {
  Bytes g;
  // A contour count of -1 marks a composite: component records follow instead of points.
  PutBig(g, static_cast<uint16_t>(-1), 2);
  for (const int v : {50, 0, 950, 700}) PutBig(g, static_cast<uint16_t>(v), 2);
  constexpr int Words = 0x0001, XYValues = 0x0002, Scale = 0x0008, More = 0x0020;
  // More says that another component follows; the second record leaves it out, which ends the
  // list. Words makes the two offsets 16 bits wide, and XYValues makes them distances rather than
  // point numbers.
  PutBig(g, Words | XYValues | More, 2);
  PutBig(g, 2, 2);
  PutBig(g, 0, 2);
  PutBig(g, 0, 2);
  // Scale adds one 2.14 number after the offsets, so this record is two bytes longer than the
  // first. 0x2000 / 0x4000 gives 0.5.
  PutBig(g, Words | XYValues | Scale, 2);
  PutBig(g, 3, 2);
  PutBig(g, 500, 2);
  PutBig(g, 0, 2);
  PutBig(g, 0x2000, 2); // 0.5 in 2.14
  return g;
}

std::vector<Bytes> glyphs() {
  const Contour box{{100, 0}, {100, 700}, {500, 700}, {500, 0}};
  const Contour peak{{50, 0}, {250, 700, false}, {450, 0}};
  const Contour outer{{100, 0}, {100, 700}, {600, 700}, {600, 0}};
  // Wound the opposite way to the outer contour, so the nonzero winding rule leaves a hole here.
  // With the same direction it would be filled in.
  const Contour inner{{200, 100}, {500, 100}, {500, 600}, {200, 600}};
  // The space is an empty byte string: it takes a glyph number but no glyph data.
  return {simpleGlyph({box}), {}, simpleGlyph({peak}), simpleGlyph({outer, inner}), compositeGlyph()};
}

void pad(Bytes& b) {
  while (b.size() % 4) b.push_back(0);
}

Bytes utf16be(const std::u16string& s) {
  Bytes b;
  for (const char16_t c : s) PutBig(b, c, 2);
  return b;
}

// Writes a 6-byte header, 12 bytes for each record, then the strings. Records must stay sorted by
// platform, encoding, language and id, as the format asks.
Bytes nameTable(const Style& style) {
  const std::string family = style.family, sub = style.subfamily, full = family + " " + sub;
  struct Record {
    int platform, encoding, language, id;
    Bytes text;
  };
  // Widens byte by byte, which is right only for ASCII names such as the two styles use.
  const auto wide = [](const std::string& s) { return utf16be(std::u16string(s.begin(), s.end())); };
  const std::vector<Record> records = {
      {1, 0, 0, 1, Bytes(family.begin(), family.end())},
      {1, 0, 0, 2, Bytes(sub.begin(), sub.end())},
      {3, 1, 0x409, 1, wide(family)},
      {3, 1, 0x409, 2, wide(sub)},
      {3, 1, 0x409, 4, wide(full)},
      {3, 1, 0x411, 1, utf16be(u"ファズ")},
  };
  Bytes t, strings;
  PutBig(t, 0, 2);
  PutBig(t, records.size(), 2);
  // Where the strings begin: 6 + 12 * 6 = 78.
  PutBig(t, 6 + 12 * records.size(), 2);
  for (const Record& r : records) {
    for (const int v : {r.platform, r.encoding, r.language, r.id}) PutBig(t, v, 2);
    PutBig(t, r.text.size(), 2);
    // Counted from the start of the strings, so it must be written before this record's text is
    // appended. For "Fuzz Sans" and "Regular" the first three offsets are 0, 9 and 16.
    PutBig(t, strings.size(), 2);
    strings.insert(strings.end(), r.text.begin(), r.text.end());
  }
  t.insert(t.end(), strings.begin(), strings.end());
  return t;
}

// Format 4: U+0020 -> 1, "A" .. "C" -> 2 .. 4, U+3042 -> 3, and the closing segment.
Bytes cmapTable() {
  struct Segment {
    int start, end, glyph;
  };
  // Sorted by end code, as readers search for the first segment whose end is not below the
  // character. The count below must match the number of segments.
  const Segment segments[] = {{0x20, 0x20, 1}, {0x41, 0x43, 2}, {0x3042, 0x3042, 3}, {0xFFFF, 0xFFFF, 0}};
  const int count = 4;
  Bytes sub;
  PutBig(sub, 4, 2);
  // 14 bytes of header, 2 of padding between the end and start codes, and four 2-byte arrays: 16 +
  // 8 * 4 = 48.
  PutBig(sub, 16 + 8 * count, 2);
  PutBig(sub, 0, 2);
  PutBig(sub, 2 * count, 2);
  PutBig(sub, 8, 2); // search range: 2 x 2^floor(log2 4)
  PutBig(sub, 2, 2);
  PutBig(sub, 0, 2);
  for (const Segment& s : segments) PutBig(sub, s.end, 2);
  PutBig(sub, 0, 2);
  for (const Segment& s : segments) PutBig(sub, s.start, 2);
  // The delta is added to the character modulo 65536. For "A" it is 2 - 0x41, stored as 0xFFC1,
  // and 0x41 + 0xFFC1 wraps to 2. The closing segment uses 1 so that 0xFFFF wraps to glyph 0.
  for (const Segment& s : segments) PutBig(sub, static_cast<uint16_t>(s.start == 0xFFFF ? 1 : s.glyph - s.start), 2);
  // A zero range offset means the glyph comes from the delta alone, so no glyph array follows.
  for (int i = 0; i < count; ++i) PutBig(sub, 0, 2);
  Bytes t;
  PutBig(t, 0, 2);
  PutBig(t, 2, 2);
  for (const int platform : {0, 3}) {
    PutBig(t, platform, 2);
    PutBig(t, platform == 0 ? 3 : 1, 2);
    // Both records point at the same subtable, right after the 4-byte header and two 8-byte
    // records, at 20.
    PutBig(t, 4 + 8 * 2, 4);
  }
  t.insert(t.end(), sub.begin(), sub.end());
  return t;
}

Bytes os2Table(const Style& style) {
  Bytes t;
  PutBig(t, 4, 2);
  PutBig(t, 500, 2);
  PutBig(t, style.weight, 2);
  PutBig(t, 5, 2);
  PutBig(t, 0, 2);
  for (const int v : {650, 600, 0, 75, 650, 600, 0, 350, 50, 250}) PutBig(t, v, 2);
  PutBig(t, 0, 2);
  t.insert(t.end(), 10, 0); // panose
  PutBig(t, 1, 4);          // Basic Latin
  PutBig(t, 0, 4);
  PutBig(t, 1u << 17, 4); // Hiragana
  PutBig(t, 0, 4);
  PutText(t, "TLV ");
  // Style bits: 0x40 for regular, 0x21 for bold italic. Regular excludes the other two, and font()
  // derives the style bits in head from the same weight and slant.
  PutBig(t,
         (style.italic ? 0x01 : 0) | (style.weight >= 700 ? 0x20 : 0) |
             (!style.italic && style.weight < 700 ? 0x40 : 0),
         2);
  PutBig(t, 0x20, 2);
  PutBig(t, 0x3042, 2);
  for (const int v : {800, -200, 90}) PutBig(t, static_cast<uint16_t>(v), 2);
  PutBig(t, 900, 2);
  PutBig(t, 250, 2);
  PutBig(t, (1u << 0) | (1u << 17), 4); // Latin 1 and JIS
  PutBig(t, 0, 4);
  for (const int v : {500, 700, 0, 32, 2}) PutBig(t, v, 2);
  return t;
}

Bytes font(const Style& style) {
  const std::vector<Bytes> g = glyphs();
  Bytes glyf, loca;
  for (const Bytes& one : g) {
    // Short offsets store half the position, which works only because each glyph is padded to an
    // even length below. The positions 0, 34, 34, 64, 120 become 0, 17, 17, 32, 60; the repeated
    // one is the empty space.
    PutBig(loca, style.longOffsets ? glyf.size() : glyf.size() / 2, style.longOffsets ? 4 : 2);
    glyf.insert(glyf.end(), one.begin(), one.end());
    while (glyf.size() % 2) glyf.push_back(0);
  }
  // One entry more than there are glyphs, so that the last glyph's length can be found too.
  PutBig(loca, style.longOffsets ? glyf.size() : glyf.size() / 2, style.longOffsets ? 4 : 2);

  Bytes head;
  PutBig(head, 0x00010000, 4);
  PutBig(head, 0x00010000, 4);
  PutBig(head, 0, 4);
  PutBig(head, 0x5F0F3CF5, 4);
  PutBig(head, 0x000B, 2);
  PutBig(head, UnitsPerEm, 2);
  PutBig(head, 0, 8);
  PutBig(head, 0, 8);
  for (const int v : {50, 0, 950, 700}) PutBig(head, v, 2);
  PutBig(head, (style.weight >= 700 ? 1 : 0) | (style.italic ? 2 : 0), 2);
  PutBig(head, 8, 2);
  PutBig(head, 2, 2);
  // Must agree with the entry width used for loca above, or readers would misread every offset.
  PutBig(head, style.longOffsets ? 1 : 0, 2);
  PutBig(head, 0, 2);

  Bytes hhea;
  PutBig(hhea, 0x00010000, 4);
  for (const int v : {800, -200, 90, 1000, 50, 50, 950, 1, 0, 0, 0, 0, 0, 0, 0})
    PutBig(hhea, static_cast<uint16_t>(v), 2);
  PutBig(hhea, g.size(), 2);

  Bytes hmtx;
  // One advance for each glyph, in glyph order. hhea announces g.size() full pairs, so a new glyph
  // needs an entry here.
  for (const int advance : {600, 300, 500, 700, 1000}) {
    PutBig(hmtx, advance, 2);
    PutBig(hmtx, 50, 2);
  }

  Bytes maxp;
  PutBig(maxp, 0x00010000, 4);
  for (const int v : {static_cast<int>(g.size()), 8, 2, 8, 2, 2, 0, 0, 0, 0, 0, 0, 2, 1}) PutBig(maxp, v, 2);

  Bytes post;
  PutBig(post, 0x00030000, 4);
  PutBig(post, style.italic ? static_cast<uint32_t>(-12) << 16 : 0u, 4); // -12 degrees in 16.16
  PutBig(post, static_cast<uint16_t>(-100), 2);
  PutBig(post, 50, 2);
  post.insert(post.end(), 20, 0);

  // The map sorts by tag in byte order, capitals first, which is the order the table directory
  // needs.
  const std::map<std::string, Bytes> tables = {
      {"OS/2", os2Table(style)},
      {"cmap", cmapTable()},
      {"glyf", glyf},
      {"head", head},
      {"hhea", hhea},
      {"hmtx", hmtx},
      {"loca", loca},
      {"maxp", maxp},
      {"name", nameTable(style)},
      {"post", post},
  };
  Bytes out;
  PutBig(out, 0x00010000, 4);
  PutBig(out, tables.size(), 2);
  PutBig(out, 128, 2); // 16 x 2^floor(log2 10)
  PutBig(out, 3, 2);
  PutBig(out, 16 * tables.size() - 128, 2);
  // Table data starts after the 12-byte header and ten 16-byte records, at 172. OS/2 takes 96
  // bytes, so cmap follows at 268.
  std::size_t offset = 12 + 16 * tables.size();
  for (const auto& [tag, data] : tables) {
    uint32_t sum = 0;
    Bytes padded = data;
    pad(padded);
    for (std::size_t i = 0; i < padded.size(); i += 4)
      sum += uint32_t(padded[i]) << 24 | uint32_t(padded[i + 1]) << 16 | uint32_t(padded[i + 2]) << 8 | padded[i + 3];
    PutText(out, tag);
    PutBig(out, sum, 4);
    PutBig(out, offset, 4);
    // The length is the unpadded one, while the checksum and the next offset use the padded data:
    // head is 54 bytes long but takes 56.
    PutBig(out, data.size(), 4);
    offset += padded.size();
  }
  for (const auto& [tag, data] : tables) {
    out.insert(out.end(), data.begin(), data.end());
    // Padding the whole output also aligns each table, since the directory ends on a multiple of
    // four. The order must match the loop above or the offsets would be wrong.
    pad(out);
  }
  return out;
}

// A collection: its header, then each font whole with its table offsets moved by its place.
Bytes collection(const std::vector<Bytes>& fonts) {
  Bytes out;
  PutText(out, "ttcf");
  PutBig(out, 0x00010000, 4);
  PutBig(out, fonts.size(), 4);
  // The first font starts after 12 bytes of header and one 4-byte offset for each font, at 20 for
  // two fonts.
  std::size_t at = 12 + 4 * fonts.size();
  std::vector<std::size_t> bases;
  for (const Bytes& f : fonts) {
    bases.push_back(at);
    PutBig(out, at, 4);
    at += f.size();
  }
  for (std::size_t i = 0; i < fonts.size(); ++i) {
    // Works on a copy, so the fonts passed in keep their own offsets.
    Bytes f = fonts[i];
    const std::size_t tables = std::size_t(f[4]) << 8 | f[5];
    for (std::size_t t = 0; t < tables; ++t) {
      // The offset is the third field of a 16-byte record, after tag and checksum. Table offsets
      // in a collection count from the start of the file, so the first font's 172 becomes 192.
      const std::size_t field = 12 + 16 * t + 8;
      const std::size_t moved = (std::size_t(f[field]) << 24 | std::size_t(f[field + 1]) << 16 |
                                 std::size_t(f[field + 2]) << 8 | f[field + 3]) +
                                bases[i];
      for (int k = 0; k < 4; ++k) f[field + k] = static_cast<uint8_t>(moved >> (24 - 8 * k));
    }
    out.insert(out.end(), f.begin(), f.end());
  }
  return out;
}

} // namespace

void WriteFontSeeds(const SeedFolder& seeds) {
  const Bytes regular = font({"Fuzz Sans", "Regular", 400, false, false});
  const Bytes boldItalic = font({"Fuzz Sans", "Bold Italic", 700, true, true});
  seeds.put("fuzz_font", "regular.ttf", regular);
  seeds.put("fuzz_font", "bold-italic-long-offsets.ttf", boldItalic);
  seeds.put("fuzz_font", "collection.ttc", collection({regular, boldItalic}));
}

} // namespace tlv::seeds
