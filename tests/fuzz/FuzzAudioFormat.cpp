// Any bytes through the format detection of audio files: a known format, the reader unmoved.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "audio/AudioFile.hpp"
#include "io/ByteArray.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tlv::ByteArray reader(data, size);
  const auto format = tlv::detail::audioFormatFromMagic(reader, u"hint.mp3");
  if (static_cast<int>(format) < 0 || static_cast<int>(format) > 6 || reader.getPos() != 0) std::abort();
  return 0;
}
