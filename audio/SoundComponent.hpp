#pragma once
// The sound component's one implementation, shared by both flavours (CXAudio28, CXAudio27):
// a table of sound records under one mutex, the Null Sound as id 0, and a thread that steps
// every record's playback state each 20 ms. A flavour differs only by its SoundFlavour record.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "audio/ITalvoSound.hpp"
#include "audio/SoundData28.hpp"
#include "platform/audio/Devices.hpp"
#include "platform/audio/Mixer.hpp"
#include "platform/audio/Spatial.hpp"
#include "services/HandleManager.hpp"

namespace tlv {

using Calculate3DEntry = platform::audio::Result (*)(const platform::audio::Instance3D&,
                                                     const platform::audio::Listener3D&,
                                                     const platform::audio::Emitter3D&, uint32,
                                                     platform::audio::DspSettings&);

// The mixer layer as the component reaches it. An empty entry is one the layer lacks; a test
// replaces or leaves out entries before `init`.
struct SoundLayer {
  // The output library (the newer flavour's first step).
  std::function<bool(const char* soname)> loadLibrary;
  std::function<platform::audio::Result(std::unique_ptr<platform::audio::Engine>&)> createEngine;
  std::function<platform::audio::Result(std::unique_ptr<platform::audio::Reverb>&)> createReverb;
  std::function<platform::audio::Result(uint32 channelMask, float speedOfSound, platform::audio::Instance3D&)>
      initialize3D;
  Calculate3DEntry calculate3D = nullptr;
  // The older flavour's details of output device `index`.
  std::function<platform::audio::Result(uint32 index, platform::audio::DeviceDetails&)> deviceDetails;

  // Every entry the layer has.
  static SoundLayer Full();
};

// Where the flavours differ.
struct SoundFlavour {
  bool older = false; // the 2.7 shape of start-up
  // A refill pass that asks for no bytes feeds nothing above this share of a chunk queued.
  double idleQueueFraction = 0.5;
};

class SoundComponent : public ITalvoSound {
public:
  ~SoundComponent() override;

  bool init() override;
  void setMasterVolume(double volume) override;
  double getMasterVolume() const override { return masterVolume_; }
  uint32 create(Wave&& wave, const SoundLoop& loop, double maxSpeed, bool spatial) override;
  void release(uint32 id) override;
  bool play(uint32 id, double fadeSeconds) override;
  void pause(uint32 id, double fadeSeconds) override;
  void stop(uint32 id, double fadeSeconds) override;
  bool isPlaying(uint32 id) override;
  bool isPaused(uint32 id) override;
  uint64 samplesPlayed(uint32 id) override;
  uint32 streamPosSample(uint32 id) override;
  const Wave& getWave(uint32 id) override;
  bool isLoop(uint32 id) override;
  std::pair<uint64, uint64> getLoop(uint32 id) override;
  void setLoop(uint32 id, bool loop, int64 begin, int64 end) override;
  void setPosSample(uint32 id, int64 position) override;
  void setVolume(uint32 id, const Vec2& volume) override;
  Vec2 getVolume(uint32 id) override;
  void setSpeed(uint32 id, double speed) override;
  double getSpeed(uint32 id) override;
  std::pair<double, double> getSpeedRange(uint32 id) override;
  void setTempo(uint32 id, double tempo) override;
  double getTempo(uint32 id) override;
  void setPitchSemitones(uint32 id, double semitones) override;
  double getPitchSemitones(uint32 id) override;
  bool playMulti3D(uint32 id, const SoundEmitter3D& emitter, const SoundListener3D& listener) override;
  bool playMulti(uint32 id, const Vec2& volume, double speed) override;
  void pauseAllShots(uint32 id) override;
  void resumeAllShots(uint32 id) override;
  void stopAllShots(uint32 id) override;
  bool update3D(uint32 id, const SoundEmitter3D& emitter, const SoundListener3D& listener) override;
  bool isSpatial(uint32 id) override;
  bool writeSamples(uint32 id, uint32 position, const WaveSample* samples, uint32 count) override;
  bool update() override;

  // Test seams, before `init`: the layer's entries, and whether `init` starts the update thread.
  void useLayer(SoundLayer layer) { layer_ = std::move(layer); }
  void startThread(bool start) { startThread_ = start; }

  // What init set up: the mastering voice and speaker mask (null and 0 before or after a failure).
  platform::audio::MasteringVoice* masteringVoice() const { return master_; }
  uint32 channelMask() const { return channelMask_; }
  const platform::audio::DeviceDetails& deviceDetails() const { return device_; }
  bool threadRunning() const { return thread_.joinable(); }

protected:
  explicit SoundComponent(SoundFlavour flavour);

private:
  bool initNewer();
  bool initOlder();
  bool finishInit();
  std::shared_ptr<SoundData28> record(uint32 id) const;
  SoundSpatial spatial() const;
  template <class R, class F>
  R withRecord(uint32 id, R fallback, F&& fn);

  SoundFlavour flavour_;
  SoundLayer layer_ = SoundLayer::Full();
  bool startThread_ = true;
  std::unique_ptr<platform::audio::Engine> engine_;
  uint32 channelMask_ = 0;
  platform::audio::DeviceDetails device_;
  platform::audio::MasteringVoice* master_ = nullptr;
  std::unique_ptr<platform::audio::Reverb> reverb_;
  platform::audio::Instance3D instance3D_;
  Calculate3DEntry calculate3D_ = nullptr;
  HandleManager<SoundData28> sounds_{u"Sound"};
  std::atomic<double> masterVolume_{1.0};
  mutable std::mutex mutex_;
  std::atomic<bool> running_{true};
  // The update thread rests on this between passes; the destructor wakes it.
  std::mutex restMutex_;
  std::condition_variable rest_;
  std::thread thread_;
};

} // namespace tlv
