// Any bytes through tlv::gifIO::Decode (the first frame), then every composed frame of the
// imaging layer's bitmap: empty or consistent images, never a crash.
#include <cstddef>
#include <cstdint>

#include "FuzzImageCheck.hpp"
#include "image/GifIO.hpp"
#include "io/ByteArray.hpp"
#include "platform/imaging/Imaging.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tlv::ByteArray reader(data, size);
  tlv::fuzz::CheckImage(tlv::gifIO::Decode(reader));

  namespace imaging = tlv::platform::imaging;
  imaging::Bitmap bitmap = imaging::Bitmap::FromMemory(data, size);
  const std::size_t frameBytes = std::size_t(bitmap.width()) * bitmap.height() * 4;
  for (uint32_t i = 0; i < bitmap.frameCount(); ++i) {
    if (bitmap.selectActiveFrame(i) != imaging::Status::Ok) std::abort();
    const uint8_t* pixels = bitmap.scan0();
    if (!pixels || frameBytes == 0) std::abort();
    volatile uint8_t last = pixels[frameBytes - 1];
    (void)last;
  }
  return 0;
}
