// Any bytes through tlv::detail::decodeOpus: a Wave that is empty or consistent, never a crash.
#include <cstddef>
#include <cstdint>

#include "FuzzAudioCheck.hpp"
#include "audio/OpusCodec.hpp"
#include "io/ByteArray.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tlv::ByteArray reader(data, size);
  tlv::fuzz::CheckWave(tlv::detail::decodeOpus(reader));
  return 0;
}
