/*
 * Checks DDS decoding and encoding against pixel values and header fields worked out by hand.
 * Decode tests describe a file in a Header, turn it into bytes with MakeDds and pass those to
 * DecodeBytes. Encode tests run ddsIO into memory through Encoded or Written and read fields back
 * at fixed offsets; round trips join the two halves. Offsets count from the start of the file, so
 * they are four more than the offsets within the 124-byte header that follows the magic.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

#include "Codecs2Fixtures.hpp"
#include "image/DdsIO.hpp"
#include "services/Logger.hpp"

namespace tlv {
namespace {

using namespace test2;

// Packs four characters with the first in the lowest byte, so Put32 writes them in reading order:
// "DXT1" becomes 0x31545844. The array length of 5 includes the terminator, which is not used.
// Going through uint8 avoids sign extension where char is signed.
constexpr uint32 Code(const char (&s)[5]) {
  return uint32(uint8(s[0])) | uint32(uint8(s[1])) << 8 | uint32(uint8(s[2])) << 16 | uint32(uint8(s[3])) << 24;
}

// The defaults describe a valid 4 x 4 DXT1 surface, so a test changes only the fields it is about.
struct Header {
  uint32 width = 4, height = 4;
  uint32 flags = 0x1007;
  uint32 mipCount = 0;
  uint32 pfFlags = 0x4, fourCC = Code("DXT1"), bits = 0;
  uint32 masks[4] = {0, 0, 0, 0};
  uint32 caps2 = 0;
  uint32 headerSize = 124, pfSize = 32;
  // DXGI format and resource dimension of a "DX10" extended header.
  std::optional<std::pair<uint32, uint32>> dx10;
};

// Nothing ties the length of data to the header, which lets tests build files whose pixels are cut
// short. Setting dx10 overrides pfFlags and fourCC and inserts the 20-byte extension between
// header and pixels, so pixel data then starts at 148 instead of 128.
Bytes MakeDds(const Header& h, const Bytes& data = {}) {
  Bytes b(128, 0);
  std::memcpy(b.data(), "DDS ", 4);
  Put32(b, 4, h.headerSize);
  Put32(b, 8, h.flags);
  Put32(b, 12, h.height);
  Put32(b, 16, h.width);
  Put32(b, 28, h.mipCount);
  Put32(b, 76, h.pfSize);
  Put32(b, 80, h.dx10 ? 0x4 : h.pfFlags);
  Put32(b, 84, h.dx10 ? Code("DX10") : h.fourCC);
  Put32(b, 88, h.bits);
  for (int i = 0; i < 4; ++i) Put32(b, 92 + 4 * i, h.masks[i]);
  Put32(b, 112, h.caps2);
  if (h.dx10) {
    Bytes ext(20, 0);
    Put32(ext, 0, h.dx10->first);
    Put32(ext, 4, h.dx10->second);
    // Array size: the extended header describes one texture.
    Put32(ext, 12, 1);
    Append(b, ext);
  }
  Append(b, data);
  return b;
}

// An uncompressed surface described by bit count and channel masks. The four-character code is
// cleared because Header defaults to DXT1.
Header Legacy(uint32 flags, uint32 bits, uint32 r, uint32 g, uint32 b, uint32 a, uint32 width = 1, uint32 height = 1) {
  Header h;
  h.width = width;
  h.height = height;
  h.pfFlags = flags;
  h.fourCC = 0;
  h.bits = bits;
  h.masks[0] = r;
  h.masks[1] = g;
  h.masks[2] = b;
  h.masks[3] = a;
  return h;
}

Header Compressed(const char (&code)[5], uint32 width, uint32 height) {
  Header h;
  h.width = width;
  h.height = height;
  h.fourCC = Code(code);
  return h;
}

Image DecodeBytes(const Bytes& bytes) {
  ByteArray source = Source(bytes);
  return ddsIO::Decode(source);
}

Bytes Encoded(const Image& image, DDSFormat format, bool* ok = nullptr) {
  return Written([&](IWriter& w) { return ddsIO::Encode(image, w, format); }, ok);
}

// A BC1 colour block: two 5:6:5 colours and 16 two-bit indices.
Bytes ColourBlock(uint16 c0, uint16 c1, uint32 indices) {
  Bytes b(8, 0);
  Put16(b, 0, c0);
  Put16(b, 2, c1);
  Put32(b, 4, indices);
  return b;
}

// Gives all 16 pixels the same two-bit index; index 2 yields 0xAAAAAAAA.
uint32 AllIndices(uint32 index) {
  uint32 v = 0;
  for (int i = 0; i < 16; ++i) v |= index << (2 * i);
  return v;
}

// An odd size shows that rows are packed without padding: the pitch at offset 20 is 7 * 4 = 28
// bytes, and the file is 128 + 140 = 268 bytes long.
TEST(DdsIO, Rgba8RoundTripIsBitExact) {
  const Image image = Varied(7, 5);
  const Bytes file = Encoded(image, DDSFormat::RGBA8);
  ASSERT_EQ(file.size(), 128u + 7 * 5 * 4);
  EXPECT_EQ(Get32(file, 8), 0x1007u);
  EXPECT_EQ(Get32(file, 20), 7u * 4);
  EXPECT_EQ(Get32(file, 80), 0x41u);
  EXPECT_EQ(Get32(file, 88), 32u);
  EXPECT_EQ(Get32(file, 108), 0x1000u);
  EXPECT_TRUE(SameImage(DecodeBytes(file), image));
}

TEST(DdsIO, BlockHeadersCarryTheirCodes) {
  // 8 x 4 pixels are two blocks, so the payload is 16 bytes for BC1 and 32 for BC2 and BC3.
  const Image image(8, 4, Color(1, 2, 3, 4));
  const std::pair<DDSFormat, uint32> cases[] = {
      {DDSFormat::BC1, Code("DXT1")}, {DDSFormat::BC2, Code("DXT3")}, {DDSFormat::BC3, Code("DXT5")}};
  for (const auto& [format, code] : cases) {
    const Bytes file = Encoded(image, format);
    const std::size_t blockBytes = format == DDSFormat::BC1 ? 8 : 16;
    ASSERT_EQ(file.size(), 128 + 2 * blockBytes);
    EXPECT_EQ(Get32(file, 20), 0u);
    EXPECT_EQ(Get32(file, 80), 0x5u);
    EXPECT_EQ(Get32(file, 84), code);
    EXPECT_EQ(Get32(file, 88), 0u);
  }
}

// Channels are widened by shifting alone, without copying high bits into the low ones: 31 << 3 is
// 248 and 63 << 2 is 252, so white does not come back as 255.
TEST(DdsIO, Bc1SingleColourBlockExpandsByShifting) {
  const Image image = DecodeBytes(MakeDds(Compressed("DXT1", 4, 4), ColourBlock(0xFFFF, 0xFFFF, 0)));
  ASSERT_EQ(image.size(), (Size{4, 4}));
  for (std::size_t i = 0; i < image.numPixels(); ++i) EXPECT_EQ(image.data()[i], Color(248, 252, 248, 255));
}

TEST(DdsIO, Bc1PaletteModes) {
  // Four colours (c0 > c1): index 2 is two thirds toward c0. Red 31 -> 248, red 0 -> 0.
  const uint16 red = 0xF800;
  // The sum is rounded by the added 1 before the division: (496 + 1) / 3 gives 165.
  Image four = DecodeBytes(MakeDds(Compressed("DXT1", 4, 4), ColourBlock(red, 0, AllIndices(2))));
  ASSERT_EQ(four.size(), (Size{4, 4}));
  EXPECT_EQ(four[0][0], Color((2 * 248 + 0 + 1) / 3, 0, 0, 255));
  // Three colours (c0 <= c1): index 2 is the mean, index 3 opaque black.
  Image three = DecodeBytes(MakeDds(Compressed("DXT1", 4, 4), ColourBlock(0, red, 0b11'10)));
  ASSERT_EQ(three.size(), (Size{4, 4}));
  EXPECT_EQ(three[0][0], Color(124, 0, 0, 255));
  EXPECT_EQ(three[0][1], Color(0, 0, 0, 255));
}

TEST(DdsIO, Bc2ExplicitAlphaAndBc3InterpolatedAlpha) {
  Bytes bc2(8, 0);
  Put16(bc2, 0, 0x0F01); // row 0: pixel 0 alpha 1, pixel 1 alpha 0, pixel 2 alpha 15, pixel 3 alpha 0
  Append(bc2, ColourBlock(0xFFFF, 0, 0));
  Image a = DecodeBytes(MakeDds(Compressed("DXT3", 4, 4), bc2));
  ASSERT_EQ(a.size(), (Size{4, 4}));
  // Four-bit alpha is scaled by 17, which maps 1 to 17 and 15 to exactly 255.
  EXPECT_EQ(a[0][0].a, 17);
  EXPECT_EQ(a[0][1].a, 0);
  EXPECT_EQ(a[0][2].a, 255);
  EXPECT_EQ(a[0][0].r, 248);

  // a0 = 200 > a1 = 100: eight values; pixel 0 code 2, pixel 1 code 7.
  const auto bc3 = [](uint8 a0, uint8 a1, uint64 codes) {
    // Block layout: two alpha endpoints, 48 bits of three-bit codes with the lowest byte first,
    // then the colour block. Pixel n takes its code from bit 3 * n.
    Bytes b = {a0, a1};
    for (int i = 0; i < 6; ++i) b.push_back(uint8(codes >> (8 * i)));
    Append(b, ColourBlock(0, 0, 0));
    return DecodeBytes(MakeDds(Compressed("DXT5", 4, 4), b));
  };
  Image eight = bc3(200, 100, 2 | 7 << 3);
  ASSERT_EQ(eight.size(), (Size{4, 4}));
  // Code 2 lies next to a0: (6 * 200 + 1 * 100) / 7 is 185 after truncation. Code 7 lies next to
  // a1 and gives 114.
  EXPECT_EQ(eight[0][0].a, 185);
  EXPECT_EQ(eight[0][1].a, (1 * 200 + 6 * 100) / 7);
  // a0 <= a1: six values plus 0 and 255.
  Image six = bc3(100, 200, 6 | 7 << 3 | 3 << 6);
  ASSERT_EQ(six.size(), (Size{4, 4}));
  EXPECT_EQ(six[0][0].a, 0);
  EXPECT_EQ(six[0][1].a, 255);
  EXPECT_EQ(six[0][2].a, (3 * 100 + 2 * 200) / 5);
}

TEST(DdsIO, SidesNotMultipleOfFourReadWholeBlocks) {
  // 5 x 3 pixels are 2 x 1 blocks: 16 bytes of BC1 (not 5 * 3 / 2 = 7), 32 of BC3 (not 15).
  Bytes bc1 = ColourBlock(0xF800, 0xF800, 0);
  Append(bc1, ColourBlock(0x001F, 0x001F, 0));
  ByteArray source = Source(MakeDds(Compressed("DXT1", 5, 3), bc1));
  const Image image = ddsIO::Decode(source);
  ASSERT_EQ(image.size(), (Size{5, 3}));
  // The read position proves that both whole blocks were consumed, although only one column of the
  // second is visible.
  EXPECT_EQ(source.getPos(), 128 + 16);
  for (int32 y = 0; y < 3; ++y) {
    for (int32 x = 0; x < 4; ++x) EXPECT_EQ(image[y][x], Color(248, 0, 0, 255)) << x << "," << y;
    EXPECT_EQ(image[y][4], Color(0, 0, 248, 255)) << y;
  }

  // 6 x 6 in BC3 is 2 x 2 blocks; the last block is fully present and opaque.
  Bytes bc3;
  for (int i = 0; i < 4; ++i) {
    // All alpha codes are 0, so each block shows its a0: 10, 70, 130 and 190 in row order. The
    // pixels checked below therefore tell which block landed where: 190 bottom right, 130 bottom
    // left, 70 top right.
    Append(bc3, {uint8(60 * i + 10), 0, 0, 0, 0, 0, 0, 0});
    Append(bc3, ColourBlock(0x07E0, 0x07E0, 0));
  }
  const Image six = DecodeBytes(MakeDds(Compressed("DXT5", 6, 6), bc3));
  ASSERT_EQ(six.size(), (Size{6, 6}));
  EXPECT_EQ(six[5][5], Color(0, 252, 0, 190));
  EXPECT_EQ(six[4][0].a, 130);
  EXPECT_EQ(six[0][5].a, 70);
}

TEST(DdsIO, EncodedBlocksFollowTheRules) {
  // One colour: both endpoints quantise alike, the green bit separates them, indices all 0.
  const Bytes one = Encoded(Image(4, 4, Color(100, 150, 200, 255)), DDSFormat::BC1);
  ASSERT_EQ(one.size(), 136u);
  // The order of the endpoints selects the palette mode, and c0 > c1 means four colours. Bit 0x20
  // is the lowest green bit, so masking it out leaves equal endpoints.
  EXPECT_GT(Get16(one, 128), Get16(one, 130));
  EXPECT_EQ(Get16(one, 128) & ~0x20u, Get16(one, 130) & ~0x20u);
  EXPECT_EQ(Get32(one, 132), 0u);

  // All alphas 255 in BC3: a0 = 255, a1 = 254, every code 0.
  const Bytes opaque = Encoded(Image(4, 4, Color(9, 9, 9, 255)), DDSFormat::BC3);
  EXPECT_EQ(opaque[128], 255);
  EXPECT_EQ(opaque[129], 254);
  for (int i = 130; i < 136; ++i) EXPECT_EQ(opaque[i], 0) << i;

  // BC2 alpha: 8 quantises to 0, 9 to 1.
  Image alphas(4, 4, Color(0, 0, 0, 8));
  alphas[0][1].a = 9;
  const Bytes bc2 = Encoded(alphas, DDSFormat::BC2);
  // Pixel 0 sits in the low nibble and pixel 1 in the high one. Rounding to the nearest of 15
  // steps puts the limit between 8 (0.47 of a step) and 9 (0.53).
  EXPECT_EQ(bc2[128], 0x10);
}

TEST(DdsIO, BlockRoundTripStaysCloseToTheSource) {
  // Blocks of gradients and flat colours; the error is bounded by the 5:6:5 endpoints and
  // the four-step palette.
  Image image(16, 8);
  for (int32 y = 0; y < 8; ++y) {
    for (int32 x = 0; x < 16; ++x) {
      Color c;
      // Each block column holds one pattern, and the height of 8 gives every pattern two blocks
      // with different rows.
      switch (x / 4) {
      case 0: c = Color(uint8(x * 85), 255, 240, uint8(y * 36)); break;                             // ramp in red
      case 1: c = Color(x % 4 == 0 ? 0 : 255, uint8(200 + y * 7), 255, 255); break;                 // mostly bright
      case 2: c = Color(uint8(255 - y * 30), uint8(255 - y * 30), uint8(255 - y * 30), 128); break; // grey ramp
      default: c = Color(30, 60, 90, uint8(y < 4 ? 0 : 255)); break;
      }
      image[y][x] = c;
    }
  }
  for (DDSFormat format : {DDSFormat::BC1, DDSFormat::BC2, DDSFormat::BC3}) {
    const Image decoded = DecodeBytes(Encoded(image, format));
    ASSERT_EQ(decoded.size(), image.size());
    int32 worst = 0, worstAlpha = 0;
    for (std::size_t i = 0; i < image.numPixels(); ++i) {
      const Color a = image.data()[i], b = decoded.data()[i];
      worst = std::max({worst, std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
      worstAlpha = std::max(worstAlpha, std::abs(a.a - b.a));
    }
    EXPECT_LE(worst, 48) << int(format);
    // BC1 output drops alpha: the source pixel here has alpha 0 and still comes back opaque. BC2
    // steps are 17 apart, so rounding is off by at most 8; BC3 depends on the alpha range within a
    // block and gets a wider limit.
    if (format == DDSFormat::BC1)
      EXPECT_EQ(decoded[0][0].a, 255);
    else
      EXPECT_LE(worstAlpha, format == DDSFormat::BC2 ? 8 : 20) << int(format);
  }
}

// A width of 6 must fail before anything is written, and the failure must be logged. The same
// picture is accepted as RGBA8, which has no blocks.
TEST(DdsIO, BlockFormatsNeedSidesOfMultiplesOfFour) {
  const Image image(6, 4, Color(1, 2, 3, 255));
  detail::LogRecorder log;
  bool ok = true;
  EXPECT_TRUE(Encoded(image, DDSFormat::BC1, &ok).empty());
  EXPECT_FALSE(ok);
  EXPECT_TRUE(log.hasMessage(94));
  ASSERT_FALSE(log.entries().empty());
  EXPECT_EQ(log.entries().front().level, LogLevel::Fail);
  EXPECT_EQ(Encoded(image, DDSFormat::RGBA8, &ok).size(), 128u + 6 * 4 * 4);
  EXPECT_TRUE(ok);
}

TEST(DdsIO, EncoderReportsUnknownFormatsAndShortWrites) {
  const Image image(4, 4, Color(1, 2, 3, 255));
  bool ok = true;
  EXPECT_TRUE(Encoded(image, DDSFormat(7), &ok).empty());
  EXPECT_FALSE(ok);
  for (DDSFormat format : {DDSFormat::RGBA8, DDSFormat::BC1, DDSFormat::BC3}) {
    // 100 bytes cannot hold even the 128-byte header, so the encoder has to notice a short write
    // whatever the format.
    FullWriter full(100);
    EXPECT_FALSE(ddsIO::Encode(image, full, format)) << int(format);
  }
}

// Values are clamped to 0..1, scaled by 255 and truncated, so 0.5 gives 127 and 0.25 gives 63. NaN
// must end as 0. The tested value sits in red and alpha to show that alpha follows the same rule
// as colour.
TEST(DdsIO, FloatSurfacesSaturate) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float value;
    uint8 expected;
  };
  const Case cases[] = {{0.5f, 127}, {1.0f, 255}, {2.0f, 255},  {-1.0f, 0}, {inf, 255},
                        {-inf, 0},   {nan, 0},    {1e30f, 255}, {0.0f, 0}};
  for (const Case& c : cases) {
    const float pixel[4] = {c.value, 0.25f, 1.0f, c.value};
    const Image image = DecodeBytes(Written([&](IWriter& w) { return ddsIO::EncodeRGBA32F(pixel, 1, 1, w); }));
    ASSERT_EQ(image.size(), (Size{1, 1})) << c.value;
    EXPECT_EQ(image[0][0], Color(c.expected, 63, 255, c.expected)) << c.value;
  }
}

// The expected bytes match the 32-bit float test for equal values: 0x3800 is 0.5 and gives 127,
// while the subnormal 0x0001 is too small to reach 1.
TEST(DdsIO, HalfSurfacesWidenBeforeSaturating) {
  struct Case {
    uint16 half;
    uint8 expected;
  };
  // 1.0, 0.5, 2.0, a subnormal, +inf, NaN, -1.0
  const Case cases[] = {{0x3C00, 255}, {0x3800, 127}, {0x4000, 255}, {0x0001, 0},
                        {0x7C00, 255}, {0x7E00, 0},   {0xBC00, 0}};
  for (const Case& c : cases) {
    const uint16 rgba[4] = {c.half, 0x3400, 0x3C00, c.half}; // 0.25
    Image image = DecodeBytes(Written([&](IWriter& w) { return ddsIO::EncodeRGBA16F(rgba, 1, 1, w); }));
    ASSERT_EQ(image.size(), (Size{1, 1}));
    EXPECT_EQ(image[0][0], Color(c.expected, 63, 255, c.expected)) << std::hex << c.half;
  }
}

TEST(DdsIO, EveryFloatWriterReadsBack) {
  // Eight samples cover two pixels of the widest layout; narrower writers read only the first two
  // or four. Pixel 0 therefore starts with 0.5 in each case.
  const float f[8] = {0.5f, 0.25f, 1.0f, 0.0f, 0.5f, 0.25f, 1.0f, 0.0f};
  const uint16 h[8] = {0x3800, 0x3400, 0x3C00, 0, 0x3800, 0x3400, 0x3C00, 0};
  struct Case {
    const char* name;
    bool (*encode)(const void*, int32, int32, IWriter&);
    const void* samples;
    // Float surfaces carry a plain number, not four letters, in the code field at offset 84.
    uint32 code;
    std::size_t bytes;
    Color expected;
  };
  const Case cases[] = {
      {"R16F", ddsIO::EncodeR16F, h, 111, 2, Color(127, 255, 255, 255)},
      {"R32F", ddsIO::EncodeR32F, f, 114, 4, Color(127, 255, 255, 255)},
      {"RG16F", ddsIO::EncodeRG16F, h, 112, 4, Color(127, 63, 255, 255)},
      {"RG32F", ddsIO::EncodeRG32F, f, 115, 8, Color(127, 63, 255, 255)},
      {"RGBA16F", ddsIO::EncodeRGBA16F, h, 113, 8, Color(127, 63, 255, 0)},
      {"RGBA32F", ddsIO::EncodeRGBA32F, f, 116, 16, Color(127, 63, 255, 0)},
  };
  for (const Case& c : cases) {
    bool ok = false;
    const Bytes file = Written([&](IWriter& w) { return c.encode(c.samples, 2, 1, w); }, &ok);
    EXPECT_TRUE(ok) << c.name;
    ASSERT_EQ(file.size(), 128 + 2 * c.bytes) << c.name;
    EXPECT_EQ(Get32(file, 80), 0x4u) << c.name;
    EXPECT_EQ(Get32(file, 84), c.code) << c.name;
    EXPECT_EQ(Get32(file, 20), 0u) << c.name;
    const Image image = DecodeBytes(file);
    ASSERT_EQ(image.size(), (Size{2, 1})) << c.name;
    EXPECT_EQ(image[0][0], c.expected) << c.name;
  }
}

TEST(DdsIO, LegacyLayoutsConvert) {
  struct Case {
    const char* name;
    Header header;
    Bytes pixel;
    Color expected;
  };
  const Case cases[] = {
      {"B5G6R5 red", Legacy(0x40, 16, 0xF800, 0x07E0, 0x001F, 0), {0x00, 0xF8}, Color(255, 0, 0, 255)},
      {"B5G6R5 green", Legacy(0x40, 16, 0xF800, 0x07E0, 0x001F, 0), {0x20, 0x00}, Color(0, 4, 0, 255)},
      {"BGRA8", Legacy(0x41, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000), {1, 2, 3, 4}, Color(3, 2, 1, 4)},
      {"BGRX8", Legacy(0x40, 32, 0xFF0000, 0xFF00, 0xFF, 0), {1, 2, 3, 4}, Color(3, 2, 1, 255)},
      {"RG16", Legacy(0x40, 32, 0xFFFF, 0xFFFF0000, 0, 0), {0x11, 0xAB, 0x22, 0xCD}, Color(0xAB, 0xCD, 255, 255)},
      {"R32F", Legacy(0x40, 32, 0xFFFFFFFF, 0, 0, 0), {0, 0, 0, 0x3F}, Color(127, 255, 255, 255)},
      {"R8 unconverted", Legacy(0x20000, 8, 0xFF, 0, 0, 0), {200}, Color(0, 0, 0, 0)},
      {"A8 unconverted", Legacy(0x2, 8, 0, 0, 0, 0), {200}, Color(0, 0, 0, 0)},
  };
  for (const Case& c : cases) {
    const Image image = DecodeBytes(MakeDds(c.header, c.pixel));
    ASSERT_EQ(image.size(), (Size{1, 1})) << c.name;
    EXPECT_EQ(image[0][0], c.expected) << c.name;
  }
}

// Missing bytes count as zero and do not make the file fail. Six of 16 bytes fill one pixel and
// half of the next. A missing BC1 block decodes as a block of zeros, which is opaque black, so its
// alpha is 255 where an absent RGBA8 pixel has 0.
TEST(DdsIO, ShortPixelDataReadsAsZero) {
  Header h = Legacy(0x41, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000, 2, 2);
  const Image rgba = DecodeBytes(MakeDds(h, {1, 2, 3, 4, 5, 6}));
  ASSERT_EQ(rgba.size(), (Size{2, 2}));
  EXPECT_EQ(rgba[0][0], Color(1, 2, 3, 4));
  EXPECT_EQ(rgba[0][1], Color(5, 6, 0, 0));
  EXPECT_EQ(rgba[1][1], Color(0, 0, 0, 0));
  const Image bc1 = DecodeBytes(MakeDds(Compressed("DXT1", 8, 4), ColourBlock(0xFFFF, 0xFFFF, 0)));
  ASSERT_EQ(bc1.size(), (Size{8, 4}));
  EXPECT_EQ(bc1[0][0], Color(248, 252, 248, 255));
  EXPECT_EQ(bc1[0][4], Color(0, 0, 0, 255));
}

TEST(DdsIO, AcceptedContainers) {
  Header cube = Compressed("DXT1", 4, 4);
  // All six face bits are set, as a cube map needs; the file holds one face and that one is
  // decoded.
  cube.caps2 = 0x200 | 0xFE00;
  EXPECT_EQ(DecodeBytes(MakeDds(cube, ColourBlock(0xFFFF, 0xFFFF, 0)))[0][0], Color(248, 252, 248, 255));
  Header r8;
  r8.width = 3;
  r8.height = 2;
  r8.dx10 = std::pair<uint32, uint32>(61, 3);
  const Image black = DecodeBytes(MakeDds(r8));
  ASSERT_EQ(black.size(), (Size{3, 2}));
  EXPECT_EQ(black[1][2], Color(0, 0, 0, 0));
  Header oneD;
  oneD.width = 2;
  oneD.height = 0;
  // A one-dimensional texture leaves out the height flag 0x2, and its height of 0 is read as 1.
  oneD.flags = 0x1005;
  oneD.dx10 = std::pair<uint32, uint32>(28, 2);
  const Image line = DecodeBytes(MakeDds(oneD, {1, 2, 3, 4, 5, 6, 7, 8}));
  ASSERT_EQ(line.size(), (Size{2, 1}));
  EXPECT_EQ(line[0][1], Color(5, 6, 7, 8));
  Header mips = Compressed("DXT1", 4, 4);
  // The highest count tested as accepted; 16 is refused in the next test. The data holds only the
  // first level.
  mips.mipCount = 15;
  EXPECT_FALSE(DecodeBytes(MakeDds(mips, ColourBlock(0, 0, 0))).isEmpty());
}

TEST(DdsIO, RefusedFilesGiveTheEmptyImage) {
  // Starts from a file that decodes and changes one thing, so a refusal can only come from that
  // change.
  const auto with = [](auto change) {
    Header h = Compressed("DXT1", 4, 4);
    change(h);
    return MakeDds(h, ColourBlock(0xFFFF, 0xFFFF, 0));
  };
  const auto dx10 = [](uint32 format, uint32 dimension, uint32 flags = 0x1007, uint32 height = 4) {
    Header h;
    h.height = height;
    h.flags = flags;
    h.dx10 = std::pair<uint32, uint32>(format, dimension);
    // 64 bytes fill a 4 x 4 surface of four-byte pixels, so these files are not refused for lack
    // of data.
    return MakeDds(h, Bytes(64, 0));
  };
  struct Case {
    const char* name;
    Bytes file;
  };
  const Bytes whole = MakeDds(Header{});
  Bytes shortExtended = dx10(28, 3);
  // The extended header ends at 148, so 140 bytes cut into it.
  shortExtended.resize(140);
  const Case cases[] = {
      {"empty", {}},
      {"127 bytes", Bytes(whole.begin(), whole.begin() + 127)},
      {"header size 123", with([](Header& h) { h.headerSize = 123; })},
      {"pixel format size 31", with([](Header& h) { h.pfSize = 31; })},
      {"mip count 16", with([](Header& h) { h.mipCount = 16; })},
      {"width 8193", with([](Header& h) { h.width = 8193; })},
      {"height 2^31", with([](Header& h) { h.height = 0x80000000u; })},
      {"partial cube map", with([](Header& h) { h.caps2 = 0x200 | 0x400; })},
      {"unknown code", with([](Header& h) { h.fourCC = Code("ABCD"); })},
      {"RGB masks of no row", MakeDds(Legacy(0x40, 24, 0xFF0000, 0xFF00, 0xFF, 0), {1, 2, 3})},
      {"no pixel format flags", MakeDds(Legacy(0, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000), {1, 2, 3, 4})},
      {"DX10 format 0", dx10(0, 3)},
      {"DX10 format 111", dx10(111, 3)},
      {"DX10 format 114", dx10(114, 3)},
      {"DX10 format 116", dx10(116, 3)},
      {"DX10 dimension 5", dx10(28, 5)},
      {"DX10 1D of height 4", dx10(28, 2)},
      {"DX10 3D without depth flag", dx10(28, 4)},
      {"DX10 cut short", shortExtended},
  };
  for (const Case& c : cases) EXPECT_TRUE(DecodeBytes(c.file).isEmpty()) << c.name;
  // The same 3D file with the depth flag 0x800000 is accepted, so the refusal above is due to the
  // missing flag.
  EXPECT_FALSE(DecodeBytes(dx10(28, 4, 0x1007 | 0x800000)).isEmpty());
}

} // namespace
} // namespace tlv
