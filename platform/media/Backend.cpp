#include "platform/media/Backend.hpp"

#include <iterator>

#include "platform/BackendChoice.hpp"

namespace tlv::platform::media {

bool CreateFFmpegBackend(Backend& out);
bool CreateNullBackend(Backend& out);

namespace {

constexpr const char* Variable = "TLV_MEDIA_BACKEND";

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
      untyped(f.startup),           untyped(f.shutdown),         untyped(f.openOutput),
      untyped(f.hasEncoder),        untyped(f.openInput),        untyped(f.readInfo),
      untyped(f.closeInput),        untyped(f.startOutput),      untyped(f.finishOutput),
      untyped(f.closeOutput),       untyped(f.openAudioDecoder), untyped(f.readAudio),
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

Backend CreateBackend(std::string& error) {
  Backend backend;
  const bool started = StartNamedOrFirst(
      Variable, std::span<const BackendEntry>(Table),
      [&](const BackendEntry& e) {
        backend = Backend{};
        return e.create(backend);
      },
      error);
  return started ? backend : Backend{};
}

Backend CreateBackend() {
  std::string error;
  Backend backend = CreateBackend(error);
  if (!error.empty()) Logger::Write(LogLevel::Error, FromUTF8(error));
  return backend;
}

} // namespace tlv::platform::media
