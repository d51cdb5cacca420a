/*
 * Turns font requests into open FreeType faces and draws their glyphs. Registration records where
 * a face's bytes are and what the face is called, then closes it; createFont picks a source by
 * name, weight and slant, falls back to fontconfig, and opens a separate face for each font.
 * Drawing goes through load, which fills the face's glyph slot, and measure, which derives the box
 * and the byte count. The slot of the last glyph is cached across calls, so code that moves its
 * outline has to move it back. Faces must be closed before the library is shut down.
 */
#include "platform/fonts/freetype/FreeTypeBackend.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H
#include FT_GLYPH_H
#include FT_OUTLINE_H
#include FT_SFNT_NAMES_H
#include FT_STROKER_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_IDS_H
#include FT_TRUETYPE_TABLES_H
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "core/TextConversion.hpp"
#include "platform/fonts/Fonts.hpp"

namespace tlv::fonts::freetype {

namespace {

// FT_Face is itself a pointer to FT_FaceRec_, so the unique_ptr is declared over the record type;
// the other closers follow the same pattern.
struct FaceCloser {
  void operator()(FT_Face face) const { FT_Done_Face(face); }
};
using FacePtr = std::unique_ptr<FT_FaceRec_, FaceCloser>;
struct PatternCloser {
  void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
using PatternPtr = std::unique_ptr<FcPattern, PatternCloser>;
struct GlyphCloser {
  void operator()(FT_Glyph g) const { FT_Done_Glyph(g); }
};
using GlyphPtr = std::unique_ptr<FT_GlyphRec_, GlyphCloser>;
struct StrokerCloser {
  void operator()(FT_Stroker s) const { FT_Stroker_Done(s); }
};
using StrokerPtr = std::unique_ptr<FT_StrokerRec_, StrokerCloser>;

using Bytes = std::shared_ptr<const std::vector<uint8>>;

// Where a face's bytes come from: a file, or registered memory.
struct Source {
  std::string path;
  Bytes bytes;
  FT_Long index = 0;
};

// Holds no open face: createFont reopens the source, so registering many fonts does not keep a
// face open for each.
struct RegisteredFace {
  Source source;
  MemoryFontId memory = 0;           // 0: registered from source.path
  std::vector<std::u16string> names; // family names, ASCII letters lowered
  String family;
  int32 weight = 400;
  bool italic = false;
};

// The order of bytes and face matters. FreeType reads a memory face from the caller's buffer
// without copying it, and members are destroyed last to first, so the face is closed before its
// bytes are let go.
struct Font {
  Bytes bytes; // outlives the face
  FacePtr face;
  String family;
  TextMetrics metrics;
  bool embolden = false;
  bool oblique = false;
  bool monochrome = false; // hinted for and rendered in FreeType's 1-bit mode
};

// Folds A to Z and leaves other characters alone, full-width letters included. Registered names
// and requested names both pass through here, which is what makes the plain comparison in
// findRegistered work.
std::u16string lowered(std::u16string s) {
  for (char16_t& c : s)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  return s;
}

// FreeType marks an absent OS/2 table with version 0xFFFF. Without a usable weight class the style
// flag decides, giving 700 or 400.
int32 faceWeight(FT_Face face) {
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  if (os2 && os2->version != 0xFFFF && os2->usWeightClass > 0) return os2->usWeightClass;
  return (face->style_flags & FT_STYLE_FLAG_BOLD) ? 700 : 400;
}

bool faceItalic(FT_Face face) { return (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0; }

// Family names of the naming table (family and typographic family, every language), and the
// family FreeType reports.
std::vector<std::u16string> familyNames(FT_Face face) {
  std::vector<std::u16string> names;
  const FT_UInt count = FT_Get_Sfnt_Name_Count(face);
  for (FT_UInt i = 0; i < count; ++i) {
    FT_SfntName n;
    if (FT_Get_Sfnt_Name(face, i, &n) != 0) continue;
    if (n.name_id != TT_NAME_ID_FONT_FAMILY && n.name_id != TT_NAME_ID_TYPOGRAPHIC_FAMILY) continue;
    std::u16string s;
    if (n.platform_id == TT_PLATFORM_MICROSOFT || n.platform_id == TT_PLATFORM_APPLE_UNICODE) {
      // These names are big-endian 16-bit units: bytes 0x30 0xE1 become U+30E1. The k + 1 test
      // drops an odd last byte instead of reading past the string.
      for (FT_UInt k = 0; k + 1 < n.string_len; k += 2)
        s.push_back(static_cast<char16_t>((n.string[k] << 8) | n.string[k + 1]));
    } else if (n.platform_id == TT_PLATFORM_MACINTOSH && n.encoding_id == TT_MAC_ID_ROMAN) {
      // Mac Roman agrees with ASCII below 0x80, so those bytes can be widened directly; higher
      // ones are skipped.
      for (FT_UInt k = 0; k < n.string_len; ++k)
        if (n.string[k] < 0x80) s.push_back(n.string[k]);
    }
    if (!s.empty()) names.push_back(lowered(s));
  }
  if (face->family_name) names.push_back(lowered(FromUTF8(face->family_name)));
  std::sort(names.begin(), names.end());
  // unique removes neighbours that are equal, so the sort has to come first.
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

struct Alias {
  const char16_t* name; // lowered
  const char16_t* family;
  int32 weight; // 0: the request's
};

// Keys must be written in the form lowered gives, since createFont compares them with the lowered
// request. The first match wins, and a nonzero weight replaces the requested one.
constexpr Alias kAliases[] = {
    {u"m+ 1p thin", u"M PLUS 1", 100},   {u"m+ 1p light", u"M PLUS 1", 300},  {u"m+ 1p", u"M PLUS 1", 400},
    {u"m+ 1p medium", u"M PLUS 1", 500}, {u"m+ 1p bold", u"M PLUS 1", 700},   {u"m+ 1p heavy", u"M PLUS 1", 800},
    {u"m+ 1p black", u"M PLUS 1", 900},  {u"meiryo", u"UmePlus P Gothic", 0}, {u"メイリオ", u"UmePlus P Gothic", 0},
};

// The longest side of a glyph's black box, in pixels: sixteen times the largest cell the text
// code asks for, and short enough that every layout's bitmap size fits its 32 bits.
constexpr FT_Pos MaxBoxSide = 16384;

// Coordinates are in 1/64 pixel. The mask rounds toward minus infinity for negative values too:
// floor64(-10) is -64 and floor64(70) is 64, while ceil64(70) is 128.
constexpr FT_Pos floor64(FT_Pos v) { return v & ~FT_Pos{63}; }
constexpr FT_Pos ceil64(FT_Pos v) { return (v + 63) & ~FT_Pos{63}; }
// Nearest integer for non-negative num and positive den, halves upward: 7 / 2 gives (14 + 2) / 4 =
// 4.
int32 roundDiv(int64 num, int64 den) { return static_cast<int32>((2 * num + den) / (2 * den)); }

class FreeTypeBackend final : public Backend {
public:
  FreeTypeBackend(FT_Library library, FcConfig* config) : library_(library), config_(config) {}
  ~FreeTypeBackend() override {
    // The fonts must go before FT_Done_FreeType, which destroys the faces still open in the
    // library. Left to the member destructors, which run after this body, FT_Done_Face would be
    // called on freed faces.
    fonts_.clear();
    faces_.clear();
    FcConfigDestroy(config_);
    FT_Done_FreeType(library_);
  }

  bool addFontFile(const std::string& path) override {
    Source source{path, nullptr, 0};
    return addFaces(source, 0);
  }

  bool removeFontFile(const std::string& path) override {
    // Removes the entries of the whole file, one per face, also when the path was added more than
    // once. Fonts already created keep their own open face and go on working.
    return std::erase_if(faces_, [&](const RegisteredFace& f) { return f.memory == 0 && f.source.path == path; }) > 0;
  }

  MemoryFontId addFontMemory(std::vector<uint8> bytes) override {
    Source source{{}, std::make_shared<const std::vector<uint8>>(std::move(bytes)), 0};
    // The counter moves on after success, so a rejected block uses up no id and 0 stays the
    // failure value.
    const MemoryFontId id = nextMemory_ + 1;
    if (!addFaces(source, id)) return 0;
    nextMemory_ = id;
    return id;
  }

  bool removeFontMemory(MemoryFontId id) override {
    // Drops this list's references to the shared bytes; a font made from them holds its own
    // reference and stays usable.
    return std::erase_if(faces_, [&](const RegisteredFace& f) { return f.memory == id; }) > 0;
  }

  // Tries four sources in turn: a registered face of the requested name, the alias table,
  // fontconfig, and at last the first registered face. The weight is reduced to 700 from 600
  // upward and 400 below, though an alias may set another. Returns 0 when no source is found, the
  // face does not open or is not scalable, or its size cannot be set.
  FontId createFont(const FontRequest& request) override {
    const bool bold = request.weight >= 600;
    const std::u16string wanted = lowered(request.face);
    const RegisteredFace* chosen = findRegistered(wanted, bold ? 700 : 400, request.italic);
    String family = request.face;
    int32 aliasWeight = bold ? 700 : 400;
    if (!chosen) {
      for (const Alias& a : kAliases) {
        if (wanted != a.name) continue;
        family = a.family;
        if (a.weight) aliasWeight = a.weight;
        // The alias target may be missing from the registered faces; then family and aliasWeight
        // carry over to the fontconfig search below.
        chosen = findRegistered(lowered(family), aliasWeight, request.italic);
        break;
      }
    }
    Font font;
    Source source;
    if (chosen) {
      source = chosen->source;
      font.family = chosen->family;
    } else if (!matchSystem(family, aliasWeight, request.italic, source, font.family)) {
      if (faces_.empty()) return 0;
      source = faces_.front().source;
      font.family = faces_.front().family;
    }
    font.face = open(source);
    if (!font.face || !FT_IS_SCALABLE(font.face.get())) return 0;
    font.bytes = source.bytes;
    // Synthesis fills in what the chosen face lacks: a bold request on a 400 face is emboldened,
    // on a 700 face it is not. Set before computeMetrics, which reports 700 for an emboldened
    // font.
    font.embolden = bold && faceWeight(font.face.get()) < 600;
    font.oblique = request.italic && !faceItalic(font.face.get());
    font.monochrome = request.monochrome;
    if (!computeMetrics(font, request)) return 0;
    fonts_.emplace(++nextFont_, std::move(font));
    return nextFont_;
  }

  void deleteFont(FontId id) override {
    const auto it = fonts_.find(id);
    if (it == fonts_.end()) return;
    // A face opened later may get the same address, and load would then take its slot for the
    // cached glyph.
    if (it->second.face.get() == loadedFace_) loadedFace_ = nullptr;
    fonts_.erase(it);
  }

  String faceName(FontId id) override {
    const auto it = fonts_.find(id);
    return it == fonts_.end() ? String() : it->second.family;
  }

  bool metrics(FontId id, TextMetrics& out) override {
    const auto it = fonts_.find(id);
    if (it == fonts_.end()) return false;
    out = it->second.metrics;
    return true;
  }

  // Called once without a buffer for the size and again with one for the pixels. Metrics and blank
  // glyphs leave with 0 before the buffer is looked at, but with m filled in.
  uint32 glyph(FontId id, char16_t c, GlyphFormat format, GlyphMetrics& m, uint32 bufferSize, uint8* buffer) override {
    const auto it = fonts_.find(id);
    if (it == fonts_.end()) return GlyphError;
    FT_GlyphSlot slot = load(it->second, c);
    if (!slot) return GlyphError;
    FT_BBox box;
    const uint32 n = measure(slot, format, m, box);
    if (n == 0 || n == GlyphError || !buffer) return n;
    if (bufferSize < n) return GlyphError;
    std::memset(buffer, 0, n);
    const uint32 pitch = GlyphPitch(format, m.blackBoxX);
    // load has already rendered a monochrome font's glyph, so there is no outline left to draw and
    // the bits are converted instead.
    if (slot->format == FT_GLYPH_FORMAT_BITMAP) {
      copyMonochrome(slot->bitmap, format, pitch, buffer);
      return n;
    }
    // FT_Outline_Get_Bitmap draws relative to the bitmap's lower left corner, so that corner of
    // the box is moved to the origin.
    FT_Outline_Translate(&slot->outline, -box.xMin, -box.yMin);
    FT_Bitmap target;
    FT_Bitmap_Init(&target);
    target.rows = m.blackBoxY;
    target.width = m.blackBoxX;
    if (format == GlyphFormat::Bitmap) {
      target.pitch = static_cast<int>(pitch);
      target.pixel_mode = FT_PIXEL_MODE_MONO;
      target.buffer = buffer;
    } else {
      // Rendered first without row padding at 256 levels, then scaled into the caller's buffer,
      // whose rows are padded to 4 bytes.
      scratch_.assign(size_t{m.blackBoxX} * m.blackBoxY, 0);
      target.pitch = static_cast<int>(m.blackBoxX);
      target.pixel_mode = FT_PIXEL_MODE_GRAY;
      target.num_grays = 256;
      target.buffer = scratch_.data();
    }
    const bool rendered = FT_Outline_Get_Bitmap(library_, &slot->outline, &target) == 0;
    // The slot stays cached, so the shift is undone even when rendering failed; otherwise the next
    // call for this character would measure an outline whose origin is 0.
    FT_Outline_Translate(&slot->outline, box.xMin, box.yMin);
    if (!rendered) return GlyphError;
    if (format == GlyphFormat::Bitmap) return n;
    const uint32 levels = GlyphLevels(format);
    // Rounds 0..255 to 0..levels: with 64 levels, 255 gives 16447 / 255 = 64 and 128 gives 8319 /
    // 255 = 32.
    for (uint32 y = 0; y < m.blackBoxY; ++y)
      for (uint32 x = 0; x < m.blackBoxX; ++x)
        buffer[y * pitch + x] = static_cast<uint8>((scratch_[size_t{y} * m.blackBoxX + x] * levels + 127) / 255);
    return n;
  }

  bool outlineCell(FontId id, char16_t c, int32 penWidth, OutlineCell& cell) override {
    const auto it = fonts_.find(id);
    if (it == fonts_.end()) return false;
    FT_GlyphSlot slot = load(it->second, c);
    // A visible glyph of a monochrome font is refused here, because its slot holds a bitmap and
    // the stroker needs an outline.
    if (!slot || slot->format != FT_GLYPH_FORMAT_OUTLINE) return false;
    FT_BBox box;
    const uint32 n = measure(slot, GlyphFormat::Gray8, cell.metrics, box);
    if (n == 0 || n == GlyphError) return false;
    const GlyphMetrics& m = cell.metrics;
    // The box plus the pen, rounded up to a multiple of 4 because 4 x 4 samples make one output
    // value: box 21 and pen 4 give 28, or 7 values across.
    cell.cellWidth = (static_cast<int32>(m.blackBoxX) + penWidth + 3) / 4 * 4;
    cell.cellHeight = (static_cast<int32>(m.blackBoxY) + penWidth + 3) / 4 * 4;
    const int32 w = cell.cellWidth, h = cell.cellHeight, half = penWidth / 2;

    FT_Glyph copy = nullptr;
    if (FT_Get_Glyph(slot, &copy) != 0) return false;
    GlyphPtr stroked(copy);
    FT_Stroker rawStroker = nullptr;
    if (FT_Stroker_New(library_, &rawStroker) != 0) return false;
    StrokerPtr stroker(rawStroker);
    // The stroker takes a radius in 1/64 pixel, so a pen width times 32 is half the width: pen 4
    // gives 128, two pixels to either side of the contour. A pen below 1 counts as 1.
    FT_Stroker_Set(stroker.get(), std::max(penWidth, 1) * 32, FT_STROKER_LINECAP_ROUND, FT_STROKER_LINEJOIN_ROUND, 0);
    // With the last argument 1 the call replaces the glyph and frees the old one, so the
    // unique_ptr must give it up first. On failure the copy still belongs to the caller and is
    // freed by hand.
    FT_Glyph strokedGlyph = stroked.release();
    if (FT_Glyph_Stroke(&strokedGlyph, stroker.get(), 1) != 0) {
      FT_Done_Glyph(strokedGlyph);
      return false;
    }
    stroked.reset(strokedGlyph);
    if (stroked->format != FT_GLYPH_FORMAT_OUTLINE) return false;

    // Both masks on one grid: the black box's top-left at (half, half), rows top-down.
    const FT_Pos dx = FT_Pos{half} * 64 - box.xMin, dy = FT_Pos{h - half} * 64 - box.yMax;
    // One bit per sample with rows padded to 4 bytes: w = 36 gives 67 / 32 * 4 = 8 bytes.
    const int pitch = (w + 31) / 32 * 4;
    std::vector<uint8> fill(static_cast<size_t>(pitch) * h, 0), stroke(fill.size(), 0);
    auto render = [&](FT_Outline* outline, std::vector<uint8>& mask) {
      FT_Outline_Translate(outline, dx, dy);
      // Moves the outline back on leaving the lambda, after the bitmap call in the return
      // statement has run. The fill is drawn from the cached slot itself, which must come out
      // unchanged.
      struct Back {
        FT_Outline* o;
        FT_Pos x, y;
        ~Back() { FT_Outline_Translate(o, -x, -y); }
      } back{outline, dx, dy};
      FT_Bitmap target;
      FT_Bitmap_Init(&target);
      target.rows = static_cast<unsigned>(h);
      target.width = static_cast<unsigned>(w);
      target.pitch = pitch;
      target.pixel_mode = FT_PIXEL_MODE_MONO;
      target.buffer = mask.data();
      return FT_Outline_Get_Bitmap(library_, outline, &target) == 0;
    };
    if (!render(&slot->outline, fill) || !render(&reinterpret_cast<FT_OutlineGlyph>(stroked.get())->outline, stroke))
      return false;
    const auto bit = [&](const std::vector<uint8>& mask, int32 x, int32 y) {
      // The leftmost pixel is the high bit of its byte: x = 10 reads bit 5 of byte 1.
      return (mask[static_cast<size_t>(y) * pitch + x / 8] >> (7 - x % 8)) & 1;
    };
    const int32 ow = w / 4, oh = h / 4;
    cell.blue.assign(static_cast<size_t>(ow) * oh, 0);
    cell.green.assign(cell.blue.size(), 0);
    cell.red.assign(cell.blue.size(), 0);
    for (int32 j = 0; j < oh; ++j)
      for (int32 i = 0; i < ow; ++i) {
        int32 b = 0, g = 0, r = 0;
        for (int32 y = 4 * j; y < 4 * j + 4; ++y)
          for (int32 x = 4 * i; x < 4 * i + 4; ++x) {
            if (bit(stroke, x, y))
              g += 255; // the stroke over the fill over the background
            else if (bit(fill, x, y))
              r += 255;
            else
              b += 255;
          }
        const size_t at = static_cast<size_t>(j) * ow + i;
        // With 4 stroke, 8 fill and 4 background samples, green is 1020 / 16 = 63, red is 2040 /
        // 16 = 127, and blue stays the undivided sum 1020.
        cell.blue[at] = b;
        cell.green[at] = g / 16;
        cell.red[at] = r / 16;
      }
    return true;
  }

private:
  // Null on failure. A memory face goes on reading source.bytes, so whoever keeps the face must
  // also keep a reference to them, as createFont does in Font::bytes.
  FacePtr open(const Source& source) {
    FT_Face face = nullptr;
    const FT_Error error = source.bytes
                               ? FT_New_Memory_Face(library_, source.bytes->data(),
                                                    static_cast<FT_Long>(source.bytes->size()), source.index, &face)
                               : FT_New_Face(library_, source.path.c_str(), source.index, &face);
    return FacePtr(error == 0 ? face : nullptr);
  }

  bool addFaces(Source source, MemoryFontId memory) {
    // Index -1 opens no particular face but lets FreeType report how many the file holds.
    source.index = -1;
    FacePtr probe = open(source);
    if (!probe) return false;
    const FT_Long count = probe->num_faces;
    bool any = false;
    for (FT_Long i = 0; i < count; ++i) {
      source.index = i;
      FacePtr face = open(source);
      // Bitmap-only and unreadable faces are passed over, as load needs outlines. A collection of
      // four with one such face registers three and still succeeds.
      if (!face || !FT_IS_SCALABLE(face.get())) continue;
      RegisteredFace r;
      r.source = source;
      r.memory = memory;
      r.names = familyNames(face.get());
      r.family = face->family_name ? FromUTF8(face->family_name) : String();
      r.weight = faceWeight(face.get());
      r.italic = faceItalic(face.get());
      faces_.push_back(std::move(r));
      any = true;
    }
    return any;
  }

  // The registered face of that family nearest to the weight and slant; the earliest on ties.
  const RegisteredFace* findRegistered(const std::u16string& family, int32 weight, bool italic) const {
    // The result points into faces_, so it is valid until the list changes; createFont copies what
    // it needs straight away.
    const RegisteredFace* best = nullptr;
    int32 bestScore = 0;
    for (const RegisteredFace& f : faces_) {
      if (std::find(f.names.begin(), f.names.end(), family) == f.names.end()) continue;
      // A wrong slant costs more than the usual weight differences: for an upright 700, an upright
      // 400 scores 300 and beats an italic 700 at 10000.
      const int32 score = (f.italic != italic ? 10000 : 0) + std::abs(f.weight - weight);
      if (!best || score < bestScore) {
        best = &f;
        bestScore = score;
      }
    }
    return best;
  }

  bool matchSystem(const String& family, int32 weight, bool italic, Source& source, String& chosen) {
    PatternPtr pattern(FcPatternCreate());
    if (!pattern) return false;
    const std::string name = ToUTF8(family);
    FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
    // fontconfig has its own weight scale, hence the conversion. The language entry favours fonts
    // that cover Japanese when the family itself is not installed.
    FcPatternAddInteger(pattern.get(), FC_WEIGHT, FcWeightFromOpenType(weight));
    FcPatternAddInteger(pattern.get(), FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddString(pattern.get(), FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
    FcPatternAddBool(pattern.get(), FC_SCALABLE, FcTrue);
    // FcFontMatch expects a pattern that has been through both substitutions, the configuration's
    // rules first and the defaults after.
    FcConfigSubstitute(config_, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    PatternPtr match(FcFontMatch(config_, pattern.get(), &result));
    if (!match) return false;
    FcChar8* file = nullptr;
    if (FcPatternGetString(match.get(), FC_FILE, 0, &file) != FcResultMatch || !file) return false;
    int index = 0;
    FcPatternGetInteger(match.get(), FC_INDEX, 0, &index);
    FcChar8* matchedFamily = nullptr;
    // The strings belong to match, so the path is copied into source before match is destroyed.
    // The index stays 0 if the pattern has none.
    source = Source{reinterpret_cast<const char*>(file), nullptr, index};
    chosen = FcPatternGetString(match.get(), FC_FAMILY, 0, &matchedFamily) == FcResultMatch && matchedFamily
                 ? FromUTF8(reinterpret_cast<const char*>(matchedFamily))
                 : family;
    return true;
  }

  // Sizes for the cell height: ppem from the win ascent and descent (hhea without OS/2).
  static bool computeMetrics(Font& font, const FontRequest& request) {
    FT_Face face = font.face.get();
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    const auto* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
    const bool hasOS2 = os2 && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0;
    int64 ascent = hasOS2 ? os2->usWinAscent : hhea ? hhea->Ascender : face->ascender;
    // hhea and FreeType give the descender as negative below the baseline, the win descent is
    // positive; the sign is flipped so that ascent + descent is the full height.
    int64 descent = hasOS2 ? os2->usWinDescent : hhea ? -hhea->Descender : -face->descender;
    // Also keeps units above zero for the divisions below, by taking the whole em as ascent.
    if (ascent + descent <= 0) {
      ascent = face->units_per_EM;
      descent = 0;
    }
    const int64 units = ascent + descent, upem = face->units_per_EM, cell = request.height;
    // The cell height covers ascent and descent, not the em. With 1000 units per em, ascent 900,
    // descent 300 and height 24, ppem is 24000 / 1200 = 20.
    const int32 ppem = std::max(1, roundDiv(cell * upem, units));
    // The size stays set on this font's own face, and load relies on it.
    if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(ppem)) != 0) return false;
    TextMetrics& tm = font.metrics;
    tm = {};
    tm.tmHeight = request.height;
    tm.tmAscent = roundDiv(cell * ascent, units);
    // Taken as the remainder, so the two add up to the height whatever the rounding: 18 and 6 in
    // the example above, with an internal leading of 24 - 20 = 4.
    tm.tmDescent = tm.tmHeight - tm.tmAscent;
    tm.tmInternalLeading = tm.tmHeight - ppem;
    if (hhea) {
      // The part of the line gap not already covered by the taller win cell. With units 1200 and
      // an hhea height of 1000, a gap of 400 leaves 200, or 4 pixels at ppem 20; a gap of 100
      // leaves none.
      const int64 gap = hhea->Line_Gap - (units - (hhea->Ascender - hhea->Descender));
      tm.tmExternalLeading = gap > 0 ? roundDiv(gap * ppem, upem) : 0;
    }
    tm.tmAveCharWidth = hasOS2 ? roundDiv(int64{os2->xAvgCharWidth} * ppem, upem) : 0;
    tm.tmMaxCharWidth = roundDiv(int64{face->bbox.xMax - face->bbox.xMin} * ppem, upem);
    tm.tmWeight = font.embolden ? 700 : faceWeight(face);
    tm.tmItalic = (request.italic || faceItalic(face)) ? 1 : 0;
    if (hasOS2) {
      tm.tmFirstChar = static_cast<char16_t>(os2->usFirstCharIndex);
      tm.tmLastChar = static_cast<char16_t>(os2->usLastCharIndex);
      // The default and break characters exist from version 2 of the table on; older ones get 0
      // and the space.
      tm.tmDefaultChar = static_cast<char16_t>(os2->version >= 2 ? os2->usDefaultChar : 0);
      tm.tmBreakChar = static_cast<char16_t>(os2->version >= 2 && os2->usBreakChar ? os2->usBreakChar : 32);
      tm.tmCharSet = (os2->ulCodePageRange1 & (1u << 17)) ? 128 : 0;
    }
    tm.tmPitchAndFamily = static_cast<uint8>(0x06 | (FT_IS_FIXED_WIDTH(face) ? 0 : 0x01));
    return true;
  }

  // Loads the outline of c (the face's missing glyph when c has none), synthesised as asked; a
  // monochrome font's is hinted for and rendered in the 1-bit mode, so its slot holds the bitmap.
  // The slot is kept: asking for the size and then the bitmap loads the glyph once.
  FT_GlyphSlot load(Font& font, char16_t c) {
    FT_Face face = font.face.get();
    // Face and character are enough as a key, since each font opens its own face with a fixed size
    // and synthesis.
    if (loadedFace_ == face && loadedChar_ == c) return face->glyph;
    // Loading overwrites the slot, so the cache is invalid from here until the end; a failure on
    // the way must not leave the old character marked as present.
    loadedFace_ = nullptr;
    const FT_UInt index = FT_Get_Char_Index(face, c);
    const FT_Int32 target = font.monochrome ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_NORMAL;
    if (FT_Load_Glyph(face, index, FT_LOAD_NO_BITMAP | target) != 0) return nullptr;
    FT_GlyphSlot slot = face->glyph;
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return nullptr;
    // Synthesis changes the outline, so it comes before the size check and the 1-bit rendering,
    // and inside the cached part so that it is applied once per load.
    if (font.embolden) FT_GlyphSlot_Embolden(slot);
    if (font.oblique) FT_GlyphSlot_Oblique(slot);
    // An outline without points (a space) stays one: it has nothing to draw. A box past MaxBoxSide
    // is refused before it is rendered.
    if (font.monochrome && slot->outline.n_points > 0) {
      FT_BBox box;
      FT_Outline_Get_CBox(&slot->outline, &box);
      if (box.xMax - box.xMin > MaxBoxSide * 64 || box.yMax - box.yMin > MaxBoxSide * 64) return nullptr;
      if (FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) != 0) return nullptr;
    }
    loadedFace_ = face;
    loadedChar_ = c;
    return slot;
  }

  // The black box from the outline's control box, whole pixels outward, or the rendered 1-bit
  // bitmap's box; the same in every layout. GlyphError for a box with a side past MaxBoxSide.
  static uint32 measure(FT_GlyphSlot slot, GlyphFormat format, GlyphMetrics& m, FT_BBox& box) {
    // Rounds 1/64 pixels to the nearest pixel: an advance of 672, or 10.5 pixels, gives 704 >> 6 =
    // 11.
    const int16 advance = static_cast<int16>((slot->advance.x + 32) >> 6);
    const bool rendered = slot->format == FT_GLYPH_FORMAT_BITMAP;
    if (rendered ? slot->bitmap.width == 0 || slot->bitmap.rows == 0 : slot->outline.n_points == 0) {
      m = {1, 1, 0, 0, advance, 0};
      return 0;
    }
    if (rendered) {
      m = {slot->bitmap.width, slot->bitmap.rows, slot->bitmap_left, slot->bitmap_top, advance, 0};
      return format == GlyphFormat::Metrics ? 0 : GlyphPitch(format, m.blackBoxX) * m.blackBoxY;
    }
    // The control box spans the curve control points as well, so it encloses the outline but can
    // be larger than the ink.
    FT_Outline_Get_CBox(&slot->outline, &box);
    box.xMin = floor64(box.xMin);
    box.yMin = floor64(box.yMin);
    // At least one pixel per side, so a degenerate outline does not give an empty bitmap. For xMin
    // 70 and xMax 300 the box is 64 to 320: 4 pixels wide with originX 1.
    box.xMax = std::max(ceil64(box.xMax), box.xMin + 64);
    box.yMax = std::max(ceil64(box.yMax), box.yMin + 64);
    if (box.xMax - box.xMin > MaxBoxSide * 64 || box.yMax - box.yMin > MaxBoxSide * 64) return GlyphError;
    m.blackBoxX = static_cast<uint32>((box.xMax - box.xMin) >> 6);
    m.blackBoxY = static_cast<uint32>((box.yMax - box.yMin) >> 6);
    m.originX = static_cast<int32>(box.xMin >> 6);
    m.originY = static_cast<int32>(box.yMax >> 6);
    m.cellIncX = advance;
    m.cellIncY = 0;
    if (format == GlyphFormat::Metrics) return 0;
    return GlyphPitch(format, m.blackBoxX) * m.blackBoxY;
  }

  // A rendered 1-bit bitmap into the layout: the same bits, or the grey layout's top level for a set bit.
  static void copyMonochrome(const FT_Bitmap& bitmap, GlyphFormat format, uint32 pitch, uint8* out) {
    const uint32 levels = GlyphLevels(format);
    for (uint32 y = 0; y < bitmap.rows; ++y) {
      const uint8* row = bitmap.buffer + static_cast<ptrdiff_t>(y) * bitmap.pitch;
      uint8* to = out + size_t{y} * pitch;
      if (format == GlyphFormat::Bitmap) {
        // Row by row because the two pitches can differ. Just the bytes in use are copied, 2 for a
        // width of 10; the padding was zeroed by glyph.
        std::memcpy(to, row, (bitmap.width + 7) / 8);
        continue;
      }
      for (uint32 x = 0; x < bitmap.width; ++x)
        to[x] = ((row[x / 8] >> (7 - x % 8)) & 1) ? static_cast<uint8>(levels) : 0;
    }
  }

  // Both handles are owned by this object from construction on and released in the destructor.
  FT_Library library_;
  FcConfig* config_;
  FT_Face loadedFace_ = nullptr; // the face whose slot holds loadedChar_, untransformed
  char16_t loadedChar_ = 0;
  std::vector<RegisteredFace> faces_;
  std::unordered_map<FontId, Font> fonts_;
  // Kept between calls so that grey rendering can reuse its memory; the contents matter within one
  // glyph call.
  std::vector<uint8> scratch_;
  MemoryFontId nextMemory_ = 0;
  FontId nextFont_ = 0;
};

} // namespace

std::unique_ptr<Backend> Create() {
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) return nullptr;
  FcConfig* config = FcInitLoadConfigAndFonts();
  if (!config) {
    // No back end owns the library yet, so it is released here.
    FT_Done_FreeType(library);
    return nullptr;
  }
  return std::make_unique<FreeTypeBackend>(library, config);
}

} // namespace tlv::fonts::freetype
