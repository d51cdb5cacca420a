#pragma once
// The real back end: SDL2 audio output, stereo float. SDL's audio subsystem is started on the
// thread that starts the output; SDL video is never touched. The device callback runs as many
// passes as its buffer needs.
#include <string>
#include <vector>

#include "platform/audio/Backend.hpp"

namespace tlv::platform::audio {

class SdlOutput : public OutputBackend {
public:
  ~SdlOutput() override { stop(); }
  Result start(uint32 deviceIndex, uint32 rate, PassSource& source, uint32& grantedRate) override;
  void stop() override;
  std::string error() const override { return error_; }

private:
  static void callback(void* self, unsigned char* stream, int length);
  void fill(float* out, std::size_t frames);

  uint32 device_ = 0;
  bool subsystem_ = false;
  PassSource* source_ = nullptr;
  std::vector<float> pass_;
  std::size_t passFrames_ = 0;
  std::size_t pending_ = 0; // frames of pass_ not yet handed to the device
  std::string error_;
};

} // namespace tlv::platform::audio
