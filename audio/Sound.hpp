#pragma once
// tlv::Sound: a sound of the engine's sound component, shared by its copies. The id goes back to
// the component when the last copy goes; an empty handle (id 0) acts on the Null Sound.
#include <memory>

#include "audio/ITalvoSound.hpp"
#include "audio/SoundLoop.hpp"
#include "audio/Wave.hpp"
#include "services/TalvoHandle.hpp"

namespace tlv {

class Sound {
public:
  struct Handle {
    using Component = ITalvoSound;
  };

  Sound();
  // A file that cannot be read, or a sound that cannot be made, gives the empty handle.
  explicit Sound(const FilePath& path, const SoundLoop& loop = SoundLoop(false), SoundKind kind = 0,
                 double maxSpeed = 2.0);
  virtual ~Sound() = default;

  // Becomes the empty handle; the old id goes when no other copy holds it.
  void release();
  bool isEmpty() const { return id() == 0; }
  uint32 id() const { return handle_->id(); }

  bool play(const double& fadeSeconds = 0.0) const;
  void pause(const double& fadeSeconds = 0.0) const;
  void stop(const double& fadeSeconds = 0.0) const;
  bool playMulti(double volume = 1.0) const;
  bool isPlaying() const;
  bool isPaused() const;
  bool isLoop() const;
  uint64 loopBegin() const;
  uint64 loopEnd() const;
  // true: over the whole sound.
  void setLoop(bool loop) const;
  // end 0: to the end of the sound.
  void setLoop(bool loop, uint64 beginSample, uint64 endSample) const;
  void setPosSample(uint64 position) const;
  uint64 streamPosSample() const;
  uint64 samplesPlayed() const;
  const Wave& getWave() const;
  void setVolume(double volume) const { setVolume(volume, volume); }
  void setVolume(double left, double right) const;
  double getVolumeLeft() const;
  double getVolumeRight() const;
  void setSpeed(double speed) const;
  double getSpeed() const;

private:
  std::shared_ptr<TalvoHandle<Handle>> handle_;
};

} // namespace tlv
