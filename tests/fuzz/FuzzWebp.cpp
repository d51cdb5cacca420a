// Any bytes through tlv::webpIO::Decode: an image that is empty or consistent, never a crash.
#include <cstddef>
#include <cstdint>

#include "FuzzImageCheck.hpp"
#include "image/WebpIO.hpp"
#include "io/ByteArray.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tlv::ByteArray reader(data, size);
  tlv::fuzz::CheckImage(tlv::webpIO::Decode(reader));
  return 0;
}
