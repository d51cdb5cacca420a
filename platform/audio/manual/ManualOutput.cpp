/*
 * Hands the started source one stereo pass of a hundredth of a second at a time, on the caller's
 * thread and only when run() is called.
 */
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
  frames.resize(std::size_t{passFrames()} * 2 * count);
  run(frames);
  return frames;
}

void ManualOutput::run(std::span<float> frames) {
  const std::size_t pass = std::size_t{passFrames()} * 2;
  if (!source_ || pass == 0) return;
  // Only whole passes run: at 44100 a pass is 882 floats, so a span of 2000 gets two and its last
  // 236 floats stay untouched.
  for (std::size_t at = 0; at + pass <= frames.size(); at += pass) source_->pass(frames.data() + at);
}

} // namespace tlv::platform::audio
