// Any bytes through tlv::jpegIO::Decode: an image that is empty or consistent, never a crash.
#include <cstddef>
#include <cstdint>

#include "FuzzImageCheck.hpp"
#include "image/JpegIO.hpp"
#include "io/ByteArray.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tlv::ByteArray reader(data, size);
  tlv::fuzz::CheckImage(tlv::jpegIO::Decode(reader));
  return 0;
}
