/*
 * Checks the BMP encoder and decoder against bytes worked out by hand. Input files come either
 * from the encoder, through a writer in memory, or from a 54-byte header block to which a test
 * appends palette and pixel bytes. Together the tests fix row order, padding, channel order and
 * alpha. A refused header gives the empty image, while an unsupported depth or missing pixel data
 * still gives an image of the stated size.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Codecs2Fixtures.hpp"
#include "image/BmpIO.hpp"

namespace tlv {
namespace {

using namespace test2;

Image DecodeBmpBytes(const Bytes& bytes) {
  ByteArray source = Source(bytes);
  return bmpIO::Decode(source);
}

// The file size at byte 2 and the data offset at byte 10 stay 0, so tests that decode these bytes
// expect the pixels straight after the headers, or after the palette for 8 bits.
Bytes BmpHeaders(int32 width, int32 height, uint32 bits, uint32 compression = 0, uint32 infoSize = 40) {
  Bytes b(54, 0);
  b[0] = 'B';
  b[1] = 'M';
  Put32(b, 14, infoSize);
  Put32(b, 18, uint32(width));
  // A negative height, which marks top-down rows, is stored as its two's complement: -2 becomes
  // 0xFFFFFFFE.
  Put32(b, 22, uint32(height));
  Put16(b, 26, 1);
  Put16(b, 28, bits);
  Put32(b, 30, compression);
  return b;
}

TEST(BmpIO, EncodesPaddedBottomUpRows) {
  Image image(2, 2);
  image[0][0] = Color(1, 2, 3, 10);
  image[0][1] = Color(4, 5, 6, 20);
  image[1][0] = Color(7, 8, 9, 30);
  image[1][1] = Color(10, 11, 12, 40);
  bool ok = false;
  const Bytes file = Written([&](IWriter& w) { return bmpIO::Encode(image, w); }, &ok);
  EXPECT_TRUE(ok);
  // Two pixels take 6 bytes, padded to 8, so two rows take 16 and the file 54 + 16 = 70.
  ASSERT_EQ(file.size(), 70u);
  EXPECT_EQ(Get32(file, 2), 70u);
  EXPECT_EQ(Get32(file, 10), 54u);
  EXPECT_EQ(Get32(file, 34), 16u);
  // First stored row is the bottom one, blue first, two zero bytes of padding.
  const Bytes rows(file.begin() + 54, file.end());
  EXPECT_EQ(rows, (Bytes{9, 8, 7, 12, 11, 10, 0, 0, 3, 2, 1, 6, 5, 4, 0, 0}));
  const Image back = DecodeBmpBytes(file);
  ASSERT_EQ(back.size(), image.size());
  // The alpha values 10 and 40 are not stored in 24 bits, so both pixels come back with 255.
  EXPECT_EQ(back[0][0], Color(1, 2, 3, 255));
  EXPECT_EQ(back[1][1], Color(10, 11, 12, 255));
}

TEST(BmpIO, RoundTripOverRowGroupsAndWidths) {
  // Heights around the four-row reads, widths of every padding.
  for (int32 width : {1, 2, 3, 4, 5}) {
    for (int32 height : {1, 4, 5, 9}) {
      const Image image = Varied(width, height, true);
      const Bytes file = Written([&](IWriter& w) { return bmpIO::Encode(image, w); });
      // Rows are rounded up to 4 bytes: width 5 gives 15 bytes, stored as 16, so height 9 makes 54
      // + 9 * 16 = 198.
      EXPECT_EQ(file.size(), 54u + std::size_t(height) * ((3 * width + 3) / 4 * 4)) << width << "x" << height;
      EXPECT_TRUE(SameImage(DecodeBmpBytes(file), image)) << width << "x" << height;
    }
  }
}

TEST(BmpIO, ReadsTopDownPalettedAndThirtyTwoBitRows) {
  // Top-down 24-bit, 1 x 2.
  Bytes topDown = BmpHeaders(1, -2, 24);
  Append(topDown, {3, 2, 1, 0, 6, 5, 4, 0});
  const Image a = DecodeBmpBytes(topDown);
  ASSERT_EQ(a.size(), (Size{1, 2}));
  EXPECT_EQ(a[0][0], Color(1, 2, 3, 255));
  EXPECT_EQ(a[1][0], Color(4, 5, 6, 255));

  // 8-bit with its 1024-byte palette (entry i: red i, green 255 - i, blue i ^ 0x55), two rows at
  // every padding of a row to 4 bytes, the last entry among the indices, padding bytes of 0xEE.
  Bytes palette(1024, 0);
  for (int i = 0; i < 256; ++i) {
    // Entries are stored blue, green, red, then a zero byte. That zero must not become the alpha:
    // entry() expects 255.
    palette[4 * i] = uint8(i ^ 0x55);
    palette[4 * i + 1] = uint8(255 - i);
    palette[4 * i + 2] = uint8(i);
  }
  const auto entry = [](int i) { return Color(uint8(i), uint8(255 - i), uint8(i ^ 0x55), 255); };
  for (int32 width : {1, 2, 3, 4, 5, 9}) {
    SCOPED_TRACE(width);
    Bytes paletted = BmpHeaders(width, 2, 8);
    Append(paletted, palette);
    const int32 stride = (width + 3) / 4 * 4;
    for (int32 row = 0; row < 2; ++row) // the bottom row first
      for (int32 x = 0; x < stride; ++x) paletted.push_back(x >= width ? 0xEE : uint8(row == 0 ? 255 - x : 10 + x));
    const Image b = DecodeBmpBytes(paletted);
    ASSERT_EQ(b.size(), (Size{width, 2}));
    for (int32 x = 0; x < width; ++x) {
      EXPECT_EQ(b[1][x], entry(255 - x)) << x;
      EXPECT_EQ(b[0][x], entry(10 + x)) << x;
    }
  }

  // 32-bit: the fourth byte is ignored.
  Bytes wide = BmpHeaders(1, 1, 32);
  Append(wide, {3, 2, 1, 99});
  const Image c = DecodeBmpBytes(wide);
  ASSERT_EQ(c.size(), (Size{1, 1}));
  EXPECT_EQ(c[0][0], Color(1, 2, 3, 255));
}

TEST(BmpIO, OtherDepthsAndShortDataKeepTheSize) {
  // The size survives but the 0xFF bytes are not turned into pixels; the one checked stays fully
  // transparent.
  for (uint32 bits : {1u, 4u, 16u}) {
    Bytes file = BmpHeaders(3, 2, bits);
    Append(file, Bytes(64, 0xFF));
    const Image image = DecodeBmpBytes(file);
    ASSERT_EQ(image.size(), (Size{3, 2})) << bits;
    EXPECT_EQ(image[1][2], Color(0, 0, 0, 0)) << bits;
  }
  Bytes cut = BmpHeaders(2, 2, 24);
  Append(cut, {3, 2, 1});
  const Image image = DecodeBmpBytes(cut);
  ASSERT_EQ(image.size(), (Size{2, 2}));
  EXPECT_EQ(image[1][0], Color(1, 2, 3, 255)); // bottom row first
  // Two rows need 16 bytes and 3 are there. Pixels without data are opaque black here, unlike the
  // alpha 0 of an unsupported depth.
  EXPECT_EQ(image[0][0], Color(0, 0, 0, 255));
}

TEST(BmpIO, RefusedHeaders) {
  struct Case {
    const char* name;
    Bytes file;
  };
  Bytes shortFile = BmpHeaders(1, 1, 24);
  shortFile.resize(53);
  // INT32_MIN has no positive int32 counterpart, so a limit check that simply negates the height
  // would overflow on it.
  const Case cases[] = {
      {"53 bytes", shortFile},
      {"info header 12", BmpHeaders(1, 1, 24, 0, 12)},
      {"info header 124", BmpHeaders(1, 1, 24, 0, 124)},
      {"bit fields", BmpHeaders(1, 1, 32, 3)},
      {"run length", BmpHeaders(1, 1, 8, 1)},
      {"width 0", BmpHeaders(0, 1, 24)},
      {"width -1", BmpHeaders(-1, 1, 24)},
      {"width 8193", BmpHeaders(8193, 1, 24)},
      {"height 0", BmpHeaders(1, 0, 24)},
      {"height -8193", BmpHeaders(1, -8193, 24)},
      {"height INT32_MIN", BmpHeaders(1, INT32_MIN, 24)},
  };
  for (const Case& c : cases) EXPECT_TRUE(DecodeBmpBytes(c.file).isEmpty()) << c.name;
  // The limit of 8192 is inclusive, and a valid header with no pixel data at all still gives the
  // size.
  EXPECT_EQ(DecodeBmpBytes(BmpHeaders(8192, -1, 24)).size(), (Size{8192, 1}));
}

TEST(BmpIO, ReportsAWriterThatRunsFull) {
  const Image image = Varied(5, 5);
  // The whole file would take 54 + 5 * 16 = 134 bytes. The capacities stop the encoder at the
  // first byte, right after the headers, and 6 bytes into the first row.
  for (std::size_t capacity : {0u, 54u, 60u}) {
    FullWriter full(capacity);
    EXPECT_FALSE(bmpIO::Encode(image, full)) << capacity;
  }
}

} // namespace
} // namespace tlv
