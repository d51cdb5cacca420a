/*
 * Keeps a pixel vector and its two sides in step: constructors, resizes and moves change all three
 * together, so the vector holds width times height elements. Scaling wraps these buffers as OpenCV
 * matrices and lets cv::resize write straight into the destination, which therefore needs its
 * final size beforehand. Loading and saving hand over to imageImpl or a format's own encoder, and
 * failures come back as an empty image, an empty array or false. DownsampleHalf is a separate
 * bilinear path without OpenCV.
 */
#include "image/Image.hpp"

#include <algorithm>
#include <utility>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "image/DdsIO.hpp"
#include "image/ImageImpl.hpp"
#include "image/JpegIO.hpp"
#include "image/PngIO.hpp"
#include "io/MemoryWriter.hpp"
#include "io/SaveWhole.hpp"
#include "services/Logger.hpp"

namespace tlv {

namespace {

constexpr MessageID EmptyImageMessage = 85;

// Sides compared unsigned, so a negative side counts as too large.
constexpr bool tooLarge(int32 width, int32 height) {
  return static_cast<uint32>(width) > static_cast<uint32>(Image::MaxSide) ||
         static_cast<uint32>(height) > static_cast<uint32>(Image::MaxSide);
}

constexpr int32 clampSide(int32 side) { return std::clamp(side, 1, Image::MaxSide); }

// Auto compares against integer halves: from 101 x 101, a target of 50 x 50 still gets Lanczos
// because 101 / 2 is 50, while 49 on either side gives Area. Area averages the source pixels under
// each target pixel, which avoids aliasing in strong reductions.
int interpolationCode(Interpolation interpolation, int32 srcWidth, int32 srcHeight, int32 width, int32 height) {
  if (interpolation == Interpolation::Auto) {
    interpolation = (width >= srcWidth / 2 && height >= srcHeight / 2) ? Interpolation::Lanczos : Interpolation::Area;
  }
  switch (interpolation) {
  case Interpolation::Nearest: return cv::INTER_NEAREST;
  case Interpolation::Linear: return cv::INTER_LINEAR;
  case Interpolation::Cubic: return cv::INTER_CUBIC;
  case Interpolation::Area: return cv::INTER_AREA;
  case Interpolation::Lanczos: return cv::INTER_LANCZOS4;
  default: return cv::INTER_LINEAR;
  }
}

// Resamples src into dst (already sized, neither empty), wrapping both buffers without copies.
void resampleInto(const Image& src, Image& dst, Interpolation interpolation) {
  // The Mat constructor takes a non-const pointer, hence the cast; cv::resize only reads from this
  // one. Arguments go rows first, so height precedes width.
  const cv::Mat from(src.height(), src.width(), CV_8UC4, const_cast<Color*>(src.data()),
                     static_cast<std::size_t>(src.width()) * 4);
  // Size and type must equal what cv::resize is asked for, or it would allocate a buffer of its
  // own and leave dst unchanged.
  cv::Mat to(dst.height(), dst.width(), CV_8UC4, dst.data(), static_cast<std::size_t>(dst.width()) * 4);
  cv::resize(from, to, cv::Size(dst.width(), dst.height()), 0, 0,
             interpolationCode(interpolation, src.width(), src.height(), dst.width(), dst.height()));
}

} // namespace

Image::Image(int32 width, int32 height) {
  if (tooLarge(width, height)) return;
  m_pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  m_width = width;
  m_height = height;
}

Image::Image(int32 width, int32 height, const Color& color) {
  if (tooLarge(width, height)) return;
  m_pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), color);
  m_width = width;
  m_height = height;
}

Image::Image(const FilePath& path) : Image(imageImpl::Load(path)) {}

Image::Image(IReader& reader, ImageFormat format) : Image(imageImpl::Decode(reader, format)) {}

// A moved vector alone would leave the source's old sides behind, so they are exchanged for 0 to
// match its empty buffer.
Image::Image(Image&& other) noexcept
    : m_pixels(std::move(other.m_pixels)), m_width(std::exchange(other.m_width, 0)),
      m_height(std::exchange(other.m_height, 0)) {
  other.m_pixels.clear();
}

Image& Image::operator=(Image&& other) noexcept {
  if (this != &other) {
    m_pixels = std::move(other.m_pixels);
    other.m_pixels.clear();
    m_width = std::exchange(other.m_width, 0);
    m_height = std::exchange(other.m_height, 0);
  }
  return *this;
}

// Rows are not preserved when the width changes: going from 4 x 2 to 2 x 4, the pixel at x 0, y 1
// has index 4 and ends up at x 0, y 2.
void Image::resize(int32 width, int32 height) {
  if (tooLarge(width, height)) {
    m_pixels = {};
    m_width = m_height = 0;
    return;
  }
  if (width == m_width && height == m_height) return;
  m_pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  m_width = width;
  m_height = height;
}

void Image::resize(int32 width, int32 height, const Color& color) {
  if (tooLarge(width, height)) {
    m_pixels = {};
    m_width = m_height = 0;
    return;
  }
  if (width == m_width && height == m_height) return;
  m_pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), color);
  m_width = width;
  m_height = height;
}

void Image::swapRB() {
  for (Color& c : m_pixels) std::swap(c.r, c.b);
}

void Image::scaleTo(Image& dst, int32 width, int32 height, Interpolation interpolation) const {
  // Resizing dst first would destroy the source when both are one object, so scale works through a
  // temporary instead.
  if (&dst == this) {
    dst.scale(width, height, interpolation);
    return;
  }
  if (isEmpty()) {
    dst = Image();
    return;
  }
  width = clampSide(width);
  height = clampSide(height);
  if (width == m_width && height == m_height) {
    dst = *this;
    return;
  }
  dst.resize(width, height);
  resampleInto(*this, dst, interpolation);
}

void Image::scaleTo(Image& dst, const Size& size, Interpolation interpolation) const {
  scaleTo(dst, size.width, size.height, interpolation);
}

Image& Image::scale(int32 width, int32 height, Interpolation interpolation) {
  if (isEmpty()) return *this;
  width = clampSide(width);
  height = clampSide(height);
  if (width == m_width && height == m_height) return *this;
  Image resampled(width, height);
  resampleInto(*this, resampled, interpolation);
  // The swap takes over the new buffer without a copy; the old pixels go when resampled is
  // destroyed.
  m_pixels.swap(resampled.m_pixels);
  m_width = width;
  m_height = height;
  return *this;
}

Image Image::scaled(int32 width, int32 height, Interpolation interpolation) const {
  if (isEmpty()) return *this;
  width = clampSide(width);
  height = clampSide(height);
  if (width == m_width && height == m_height) return *this;
  Image resampled(width, height);
  resampleInto(*this, resampled, interpolation);
  return resampled;
}

Image Image::scaled(const Size& size, Interpolation interpolation) const {
  return scaled(size.width, size.height, interpolation);
}

Image Image::fitted(int32 maxWidth, int32 maxHeight, bool allowScaleUp, Interpolation interpolation) const {
  if (isEmpty()) return *this;
  // Capping the box at the image's own sides keeps both ratios at 1 or below.
  if (!allowScaleUp) {
    maxWidth = std::min(maxWidth, m_width);
    maxHeight = std::min(maxHeight, m_height);
  }
  const double sy = static_cast<double>(maxHeight) / m_height;
  const double sx = static_cast<double>(maxWidth) / m_width;
  int32 width = 0, height = 0;
  // The smaller ratio decides. A 400 x 200 image in a 100 x 100 box has sx 0.25 and sy 0.5, so the
  // width becomes 100 and the height 50. The other side is truncated and held at 1 or more, as for
  // 1000 x 1 in 10 x 10, where 0.01 would become 0.
  if (sy > sx) {
    width = maxWidth;
    height = std::max(1, static_cast<int32>(m_height * sx));
  } else {
    height = maxHeight;
    width = std::max(1, static_cast<int32>(m_width * sy));
  }
  return scaled(width, height, interpolation);
}

ByteArray Image::encodeJPEG(int32 quality) const {
  if (isEmpty()) return {};
  MemoryWriter writer;
  if (!jpegIO::Encode(*this, writer, quality)) return {};
  return writer.retrieve();
}

ByteArray Image::encodePNG(int32 filterFlags) const {
  if (isEmpty()) return {};
  MemoryWriter writer;
  if (!pngIO::Encode(*this, writer, filterFlags)) return {};
  return writer.retrieve();
}

bool Image::save(const FilePath& path, ImageFormat format) const {
  if (isEmpty()) {
    Logger::WriteMessage(LogLevel::Fail, EmptyImageMessage, u"Image::save", path);
    return false;
  }
  // An unknown extension leaves Unspecified, which imageImpl::Save answers with false.
  if (format == ImageFormat::Unspecified) format = imageImpl::FormatFromExtension(path);
  return imageImpl::Save(*this, format, path);
}

bool Image::saveDDS(const FilePath& path, DDSFormat format) const {
  if (isEmpty()) {
    Logger::WriteMessage(LogLevel::Fail, EmptyImageMessage, u"Image::saveDDS", path);
    return false;
  }
  return detail::saveWhole(path, [&](IWriter& writer) { return ddsIO::Encode(*this, writer, format); });
}

namespace detail {

Image DownsampleHalf(const Image& src) {
  if (src.isEmpty()) return {};
  const int32 width = src.width();
  const int32 height = src.height();
  const int32 dw = std::max(1, width / 2);
  const int32 dh = std::max(1, height / 2);
  // Steps between samples are chosen so that first and last map onto first and last: width 8 gives
  // 4 columns with a step of 7 / 3, reaching 0 and 7. The inner max avoids a division by zero when
  // a target side is 1, where just position 0 is sampled.
  const float fx = static_cast<float>(width - 1) / static_cast<float>(std::max(dw - 1, 1));
  const float fy = static_cast<float>(height - 1) / static_cast<float>(std::max(dh - 1, 1));

  Image dst(dw, dh);
  Color* out = dst.data();
  for (int32 i = 0; i < dh; ++i) {
    const float y = static_cast<float>(i) * fy;
    const int32 y0 = static_cast<int32>(y);
    const float ty = y - static_cast<float>(y0);
    // On the last source row there is no row below, so it is blended with itself.
    const int32 y1 = std::min(y0 + 1, height - 1);
    const Color* row0 = src[y0];
    const Color* row1 = src[y1];
    for (int32 j = 0; j < dw; ++j) {
      const float x = static_cast<float>(j) * fx;
      const int32 x0 = static_cast<int32>(x);
      const float tx = x - static_cast<float>(x0);
      const int32 x1 = std::min(x0 + 1, width - 1);
      const auto mix = [&](uint8 Color::*channel) {
        const float top =
            static_cast<float>(row0[x0].*channel) * (1.0f - tx) + static_cast<float>(row0[x1].*channel) * tx;
        const float bottom =
            static_cast<float>(row1[x0].*channel) * (1.0f - tx) + static_cast<float>(row1[x1].*channel) * tx;
        // The cast truncates, so 127.9 becomes 127.
        return static_cast<uint8>(top * (1.0f - ty) + bottom * ty);
      };
      *out++ = Color(mix(&Color::r), mix(&Color::g), mix(&Color::b), mix(&Color::a));
    }
  }
  return dst;
}

} // namespace detail

} // namespace tlv
