// Any bytes through tlv::gifIO::Decode (the first frame), then every composed frame of the
// imaging layer's bitmap, and the animation's images as the imaging component builds them:
// empty or consistent images within the animation bound, never a crash. Inputs whose screen
// times their frames exceed the cap of FuzzImageSize.hpp are skipped.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "FuzzImageCheck.hpp"
#include "FuzzImageSize.hpp"
#include "image/CGDIPlus.hpp"
#include "image/GifIO.hpp"
#include "io/ByteArray.hpp"
#include "platform/imaging/Imaging.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!tlv::fuzz::WithinCap(tlv::ImageFormat::GIF, data, size)) return 0;
  tlv::ByteArray reader(data, size);
  tlv::fuzz::CheckImage(tlv::gifIO::Decode(reader));

  namespace imaging = tlv::platform::imaging;
  imaging::Bitmap bitmap = imaging::Bitmap::FromMemory(data, size);
  const std::size_t frameBytes = std::size_t(bitmap.width()) * bitmap.height() * 4;
  for (uint32_t i = 0; i < bitmap.frameCount(); ++i) {
    if (bitmap.selectActiveFrame(i) != imaging::Status::Ok) break; // nothing after a failed frame
    const uint8_t* pixels = bitmap.scan0();
    if (!pixels || frameBytes == 0) std::abort();
    volatile uint8_t last = pixels[frameBytes - 1];
    (void)last;
  }

  imaging::Bitmap again = imaging::Bitmap::FromMemory(data, size);
  const tlv::Array<tlv::Image> frames = tlv::detail::animatedFrames(again);
  std::size_t pixels = 0;
  for (const tlv::Image& frame : frames) {
    tlv::fuzz::CheckImage(frame);
    if (frame.width() != int32_t(again.width()) || frame.height() != int32_t(again.height())) std::abort();
    pixels += frame.numPixels();
  }
  if (pixels > (std::size_t{1} << 28) || frames.size() > again.frameCount()) std::abort();
  return 0;
}
