#include "image/CGDIPlus.hpp"

#include <algorithm>
#include <vector>

#include "core/Format.hpp"
#include "image/GifEncoder.hpp"
#include "image/Image.hpp"
#include "image/ImageImpl.hpp"
#include "io/ByteArray.hpp"
#include "io/IReader.hpp"
#include "io/IWriter.hpp"
#include "io/SaveWhole.hpp"
#include "services/Logger.hpp"

namespace tlv {

namespace imaging = platform::imaging;

namespace {

constexpr MessageID MessageStartupFailed = 74;
constexpr MessageID MessageNoTIFF = 75;
constexpr MessageID MessageNoGIF = 76;

// The pixels of all frames of one animation together: those of one picture of the largest size
// (256 MiB of colours), whatever few bytes the file takes.
constexpr uint64 MaxAnimationPixels = uint64{Image::MaxSide} * Image::MaxSide;

// The active frame of a bitmap as an image; empty when a side exceeds the image limit.
Image FrameImage(const imaging::Bitmap& bitmap) {
  const uint32 width = bitmap.width();
  const uint32 height = bitmap.height();
  if (width > uint32(Image::MaxSide) || height > uint32(Image::MaxSide)) return {};
  Image image{int32(width), int32(height)};
  const uint8* scan = bitmap.scan0();
  if (!scan || image.isEmpty()) return image;
  const std::size_t stride = std::size_t(bitmap.stride()) / 4 * 4;
  for (uint32 y = 0; y < height; ++y) {
    const uint8* in = scan + y * stride;
    Color* out = image[int32(y)];
    for (uint32 x = 0; x < width; ++x) out[x] = Color(in[4 * x + 2], in[4 * x + 1], in[4 * x], in[4 * x + 3]);
  }
  return image;
}

// A bitmap over a copy of the image with r and b exchanged (ARGB).
imaging::Bitmap BitmapOf(const Image& image) {
  Image copy = image;
  copy.swapRB();
  return imaging::Bitmap::FromPixels(copy.width(), copy.height(), copy.width() * 4, copy.data());
}

bool Encode(imaging::EncoderId encoder, const Image& image, std::vector<uint8>& bytes) {
  // The imaging layer writes GIF files with this folder's encoder.
  static const bool gifInstalled = (imaging::SetGifStillEncoder(&gifIO::EncodeStill), true);
  (void)gifInstalled;
  const imaging::Bitmap bitmap = BitmapOf(image);
  return bitmap.save(encoder, bytes) == imaging::Status::Ok;
}

bool EncodeTo(imaging::EncoderId encoder, IWriter& writer, const Image& image) {
  std::vector<uint8> bytes;
  if (!Encode(encoder, image, bytes)) return false;
  return writer.write(bytes.data(), bytes.size()) == bytes.size();
}

} // namespace

namespace detail {

Image decodeWithImaging(IReader& reader) {
  const int64 size = reader.size() - reader.getPos();
  if (!reader.isOpened() || size <= 0) return {};
  std::vector<uint8> bytes(static_cast<std::size_t>(size));
  if (reader.read(bytes.data(), size) != size) return {};
  imaging::Bitmap bitmap = imaging::Bitmap::FromMemory(bytes.data(), bytes.size());
  if (bitmap.status() == imaging::Status::UnknownImageFormat) {
    // Not a GIF: the engine's own decoders read the other formats.
    ByteArray copy(std::move(bytes));
    return imageImpl::Decode(copy, ImageFormat::Unspecified);
  }
  return FrameImage(bitmap);
}

Array<Image> animatedFrames(imaging::Bitmap& bitmap) {
  if (bitmap.frameDimensionsCount() == 0) return {};
  // Every frame is a whole screen: a few bytes a frame must not claim gigabytes.
  const uint64 frameCount = bitmap.frameCount();
  const uint64 pixels = frameCount * bitmap.width() * bitmap.height();
  if (pixels > MaxAnimationPixels) {
    Logger::Write(LogLevel::Fail, u"GDI+: アニメーション GIF の全フレームの画素数 " + Format(pixels) + u" が上限 " +
                                      Format(MaxAnimationPixels) + u" を超えています。");
    return {};
  }
  Array<Image> frames;
  frames.reserve(frameCount);
  for (uint32 i = 0; i < frameCount; ++i) {
    // A frame whose data fails ends the animation, as the end of the file does.
    if (bitmap.selectActiveFrame(i) != imaging::Status::Ok) break;
    frames.push_back(FrameImage(bitmap));
  }
  return frames;
}

bool saveWithImaging(imaging::EncoderId encoder, const FilePath& path, const Image& image) {
  std::vector<uint8> bytes;
  if (image.isEmpty() || !Encode(encoder, image, bytes)) return false;
  // The writer creates the missing parent folders.
  return detail::saveWhole(path,
                           [&](IWriter& writer) { return writer.write(bytes.data(), bytes.size()) == bytes.size(); });
}

} // namespace detail

CGDIPlus::CGDIPlus() = default;

CGDIPlus::~CGDIPlus() {
  if (m_token != 0) imaging::Shutdown(m_token);
}

bool CGDIPlus::init() {
  if (imaging::Startup(m_token) != imaging::Status::Ok) {
    Logger::WriteMessage(LogLevel::Error, MessageStartupFailed);
    return false;
  }
  for (const imaging::EncoderInfo& encoder : imaging::ImageEncoders()) {
    if (encoder.mimeType == u"image/tiff") m_tiffEncoder = encoder.id;
    if (encoder.mimeType == u"image/gif") m_gifEncoder = encoder.id;
  }
  if (!m_tiffEncoder) Logger::WriteMessage(LogLevel::Warning, MessageNoTIFF);
  if (!m_gifEncoder) Logger::WriteMessage(LogLevel::Warning, MessageNoGIF);
  return true;
}

Image CGDIPlus::decode(IReader& reader) { return detail::decodeWithImaging(reader); }

bool CGDIPlus::saveGIF(const FilePath& path, const Image& image) {
  return m_gifEncoder && detail::saveWithImaging(*m_gifEncoder, path, image);
}

bool CGDIPlus::encodeGIF(IWriter& writer, const Image& image) {
  return m_gifEncoder && EncodeTo(*m_gifEncoder, writer, image);
}

bool CGDIPlus::saveTIFF(const FilePath& path, const Image& image) {
  return m_tiffEncoder && detail::saveWithImaging(*m_tiffEncoder, path, image);
}

bool CGDIPlus::encodeTIFF(IWriter& writer, const Image& image) {
  return m_tiffEncoder && EncodeTo(*m_tiffEncoder, writer, image);
}

Array<Image> CGDIPlus::loadAnimatedGIF(const FilePath& path) {
  imaging::Bitmap bitmap = imaging::Bitmap::FromFile(path);
  return detail::animatedFrames(bitmap);
}

} // namespace tlv
