// Any bytes through the media framework's demuxers and decoders, and its tag reading: a Wave
// that is empty or consistent, and no crash.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "FuzzAudioCheck.hpp"
#include "core/TextConversion.hpp"
#include "io/ByteArray.hpp"
#include "media/CMF.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static tlv::CMF mf;
  static const bool started = mf.init();
  if (!started) __builtin_trap();
  tlv::ByteArray reader(data, size);
  tlv::fuzz::CheckWave(mf.decode(reader));
  // The tag path reads by file name.
  static const std::string path = "/tmp/fuzz_media_" + std::to_string(::getpid());
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    (void)mf.getAudioMetadata(tlv::FromUTF8(path));
    std::remove(path.c_str());
  }
  return 0;
}
