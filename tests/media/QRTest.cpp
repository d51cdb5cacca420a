/*
 * Encodes texts and bytes into QR symbols, distorts the images and checks that decoding gives back
 * the content, mode, level, version and corners. Damage is done to the bare symbol at one pixel
 * per module; the result is then framed, and turns, tilts and mirroring work on the framed picture
 * through one backward-mapping helper. Tests that need the encoder library share a fixture that
 * skips them when it cannot be loaded, while one test forces the library to be missing. The last
 * test checks block correction alone, against check bytes it computes itself.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "core/TextConversion.hpp"
#include "media/CQR.hpp"
#include "media/QRDecoder.hpp"
#include "platform/qrencode/QREncode.hpp"
#include "services/Logger.hpp"

namespace tlv {
namespace {

// Levels as the encoder takes them, in rising order of redundancy. They also index StoredLevel, so
// a symbol made at M (1) must be read back as 0 and one made at H (3) as 2.
constexpr int32 L = 0, M = 1, Q = 2, H = 3;
// What the symbol stores for each encoder level.
constexpr int32 StoredLevel[4] = {1, 0, 3, 2};

const Color White(255, 255, 255, 255);
const Color Black(0, 0, 0, 255);

// The symbol enlarged `scale` times on a white margin of `margin` modules.
Image framed(const Image& symbol, int32 scale = 4, int32 margin = 4) {
  // The width serves for both sides, so the symbol must be square. With the defaults a 21-module
  // symbol gives (21 + 8) * 4 = 116 pixels, and its first module starts at pixel 16, which the
  // corner checks rely on.
  const int32 side = (symbol.width() + 2 * margin) * scale;
  Image out(side, side, White);
  for (int32 y = 0; y < symbol.height(); ++y)
    for (int32 x = 0; x < symbol.width(); ++x)
      for (int32 dy = 0; dy < scale; ++dy)
        for (int32 dx = 0; dx < scale; ++dx) out[(y + margin) * scale + dy][(x + margin) * scale + dx] = symbol[y][x];
  return out;
}

// Each output pixel takes the source pixel that `back` maps it to (white outside).
Image remapped(const Image& src, int32 width, int32 height, const std::function<Vec2(double, double)>& back) {
  Image out(width, height, White);
  for (int32 y = 0; y < height; ++y) {
    for (int32 x = 0; x < width; ++x) {
      // Sampling at pixel centres keeps flips in range: for x = 0 a map of n - x gives n - 0.5,
      // which is column n - 1. Without the half it would give n, outside the source, and leave a
      // white column.
      const Vec2 p = back(x + 0.5, y + 0.5);
      // A plain cast rounds towards zero, so a point at -0.5 would land on pixel 0 and smear the
      // edge outwards. floor makes it -1, which the range test rejects.
      const int32 sx = static_cast<int32>(std::floor(p.x)), sy = static_cast<int32>(std::floor(p.y));
      if (sx >= 0 && sy >= 0 && sx < src.width() && sy < src.height()) out[y][x] = src[sy][sx];
    }
  }
  return out;
}

// Turned by a multiple of 90 degrees clockwise.
Image turned(const Image& src, int quarter) {
  // One side length stands for both axes, so the source has to be square.
  const double n = src.width();
  return remapped(src, src.width(), src.height(), [=](double x, double y) -> Vec2 {
    switch (quarter % 4) {
    // The mapping runs from output to source. The output's top right corner (n, 0) reads source
    // (0, 0), so the top left corner has moved to the top right, which is a clockwise quarter.
    case 1: return {y, n - x};
    case 2: return {n - x, n - y};
    case 3: return {n - y, x};
    default: return {x, y};
    }
  });
}

Image rotatedBy(const Image& src, double degrees) {
  const double a = degrees * 3.14159265358979 / 180, c = std::cos(a), s = std::sin(a);
  // The canvas must hold the turned square: at 30 degrees it spans cos + sin = 1.37 widths, and at
  // the worst angle, 45 degrees, 1.42. A factor of 1.5 covers both.
  const int32 side = static_cast<int32>(src.width() * 1.5);
  const double cx = side / 2.0, cy = side / 2.0, sc = src.width() / 2.0;
  return remapped(src, side, side, [=](double x, double y) -> Vec2 {
    const double dx = x - cx, dy = y - cy;
    // This is the inverse rotation about the canvas centre, shifted to the source centre. As y
    // points down, a positive angle turns the picture clockwise.
    return {c * dx + s * dy + sc, -s * dx + c * dy + sc};
  });
}

// A sheet turned 35 degrees about its vertical axis, seen through a pinhole.
Image tilted(const Image& src) {
  // The pinhole is 1.6 widths from the sheet's centre, and the same distance serves as focal
  // length, so the axis itself keeps its scale.
  const double n = src.width(), c = n / 2, d = 1.6 * n;
  const double cosine = std::cos(0.61), sine = std::sin(0.61);
  return remapped(src, src.width(), src.height(), [=](double x, double y) -> Vec2 {
    const double a = (x - c) / d, b = (y - c) / d;
    // A sheet point u lies at (u * cosine, d + u * sine) in width and depth. Setting a to their
    // ratio and solving for u gives this line. At the right edge a is 0.5 / 1.6 = 0.31, so the
    // divisor is still about 0.64 and never reaches zero inside the image.
    const double u = a * d / (cosine - a * sine);
    // The height grows with the depth of the point found above, so u has to be known first.
    const double v = b * (d + u * sine);
    return {u + c, v + c};
  });
}

Image mirrored(const Image& src) {
  const double n = src.width();
  return remapped(src, src.width(), src.height(), [=](double x, double y) -> Vec2 { return {n - x, y}; });
}

// Inverts the modules of the symbol (before framing) in the rectangle.
Image damaged(Image symbol, int32 x0, int32 y0, int32 w, int32 h) {
  // The loops do not clip the rectangle, so callers must keep it inside the symbol.
  for (int32 y = y0; y < y0 + h; ++y)
    for (int32 x = x0; x < x0 + w; ++x) symbol[y][x] = symbol[y][x] == Black ? White : Black;
  return symbol;
}

// Skipping in SetUp keeps the test body from running, so a machine without the library reports
// these tests as skipped and not as failed. Each test gets its own CQR.
class QRTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (!platform::QREncoder().loaded()) GTEST_SKIP() << platform::QREncoder::Soname << " is not installed";
  }
  CQR qr;
};

TEST_F(QRTest, EncodableTextsAndRefusedOnes) {
  struct Case {
    const char16_t* text;
    int32 mode;
    bool encodes;
  };
  // Modes 0 to 3 are accepted and other numbers refused. A letter among digits, or a character
  // outside the 45-character set such as '_', refuses the whole text, and so does an empty text.
  const Case cases[] = {
      {u"0123456789", 0, true}, {u"ab-12 cd", 1, true}, {u"12a4", 0, false},     {u"ab_c", 1, false},
      {u"é", 1, false},         {u"", 2, false},        {u"any text", 4, false}, {u"any text", 5, false},
      {u"any text", -1, false}, {u"bytes ü", 2, true},  {u"漢字", 3, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(ToUTF8(String(c.text)) + " mode " + std::to_string(c.mode));
    const Image image = qr.encode(c.text, c.mode, M, none);
    EXPECT_EQ(!image.isEmpty(), c.encodes);
    // The version query must accept and refuse exactly the texts that encode does.
    EXPECT_EQ(qr.minimumVersion(c.text, c.mode, M).has_value(), c.encodes);
  }
  // Lower case in the 45-character mode is the upper-case symbol.
  const Image lower = qr.encode(u"ab-12 cd", 1, M, none), upper = qr.encode(u"AB-12 CD", 1, M, none);
  // Two empty images would compare equal below, so the symbol must be shown to exist first.
  ASSERT_FALSE(lower.isEmpty());
  EXPECT_EQ(std::vector<Color>(lower.data(), lower.data() + lower.numPixels()),
            std::vector<Color>(upper.data(), upper.data() + upper.numPixels()));
}

TEST_F(QRTest, VersionsAndModulePixels) {
  EXPECT_EQ(qr.minimumVersion(u"1", 0, L), Optional<int32>(1));
  const std::string many(500, 'x');
  // 500 bytes at the most redundant level need a large symbol. The test asks only for more than
  // version 10 and does not pin the exact number.
  EXPECT_GT(*qr.minimumVersionBinary(many.data(), many.size(), H), 10);
  // A length of zero has no version even though the pointer is valid.
  EXPECT_FALSE(qr.minimumVersionBinary(many.data(), 0, H).has_value());
  // Version 41 is one above the largest, and level 4 on the next line is one above H; both yield
  // an empty image.
  EXPECT_TRUE(qr.encode(u"1", 0, L, 41).isEmpty());
  EXPECT_TRUE(qr.encode(u"1", 0, 4, none).isEmpty());

  const Image v1 = qr.encode(u"HELLO", 1, M, none);
  // A symbol has 17 + 4 * version modules a side and one pixel per module here: 21 for version 1,
  // and 37 when version 5 is asked for although the text fits a smaller one.
  ASSERT_EQ(v1.width(), 21);
  ASSERT_EQ(v1.height(), 21);
  EXPECT_EQ(qr.encode(u"HELLO", 1, M, 5).width(), 37);
  // No quiet zone: the finder patterns touch the edges.
  for (const auto& [x, y] : {std::pair{0, 0}, {20, 0}, {0, 20}, {6, 6}, {14, 6}, {3, 3}})
    EXPECT_EQ(v1[y][x], Black) << x << "," << y;
  // (1,1) and (19,1) lie in the light ring inside a finder pattern, the other three in the light
  // separator just outside one. The finder patterns are 7 modules wide, so the right one starts at
  // column 14 and column 13 is its separator.
  for (const auto& [x, y] : {std::pair{1, 1}, {7, 7}, {13, 0}, {0, 13}, {19, 1}})
    EXPECT_EQ(v1[y][x], White) << x << "," << y;
  for (std::size_t i = 0; i < v1.numPixels(); ++i) ASSERT_TRUE(v1.data()[i] == Black || v1.data()[i] == White);
}

// This uses plain TEST because the fixture would skip it wherever the library is really absent.
TEST(QRMissingLibrary, EveryEncodingIsEmptyAndTheLoadIsLoggedOnce) {
  platform::ForceQREncodeMissing(true);
  // The recorder is set up before the CQR exists, so the load error is caught whether it is logged
  // on construction or on first use.
  detail::LogRecorder log;
  {
    // The inner scope destroys this object while the library still counts as missing. The checks
    // are EXPECTs, so a failure cannot jump over the reset that later tests depend on.
    CQR qr;
    const char bytes[] = "abc";
    EXPECT_TRUE(qr.encode(u"123", 0, L, none).isEmpty());
    EXPECT_TRUE(qr.encode(u"text", 2, L, none).isEmpty());
    EXPECT_FALSE(qr.minimumVersion(u"1", 0, L).has_value());
    EXPECT_TRUE(qr.encodeBinary(bytes, 3, L, none).isEmpty());
    EXPECT_FALSE(qr.minimumVersionBinary(bytes, 3, L).has_value());
  }
  platform::ForceQREncodeMissing(false);
  int count = 0;
  for (const auto& e : log.entries()) {
    // Five calls fail above, yet exactly one entry may carry this text.
    if (e.text == u"Engine/dll(x86)/libqrencode/libqrencode.dll のロードに失敗しました。") {
      EXPECT_EQ(e.level, LogLevel::Error);
      ++count;
    }
  }
  EXPECT_EQ(count, 1);
}

// What is done to the symbol before it is read. The two damage shapes change modules before
// framing; the others except Plain redraw the framed picture.
enum class Shape { Plain, Quarter, Half, ThreeQuarters, Rotated30, Tilted, Mirrored, DamageWithin, DamageBeyond };

TEST_F(QRTest, DecodesWhatItEncodes) {
  struct Case {
    const char* name;
    const char16_t* text;
    int32 mode;
    int32 level;
    // none leaves the version to the encoder; the result is then checked only against the symbol's
    // width.
    Optional<int32> version;
    Shape shape;
    bool reads;
    int32 mode_read;
  };
  const Case cases[] = {
      {"version 1", u"01234567", 0, L, 1, Shape::Plain, true, 0},
      {"version 2", u"HELLO WORLD", 1, M, 2, Shape::Plain, true, 1},
      {"version 7", u"version information", 2, Q, 7, Shape::Plain, true, 2},
      {"version 40", u"the largest symbol", 2, L, 40, Shape::Plain, true, 2},
      {"level H", u"high", 2, H, none, Shape::Plain, true, 2},
      {"level Q", u"quartile", 2, Q, none, Shape::Plain, true, 2},
      {"numeric", u"31415926535897932384626433", 0, M, none, Shape::Plain, true, 0},
      {"alphanumeric", u"AB $%*+-./:", 1, Q, none, Shape::Plain, true, 1},
      {"UTF-8", u"こんにちは, QR ü", 2, M, none, Shape::Plain, true, 2},
      {"Kanji", u"漢字の表示テスト", 3, M, none, Shape::Plain, true, 3},
      {"turned 90", u"turned", 2, M, 3, Shape::Quarter, true, 2},
      {"turned 180", u"turned", 2, M, 3, Shape::Half, true, 2},
      {"turned 270", u"turned", 2, M, 3, Shape::ThreeQuarters, true, 2},
      {"rotated 30", u"rotated", 2, M, 4, Shape::Rotated30, true, 2},
      {"perspective", u"tilted sheet", 2, M, 4, Shape::Tilted, true, 2},
      {"mirrored", u"mirrored", 2, M, 2, Shape::Mirrored, true, 2},
      {"damage within capacity", u"damaged but readable", 2, H, 5, Shape::DamageWithin, true, 2},
      {"damage beyond capacity", u"damaged too much", 2, L, 5, Shape::DamageBeyond, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Image symbol = qr.encode(c.text, c.mode, c.level, c.version);
    ASSERT_FALSE(symbol.isEmpty());
    const int32 n = symbol.width();
    // At version 5 (n = 37) this flips columns 28 to 32 of rows 9 to 12, 20 modules, which level H
    // can repair.
    if (c.shape == Shape::DamageWithin) symbol = damaged(symbol, n - 9, 9, 5, 4);
    // At n = 37 this flips columns 9 to 36 of rows 9 to 27, 532 modules in all. The three finder
    // patterns stay intact, so the symbol can still be located and the failure has to come from
    // its data.
    if (c.shape == Shape::DamageBeyond) symbol = damaged(symbol, 9, 9, n - 9, n - 18);
    Image image = framed(symbol);
    switch (c.shape) {
    case Shape::Quarter: image = turned(image, 1); break;
    case Shape::Half: image = turned(image, 2); break;
    case Shape::ThreeQuarters: image = turned(image, 3); break;
    case Shape::Rotated30: image = rotatedBy(image, 30); break;
    case Shape::Tilted: image = tilted(image); break;
    case Shape::Mirrored: image = mirrored(image); break;
    default: break;
    }
    QRContent content;
    // No symbol has version -7, so finding it again after a failed decode shows that the result
    // was left alone.
    content.version = -7;
    ASSERT_EQ(qr.decode(image, content), c.reads);
    if (!c.reads) {
      EXPECT_EQ(content.version, -7) << "written on failure";
      continue;
    }
    EXPECT_EQ(content.text, String(c.text));
    EXPECT_EQ(content.mode, c.mode_read);
    EXPECT_EQ(content.errorCorrection, StoredLevel[c.level]);
    // The width formula run backwards: (37 - 17) / 4 = 5.
    EXPECT_EQ(content.version, (n - 17) / 4);
    if (c.version) {
      EXPECT_EQ(content.version, *c.version);
    }
    // Kanji mode is expected to return the bytes narrow() gives for the text, the other modes its
    // UTF-8 bytes.
    const std::string raw = c.mode == 3 ? String(c.text).narrow() : ToUTF8(String(c.text));
    ASSERT_EQ(content.data.size(), raw.size());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(content.data.data()), content.data.size()), raw);

    // Corners in symbol order, where the symbol's corners went.
    const double lo = 16, hi = 16 + 4.0 * n, side = image.width();
    // The order is top left, top right, bottom right, bottom left as seen in the symbol. The cases
    // below move the points but keep that order, so after a clockwise quarter the first corner is
    // at the picture's top right.
    std::array<Vec2, 4> expected = {Vec2{lo, lo}, Vec2{hi, lo}, Vec2{hi, hi}, Vec2{lo, hi}};
    if (c.shape == Shape::Quarter)
      expected = {Vec2{side - lo, lo}, Vec2{side - lo, hi}, Vec2{side - hi, hi}, Vec2{side - hi, lo}};
    if (c.shape == Shape::Half)
      expected = {Vec2{side - lo, side - lo}, Vec2{side - hi, side - lo}, Vec2{side - hi, side - hi},
                  Vec2{side - lo, side - hi}};
    if (c.shape == Shape::ThreeQuarters)
      expected = {Vec2{lo, side - lo}, Vec2{lo, side - hi}, Vec2{hi, side - hi}, Vec2{hi, side - lo}};
    if (c.shape == Shape::Mirrored)
      expected = {Vec2{side - lo, lo}, Vec2{side - hi, lo}, Vec2{side - hi, hi}, Vec2{side - lo, hi}};
    // Rotated30 and Tilted are left out, since no expected corners are worked out for them; only
    // their content is checked.
    if (c.shape == Shape::Plain || c.shape == Shape::Quarter || c.shape == Shape::Half ||
        c.shape == Shape::ThreeQuarters || c.shape == Shape::Mirrored || c.shape == Shape::DamageWithin) {
      for (int i = 0; i < 4; ++i) {
        // Three pixels is less than one module, so a corner that is off by a whole module fails.
        EXPECT_NEAR(content.corners[i].x, expected[i].x, 3.0) << "corner " << i;
        EXPECT_NEAR(content.corners[i].y, expected[i].y, 3.0) << "corner " << i;
      }
    }
  }
}

TEST_F(QRTest, BinaryRoundTripAndTwoSymbols) {
  // The explicit length is needed because the data begins with a zero byte, where a C string would
  // end.
  const std::string bytes("\x00\x01\xff binary\n", 10);
  const Image symbol = qr.encodeBinary(bytes.data(), bytes.size(), Q, none);
  ASSERT_FALSE(symbol.isEmpty());
  QRContent content;
  ASSERT_TRUE(qr.decode(framed(symbol), content));
  // The raw bytes are compared and not the text, because 0xff cannot occur in valid UTF-8.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(content.data.data()), content.data.size()), bytes);
  EXPECT_EQ(content.mode, 2);

  // Two symbols side by side: one of them is read whole, with its own corners.
  const Image left = framed(qr.encode(u"LEFT SYMBOL", 1, M, 2)), right = framed(qr.encode(u"right symbol", 2, M, 2));
  // Both are version 2, so (25 + 8) * 4 = 132 pixels a side. The copy loop below walks both with
  // one pair of indices and needs equal sizes.
  ASSERT_EQ(right.size(), left.size());
  Image both(left.width() + right.width(), left.height(), White);
  for (int32 y = 0; y < left.height(); ++y)
    for (int32 x = 0; x < left.width(); ++x) both[y][x] = left[y][x], both[y][x + left.width()] = right[y][x];
  ASSERT_TRUE(qr.decode(both, content));
  ASSERT_TRUE(content.text == u"LEFT SYMBOL" || content.text == u"right symbol");
  // Either symbol may be found. The left one has its first corner at x = 16, the right one at 132
  // + 16 = 148, so corners mixed from both would fail.
  const double offset = content.text == u"LEFT SYMBOL" ? 0 : left.width();
  EXPECT_NEAR(content.corners[0].x, offset + 16, 3.0);
  EXPECT_NEAR(content.corners[2].x, offset + 16 + 4 * 25, 3.0);
  // The same image again, and the smaller one after it: the buffers follow the size.
  QRContent again;
  ASSERT_TRUE(qr.decode(both, again));
  EXPECT_EQ(again.text, content.text);
  // This image is half as wide as the one before, so data kept from the larger image must not leak
  // into the result.
  ASSERT_TRUE(qr.decode(left, again));
  EXPECT_EQ(again.text, String(u"LEFT SYMBOL"));
}

TEST_F(QRTest, NothingToRead) {
  QRContent content;
  // A marker that must survive all three failed reads: an empty image, a blank one and a single
  // black pixel.
  content.text = u"untouched";
  EXPECT_FALSE(qr.decode(Image(), content));
  EXPECT_FALSE(qr.decode(Image(200, 200, White), content));
  EXPECT_FALSE(qr.decode(Image(1, 1, Black), content));
  EXPECT_EQ(content.text, String(u"untouched"));
}

TEST(QRBlockCorrection, CorrectsUpToHalfTheCheckBytes) {
  // A block of version 1 at level M: 16 data bytes and 10 check bytes.
  const std::vector<uint8> clean = [] {
    std::vector<uint8> b = {0x10, 0x20, 0x0c, 0x56, 0x61, 0x80, 0xec, 0x11,
                            0xec, 0x11, 0xec, 0x11, 0xec, 0x11, 0xec, 0x11};
    // Check bytes: the remainder of b(x) x^10 by the generator with roots a^0 .. a^9.
    std::vector<uint8> gen = {1};
    // Multiplies in GF(256) by shift and add. When a shift pushes out the top bit, 0x1d folds it
    // back in: 0x80 times 2 gives 0x1d.
    auto mul = [](uint8 a, uint8 c) {
      uint8 r = 0;
      for (int i = 0; i < 8; ++i) {
        if (c & 1) r ^= a;
        c >>= 1;
        a = static_cast<uint8>((a << 1) ^ ((a & 0x80) ? 0x1d : 0));
      }
      return r;
    };
    uint8 root = 1;
    for (int i = 0; i < 10; ++i) {
      // Multiplies the generator by (x + root), highest power first. {1} becomes {1, 1} with root
      // 1, then {1, 3, 2} with root 2; ten rounds give 11 coefficients led by 1.
      std::vector<uint8> next(gen.size() + 1, 0);
      for (std::size_t j = 0; j < gen.size(); ++j) {
        next[j] ^= gen[j];
        next[j + 1] ^= mul(gen[j], root);
      }
      gen = next;
      root = mul(root, 2);
    }
    std::vector<uint8> rem(10, 0);
    for (const uint8 d : b) {
      // One step of long division: f is the quotient byte, the remainder moves up one place, and f
      // times the generator is added. gen[0] is skipped because its term cancels the byte just
      // shifted out.
      const uint8 f = d ^ rem[0];
      rem.erase(rem.begin());
      rem.push_back(0);
      for (int j = 0; j < 10; ++j) rem[j] ^= mul(gen[j + 1], f);
    }
    b.insert(b.end(), rem.begin(), rem.end());
    return b;
  }();
  std::vector<uint8> block = clean;
  EXPECT_TRUE(detail::CorrectQRBlock(block, 10));
  for (const int errors : {1, 3, 5}) {
    block = clean;
    // The damaged places are 1, 6, 11, 16 and 21, so with five errors the last two fall in the
    // check bytes. The mask is never zero, so each chosen byte really changes. Five is the limit
    // for 10 check bytes.
    for (int i = 0; i < errors; ++i) block[i * 5 + 1] ^= static_cast<uint8>(0x5a + i);
    EXPECT_TRUE(detail::CorrectQRBlock(block, 10)) << errors;
    EXPECT_EQ(block, clean) << errors;
  }
  block = clean;
  for (int i = 0; i < 8; ++i) block[i * 3] ^= 0xa5;
  // Too many errors: refused, or at least never passed off as the clean block.
  if (detail::CorrectQRBlock(block, 10)) {
    // Eight bytes were changed, three more than can be corrected. Valid blocks differ in at least
    // 11 bytes, so a repair of up to five bytes may reach a different valid block but not the
    // clean one.
    EXPECT_NE(block, clean);
  }
}

} // namespace
} // namespace tlv
