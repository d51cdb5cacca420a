#pragma once
// The sound component's interface (engine slot 30), implemented by CXAudio28 or CXAudio27.

namespace tlv {

class ITalvoSound {
public:
  virtual ~ITalvoSound() = default;
  // Brings up the sound device; the component logs its own failure cause.
  virtual bool init() = 0;
};

namespace detail {
// The slot's factory: CXAudio28 when the newer mixer's output library loads, else CXAudio27.
ITalvoSound* createSoundComponent();
ITalvoSound* createSoundComponent(bool newerMixerAvailable);
// Whether the newer mixer's output library loads (it is unloaded again at once).
bool newerMixerAvailable();
} // namespace detail

} // namespace tlv
