/*
 * Reads and writes uncompressed Windows bitmaps through the reader and writer interfaces. Decode
 * checks the headers, takes the palette for 8-bit files, then converts a few rows at a time, so
 * its buffer stays small next to the image. Encode writes the headers and then one padded row
 * after another, from the bottom row up. Both take their row length from RowSize.
 */
#include "image/BmpIO.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

#include "image/Image.hpp"
#include "io/IReader.hpp"
#include "io/IWriter.hpp"

namespace tlv::bmpIO {

namespace {

// 14 bytes of file header plus the 40-byte info header.
constexpr std::size_t HeadersSize = 54;
constexpr std::size_t PaletteSize = 1024;
constexpr std::size_t RowsPerRead = 4;

uint32 Load32(const uint8* p) { return uint32(p[0]) | uint32(p[1]) << 8 | uint32(p[2]) << 16 | uint32(p[3]) << 24; }
uint16 Load16(const uint8* p) { return uint16(p[0] | p[1] << 8); }
void Store16(uint8* p, uint32 v) {
  p[0] = uint8(v);
  p[1] = uint8(v >> 8);
}
void Store32(uint8* p, uint32 v) {
  Store16(p, v);
  Store16(p + 2, v >> 16);
}

// Rows are padded to a multiple of 4 bytes: 5 pixels take 8 bytes at 8 bits and 16 at 24 bits (15
// + 1). Zero marks an unsupported depth.
std::size_t RowSize(uint32 bitsPerPixel, std::size_t width) {
  switch (bitsPerPixel) {
  case 8: return (width + 3) / 4 * 4;
  case 24: return 3 * width + width % 4;
  case 32: return 4 * width;
  default: return 0;
  }
}

} // namespace

Image Decode(IReader& reader) {
  uint8 h[HeadersSize];
  if (reader.read(h, int64(HeadersSize)) != int64(HeadersSize)) return {};
  if (Load32(h + 14) != 40 || Load32(h + 30) != 0) return {};
  const int64 width = int32(Load32(h + 18));
  // Held in 64 bits so that negating a stored height of -2^31 cannot overflow.
  const int64 storedHeight = int32(Load32(h + 22));
  const bool bottomUp = storedHeight > 0;
  const int64 height = std::abs(storedHeight);
  if (width < 1 || width > Image::MaxSide || height < 1 || height > Image::MaxSide) return {};

  Image image{int32(width), int32(height)};
  const uint32 bitsPerPixel = Load16(h + 28);
  const std::size_t rowSize = RowSize(bitsPerPixel, std::size_t(width));
  if (rowSize == 0) return image;
  std::array<uint8, PaletteSize> palette{};
  if (bitsPerPixel == 8) reader.read(palette.data(), int64(palette.size()));

  std::vector<uint8> rows(rowSize * RowsPerRead);
  for (std::size_t first = 0; first < std::size_t(height); first += RowsPerRead) {
    const std::size_t count = std::min(RowsPerRead, std::size_t(height) - first);
    // Cleared for each batch, so rows that a short read leaves out come from zeros and not from
    // the batch before.
    std::fill(rows.begin(), rows.end(), uint8(0));
    reader.read(rows.data(), int64(count * rowSize));
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t fileRow = first + i;
      // A positive height means the bottom row comes first: with 10 rows, file row 0 is image row
      // 9.
      Color* out = image[int32(bottomUp ? std::size_t(height) - 1 - fileRow : fileRow)];
      const uint8* in = rows.data() + i * rowSize;
      for (std::size_t x = 0; x < std::size_t(width); ++x) {
        switch (bitsPerPixel) {
        case 8: {
          const uint8* entry = palette.data() + 4 * in[x];
          out[x] = Color(entry[2], entry[1], entry[0], 255);
          break;
        }
        case 24: out[x] = Color(in[3 * x + 2], in[3 * x + 1], in[3 * x], 255); break;
        default: out[x] = Color(in[4 * x + 2], in[4 * x + 1], in[4 * x], 255); break;
        }
      }
    }
  }
  return image;
}

bool Encode(const Image& image, IWriter& writer) {
  const std::size_t width = std::size_t(image.width());
  const std::size_t height = std::size_t(image.height());
  const std::size_t rowSize = RowSize(24, width);
  uint8 h[HeadersSize] = {};
  h[0] = 'B';
  h[1] = 'M';
  Store32(h + 2, uint32(HeadersSize + height * rowSize));
  Store32(h + 10, uint32(HeadersSize));
  Store32(h + 14, 40);
  Store32(h + 18, uint32(width));
  Store32(h + 22, uint32(height));
  Store16(h + 26, 1);
  Store16(h + 28, 24);
  Store32(h + 34, uint32(height * rowSize));
  bool complete = writer.write(h, HeadersSize) == HeadersSize;
  // The pixel loop never touches the padding bytes at the end, so they stay 0.
  std::vector<uint8> row(rowSize, 0);
  for (std::size_t y = height; y-- > 0;) {
    const Color* in = image[int32(y)];
    for (std::size_t x = 0; x < width; ++x) {
      row[3 * x] = in[x].b;
      row[3 * x + 1] = in[x].g;
      row[3 * x + 2] = in[x].r;
    }
    // A failed write is remembered, but the remaining rows are still offered to the writer.
    if (rowSize > 0 && writer.write(row.data(), rowSize) != rowSize) complete = false;
  }
  return complete;
}

} // namespace tlv::bmpIO
