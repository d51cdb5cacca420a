/*
 * Decides which codec handles a picture and calls it. Loading opens the file, peeks at its leading
 * bytes and passes the same reader on to the matching decoder; PPM files are instead reopened by
 * path. Saving picks one of three routes: GIF through its own save function, TIFF through the
 * imaging component, and the other formats through encodeAs into a writer supplied by saveWhole.
 * Unspecified ends in an empty image or false.
 */
#include "image/ImageImpl.hpp"

#include <array>
#include <cstring>

#include "image/BmpIO.hpp"
#include "image/CGDIPlus.hpp"
#include "image/DdsIO.hpp"
#include "image/GifIO.hpp"
#include "image/Image.hpp"
#include "image/Jpeg2000IO.hpp"
#include "image/JpegIO.hpp"
#include "image/PngIO.hpp"
#include "image/PpmIO.hpp"
#include "image/TgaIO.hpp"
#include "image/TiffIO.hpp"
#include "image/WebpIO.hpp"
#include "io/BinaryReader.hpp"
#include "io/SaveWhole.hpp"
#include "services/Logger.hpp"
#include "services/TalvoEngine.hpp"

namespace tlv::imageImpl {

namespace {

// The save parameters of each format.
constexpr int32 PngFilterFlags = 248;
constexpr int32 JpegQuality = 90;
constexpr double Jpeg2000Rate = 10.0;
constexpr double WebpQuality = 95.0;
constexpr int32 WebpEffort = 1;

// Enough for the longest reach below: "WEBPVP8" starts at offset 8 and ends before offset 15.
constexpr std::size_t SignatureLength = 16;
using Signature = std::array<unsigned char, SignatureLength>;

// Precondition: offset plus the number of bytes stays within SignatureLength, since head is
// indexed directly.
bool matches(const Signature& head, std::size_t offset, std::initializer_list<unsigned char> bytes) {
  std::size_t i = offset;
  for (const unsigned char b : bytes) {
    if (head[i++] != b) return false;
  }
  return true;
}

bool matches(const Signature& head, std::size_t offset, const char* text) {
  return std::memcmp(head.data() + offset, text, std::strlen(text)) == 0;
}

// Content tests come first, so a PNG named .tga is still decoded as PNG. TGA has no leading
// signature and is recognised by name alone; PPM is found by name or by P3, the mark of its text
// form. With the empty path that Decode passes, just the byte tests can match.
ImageFormat formatFromSignature(const Signature& h, const FilePath& path) {
  if (matches(h, 0, "DDS ")) return ImageFormat::DDS;
  if (matches(h, 0, {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A})) return ImageFormat::PNG;
  // Bytes 4 and 5 hold the segment length, which varies, so they are skipped and the tag is tested
  // at offset 6.
  if ((matches(h, 0, {0xFF, 0xD8, 0xFF, 0xE0}) && matches(h, 6, "JFIF")) ||
      (matches(h, 0, {0xFF, 0xD8, 0xFF, 0xE1}) && matches(h, 6, "Exif"))) {
    return ImageFormat::JPEG;
  }
  if (matches(h, 0, {0x00, 0x00, 0x00, 0x0C, 0x6A, 0x50, 0x20, 0x20, 0x0D, 0x0A, 0x87, 0x0A})) {
    return ImageFormat::JPEG2000;
  }
  if (matches(h, 0, "BM")) return ImageFormat::BMP;
  // Bytes 4 to 7 are the RIFF size, and other RIFF files such as WAV differ at offset 8.
  if (matches(h, 0, "RIFF") && matches(h, 8, "WEBPVP8")) return ImageFormat::WebP;
  if (matches(h, 0, "GIF")) return ImageFormat::GIF;
  // Little-endian and big-endian TIFF, each with 42 in its own byte order.
  if (matches(h, 0, {0x49, 0x49, 0x2A, 0x00}) || matches(h, 0, {0x4D, 0x4D, 0x00, 0x2A})) return ImageFormat::TIFF;
  const String lowered = path.lowercased();
  if (lowered.endsWith(u".ppm") || matches(h, 0, "P3")) return ImageFormat::PPM;
  if (lowered.endsWith(u".tga")) return ImageFormat::TGA;
  return ImageFormat::Unspecified;
}

Image decodeAs(IReader& reader, ImageFormat format) {
  switch (format) {
  case ImageFormat::DDS: return ddsIO::Decode(reader);
  case ImageFormat::PNG: return pngIO::Decode(reader);
  case ImageFormat::JPEG: return jpegIO::Decode(reader);
  case ImageFormat::JPEG2000: return jpeg2000IO::Decode(reader);
  case ImageFormat::BMP: return bmpIO::Decode(reader);
  case ImageFormat::WebP: return webpIO::Decode(reader);
  case ImageFormat::GIF: return gifIO::Decode(reader);
  case ImageFormat::TIFF: return tiffIO::Decode(reader);
  case ImageFormat::TGA: return tgaIO::Decode(reader);
  case ImageFormat::PPM: return ppmIO::Decode(reader);
  default: return {};
  }
}

// GIF and TIFF are absent because Save routes them to functions that take a path rather than a
// writer.
bool encodeAs(const Image& image, IWriter& writer, ImageFormat format) {
  switch (format) {
  case ImageFormat::DDS: return ddsIO::Encode(image, writer, DDSFormat::RGBA8);
  case ImageFormat::PNG: return pngIO::Encode(image, writer, PngFilterFlags);
  case ImageFormat::JPEG: return jpegIO::Encode(image, writer, JpegQuality);
  case ImageFormat::JPEG2000: return jpeg2000IO::Encode(image, writer, Jpeg2000Rate);
  case ImageFormat::BMP: return bmpIO::Encode(image, writer);
  case ImageFormat::WebP: return webpIO::Encode(image, writer, WebpQuality, WebpEffort);
  case ImageFormat::TGA: return tgaIO::Encode(image, writer);
  case ImageFormat::PPM: return ppmIO::Encode(image, writer);
  default: return false;
  }
}

// TIFF files are written by the imaging component, or by its layer when no engine runs.
bool saveTIFF(const FilePath& path, const Image& image) {
  if (ITalvoGDIPlus* imaging = TalvoEngine::GetGDIPlus()) return imaging->saveTIFF(path, image);
  return detail::saveWithImaging(platform::imaging::EncoderId::TIFF, path, image);
}

} // namespace

ImageFormat FormatFromExtension(const FilePath& path) {
  struct Entry {
    const char16_t* extension;
    ImageFormat format;
  };
  static constexpr Entry table[] = {
      {u"dds", ImageFormat::DDS},   {u"png", ImageFormat::PNG},      {u"jpg", ImageFormat::JPEG},
      {u"jpeg", ImageFormat::JPEG}, {u"jp2", ImageFormat::JPEG2000}, {u"bmp", ImageFormat::BMP},
      {u"webp", ImageFormat::WebP}, {u"gif", ImageFormat::GIF},      {u"tif", ImageFormat::TIFF},
      {u"tiff", ImageFormat::TIFF}, {u"tga", ImageFormat::TGA},      {u"ppm", ImageFormat::PPM},
  };
  // The comparison is exact against lower-case keys without a dot.
  const String extension = FileSystem::Extension(path);
  for (const Entry& e : table) {
    if (extension == e.extension) return e.format;
  }
  return ImageFormat::Unspecified;
}

ImageFormat FormatFromData(IReader& reader, const FilePath& path) {
  if (!reader.isOpened()) return ImageFormat::Unspecified;
  Signature head{};
  // lookahead leaves the position alone, so the decoder afterwards starts at the first signature
  // byte. Fewer than 16 bytes count as no match even where a shorter signature would fit.
  if (reader.lookahead(head.data(), static_cast<int64>(SignatureLength)) < static_cast<int64>(SignatureLength)) {
    return ImageFormat::Unspecified;
  }
  return formatFromSignature(head, path);
}

Image Load(const FilePath& path) {
  BinaryReader reader(path);
  if (!reader.isOpened()) {
    Logger::Write(LogLevel::Fail, u"imageImpl::Load() : ファイル\"" + path + u"\" を開けませんでした。");
    return {};
  }
  const ImageFormat format = FormatFromData(reader, path);
  if (format == ImageFormat::PPM) {
    // DecodeFile works from the path itself, so this reader is closed first.
    reader.close();
    return ppmIO::DecodeFile(path);
  }
  Image image = decodeAs(reader, format);
  reader.close();
  return image;
}

Image Decode(IReader& reader, ImageFormat format) {
  if (!reader.isOpened()) return {};
  // A format named by the caller skips detection and goes straight to its decoder.
  if (format == ImageFormat::Unspecified) format = FormatFromData(reader, FilePath());
  return decodeAs(reader, format);
}

bool Save(const Image& image, ImageFormat format, const FilePath& path) {
  switch (format) {
  // true selects the GDI+ route rather than the engine's encoder.
  case ImageFormat::GIF: return gifIO::Save(image, path, true);
  case ImageFormat::TIFF: return saveTIFF(path, image);
  case ImageFormat::DDS:
  case ImageFormat::PNG:
  case ImageFormat::JPEG:
  case ImageFormat::JPEG2000:
  case ImageFormat::BMP:
  case ImageFormat::WebP:
  case ImageFormat::TGA:
  case ImageFormat::PPM: {
    // A file that cannot be created, or that does not take every byte, is a failed save.
    return detail::saveWhole(path, [&](IWriter& writer) { return encodeAs(image, writer, format); });
  }
  default: return false;
  }
}

} // namespace tlv::imageImpl
