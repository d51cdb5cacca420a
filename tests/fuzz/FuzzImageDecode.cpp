// Any bytes through format detection and the decoder it picks, as tlv::Image (reader) does.
#include <cstddef>
#include <cstdint>

#include "FuzzImageCheck.hpp"
#include "image/ImageImpl.hpp"
#include "io/ByteArray.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tlv::ByteArray reader(data, size);
  tlv::fuzz::CheckImage(tlv::imageImpl::Decode(reader, tlv::ImageFormat::Unspecified));
  return 0;
}
