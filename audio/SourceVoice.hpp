#pragma once
// One one-shot of a sound: an extra mixer voice that plays the whole wave once.
#include <memory>

#include "core/Geometry.hpp"
#include "platform/audio/Mixer.hpp"
#include "platform/audio/Spatial.hpp"

namespace tlv {

// Stops, flushes and destroys a mixer voice.
struct SourceVoiceDestroyer {
  void operator()(platform::audio::SourceVoice* voice) const;
};
using SourceVoicePtr = std::unique_ptr<platform::audio::SourceVoice, SourceVoiceDestroyer>;

class SourceVoice {
public:
  void destroy() { voice_.reset(); }
  void attach(platform::audio::SourceVoice* voice, double maxSpeed) {
    voice_.reset(voice);
    maxSpeed_ = maxSpeed;
  }
  // Halts the voice; its queued buffer stays, so start resumes it.
  void stop();
  // False when already started, or when the voice does not start (logged).
  bool start();
  // Whether a buffer is still queued.
  bool isPlaying() const;
  void setVolume(const Vec2& volume);
  void setSpeed(double speed);
  bool submit(const platform::audio::Buffer& buffer);
  // The output matrix, Doppler ratio and direct low-pass of `dsp`, towards `destination`.
  bool apply3D(const platform::audio::Voice* destination, const platform::audio::DspSettings& dsp);

  platform::audio::SourceVoice* voice() const { return voice_.get(); }
  Vec2 volume() const { return volume_; }
  double speed() const { return speed_; }

private:
  Vec2 volume_{1.0, 1.0};
  double speed_ = 1.0;
  double minSpeed_ = 0.0009765625;
  double maxSpeed_ = 2.0;
  SourceVoicePtr voice_;
  bool started_ = false;
};

// Applies 3D settings to any voice (the main voice of a record, or a shot's).
bool Apply3D(platform::audio::SourceVoice& voice, const platform::audio::Voice* destination,
             const platform::audio::DspSettings& dsp);

} // namespace tlv
