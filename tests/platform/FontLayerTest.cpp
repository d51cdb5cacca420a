// The font layer's FreeType back end on fonts installed from Debian packages: glyph layouts
// against FreeType's own rendering, metrics from the OS/2 table, registration and matching.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "ScopedEnv.hpp"
#include "core/TextConversion.hpp"
#include "platform/fonts/Fonts.hpp"

namespace tlv::fonts {
namespace {

// Checks the font layer's FreeType back end by asking it for glyphs, metrics and face names and
// comparing the answers with values taken independently. The fixture makes a layer for each test;
// a test then registers font files, creates a font from a face name and a cell height, and queries
// that font by its id. Glyph bytes are fetched in two calls, one for the size and one for the
// data. Registration has to come before the font is created, since otherwise fontconfig's system
// fonts supply the face. The last test leaves the fixture aside and checks how a back end is
// picked.
const char* const kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* const kUmePlus = "/usr/share/fonts/truetype/umeplus/umeplus-p-gothic.ttf";
const char* const kMPlusDir = "/usr/share/fonts/opentype/mplus/";

// The variable is needed only while Create runs: env is destroyed after the return value has been
// made, so the layer exists by the time the old environment is back.
std::unique_ptr<FontLayer> realLayer() {
  test::ScopedEnv env("TLV_FONTS_BACKEND", "freetype");
  return FontLayer::Create();
}

// FreeType opened by the test itself, to compare with.
struct Reference {
  // Both handles start as null so that the destructor can tell what was opened.
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  // EXPECT is used because GoogleTest's fatal ASSERT macros return from the function and do not
  // compile in a constructor.
  explicit Reference(const char* path) {
    EXPECT_EQ(FT_Init_FreeType(&library), 0);
    EXPECT_EQ(FT_New_Face(library, path, 0, &face), 0);
  }
  // The face goes before the library: FT_Done_FreeType also frees the faces that belong to it, and
  // releasing the face afterwards would touch freed memory.
  ~Reference() {
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
  }
  // FreeType owns the table as part of the face, so the reference is good only while this object
  // lives. Use it for faces that have an OS/2 table, since FreeType returns null for others.
  const TT_OS2& os2() const { return *static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2)); }
};

// GoogleTest constructs a new fixture object for each test, so a test gets a layer of its own and
// has to register the fonts it names.
class FontLayerTest : public ::testing::Test {
protected:
  void SetUp() override {
    layer = realLayer();
    // A fatal failure in SetUp keeps the test body from running, which is why the bodies use layer
    // without checking it.
    ASSERT_TRUE(layer);
    ASSERT_STREQ(layer->backendName(), "freetype");
  }
  bool add(const std::string& path) { return layer->addFontFile(FromUTF8(path)); }
  // With weight 0 the metrics report the weight of the face that was found, as the alias cases
  // show. The monochrome flag is left out here; tests that want it call createFont themselves with
  // a fifth value.
  FontId font(const char16_t* face, int32 height, int32 weight = 0, bool italic = false) {
    return layer->createFont({face, height, weight, italic});
  }
  // The first call passes no buffer and yields the byte count, the second fills a buffer of that
  // size and must return the same count. A blank glyph and GlyphError both end as an empty vector,
  // so callers check the size before they index it.
  std::vector<uint8> bitmap(FontId id, char16_t c, GlyphFormat format, GlyphMetrics& m) {
    const uint32 n = layer->glyph(id, c, format, m);
    std::vector<uint8> bits(n == GlyphError ? 0 : n);
    if (n != 0 && n != GlyphError) {
      EXPECT_EQ(layer->glyph(id, c, format, m, n, bits.data()), n);
    }
    return bits;
  }
  std::unique_ptr<FontLayer> layer;
};

TEST_F(FontLayerTest, AGreyGlyphMatchesFreeTypesOwnBitmapInEveryLevelLayout) {
  ASSERT_TRUE(add(kDejaVu));
  const FontId id = font(u"DejaVu Sans", 40);
  ASSERT_NE(id, 0u);
  TextMetrics tm;
  ASSERT_TRUE(layer->metrics(id, tm));
  Reference ref(kDejaVu);
  // Cell height less internal leading is the em size in pixels, which is what FreeType expects.
  // With a leading of 6, for example, the cell of 40 would ask for 34 pixels.
  ASSERT_EQ(FT_Set_Pixel_Sizes(ref.face, 0, static_cast<FT_UInt>(tm.tmHeight - tm.tmInternalLeading)), 0);

  for (const char16_t c : {u'A', u'g', u'&', u'j'}) {
    SCOPED_TRACE(static_cast<int>(c));
    // FT_LOAD_NO_BITMAP passes over bitmaps embedded in the font, so the reference is rendered
    // from the outline.
    ASSERT_EQ(FT_Load_Char(ref.face, c, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_NORMAL), 0);
    ASSERT_EQ(FT_Render_Glyph(ref.face->glyph, FT_RENDER_MODE_NORMAL), 0);
    // This refers to the face's one glyph slot, which the next FT_Load_Char overwrites, so the
    // comparisons must finish within this pass of the loop.
    const FT_Bitmap& own = ref.face->glyph->bitmap;
    struct Layout {
      GlyphFormat format;
      uint32 levels;
    };
    for (const Layout l :
         {Layout{GlyphFormat::Gray8, 64}, Layout{GlyphFormat::Gray4, 16}, Layout{GlyphFormat::Gray2, 4}}) {
      GlyphMetrics m;
      const std::vector<uint8> bits = bitmap(id, c, l.format, m);
      EXPECT_EQ(m.blackBoxX, own.width);
      EXPECT_EQ(m.blackBoxY, own.rows);
      EXPECT_EQ(m.originX, ref.face->glyph->bitmap_left);
      EXPECT_EQ(m.originY, ref.face->glyph->bitmap_top);
      // FreeType's advance is in 64ths of a pixel; adding 32 before the shift rounds to the
      // nearest pixel. An advance of 1376 (21.5 pixels) gives 1408 >> 6 = 22.
      EXPECT_EQ(m.cellIncX, (ref.face->glyph->advance.x + 32) >> 6);
      // Rows are padded to a multiple of four bytes: a glyph 21 pixels wide has a pitch of 24.
      const uint32 pitch = (own.width + 3) / 4 * 4;
      ASSERT_EQ(bits.size(), pitch * own.rows);
      for (uint32 y = 0; y < own.rows; ++y) {
        // Coverage of 0 to 255 is scaled to 0 to levels, both ends included. With 64 levels, 255
        // gives (16320 + 127) / 255 = 64 and 128 gives (8192 + 127) / 255 = 32.
        for (uint32 x = 0; x < own.width; ++x)
          ASSERT_EQ(bits[y * pitch + x], (own.buffer[y * own.pitch + x] * l.levels + 127) / 255) << x << "," << y;
        for (uint32 x = own.width; x < pitch; ++x) ASSERT_EQ(bits[y * pitch + x], 0) << "row padding";
      }
    }
  }
}

// A monochrome font (the bitmap styles) is FreeType's own 1-bit rendering of the hinted outline:
// its box, origin, advance and bits, in the 1-bit layout and as the top level of the grey ones.
TEST_F(FontLayerTest, AMonochromeFontIsFreeTypesOwnOneBitRenderingInEveryLayout) {
  ASSERT_TRUE(add(kDejaVu));
  // The bitmap style of size 11 asks for a cell of 22 pixels.
  const FontId id = layer->createFont({u"DejaVu Sans", 22, 0, false, true});
  ASSERT_NE(id, 0u);
  TextMetrics tm;
  ASSERT_TRUE(layer->metrics(id, tm));
  Reference ref(kDejaVu);
  ASSERT_EQ(FT_Set_Pixel_Sizes(ref.face, 0, static_cast<FT_UInt>(tm.tmHeight - tm.tmInternalLeading)), 0);

  // "j" reaches left of its pen and below the baseline; the kana is the missing glyph's box.
  for (const char16_t c : {u'j', u'ぬ', u'A', u'g', u'W', u'&', u'1'}) {
    SCOPED_TRACE(static_cast<int>(c));
    // The mono target is needed at loading as well as at rendering, because it selects the hinting
    // that shapes the outline and its advance.
    ASSERT_EQ(FT_Load_Char(ref.face, c, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_MONO), 0);
    ASSERT_EQ(FT_Render_Glyph(ref.face->glyph, FT_RENDER_MODE_MONO), 0);
    const FT_GlyphSlot own = ref.face->glyph;
    const FT_Bitmap& b = own->bitmap;
    // An empty bitmap would let the loops below pass without comparing a single pixel.
    ASSERT_GT(b.width * b.rows, 0u);
    // Eight pixels share a byte, leftmost in the highest bit: x = 10 is byte 1 shifted right by 5.
    const auto ownBit = [&](uint32 x, uint32 y) { return (b.buffer[y * b.pitch + x / 8] >> (7 - x % 8)) & 1; };

    GlyphMetrics sized;
    EXPECT_EQ(layer->glyph(id, c, GlyphFormat::Metrics, sized), 0u);
    for (const GlyphFormat format : {GlyphFormat::Bitmap, GlyphFormat::Gray8, GlyphFormat::Gray4, GlyphFormat::Gray2}) {
      SCOPED_TRACE(static_cast<int>(format));
      GlyphMetrics m;
      const std::vector<uint8> bits = bitmap(id, c, format, m);
      EXPECT_EQ(m.blackBoxX, b.width);
      EXPECT_EQ(m.blackBoxY, b.rows);
      EXPECT_EQ(m.originX, own->bitmap_left);
      EXPECT_EQ(m.originY, own->bitmap_top);
      EXPECT_EQ(m.cellIncX, (own->advance.x + 32) >> 6);
      EXPECT_EQ(m.blackBoxX, sized.blackBoxX) << "a query without a bitmap measures the same";
      EXPECT_EQ(m.originX, sized.originX);
      const uint32 pitch = GlyphPitch(format, b.width);
      ASSERT_EQ(bits.size(), pitch * b.rows);
      for (uint32 y = 0; y < b.rows; ++y) {
        if (format == GlyphFormat::Bitmap) {
          // Runs to the end of the padded row, so the bits past the glyph's width are checked to
          // be zero. The width test comes first and keeps ownBit from reading outside FreeType's
          // row.
          for (uint32 x = 0; x < pitch * 8; ++x) {
            const int set = (bits[y * pitch + x / 8] >> (7 - x % 8)) & 1;
            ASSERT_EQ(set, x < b.width ? ownBit(x, y) : 0) << x << "," << y;
          }
        } else {
          // Grey layouts of a monochrome glyph hold two values, 0 and the format's highest level,
          // with nothing between them.
          for (uint32 x = 0; x < pitch; ++x)
            ASSERT_EQ(bits[y * pitch + x], x < b.width && ownBit(x, y) ? GlyphLevels(format) : 0u) << x << "," << y;
        }
      }
    }
  }
  GlyphMetrics space;
  EXPECT_EQ(layer->glyph(id, u' ', GlyphFormat::Bitmap, space), 0u) << "a space has nothing to draw";
  EXPECT_GT(space.cellIncX, 0);
}

TEST_F(FontLayerTest, SizesSpacesMissingGlyphsAndShortBuffers) {
  ASSERT_TRUE(add(kDejaVu));
  const FontId id = font(u"DejaVu Sans", 32);
  GlyphMetrics space;
  EXPECT_EQ(layer->glyph(id, u' ', GlyphFormat::Gray8, space), 0u) << "a space has nothing to draw";
  EXPECT_GT(space.cellIncX, 0);

  GlyphMetrics a;
  const uint32 n = layer->glyph(id, u'a', GlyphFormat::Gray8, a);
  ASSERT_GT(n, 0u);
  // One byte short of the size just reported, the smallest shortfall there is; the layer has to
  // refuse it instead of filling what fits.
  std::vector<uint8> small(n - 1);
  EXPECT_EQ(layer->glyph(id, u'a', GlyphFormat::Gray8, a, n - 1, small.data()), GlyphError);
  EXPECT_EQ(a.cellIncX, 0) << "a failed query reports zero metrics";

  // DejaVu Sans has no kana: the missing glyph, for a lone surrogate too, without fallback.
  GlyphMetrics kana, surrogate, privateUse;
  const std::vector<uint8> k = bitmap(id, u'ぬ', GlyphFormat::Gray8, kana);
  const std::vector<uint8> s = bitmap(id, char16_t{0xD800}, GlyphFormat::Gray8, surrogate);
  const std::vector<uint8> p = bitmap(id, char16_t{0xF8FF}, GlyphFormat::Gray8, privateUse);
  // Without this, three failed queries would compare equal as empty vectors.
  ASSERT_FALSE(k.empty());
  EXPECT_EQ(k, s);
  EXPECT_EQ(k, p);
  EXPECT_EQ(kana.blackBoxX, surrogate.blackBoxX);
  EXPECT_EQ(kana.cellIncX, surrogate.cellIncX);
}

TEST_F(FontLayerTest, AGlyphLargerThanAnyCellIsAnErrorNotAWrappedSize) {
  // At this cell height an em is 65535 pixels, FreeType's largest size: the grey bitmap of "W"
  // takes 2.9 GB, and that of the quadruple integral 79360 x 63520 bytes, past 2^32. Neither
  // is rendered or allocated to find that out.
  ASSERT_TRUE(add(kDejaVu));
  // A monochrome font of that size would have FreeType render the 1-bit bitmap first.
  const FontId grey = font(u"DejaVu Sans", 80000);
  const FontId mono = layer->createFont({u"DejaVu Sans", 80000, 0, false, true});
  ASSERT_NE(grey, 0u);
  ASSERT_NE(mono, 0u);
  // Both font kinds must fail on the size query itself, where no buffer is passed. The byte count
  // is returned in 32 bits, so a size past 2^32 would otherwise come back as a small, believable
  // number.
  for (const FontId huge : {grey, mono}) {
    for (const char16_t c : {u'W', u'\u2A0C'}) {
      for (const GlyphFormat format : {GlyphFormat::Gray8, GlyphFormat::Gray2, GlyphFormat::Bitmap}) {
        SCOPED_TRACE(testing::Message() << (huge == mono ? "mono " : "grey ") << static_cast<int>(c) << " in layout "
                                        << static_cast<int>(format));
        GlyphMetrics m;
        EXPECT_EQ(layer->glyph(huge, c, format, m), GlyphError);
        EXPECT_EQ(m.blackBoxX, 0u);
      }
      OutlineCell cell;
      EXPECT_FALSE(layer->outlineCell(huge, c, 2, cell));
    }
  }
  // A cell as tall as the engine's largest outline font still renders.
  GlyphMetrics m;
  EXPECT_GT(layer->glyph(font(u"DejaVu Sans", 1024), u'W', GlyphFormat::Gray8, m), 0u);
  EXPECT_GT(m.blackBoxX, 512u);
}

TEST_F(FontLayerTest, MetricsFollowTheWinAscentAndDescentForTheCellHeight) {
  struct Case {
    const char16_t* face;
    std::string file;
  };
  const Case cases[] = {{u"UmePlus P Gothic", kUmePlus},
                        {u"M PLUS 1 Medium", std::string(kMPlusDir) + "Mplus1-Medium.otf"}};
  for (const Case& c : cases) {
    ASSERT_TRUE(add(c.file));
    Reference ref(c.file.c_str());
    const TT_OS2& os2 = ref.os2();
    // The cell height spans the Windows ascent plus descent, so their sum in font units is the
    // divisor for the scaling below.
    const int64 units = int64{os2.usWinAscent} + os2.usWinDescent;
    for (const int32 cell : {32, 48}) {
      SCOPED_TRACE(c.file + " " + std::to_string(cell));
      const FontId id = font(c.face, cell);
      ASSERT_NE(id, 0u);
      TextMetrics tm;
      ASSERT_TRUE(layer->metrics(id, tm));
      // For a face of 1000 units per em whose two extents add up to 1200, a cell of 48 gives an em
      // of 40 pixels and an internal leading of 8.
      const double ppem = double(cell) * ref.face->units_per_EM / double(units);
      EXPECT_EQ(tm.tmHeight, cell);
      EXPECT_EQ(tm.tmAscent, static_cast<int32>(std::lround(double(cell) * os2.usWinAscent / double(units))));
      // Descent has to be what the rounded ascent leaves of the cell; rounding both on their own
      // could miss the cell height by one.
      EXPECT_EQ(tm.tmAscent + tm.tmDescent, cell);
      EXPECT_EQ(tm.tmInternalLeading, cell - static_cast<int32>(std::lround(ppem)));
      EXPECT_EQ(tm.tmWeight, os2.usWeightClass);
    }
  }
}

TEST_F(FontLayerTest, AliasesNameTheEngineFacesAndAnyNameGivesAFace) {
  ASSERT_TRUE(add(kUmePlus));
  const char* files[] = {"Thin", "Light", "Regular", "Medium", "Bold", "ExtraBold", "Black"};
  for (const char* f : files) ASSERT_TRUE(add(std::string(kMPlusDir) + "Mplus1-" + f + ".otf")) << f;
  struct Case {
    const char16_t* name;
    const char16_t* family;
    int32 weight;
  };
  // Names are asked for without a weight, so the weight in each row must come from the face the
  // alias leads to. The last row checks that case does not matter.
  const Case cases[] = {
      {u"M+ 1p thin", u"M PLUS 1", 100},
      {u"M+ 1p light", u"M PLUS 1", 300},
      {u"M+ 1p", u"M PLUS 1", 400},
      {u"M+ 1p medium", u"M PLUS 1", 500},
      {u"M+ 1p bold", u"M PLUS 1", 700},
      {u"M+ 1p heavy", u"M PLUS 1", 800},
      {u"M+ 1p black", u"M PLUS 1", 900},
      {u"Meiryo", u"UmePlus P Gothic", 400},
      {u"メイリオ", u"UmePlus P Gothic", 400},
      {u"umeplus p GOTHIC", u"UmePlus P Gothic", 400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUTF8(c.name));
    const FontId id = font(c.name, 24);
    ASSERT_NE(id, 0u);
    // The font reports the family of the face it found, not the alias it was asked for.
    EXPECT_EQ(layer->faceName(id), String(c.family));
    TextMetrics tm;
    ASSERT_TRUE(layer->metrics(id, tm));
    EXPECT_EQ(tm.tmWeight, c.weight);
  }
  const FontId unknown = font(u"No Such Face At All", 24);
  ASSERT_NE(unknown, 0u) << "fontconfig gives some face";
  GlyphMetrics m;
  EXPECT_GT(layer->glyph(unknown, u'A', GlyphFormat::Gray8, m), 0u);
}

TEST_F(FontLayerTest, WithNothingRegisteredFontconfigFindsTheSystemFace) {
  // No add() call comes first, so the alias must be resolved through the fonts installed on the
  // system.
  const FontId id = font(u"Meiryo", 24);
  ASSERT_NE(id, 0u);
  EXPECT_EQ(layer->faceName(id), u"UmePlus P Gothic");
  GlyphMetrics m;
  EXPECT_GT(layer->glyph(id, u'ヌ', GlyphFormat::Gray8, m), 0u) << "the face has kana";
}

TEST_F(FontLayerTest, BoldAndItalicAreSynthesisedWhenTheFaceLacksThem) {
  ASSERT_TRUE(add(kDejaVu));
  const FontId regular = font(u"DejaVu Sans", 48), bold = font(u"DejaVu Sans", 48, 700),
               italic = font(u"DejaVu Sans", 48, 0, true);
  TextMetrics tm;
  ASSERT_TRUE(layer->metrics(bold, tm));
  EXPECT_EQ(tm.tmWeight, 700);
  ASSERT_TRUE(layer->metrics(italic, tm));
  EXPECT_EQ(tm.tmItalic, 1);
  GlyphMetrics r, b, i;
  // The letter is little more than an upright stem, so emboldening or slanting it shows directly
  // in the width of its box.
  layer->glyph(regular, u'l', GlyphFormat::Gray8, r);
  layer->glyph(bold, u'l', GlyphFormat::Gray8, b);
  layer->glyph(italic, u'l', GlyphFormat::Gray8, i);
  EXPECT_GT(b.blackBoxX, r.blackBoxX) << "emboldened stem";
  EXPECT_GT(i.blackBoxX, r.blackBoxX) << "slanted stem";
  // A slant shifts points sideways only, so the number of rows stays the same.
  EXPECT_EQ(i.blackBoxY, r.blackBoxY);
}

TEST_F(FontLayerTest, RegistrationRefusesWhatIsNotAFontAndForgetsRemovedFonts) {
  // The process id keeps test processes that run at the same time out of each other's directory.
  const auto dir = std::filesystem::temp_directory_path() / ("tlv-fontlayer-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string text = (dir / "notes.ttf").string();
  // The temporary stream is closed at the end of this statement, so the text is on disk before the
  // layer opens the file.
  std::ofstream(text) << "not a font, only text\n";
  EXPECT_FALSE(add(text));
  EXPECT_FALSE(add((dir / "missing.ttf").string()));
  EXPECT_EQ(layer->addFontMemory(std::vector<uint8>{'t', 'e', 'x', 't'}), 0u);
  EXPECT_EQ(layer->addFontMemory({}), 0u);
  std::filesystem::remove_all(dir);

  std::ifstream in(kDejaVu, std::ios::binary);
  // The extra parentheses around the first iterator stop the line from being parsed as a function
  // declaration.
  std::vector<uint8> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const MemoryFontId memory = layer->addFontMemory(std::move(bytes));
  ASSERT_NE(memory, 0u);
  // Created while the memory font is still registered, and in lower case, so the lookup has to
  // ignore case.
  const FontId held = font(u"dejavu sans", 20);
  EXPECT_EQ(layer->faceName(held), u"DejaVu Sans");
  // A removal succeeds once; the same id must then be unknown.
  EXPECT_TRUE(layer->removeFontMemory(memory));
  EXPECT_FALSE(layer->removeFontMemory(memory));
  GlyphMetrics m;
  EXPECT_GT(layer->glyph(held, u'x', GlyphFormat::Gray8, m), 0u) << "a font made before removal keeps its bytes";
}

TEST_F(FontLayerTest, TheOutlineCellStrokesOverFillOverBackground) {
  ASSERT_TRUE(add(kDejaVu));
  const FontId id = font(u"DejaVu Sans", 160); // an outline font at 4 x 20
  for (const int32 penWidth : {0, 1, 4, 8}) {
    SCOPED_TRACE(penWidth);
    OutlineCell cell;
    ASSERT_TRUE(layer->outlineCell(id, u'■', penWidth, cell));
    // The cell is the glyph's box plus the pen width, rounded up to a multiple of 4: a box of 81
    // with a pen of 4 gives 85, rounded to 88.
    EXPECT_EQ(cell.cellWidth, static_cast<int32>((cell.metrics.blackBoxX + penWidth + 3) / 4 * 4));
    EXPECT_EQ(cell.cellHeight, static_cast<int32>((cell.metrics.blackBoxY + penWidth + 3) / 4 * 4));
    // The planes hold one entry for each 4 x 4 block of the cell, so a cell 88 wide yields 22
    // entries in a row.
    const int32 w = cell.cellWidth / 4, h = cell.cellHeight / 4;
    ASSERT_EQ(cell.blue.size(), static_cast<size_t>(w * h));
    const size_t centre = static_cast<size_t>(h / 2) * w + w / 2;
    EXPECT_EQ(cell.blue[centre], 0) << "inside the square";
    EXPECT_EQ(cell.red[centre], 255);
    EXPECT_EQ(cell.green[centre], 0);
    int32 stroked = 0;
    for (size_t k = 0; k < cell.blue.size(); ++k) {
      stroked += cell.green[k] > 0;
      // Blue is the background's share and goes up to 16 x 255 = 4080, one 255 for each of the 16
      // places in a block.
      ASSERT_LE(cell.blue[k], 4080);
      // The shares of background, stroke and fill are brought to sixteenths and must cover the
      // block together. At the centre this is 0 + 0 + (255 x 16 + 15) / 255 = 16; the tolerance of
      // 2 takes up what the integer divisions drop.
      ASSERT_NEAR(cell.blue[k] / 255 + (cell.green[k] * 16 + 15) / 255 + (cell.red[k] * 16 + 15) / 255, 16, 2);
    }
    EXPECT_GT(stroked, 0) << "a zero pen still strokes one pixel wide";
  }
  OutlineCell none;
  EXPECT_FALSE(layer->outlineCell(id, u' ', 4, none)) << "a space has no outline";
}

TEST(FontLayerSelection, TheEnvironmentPicksABackEndByName) {
  {
    test::ScopedEnv env("TLV_FONTS_BACKEND", "fake");
    const auto layer = FontLayer::Create();
    ASSERT_TRUE(layer);
    EXPECT_STREQ(layer->backendName(), "fake");
  }
  {
    // A name that matches no back end gives no layer at all; it does not fall back to another
    // entry.
    test::ScopedEnv env("TLV_FONTS_BACKEND", "nonexistent");
    EXPECT_FALSE(FontLayer::Create());
  }
  test::ScopedEnv env("TLV_FONTS_BACKEND", nullptr);
  const auto layer = FontLayer::Create();
  ASSERT_TRUE(layer);
  EXPECT_STREQ(layer->backendName(), "freetype") << "the first entry that starts";
}

} // namespace
} // namespace tlv::fonts
