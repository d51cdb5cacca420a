// The back end without media: the libraries count as present, start-up succeeds, and every
// input and output is refused.
#include "platform/media/Backend.hpp"

namespace tlv::platform::media {

// Fills the caller's table in place with lambdas that capture nothing, so no entry depends on
// state that must outlive this call.
bool CreateNullBackend(Backend& out) {
  out.libraryPresent = [](LibraryGroup) { return true; };
  Functions& f = out.functions;
  f.startup = [] { return true; };
  f.shutdown = [] {};
  // The return type is spelled out because a bare `nullptr` would make the lambda return
  // `std::nullptr_t` instead of `Output*`.
  f.openOutput = [](const OutputIO&, const char*) -> Output* { return nullptr; };
  f.hasEncoder = [](const char*) { return false; };
  f.openInput = [](const InputIO&) -> Input* { return nullptr; };
  // The `MediaInfo` stays as the caller passed it, so it means nothing after false.
  f.readInfo = [](Input*, MediaInfo&) { return false; };
  f.closeInput = [](Input*) {};
  f.startOutput = [](Output*) { return false; };
  f.finishOutput = [](Output*) { return false; };
  f.closeOutput = [](Output*) {};
  f.openAudioDecoder = [](Input*, AudioStreamInfo&) -> Decoder* { return nullptr; };
  // The sample vector and the int are left untouched; the status alone carries the result.
  f.readAudio = [](Decoder*, std::vector<std::int16_t>&, int&) { return ReadStatus::Failed; };
  f.closeAudioDecoder = [](Decoder*) {};
  f.openAudioEncoder = [](Output*, const EncoderSettings&) -> Encoder* { return nullptr; };
  f.writeAudio = [](Encoder*, const std::int16_t*, std::size_t) { return false; };
  f.closeAudioEncoder = [](Encoder*) {};
  f.openVideoEncoder = [](const VideoEncoderSettings&) -> VideoEncoder* { return nullptr; };
  f.encodeVideo = [](VideoEncoder*, const std::uint8_t*, std::vector<std::uint8_t>&, bool&) { return false; };
  f.closeVideoEncoder = [](VideoEncoder*) {};
  return true;
}

} // namespace tlv::platform::media
