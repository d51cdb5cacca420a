// Any bytes through tlv::ddsIO::Decode: an image that is empty or consistent, never a crash.
#include <cstddef>
#include <cstdint>

#include "FuzzImageCheck.hpp"
#include "image/DdsIO.hpp"
#include "io/ByteArray.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tlv::ByteArray reader(data, size);
  tlv::fuzz::CheckImage(tlv::ddsIO::Decode(reader));
  return 0;
}
