#include "platform/audio/manual/ManualOutput.hpp"

namespace tlv::platform::audio {

Result ManualOutput::start(uint32, uint32 rate, PassSource& source, uint32& grantedRate) {
  rate_ = grantRate_ ? grantRate_ : rate;
  grantedRate = rate_;
  source_ = &source;
  return Result::Ok;
}

void ManualOutput::stop() { source_ = nullptr; }

std::vector<float> ManualOutput::run(uint32 count) {
  std::vector<float> frames;
  if (!source_) return frames;
  const std::size_t pass = std::size_t{passFrames()} * 2;
  frames.resize(pass * count);
  for (uint32 i = 0; i < count; ++i) source_->pass(frames.data() + pass * i);
  return frames;
}

} // namespace tlv::platform::audio
