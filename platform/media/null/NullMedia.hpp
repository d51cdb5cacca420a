/*
 * Answers each call of the back end interface with a constant, reading no argument and keeping no
 * state, so calls may come in any order. Refusal first shows at the open calls and `hasEncoder`,
 * after presence and start-up have succeeded. The open calls hand out null, so the close calls
 * have nothing to release.
 */
#pragma once
// The back end without media: the libraries count as present, start-up succeeds, and every
// input, output and player is refused.
#include "platform/media/Player.hpp"

namespace tlv::platform::media {

class NullMedia : public Backend {
public:
  bool libraryPresent(LibraryGroup) override { return true; }
  bool startup() override { return true; }
  void shutdown() override {}
  Output* openOutput(const OutputIO&, const char*) override { return nullptr; }
  bool hasEncoder(const char*) override { return false; }
  Input* openInput(const InputIO&) override { return nullptr; }
  // Nothing is written to the `MediaInfo`; false is the whole answer.
  bool readInfo(Input*, MediaInfo&) override { return false; }
  void closeInput(Input*) override {}
  bool startOutput(Output*) override { return false; }
  bool finishOutput(Output*) override { return false; }
  void closeOutput(Output*) override {}
  Decoder* openAudioDecoder(Input*, AudioStreamInfo&) override { return nullptr; }
  ReadStatus readAudio(Decoder*, std::vector<std::int16_t>&, int&) override { return ReadStatus::Failed; }
  void closeAudioDecoder(Decoder*) override {}
  Encoder* openAudioEncoder(Output*, const EncoderSettings&) override { return nullptr; }
  bool writeAudio(Encoder*, const std::int16_t*, std::size_t) override { return false; }
  void closeAudioEncoder(Encoder*) override {}
  VideoEncoder* openVideoEncoder(const VideoEncoderSettings&) override { return nullptr; }
  bool encodeVideo(VideoEncoder*, const std::uint8_t*, std::vector<std::uint8_t>&, bool&) override { return false; }
  void closeVideoEncoder(VideoEncoder*) override {}
  // The result is an empty pointer, to be tested before use.
  std::unique_ptr<PlayerBackend> createPlayer() override { return nullptr; }
};

} // namespace tlv::platform::media
