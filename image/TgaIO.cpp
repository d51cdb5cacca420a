/*
 * Reads and writes TGA one row at a time through a temporary row buffer, because the file stores
 * blue first and the image red first. Decode checks the 18-byte header, skips the data ahead of
 * the pixels and places rows according to the origin bit. Encode builds a fresh header and writes
 * rows from the top down.
 */
#include "image/TgaIO.hpp"

#include <algorithm>
#include <vector>

#include "image/Image.hpp"
#include "io/IReader.hpp"
#include "io/IWriter.hpp"

namespace tlv::tgaIO {

namespace {

constexpr std::size_t HeaderSize = 18;
constexpr uint8 TypeRunLength = 0x08;
constexpr uint8 DescriptorTopDown = 0x20;

// TGA stores 16-bit values low byte first, so the bytes are combined by hand and the host's byte
// order does not matter: 0x80, 0x02 gives 640.
uint16 Load16(const uint8* p) { return uint16(p[0] | p[1] << 8); }
void Store16(uint8* p, uint32 v) {
  p[0] = uint8(v);
  p[1] = uint8(v >> 8);
}

} // namespace

Image Decode(IReader& reader) {
  uint8 h[HeaderSize];
  if (reader.read(h, int64(HeaderSize)) != int64(HeaderSize)) return {};
  const uint8 idLength = h[0];
  const uint8 colourMapType = h[1];
  const uint8 imageType = h[2];
  const uint32 bitsPerPixel = h[16];
  // Only uncompressed 24- and 32-bit pixels are read.
  if (imageType & TypeRunLength) return {};
  if (bitsPerPixel != 24 && bitsPerPixel != 32) return {};

  int64 skip = idLength;
  if (colourMapType != 0) {
    // A colour map ahead of true-colour pixels: entries x bits per entry, rounded up to bytes.
    skip += int64(Load16(h + 5)) * ((h[7] + 7) / 8);
  }
  if (skip > 0 && !reader.setPos(reader.getPos() + skip)) return {};

  Image image(Load16(h + 12), Load16(h + 14));
  if (image.isEmpty()) return image;
  const std::size_t width = std::size_t(image.width());
  const std::size_t height = std::size_t(image.height());
  const std::size_t bytesPerPixel = bitsPerPixel / 8;
  const bool topDown = (h[17] & DescriptorTopDown) != 0;
  std::vector<uint8> row(width * bytesPerPixel);
  for (std::size_t y = 0; y < height; ++y) {
    // Bytes the read does not deliver stay zero instead of repeating the row before: black, and
    // with 32 bits also transparent.
    std::fill(row.begin(), row.end(), uint8(0));
    reader.read(row.data(), int64(row.size()));
    // Without the top-down bit the first stored row is the bottom one: with height 4, y = 0 goes
    // to row 3.
    Color* out = image[int32(topDown ? y : height - 1 - y)];
    for (std::size_t x = 0; x < width; ++x) {
      const uint8* p = row.data() + x * bytesPerPixel;
      out[x] = Color(p[2], p[1], p[0], bytesPerPixel == 4 ? p[3] : 255);
    }
  }
  return image;
}

bool Encode(const Image& image, IWriter& writer) {
  uint8 h[HeaderSize] = {};
  h[2] = 2;
  Store16(h + 12, uint32(image.width()));
  Store16(h + 14, uint32(image.height()));
  h[16] = 32;
  h[17] = DescriptorTopDown;
  bool complete = writer.write(h, HeaderSize) == HeaderSize;
  const std::size_t width = std::size_t(image.width());
  std::vector<Color> row(width);
  for (int32 y = 0; y < image.height(); ++y) {
    const Color* in = image[y];
    // Red and blue change places in a copy, so the caller's image stays untouched.
    std::transform(in, in + width, row.begin(), [](Color c) { return Color(c.b, c.g, c.r, c.a); });
    const std::size_t bytes = width * sizeof(Color);
    if (bytes > 0 && writer.write(row.data(), bytes) != bytes) complete = false;
  }
  return complete;
}

} // namespace tlv::tgaIO
