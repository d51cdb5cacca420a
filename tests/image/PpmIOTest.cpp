/*
 * Checks ppmIO on plain-text P3 pictures, using strings for most cases, a temporary folder for
 * decoding by path and a limited writer for a failed encoding. DecodeText and EncodedText turn
 * text into images and back, so the expectations can be written as literal files. Together the
 * cases show a decoder that is strict about the header lines, answering with an empty image, but
 * lenient about the samples that follow.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "Codecs2Fixtures.hpp"
#include "image/PpmIO.hpp"

namespace tlv {
namespace {

using namespace test2;

Image DecodeText(const std::string& text) {
  ByteArray source(text.data(), text.size());
  return ppmIO::Decode(source);
}

std::string EncodedText(const Image& image) {
  const Bytes bytes = Written([&](IWriter& w) { return ppmIO::Encode(image, w); });
  return std::string(bytes.begin(), bytes.end());
}

TEST(PpmIO, EncodesTextWithoutAlpha) {
  EXPECT_EQ(EncodedText(Image(1, 1, Color(1, 2, 3, 4))), "P3\n1 1\n255\n1 2 3\n");
  Image two(2, 1);
  // Alpha 0 and alpha 255 leave no trace in the expected text, as P3 has only three samples a
  // pixel.
  two[0][0] = Color(255, 0, 10, 0);
  two[0][1] = Color(0, 128, 7, 255);
  EXPECT_EQ(EncodedText(two), "P3\n2 1\n255\n255 0 10\n0 128 7\n");
}

TEST(PpmIO, RoundTripIsExactForOpaqueImages) {
  const Image image = Varied(7, 4, true);
  EXPECT_TRUE(SameImage(DecodeText(EncodedText(image)), image));
}

TEST(PpmIO, ScalesOtherMaximumValues) {
  const Image image = DecodeText("P3\n3 1\n15\n15 0 7  0 0 0\n7 7 7\n");
  ASSERT_EQ(image.size(), (Size{3, 1}));
  // Samples are scaled by 255 / maximum: 15 becomes 255 and 7 becomes 7 * 255 / 15 = 119.
  EXPECT_EQ(image[0][0], Color(255, 0, 119, 255));
  EXPECT_EQ(image[0][2], Color(119, 119, 119, 255));
  // With 255, values keep their low 8 bits.
  const Image wrapped = DecodeText("P3\n1 1\n255\n256 -1 300\n");
  ASSERT_EQ(wrapped.size(), (Size{1, 1}));
  // 256 wraps to 0, -1 to 255, and 300 to 300 - 256 = 44.
  EXPECT_EQ(wrapped[0][0], Color(0, 255, 44, 255));
}

TEST(PpmIO, HeaderCommentLinesAreSkipped) {
  const Image image = DecodeText("P3\n# made by hand\n#\n2 1\n# maximum next\n255\n1 2 3\r\n4 5 6\n");
  ASSERT_EQ(image.size(), (Size{2, 1}));
  EXPECT_EQ(image[0][1], Color(4, 5, 6, 255));
  // A comment among the samples stops the reading; the rest repeats the last colour.
  const Image stopped = DecodeText("P3\n3 1\n255\n1 2 3\n# no\n4 5 6\n7 8 9\n");
  ASSERT_EQ(stopped.size(), (Size{3, 1}));
  EXPECT_EQ(stopped[0][1], Color(1, 2, 3, 255));
  EXPECT_EQ(stopped[0][2], Color(1, 2, 3, 255));
}

TEST(PpmIO, MissingSamplesRepeatTheLastOnes) {
  const Image image = DecodeText("P3\n3 1\n255\n10 20 30 40 50 60 70");
  ASSERT_EQ(image.size(), (Size{3, 1}));
  // Seven samples fill two pixels and the red of the third, whose green and blue stay at 50 and 60
  // from the pixel before.
  EXPECT_EQ(image[0][1], Color(40, 50, 60, 255));
  EXPECT_EQ(image[0][2], Color(70, 50, 60, 255));
  const Image none = DecodeText("P3\n2 1\n255\n");
  ASSERT_EQ(none.size(), (Size{2, 1}));
  // With no sample at all there is nothing to repeat, so the pixels are opaque black.
  EXPECT_EQ(none[0][1], Color(0, 0, 0, 255));
}

TEST(PpmIO, RefusedTexts) {
  struct Case {
    const char* name;
    std::string text;
  };
  // The last three cases fix the line structure: magic, size and maximum must each stand on a line
  // of their own.
  const Case cases[] = {
      {"empty", ""},
      {"raw magic", "P6\n1 1\n255\n\x01\x02\x03"},
      {"no magic", "1 1\n255\n1 2 3\n"},
      {"width 0", "P3\n0 1\n255\n"},
      {"width 8193", "P3\n8193 1\n255\n"},
      {"height missing", "P3\n5\n255\n"},
      {"negative height", "P3\n1 -1\n255\n"},
      {"maximum 0", "P3\n1 1\n0\n1 2 3\n"},
      {"maximum 256", "P3\n1 1\n256\n1 2 3\n"},
      {"all on one line", "P3 1 1 255 1 2 3\n"},
      {"size and maximum on one line", "P3\n1 1 255\n"},
      {"no maximum", "P3\n1 1\n"},
  };
  for (const Case& c : cases) EXPECT_TRUE(DecodeText(c.text).isEmpty()) << c.name;
}

TEST(PpmIO, DecodesFilesByPath) {
  TempFolder folder;
  {
    // The inner block closes the stream, so the text is flushed to disk before the decoder opens
    // the file.
    std::ofstream out(folder.path() / "ピクセル.ppm", std::ios::binary);
    out << "P3\n1 2\n255\n9 8 7\n6 5 4\n";
  }
  const Image image = ppmIO::DecodeFile(folder.file("ピクセル.ppm"));
  ASSERT_EQ(image.size(), (Size{1, 2}));
  EXPECT_EQ(image[1][0], Color(6, 5, 4, 255));
  EXPECT_TRUE(ppmIO::DecodeFile(folder.file("missing.ppm")).isEmpty());
  EXPECT_TRUE(ppmIO::DecodeFile(u"/101").isEmpty());
  EXPECT_TRUE(ppmIO::DecodeFile(u"").isEmpty());
}

TEST(PpmIO, ReportsAWriterThatRunsFull) {
  // The whole text needs at least 65 bytes: 11 for the header and 6 or more for each of the nine
  // pixels.
  FullWriter full(12);
  EXPECT_FALSE(ppmIO::Encode(Varied(3, 3), full));
}

} // namespace
} // namespace tlv
