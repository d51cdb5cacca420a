// Any bytes through format detection and the decoder it picks, as tlv::Image (reader) does.
// Inputs that declare a larger picture than the cap of FuzzImageSize.hpp are skipped.
#include <cstddef>
#include <cstdint>

#include "FuzzImageCheck.hpp"
#include "FuzzImageSize.hpp"
#include "image/ImageImpl.hpp"
#include "io/ByteArray.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tlv::ByteArray reader(data, size);
  if (!tlv::fuzz::WithinCap(tlv::imageImpl::FormatFromData(reader, tlv::FilePath()), data, size)) return 0;
  tlv::fuzz::CheckImage(tlv::imageImpl::Decode(reader, tlv::ImageFormat::Unspecified));
  return 0;
}
