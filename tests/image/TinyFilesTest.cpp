// Files of a few hundred bytes that declare the largest picture, built here: each decodes within
// about that picture's memory (peak resident size, measured around the decode), not a multiple.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "PeakResident.hpp"
#include "image/BmpIO.hpp"
#include "image/DdsIO.hpp"
#include "image/Image.hpp"
#include "image/TgaIO.hpp"
#include "image/TiffIO.hpp"
#include "io/ByteArray.hpp"

namespace tlv {
namespace {

using Bytes = std::vector<uint8_t>;

// Low byte first, whatever the host's own order, and higher bits are dropped: put16 of 0x12345
// appends 45, then 23.
void put16(Bytes& b, uint32_t v) { b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8)}); }
void put32(Bytes& b, uint32_t v) {
  b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
}

// A little-endian TIFF of one uncompressed strip that the file does not hold.
Bytes tiff(uint32_t side, uint16_t bits, uint16_t samples, uint16_t photometric) {
  // The directory follows the eight-byte header at once, and its tags ascend, as TIFF requires.
  // The strip's declared length for side 8192 at 1 bit is 8192 * 8192 / 8 = 8388608 bytes, none of
  // which is appended.
  Bytes b{'I', 'I', 42, 0};
  put32(b, 8);
  const struct {
    uint16_t tag, type;
    uint32_t value;
  } entries[] = {{256, 4, side},    {257, 4, side},        {258, 3, bits},
                 {259, 3, 1},       {262, 3, photometric}, {273, 4, 8},
                 {277, 3, samples}, {278, 4, side},        {279, 4, side * side / 8 * bits * samples}};
  put16(b, std::size(entries));
  for (const auto& e : entries) {
    put16(b, e.tag);
    put16(b, e.type);
    put32(b, 1);
    // A two-byte value fills the front of the four-byte field and is padded behind, so an entry of
    // either type takes 12 bytes.
    if (e.type == 3) {
      put16(b, e.value);
      put16(b, 0);
    } else {
      put32(b, e.value);
    }
  }
  put32(b, 0);
  return b;
}

// The 4-byte magic and the 124-byte header, with no blocks after them. The pixel format must begin
// at offset 76, hence the padding before it. fourCC needs four readable characters; a terminator
// is not copied.
Bytes dds(uint32_t side, const char fourCC[4]) {
  Bytes b{'D', 'D', 'S', ' '};
  put32(b, 124);
  put32(b, 0x1007);
  put32(b, side);
  put32(b, side);
  b.resize(76, 0);
  put32(b, 32);
  put32(b, 0x4);
  b.insert(b.end(), fourCC, fourCC + 4);
  b.resize(128, 0);
  return b;
}

// An 18-byte header alone: type 2 (uncompressed true colour), little-endian width and height, 32
// bits a pixel.
Bytes tga(uint16_t side) {
  Bytes b(18, 0);
  b[2] = 2;
  b[12] = uint8_t(side), b[13] = uint8_t(side >> 8);
  b[14] = uint8_t(side), b[15] = uint8_t(side >> 8);
  b[16] = 32;
  return b;
}

// A 14-byte file header and a 40-byte info header without a pixel; the file size and pixel offset
// stay zero.
Bytes bmp(int32_t side) {
  Bytes b{'B', 'M'};
  b.resize(14, 0);
  put32(b, 40);
  put32(b, uint32_t(side));
  put32(b, uint32_t(side));
  put16(b, 1);
  put16(b, 24);
  b.resize(54, 0);
  return b;
}

TEST(TinyFiles, DecodeWithinAboutThePictureTheyDeclare) {
  if (!test::ResidentSizeMeasurable) GTEST_SKIP() << "the address sanitizer changes what is resident";
  const struct {
    const char* what;
    Bytes file;
    Image (*decode)(IReader&);
  } cases[] = {
      {"TIFF, 1-bit grey (the library's RGBA reader)", tiff(8192, 1, 1, 1), tiffIO::Decode},
      {"TIFF, 8-bit grey (the library's RGBA reader)", tiff(8192, 8, 1, 1), tiffIO::Decode},
      {"DDS, BC3 blocks", dds(8192, "DXT5"), ddsIO::Decode},
      {"DDS, BC1 blocks", dds(8192, "DXT1"), ddsIO::Decode},
      {"TGA, 32 bits", tga(8192), tgaIO::Decode},
      {"BMP, 24 bits", bmp(8192), bmpIO::Decode},
  };
  // Widened before the product. For a side of 8192 this is 256 MiB, which puts the limit below at
  // 272 MiB.
  const int64 picture = int64{Image::MaxSide} * Image::MaxSide * 4;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_LT(c.file.size(), 400u);
    Image image;
    const int64 growth = test::PeakResidentGrowth([&] {
      ByteArray reader(c.file.data(), c.file.size());
      image = c.decode(reader);
    });
    if (growth < 0) GTEST_SKIP() << "no resettable peak resident size here";
    // Checked before the growth: a decoder that refused the file would use little memory and pass
    // the limit.
    ASSERT_EQ(image.width(), Image::MaxSide) << "a single picture of the largest size stays allowed";
    ASSERT_EQ(image.height(), Image::MaxSide);
    // The picture itself, and at most a sixteenth more for rows and the libraries' buffers.
    EXPECT_LE(growth, picture + picture / 16) << growth / (1 << 20) << " MiB";
  }
}

} // namespace
} // namespace tlv
