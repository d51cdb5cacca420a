#include "image/TiffIO.hpp"

#include <algorithm>
#include <vector>

#include "image/Image.hpp"
#include "io/IReader.hpp"
#include "platform/imaging/TiffFile.hpp"

namespace tlv::tiffIO {

Image Decode(IReader& reader) {
  platform::imaging::TiffFile tiff = platform::imaging::TiffFile::OpenRead(reader);
  if (!tiff.isOpen()) return {};
  const uint32 width = tiff.width();
  const uint32 height = tiff.height();
  const uint16 planar = tiff.planarConfiguration();
  const uint16 samples = tiff.samplesPerPixel();
  if (width < 1 || width > uint32(Image::MaxSide) || height < 1 || height > uint32(Image::MaxSide)) return {};

  Image image{int32(width), int32(height)};
  if (!tiff.eightBitRGBInStrips()) {
    // Other depths, tiles, grey, palettes, CMYK...: the library's own reader converts them,
    // straight into the image's pixels.
    static_assert(sizeof(Color) == 4);
    if (tiff.readRGBA(reinterpret_cast<uint8*>(image.data()))) return image;
    std::fill_n(image.data(), std::size_t(width) * height, Color(0, 0, 0, 0));
  }
  tiff.requestRGBFromJPEG();
  // Samples are taken as bytes; with fewer than 8 bits a scanline is shorter than that, so the
  // buffer is never smaller than one byte per sample.
  const bool contiguous = planar == 1 && (samples == 3 || samples == 4);
  const bool separate = planar == 2 && samples == 3;
  if (!contiguous && !separate) return image;
  const std::size_t perPixel = contiguous ? samples : 1;
  const std::size_t line =
      std::max<std::size_t>(std::size_t(std::max<int64>(tiff.scanlineSize(), 0)), std::size_t(width) * perPixel);
  const uint16 planes = contiguous ? 1 : 3;
  std::vector<uint8> buffer(line * planes);
  for (uint32 y = 0; y < height; ++y) {
    std::fill(buffer.begin(), buffer.end(), uint8(0));
    for (uint16 s = 0; s < planes; ++s) tiff.readScanline(buffer.data() + s * line, y, s);
    Color* out = image[int32(y)];
    const uint8* p = buffer.data();
    for (std::size_t x = 0; x < width; ++x) {
      if (separate)
        out[x] = Color(p[x], p[line + x], p[2 * line + x], 255);
      else if (samples == 3)
        out[x] = Color(p[3 * x], p[3 * x + 1], p[3 * x + 2], 255);
      else
        out[x] = Color(p[4 * x], p[4 * x + 1], p[4 * x + 2], p[4 * x + 3]);
    }
  }
  return image;
}

} // namespace tlv::tiffIO
