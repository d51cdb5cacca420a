/*
 * Checks tgaIO against files assembled byte by byte and against its own encoder. TgaHeader makes
 * the 18-byte header, and the tests append what follows in file order: identification, colour map,
 * then pixels. A refused file decodes to an empty image, whereas missing pixel data does not count
 * as an error.
 */
#include <gtest/gtest.h>

#include "Codecs2Fixtures.hpp"
#include "image/TgaIO.hpp"

namespace tlv {
namespace {

using namespace test2;

Image DecodeBytes(const Bytes& bytes) {
  ByteArray source = Source(bytes);
  return tgaIO::Decode(source);
}

// Bytes not set here stay 0, which means no colour map and an origin of 0. Type 2 is uncompressed
// true colour. Width and height have 16-bit fields, so 65535 is the largest value that fits.
Bytes TgaHeader(uint32 width, uint32 height, uint8 bits, uint8 descriptor, uint8 type = 2, uint8 idLength = 0) {
  Bytes b(18, 0);
  b[0] = idLength;
  b[2] = type;
  Put16(b, 12, width);
  Put16(b, 14, height);
  b[16] = bits;
  b[17] = descriptor;
  return b;
}

TEST(TgaIO, RoundTripKeepsAlpha) {
  const Image image = Varied(5, 3);
  bool ok = false;
  const Bytes file = Written([&](IWriter& w) { return tgaIO::Encode(image, w); }, &ok);
  EXPECT_TRUE(ok);
  ASSERT_EQ(file.size(), 18u + 5 * 3 * 4);
  EXPECT_EQ(file[2], 2);
  EXPECT_EQ(file[16], 32);
  EXPECT_EQ(file[17], 0x20);
  // Pixels are stored as b, g, r, a, so the first blue is at offset 18, right after the header,
  // and the first alpha at 21.
  EXPECT_EQ(file[18], image[0][0].b);
  EXPECT_EQ(file[21], image[0][0].a);
  EXPECT_TRUE(SameImage(DecodeBytes(file), image));
}

TEST(TgaIO, RowOrderFollowsTheDescriptor) {
  const Bytes rows = {3, 2, 1, 6, 5, 4}; // two 24-bit rows of one pixel
  // Only bit 0x20 counts; 0x08 is the usual count of attribute bits.
  const struct {
    uint8 descriptor;
    bool topDown;
  } cases[] = {{0x00, false}, {0x08, false}, {0x20, true}, {0x28, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.descriptor));
    Bytes file = TgaHeader(1, 2, 24, c.descriptor);
    Append(file, rows);
    const Image image = DecodeBytes(file);
    ASSERT_EQ(image.size(), (Size{1, 2}));
    // Without bit 0x20 the first stored row is the bottom one, so in a picture two rows high it
    // lands in row 1.
    EXPECT_EQ(image[c.topDown ? 0 : 1][0], Color(1, 2, 3, 255));
    EXPECT_EQ(image[c.topDown ? 1 : 0][0], Color(4, 5, 6, 255));
  }
}

TEST(TgaIO, SkipsTheIdentificationAndAColourMap) {
  Bytes withId = TgaHeader(1, 1, 32, 0x20, 2, 3);
  // Three identification bytes, then one pixel. If they were not skipped, 'a' would be read as
  // blue.
  Append(withId, {'a', 'b', 'c', 3, 2, 1, 9});
  const Image a = DecodeBytes(withId);
  ASSERT_EQ(a.size(), (Size{1, 1}));
  EXPECT_EQ(a[0][0], Color(1, 2, 3, 9));

  // Three entries from index 5; 15- and 16-bit entries take two bytes each.
  const struct {
    uint8 bits;
    std::size_t bytes;
  } entries[] = {{15, 2}, {16, 2}, {24, 3}, {32, 4}};
  for (const auto& e : entries) {
    SCOPED_TRACE(int(e.bits));
    Bytes withMap = TgaHeader(1, 1, 24, 0x20);
    withMap[1] = 1; // colour map present
    Put16(withMap, 3, 5);
    Put16(withMap, 5, 3);
    withMap[7] = e.bits;
    // The map's size depends on the entry count, not on the first index: three 15-bit entries take
    // 6 bytes. The filler 0xEE would show up in the pixel if too little were skipped.
    Append(withMap, Bytes(3 * e.bytes, 0xEE));
    Append(withMap, {3, 2, 1});
    const Image b = DecodeBytes(withMap);
    ASSERT_EQ(b.size(), (Size{1, 1}));
    EXPECT_EQ(b[0][0], Color(1, 2, 3, 255));
  }
}

TEST(TgaIO, ShortPixelDataReadsAsZero) {
  Bytes file = TgaHeader(2, 1, 32, 0x20);
  // Two 32-bit pixels need 8 bytes and only 4 are given.
  Append(file, {3, 2, 1, 4});
  const Image image = DecodeBytes(file);
  ASSERT_EQ(image.size(), (Size{2, 1}));
  EXPECT_EQ(image[0][0], Color(1, 2, 3, 4));
  EXPECT_EQ(image[0][1], Color(0, 0, 0, 0));
}

TEST(TgaIO, RefusedFiles) {
  struct Case {
    const char* name;
    Bytes file;
  };
  Bytes shortHeader = TgaHeader(1, 1, 32, 0);
  shortHeader.resize(17);
  Bytes cutId = TgaHeader(1, 1, 32, 0, 2, 200);
  Append(cutId, {1, 2, 3});
  // Most cases have no pixels either, but as short pixel data is accepted, it is the header that
  // gets them refused.
  const Case cases[] = {
      {"17 bytes", shortHeader},
      {"8 bits", TgaHeader(1, 1, 8, 0)},
      {"16 bits", TgaHeader(1, 1, 16, 0)},
      {"255 bits", TgaHeader(8192, 8192, 255, 0)},
      {"0 bits", TgaHeader(1, 1, 0, 0)},
      {"run-length true colour", TgaHeader(1, 1, 32, 0, 10)},
      {"run-length grey", TgaHeader(1, 1, 24, 0, 11)},
      {"width 8193", TgaHeader(8193, 1, 32, 0)},
      {"height 65535", TgaHeader(1, 65535, 24, 0)},
      {"identification past the end", cutId},
  };
  for (const Case& c : cases) EXPECT_TRUE(DecodeBytes(c.file).isEmpty()) << c.name;
}

TEST(TgaIO, ReportsAWriterThatRunsFull) {
  // The complete file would take 18 + 2 * 2 * 4 = 34 bytes.
  FullWriter full(20);
  EXPECT_FALSE(tgaIO::Encode(Varied(2, 2), full));
}

} // namespace
} // namespace tlv
