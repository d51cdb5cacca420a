// Any bytes through tlv::detail::decodeOggVorbis: a Wave that is empty or consistent, never a crash.
#include <cstddef>
#include <cstdint>

#include "FuzzAudioCheck.hpp"
#include "audio/OggVorbisCodec.hpp"
#include "io/ByteArray.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tlv::ByteArray reader(data, size);
  tlv::fuzz::CheckWave(tlv::detail::decodeOggVorbis(reader));
  return 0;
}
