#include "platform/media/Backend.hpp"

#include <cstdlib>
#include <cstring>
#include <iterator>

namespace tlv::platform::media {

bool CreateFFmpegBackend(Backend& out);
bool CreateNullBackend(Backend& out);

namespace {

constexpr BackendEntry Table[] = {
    {"ffmpeg", &CreateFFmpegBackend},
    {"null", &CreateNullBackend},
};

template <class F>
const void* untyped(F* f) {
  return reinterpret_cast<const void*>(f);
}

} // namespace

const void* Entry(const Functions& f, std::size_t i) {
  const void* const rows[FunctionCount] = {
      untyped(f.startup),          untyped(f.shutdown),         untyped(f.openOutput),
      untyped(f.hasEncoder),       untyped(f.openInput),        untyped(f.readInfo),
      untyped(f.closeInput),       untyped(f.startOutput),      untyped(f.finishOutput),
      untyped(f.closeOutput),      untyped(f.openAudioDecoder), untyped(f.readAudio),
      untyped(f.closeAudioDecoder), untyped(f.openAudioEncoder), untyped(f.writeAudio),
      untyped(f.closeAudioEncoder), untyped(f.openVideoEncoder), untyped(f.encodeVideo),
      untyped(f.closeVideoEncoder),
  };
  return i < FunctionCount ? rows[i] : nullptr;
}

const BackendEntry* Backends(std::size_t& count) {
  count = std::size(Table);
  return Table;
}

Backend CreateBackend() {
  Backend backend;
  const char* wanted = std::getenv("TLV_MEDIA_BACKEND");
  if (wanted && *wanted) {
    for (const BackendEntry& e : Table)
      if (std::strcmp(e.name, wanted) == 0 && e.create(backend)) return backend;
  }
  for (const BackendEntry& e : Table) {
    backend = Backend{};
    if (e.create(backend)) return backend;
  }
  return Backend{};
}

} // namespace tlv::platform::media
