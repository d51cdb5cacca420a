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
  EXPECT_EQ(file[18], image[0][0].b);
  EXPECT_EQ(file[21], image[0][0].a);
  EXPECT_TRUE(SameImage(DecodeBytes(file), image));
}

TEST(TgaIO, RowOrderFollowsTheDescriptor) {
  const Bytes rows = {3, 2, 1, 6, 5, 4}; // two 24-bit rows of one pixel
  Bytes bottomUp = TgaHeader(1, 2, 24, 0x00);
  Append(bottomUp, rows);
  Bytes topDown = TgaHeader(1, 2, 24, 0x20);
  Append(topDown, rows);
  const Image flipped = DecodeBytes(bottomUp);
  const Image straight = DecodeBytes(topDown);
  ASSERT_EQ(flipped.size(), (Size{1, 2}));
  ASSERT_EQ(straight.size(), (Size{1, 2}));
  EXPECT_EQ(flipped[0][0], Color(4, 5, 6, 255));
  EXPECT_EQ(flipped[1][0], Color(1, 2, 3, 255));
  EXPECT_EQ(straight[0][0], Color(1, 2, 3, 255));
}

TEST(TgaIO, SkipsTheIdentificationAndAColourMap) {
  Bytes withId = TgaHeader(1, 1, 32, 0x20, 2, 3);
  Append(withId, {'a', 'b', 'c', 3, 2, 1, 9});
  EXPECT_EQ(DecodeBytes(withId)[0][0], Color(1, 2, 3, 9));

  Bytes withMap = TgaHeader(1, 1, 24, 0x20);
  withMap[1] = 1;       // colour map present
  Put16(withMap, 5, 2); // two entries
  withMap[7] = 24;      // of 24 bits
  Append(withMap, {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 3, 2, 1});
  EXPECT_EQ(DecodeBytes(withMap)[0][0], Color(1, 2, 3, 255));
}

TEST(TgaIO, ShortPixelDataReadsAsZero) {
  Bytes file = TgaHeader(2, 1, 32, 0x20);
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
  FullWriter full(20);
  EXPECT_FALSE(tgaIO::Encode(Varied(2, 2), full));
}

} // namespace
} // namespace tlv
