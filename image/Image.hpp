#pragma once
// tlv::Image: a picture of 8-bit RGBA pixels in main memory, row-major, top row first.
// Neither side exceeds 8192; a request for more gives the empty 0 x 0 image.
#include <vector>

#include "core/Color.hpp"
#include "core/Geometry.hpp"
#include "core/String.hpp"
#include "core/Types.hpp"
#include "image/ImageFormat.hpp"
#include "io/ByteArray.hpp"
#include "io/FileSystem.hpp"
#include "io/IReader.hpp"

namespace tlv {

// The pixel layout of a DDS file written by Image::saveDDS (image/DdsIO.hpp).
enum class DDSFormat : int32;

// Resampling modes; 0 to 4 are OpenCV's resize codes.
enum class Interpolation : int32 {
  Nearest = 0,
  Linear = 1,
  Cubic = 2,
  Area = 3,
  Lanczos = 4,
  Auto = 5, // Lanczos down to half size in both directions, Area below
};

class Image {
public:
  static constexpr int32 MaxSide = 8192;

  // Empty, 0 x 0.
  Image() = default;
  // width x height transparent black pixels. A side of 0 keeps the other as passed.
  Image(int32 width, int32 height);
  Image(int32 width, int32 height, const Color& color);
  // Loads a file or an embedded resource ("/<id>"); empty when it cannot be read or decoded.
  explicit Image(const FilePath& path);
  // Decodes from the reader's position; Unspecified detects the format from the leading bytes.
  explicit Image(IReader& reader, ImageFormat format = ImageFormat::Unspecified);

  Image(const Image&) = default;
  Image& operator=(const Image&) = default;
  // The source is left with no pixels and 0 x 0.
  Image(Image&& other) noexcept;
  Image& operator=(Image&& other) noexcept;
  ~Image() = default;

  bool isEmpty() const noexcept { return m_pixels.empty(); }
  int32 width() const noexcept { return m_width; }
  int32 height() const noexcept { return m_height; }
  Size size() const noexcept { return {m_width, m_height}; }
  // Number of pixels (width * height).
  std::size_t numPixels() const noexcept { return m_pixels.size(); }
  Color* data() noexcept { return m_pixels.data(); }
  const Color* data() const noexcept { return m_pixels.data(); }
  // Size in bytes of the pixel buffer.
  std::size_t sizeBytes() const noexcept { return m_pixels.size() * sizeof(Color); }
  Color* operator[](int32 y) noexcept { return m_pixels.data() + static_cast<std::size_t>(y) * m_width; }
  const Color* operator[](int32 y) const noexcept { return m_pixels.data() + static_cast<std::size_t>(y) * m_width; }

  // Changes the size without resampling: elements keep their buffer order, new ones are 0.
  void resize(int32 width, int32 height);
  // Changes the size and refills with color; an unchanged size keeps the pixels.
  void resize(int32 width, int32 height, const Color& color);
  // Exchanges the r and b bytes of every pixel.
  void swapRB();

  // Resampling: each requested side is clamped to 1 ... 8192.
  void scaleTo(Image& dst, int32 width, int32 height, Interpolation interpolation) const;
  void scaleTo(Image& dst, const Size& size, Interpolation interpolation) const;
  Image& scale(int32 width, int32 height, Interpolation interpolation = Interpolation::Auto);
  Image scaled(int32 width, int32 height, Interpolation interpolation = Interpolation::Auto) const;
  Image scaled(const Size& size, Interpolation interpolation = Interpolation::Auto) const;
  // Scaled to fit inside maxWidth x maxHeight, keeping the aspect ratio.
  Image fitted(int32 maxWidth, int32 maxHeight, bool allowScaleUp = true,
               Interpolation interpolation = Interpolation::Auto) const;

  // The image as a file in memory; empty (not opened) for an empty image or a failed encode.
  ByteArray encodeJPEG(int32 quality = 90) const;
  ByteArray encodePNG(int32 filterFlags = 248) const;
  // Unspecified takes the format from the extension. False when nothing valid was written.
  bool save(const FilePath& path, ImageFormat format = ImageFormat::Unspecified) const;
  bool saveDDS(const FilePath& path, DDSFormat format) const;

private:
  std::vector<Color> m_pixels;
  int32 m_width = 0;
  int32 m_height = 0;
};

namespace detail {

// Bilinear reduction to max(1, w / 2) x max(1, h / 2), corners onto corners (mip levels).
Image DownsampleHalf(const Image& src);

} // namespace detail

} // namespace tlv
