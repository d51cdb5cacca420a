// Any bytes through the MP3 component's decoder: a Wave that is empty or consistent.
#include <cstddef>
#include <cstdint>

#include "FuzzAudioCheck.hpp"
#include "audio/CMP3.hpp"
#include "io/ByteArray.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static tlv::CMP3 mp3;
  static const bool available = mp3.init();
  if (!available) __builtin_trap();
  tlv::ByteArray reader(data, size);
  tlv::fuzz::CheckWave(mp3.decode(reader));
  return 0;
}
