#pragma once
// The test back end: no thread; the test runs each pass and reads the mix it made.
#include <span>
#include <vector>

#include "platform/audio/Backend.hpp"

namespace tlv::platform::audio {

class ManualOutput : public OutputBackend {
public:
  // grantRate 0 grants the rate asked for; else the device "runs" at grantRate.
  explicit ManualOutput(uint32 grantRate = 0) : grantRate_(grantRate) {}

  Result start(uint32 deviceIndex, uint32 rate, PassSource& source, uint32& grantedRate) override;
  void stop() override;

  bool running() const { return source_ != nullptr; }
  uint32 rate() const { return rate_; }
  uint32 passFrames() const { return rate_ / 100; }
  // Runs `count` passes and returns their frames, interleaved left and right; empty while stopped.
  std::vector<float> run(uint32 count = 1);
  // Runs as many whole passes as `frames` holds, into it; nothing while stopped.
  void run(std::span<float> frames);

private:
  uint32 grantRate_;
  uint32 rate_ = 0;
  PassSource* source_ = nullptr;
};

} // namespace tlv::platform::audio
