/*
 * Runs a mixer voice through a playback: a buffer is submitted, start sets it going, and the
 * voice's queue count tells whether anything is left to play. Volume and speed are clamped and
 * remembered, so a repeated value makes no mixer call. The 3D settings go straight to the voice
 * and leave the remembered speed as it was.
 */
#include "audio/SourceVoice.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "services/Logger.hpp"

namespace tlv {

namespace au = platform::audio;

void SourceVoice::stop() {
  started_ = false;
  if (voice_) voice_->stop();
}

bool SourceVoice::start() {
  if (!voice_) return false;
  au::VoiceState state;
  voice_->getState(state);
  // An empty queue means the last buffer has run out, so the flag is stale and the voice may start
  // again.
  if (state.buffersQueued == 0) started_ = false;
  if (started_) return false;
  if (au::Failed(voice_->start())) {
    Logger::Write(LogLevel::Fail, u"Sound: Start failed");
    return false;
  }
  started_ = true;
  return true;
}

bool SourceVoice::isPlaying() const {
  if (!voice_) return false;
  au::VoiceState state;
  voice_->getState(state);
  return state.buffersQueued != 0;
}

void SourceVoice::setVolume(const Vec2& v) {
  const double left = std::clamp(v.x, 0.0, 1.0), right = std::clamp(v.y, 0.0, 1.0);
  if (left == volume_.x && right == volume_.y) return;
  volume_ = {left, right};
  if (!voice_) return;
  const float volumes[2] = {static_cast<float>(left), static_cast<float>(right)};
  // A mono (3D) voice has one channel: it takes the left volume.
  if (au::Failed(voice_->setChannelVolumes(2, volumes))) voice_->setChannelVolumes(1, volumes);
}

void SourceVoice::setSpeed(double s) {
  s = std::clamp(s, minSpeed_, maxSpeed_);
  if (s == speed_) return;
  speed_ = s;
  if (voice_) voice_->setFrequencyRatio(static_cast<float>(s));
}

bool SourceVoice::submit(const au::Buffer& buffer) {
  // Clearing the flag lets the next start reach the voice even while an earlier buffer is still
  // queued.
  started_ = false;
  if (!voice_ || au::Failed(voice_->submitSourceBuffer(buffer))) {
    Logger::Write(LogLevel::Fail, u"Sound: SubmitSourceBuffer failed");
    return false;
  }
  return true;
}

bool SourceVoice::apply3D(const au::Voice* destination, const au::DspSettings& dsp) {
  return voice_ && Apply3D(*voice_, destination, dsp);
}

bool Apply3D(au::SourceVoice& voice, const au::Voice* destination, const au::DspSettings& dsp) {
  if (au::Failed(voice.setOutputMatrix(destination, dsp.srcChannelCount, dsp.dstChannelCount, dsp.matrixCoefficients)))
    return false;
  if (au::Failed(voice.setFrequencyRatio(dsp.dopplerFactor))) return false;
  // A coefficient of 1 gives 2 * sin(pi / 6) = 1, and 0.5 gives about 0.52; the min below catches
  // rounding above 1.
  const float frequency = static_cast<float>(2.0 * std::sin(std::numbers::pi / 6.0 * dsp.lpfDirectCoefficient));
  return au::Succeeded(voice.setFilterParameters({au::FilterType::LowPass, std::min(frequency, 1.0f), 1.0f}));
}

} // namespace tlv

namespace tlv {

// unique_ptr skips its deleter for null, so no check is needed; destroyVoice comes last because
// the pointer is dead after it.
void SourceVoiceDestroyer::operator()(platform::audio::SourceVoice* voice) const {
  voice->stop();
  voice->flushSourceBuffers();
  voice->destroyVoice();
}

} // namespace tlv
