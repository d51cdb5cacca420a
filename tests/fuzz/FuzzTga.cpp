// Any bytes through tlv::tgaIO::Decode: an image that is empty or consistent, never a crash.
#include <cstddef>
#include <cstdint>

#include "FuzzImageCheck.hpp"
#include "image/TgaIO.hpp"
#include "io/ByteArray.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tlv::ByteArray reader(data, size);
  tlv::fuzz::CheckImage(tlv::tgaIO::Decode(reader));
  return 0;
}
