/*
 * Converts between a whole JPEG stream in memory and four-byte pixels through TurboJPEG. Decode
 * reads the source to its end, takes the size from the header, allocates the image and
 * decompresses straight into its pixels. Encode compresses into a buffer that the library
 * allocates and passes it to the writer in one call. The library handle and that buffer sit in
 * owners, so an early return releases them.
 */
#include "image/JpegIO.hpp"

#include <algorithm>
#include <memory>
#include <vector>

#include <turbojpeg.h>

#include "image/Image.hpp"
#include "io/IReader.hpp"
#include "io/IWriter.hpp"
#include "io/ReadAll.hpp"

namespace tlv::jpegIO {

namespace {

struct HandleDeleter {
  void operator()(void* handle) const { tjDestroy(handle); }
};
using Handle = std::unique_ptr<void, HandleDeleter>;

struct BufferDeleter {
  void operator()(unsigned char* buffer) const { tjFree(buffer); }
};
using Buffer = std::unique_ptr<unsigned char, BufferDeleter>;

} // namespace

Image Decode(IReader& reader) {
  std::vector<unsigned char> source;
  if (!detail::readAll(reader, source) || source.empty()) return {};

  Handle handle(tjInitDecompress());
  if (!handle) return {};
  int width = 0, height = 0, subsampling = 0, colorspace = 0;
  if (tjDecompressHeader3(handle.get(), source.data(), static_cast<unsigned long>(source.size()), &width, &height,
                          &subsampling, &colorspace) != 0 &&
      tjGetErrorCode(handle.get()) != TJERR_WARNING) {
    return {};
  }
  // Checked before the image is allocated, so a header that claims 60000 by 60000 costs no pixel
  // memory.
  if (width <= 0 || height <= 0 || width > Image::MaxSide || height > Image::MaxSide) return {};

  Image image(width, height);
  // A warning (a stream that ends early, extraneous bytes between markers) still gives the
  // picture, its missing part in grey; only an error refuses it.
  if (tjDecompress2(handle.get(), source.data(), static_cast<unsigned long>(source.size()),
                    reinterpret_cast<unsigned char*>(image.data()), width, width * 4, height, TJPF_RGBX, 0) != 0 &&
      tjGetErrorCode(handle.get()) != TJERR_WARNING) {
    return {};
  }
  return image;
}

bool Encode(const Image& image, IWriter& writer, int32 quality) {
  if (image.isEmpty()) return false;
  quality = std::clamp(quality, 0, 100);

  Handle handle(tjInitCompress());
  if (!handle) return false;
  // A null pointer with size 0 makes tjCompress2 allocate the output itself, which is why tjFree
  // has to release it.
  unsigned char* out = nullptr;
  unsigned long outSize = 0;
  const int result = tjCompress2(handle.get(), reinterpret_cast<const unsigned char*>(image.data()), image.width(),
                                 image.width() * 4, image.height(), TJPF_RGBX, &out, &outSize, TJSAMP_420, quality, 0);
  // Taken over before the result is tested, so memory left by a failed compression is freed too.
  Buffer buffer(out);
  if (result != 0 || !buffer || outSize == 0) return false;
  return writer.write(buffer.get(), outSize) == outSize;
}

} // namespace tlv::jpegIO
