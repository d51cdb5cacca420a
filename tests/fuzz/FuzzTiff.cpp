// Any bytes through tlv::tiffIO::Decode: an image that is empty or consistent, never a crash.
// Inputs that declare a larger picture than the cap of FuzzImageSize.hpp are skipped.
#include <cstddef>
#include <cstdint>

#include "FuzzImageCheck.hpp"
#include "FuzzImageSize.hpp"
#include "image/TiffIO.hpp"
#include "io/ByteArray.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!tlv::fuzz::WithinCap(tlv::ImageFormat::TIFF, data, size)) return 0;
  tlv::ByteArray reader(data, size);
  tlv::fuzz::CheckImage(tlv::tiffIO::Decode(reader));
  return 0;
}
