#pragma once
// The sound component's interface (engine slot 30), implemented by CXAudio28 or CXAudio27.
// Every per-id operation acts on the record of that id; id 0 is the Null Sound.
#include <utility>

#include "audio/Sound3D.hpp"
#include "audio/SoundLoop.hpp"
#include "audio/Wave.hpp"
#include "core/Geometry.hpp"
#include "core/Types.hpp"

namespace tlv {

class ITalvoSound {
public:
  virtual ~ITalvoSound() = default;
  // Brings up the sound device; the component logs its own failure cause.
  virtual bool init() = 0;

  // Clamped to [0, 1]; the mastering voice changes only when the value does.
  virtual void setMasterVolume(double volume) = 0;
  virtual double getMasterVolume() const = 0;
  // The id of a new sound, 0 when it could not be made.
  virtual uint32 create(Wave&& wave, const SoundLoop& loop, double maxSpeed, bool spatial) = 0;
  virtual void release(uint32 id) = 0;

  virtual bool play(uint32 id, double fadeSeconds) = 0;
  virtual void pause(uint32 id, double fadeSeconds) = 0;
  virtual void stop(uint32 id, double fadeSeconds) = 0;
  virtual bool isPlaying(uint32 id) = 0;
  virtual bool isPaused(uint32 id) = 0;
  virtual uint64 samplesPlayed(uint32 id) = 0;
  virtual uint32 streamPosSample(uint32 id) = 0;
  virtual const Wave& getWave(uint32 id) = 0;
  virtual bool isLoop(uint32 id) = 0;
  virtual std::pair<uint64, uint64> getLoop(uint32 id) = 0;
  virtual void setLoop(uint32 id, bool loop, int64 begin, int64 end) = 0;
  virtual void setPosSample(uint32 id, int64 position) = 0;
  virtual void setVolume(uint32 id, const Vec2& volume) = 0;
  virtual Vec2 getVolume(uint32 id) = 0;
  virtual void setSpeed(uint32 id, double speed) = 0;
  virtual double getSpeed(uint32 id) = 0;
  virtual std::pair<double, double> getSpeedRange(uint32 id) = 0;
  virtual void setTempo(uint32 id, double tempo) = 0;
  virtual double getTempo(uint32 id) = 0;
  virtual void setPitchSemitones(uint32 id, double semitones) = 0;
  virtual double getPitchSemitones(uint32 id) = 0;
  virtual bool playMulti3D(uint32 id, const SoundEmitter3D& emitter, const SoundListener3D& listener) = 0;
  virtual bool playMulti(uint32 id, const Vec2& volume, double speed) = 0;
  virtual void pauseAllShots(uint32 id) = 0;
  virtual void resumeAllShots(uint32 id) = 0;
  virtual void stopAllShots(uint32 id) = 0;
  virtual bool update3D(uint32 id, const SoundEmitter3D& emitter, const SoundListener3D& listener) = 0;
  virtual bool isSpatial(uint32 id) = 0;
  virtual bool writeSamples(uint32 id, uint32 position, const WaveSample* samples, uint32 count) = 0;
  // One pass of the update thread: every record's state step; false once the component is going.
  virtual bool update() = 0;
};

namespace detail {
// The slot's factory: CXAudio28 when the newer mixer's output library loads, else CXAudio27.
ITalvoSound* createSoundComponent();
ITalvoSound* createSoundComponent(bool newerMixerAvailable);
// Whether the newer mixer's output library loads (it is unloaded again at once).
bool newerMixerAvailable();
} // namespace detail

} // namespace tlv
