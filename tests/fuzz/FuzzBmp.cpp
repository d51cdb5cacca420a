// Any bytes through tlv::bmpIO::Decode: an image that is empty or consistent, never a crash.
#include <cstddef>
#include <cstdint>

#include "FuzzImageCheck.hpp"
#include "image/BmpIO.hpp"
#include "io/ByteArray.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tlv::ByteArray reader(data, size);
  tlv::fuzz::CheckImage(tlv::bmpIO::Decode(reader));
  return 0;
}
