/*
 * Reads and writes PNG through libpng, with its input and output routed to the reader and writer
 * by callbacks. Decode first runs readHeader, which sets up the conversion to RGBA and reports the
 * resulting layout, then allocates the image and lets readRows fill it through row pointers.
 * Encode hands the image to writeImage row by row. The libpng calls that may jump on an error are
 * kept in these helpers, while the functions that own C++ objects see just a true or false.
 */
#include "image/PngIO.hpp"

#include <csetjmp>
#include <memory>
#include <vector>

#include <png.h>

#include "image/Image.hpp"
#include "io/IReader.hpp"
#include "io/IWriter.hpp"

namespace tlv::pngIO {

namespace {

// libpng reports errors by longjmp to the setjmp of the frame that called it. The frames
// that call setjmp below hold only plain C data, so the jump skips no destructor.

void silentError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void silentWarning(png_structp, png_const_charp) {}

// A short read is raised as a libpng error. It goes through silentError and lands at the setjmp of
// readHeader or readRows, so a truncated file comes back to Decode as false.
void readCallback(png_structp png, png_bytep dst, png_size_t length) {
  auto* reader = static_cast<IReader*>(png_get_io_ptr(png));
  if (reader->read(dst, static_cast<int64>(length)) != static_cast<int64>(length)) {
    png_error(png, "read past the end");
  }
}

struct WriteTarget {
  IWriter* writer;
  bool complete;
};

// A refused write is only recorded and libpng carries on to the end of the file. Encode looks at
// the flag afterwards, so one short write makes the result false even if later ones succeed.
void writeCallback(png_structp png, png_bytep src, png_size_t length) {
  auto* target = static_cast<WriteTarget*>(png_get_io_ptr(png));
  if (target->writer->write(src, length) != length) target->complete = false;
}

void flushCallback(png_structp) {}

// Owns both libpng structures. If the first cannot be created the second stays null, so valid()
// must be checked before either pointer is used.
class ReadStruct {
public:
  ReadStruct() {
    png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, silentError, silentWarning);
    if (png_) info_ = png_create_info_struct(png_);
  }
  ~ReadStruct() {
    if (png_) png_destroy_read_struct(&png_, info_ ? &info_ : nullptr, nullptr);
  }
  ReadStruct(const ReadStruct&) = delete;
  ReadStruct& operator=(const ReadStruct&) = delete;

  bool valid() const { return png_ && info_; }
  png_structp png() const { return png_; }
  png_infop info() const { return info_; }

private:
  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
};

class WriteStruct {
public:
  WriteStruct() {
    png_ = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, silentError, silentWarning);
    if (png_) info_ = png_create_info_struct(png_);
  }
  ~WriteStruct() {
    if (png_) png_destroy_write_struct(&png_, info_ ? &info_ : nullptr);
  }
  WriteStruct(const WriteStruct&) = delete;
  WriteStruct& operator=(const WriteStruct&) = delete;

  bool valid() const { return png_ && info_; }
  png_structp png() const { return png_; }
  png_infop info() const { return info_; }

private:
  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
};

struct Header {
  png_uint_32 width;
  png_uint_32 height;
  int channels;
  png_size_t rowBytes;
};

// Reads the header and sets up the transformations to 8-bit RGBA. False on a libpng error.
bool readHeader(png_structp png, png_infop info, Header* header) {
  // Set again in each helper, because a jump target dies when the function that set it returns.
  // The locals here need no cleanup if libpng jumps.
  if (setjmp(png_jmpbuf(png))) return false;

  // Larger images are refused by libpng as it reads IHDR, before anything is allocated.
  png_set_user_limits(png, Image::MaxSide, Image::MaxSide);
  png_read_info(png, info);

  png_uint_32 width = 0, height = 0;
  int bitDepth = 0, colorType = 0;
  png_get_IHDR(png, info, &width, &height, &bitDepth, &colorType, nullptr, nullptr, nullptr);

  // Looked up before the conversions are chosen: it decides whether alpha comes from the tRNS
  // chunk or is added as 255. Using both would give one channel too many.
  const bool hasTRNS = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (hasTRNS) png_set_tRNS_to_alpha(png);
  if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (bitDepth == 16) png_set_scale_16(png);
  if (bitDepth < 8) png_set_packing(png);
  if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  if ((colorType & PNG_COLOR_MASK_ALPHA) == 0 && !hasTRNS) png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  double fileGamma = 0.0;
  // Corrects from the file's gamma to a 2.2 display. A stored 0.45455 times 2.2 is about 1, so
  // such pixels stay as they are; a linear file with 1.0 is brightened.
  if (png_get_gAMA(png, info, &fileGamma) != 0) png_set_gamma(png, 2.2, fileGamma);
  png_set_interlace_handling(png);

  // Makes info describe the converted rows instead of the stored ones. A palette image 100 pixels
  // wide then reports 4 channels and 400 bytes per row, which Decode relies on.
  png_read_update_info(png, info);
  png_get_IHDR(png, info, &width, &height, &bitDepth, &colorType, nullptr, nullptr, nullptr);
  header->width = width;
  header->height = height;
  header->channels = png_get_channels(png, info);
  header->rowBytes = png_get_rowbytes(png, info);
  return true;
}

bool readRows(png_structp png, png_bytepp rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_image(png, rows);
  // Reads on to the end of the file after the pixels, so an error there refuses the image although
  // its rows are already filled.
  png_read_end(png, nullptr);
  return true;
}

// A width or height of 0 is an error to png_set_IHDR, so such an image ends as false here.
bool writeImage(png_structp png, png_infop info, const Image* image, int filterFlags) {
  if (setjmp(png_jmpbuf(png))) return false;
  const auto width = static_cast<png_uint_32>(image->width());
  const auto height = static_cast<png_uint_32>(image->height());
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_filter(png, 0, filterFlags);
  png_write_info(png, info);
  const auto* base = reinterpret_cast<png_const_bytep>(image->data());
  for (png_uint_32 y = 0; y < height; ++y) {
    png_write_row(png, base + static_cast<png_size_t>(y) * width * 4);
  }
  png_write_end(png, info);
  return true;
}

} // namespace

Image Decode(IReader& reader) {
  ReadStruct rs;
  if (!rs.valid()) return {};
  png_set_read_fn(rs.png(), &reader, readCallback);

  Header header{};
  if (!readHeader(rs.png(), rs.info(), &header)) return {};
  // The row pointers below step through the image by rowBytes, so any layout other than four bytes
  // per pixel would run past the pixels or leave gaps.
  if (header.width > static_cast<png_uint_32>(Image::MaxSide) ||
      header.height > static_cast<png_uint_32>(Image::MaxSide) || header.channels != 4 ||
      header.rowBytes != static_cast<png_size_t>(header.width) * 4) {
    return {};
  }

  Image image;
  image.resize(static_cast<int32>(header.width), static_cast<int32>(header.height));
  std::vector<png_bytep> rows(header.height);
  auto* base = reinterpret_cast<png_bytep>(image.data());
  for (png_uint_32 y = 0; y < header.height; ++y) rows[y] = base + static_cast<png_size_t>(y) * header.rowBytes;
  if (!readRows(rs.png(), rows.data())) return {};
  return image;
}

bool Encode(const Image& image, IWriter& writer, int32 filterFlags) {
  WriteStruct ws;
  if (!ws.valid()) return false;
  WriteTarget target{&writer, true};
  png_set_write_fn(ws.png(), &target, writeCallback, flushCallback);
  if (!writeImage(ws.png(), ws.info(), &image, filterFlags)) return false;
  return target.complete;
}

} // namespace tlv::pngIO
