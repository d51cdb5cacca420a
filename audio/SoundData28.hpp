#pragma once
// A sound of the sound component: the record that owns its samples and its mixer voice, and the
// stream (the voice's callback) that feeds the voice from the mixing thread about a thirtieth of
// a second ahead, straight from the wave or through a stretcher into a one-second ring. Play,
// pause and stop are requests with an optional fade that the periodic state update carries out.
//
// Record operations run under the sound component's mutex; the stream takes only its own
// mutex (around the stretcher). Lock order: component mutex, then stream mutex.
#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <utility>

#include "audio/Sound3D.hpp"
#include "audio/SoundLoop.hpp"
#include "audio/SourceVoice.hpp"
#include "audio/Wave.hpp"
#include "audio/WaveStretcher.hpp"
#include "core/Geometry.hpp"
#include "core/Stopwatch.hpp"
#include "platform/audio/Mixer.hpp"

namespace tlv {

enum class SoundRequest : uint32 { Play = 0, PlayFade = 1, Pause = 2, PauseFade = 3, Stop = 4, StopFade = 5 };
enum class SoundPhase : uint32 { Requested = 0, Fading = 1, Done = 2, Ended = 3 };

// What the sound component resolved for 3D: its calculator instance and entry point (null when
// missing) and the mastering voice the matrix points at.
struct SoundSpatial {
  const platform::audio::Instance3D* instance = nullptr;
  platform::audio::Result (*calculate)(const platform::audio::Instance3D&, const platform::audio::Listener3D&,
                                       const platform::audio::Emitter3D&, uint32,
                                       platform::audio::DspSettings&) = nullptr;
  const platform::audio::Voice* master = nullptr;
};

class SoundStream28 final : public platform::audio::VoiceCallback {
public:
  void onVoiceProcessingPassStart(uint32 bytesRequired) override;
  void onStreamEnd() override;
  void onVoiceError(void* context, platform::audio::Result error) override;

private:
  friend class SoundData28;
  void submit(const WaveSample* samples, uint32 count, bool endOfStream);
  void onceDirect(uint64 n);
  void loopDirect(uint64 n);
  void onceStretched(uint64 n);
  void loopStretched(uint64 n);
  void drain(uint32 available, bool last);
  void resetPositions();

  Wave* wave = nullptr;
  Wave* ring = nullptr;
  // Written by both threads; relaxed order keeps the single-threaded behaviour.
  std::atomic<uint64> readPos{0};
  std::atomic<uint64> ringPos{0};
  std::atomic<uint64> submitted{0};
  std::atomic<uint64> samplesPlayed{0};
  std::atomic<uint64> loopBegin{0};
  std::atomic<uint64> loopEnd{0};
  std::atomic<bool> loop{false};
  WaveStretcher stretcher;
  std::mutex streamMutex; // guards the stretcher; tempo and pitch change under it
  double tempo = 1.0;
  double pitchSemitones = 0.0;
  Vec2 volume{1.0, 1.0};
  double speed = 1.0;
  double minSpeed = 0.0009765625;
  double maxSpeed = 2.0;
  double idleQueueFraction = 0.5;
  std::atomic<platform::audio::SourceVoice*> voice{nullptr};
  std::atomic<bool> playing{false};
  std::atomic<bool> paused{false};
  std::atomic<bool> streamEnded{false};
  std::atomic<bool> stretching{false};
};

class SoundData28 {
public:
  // Null when the voice could not be made (logged); `engine` outlives the record.
  // `idleQueueFraction`: the share of a refill chunk still queued above which a pass that asks for
  // no bytes feeds nothing.
  static std::shared_ptr<SoundData28> Create(Wave&& wave, platform::audio::Engine* engine, const SoundLoop& loop,
                                             double maxSpeed, bool spatial, double idleQueueFraction = 0.5);
  ~SoundData28();
  SoundData28(const SoundData28&) = delete;
  SoundData28& operator=(const SoundData28&) = delete;

  std::pair<uint64, uint64> getLoop() const { return {stream_.loopBegin.load(), stream_.loopEnd.load()}; }
  bool isLoop() const { return stream_.loop.load(); }
  void setLoop(bool loop, int64 begin, int64 end);
  void setPosSample(int64 position);
  uint32 streamPosSample() const { return static_cast<uint32>(stream_.readPos.load()); }
  uint64 samplesPlayed() const { return stream_.samplesPlayed.load(); }
  void setVolume(const Vec2& volume);
  Vec2 getVolume() const { return stream_.volume; }
  void setSpeed(double speed);
  double getSpeed() const { return stream_.speed; }
  std::pair<double, double> getSpeedRange() const { return {stream_.minSpeed, stream_.maxSpeed}; }
  void setTempo(double tempo);
  double getTempo() const { return stream_.tempo; }
  void setPitchSemitones(double semitones);
  double getPitchSemitones() const { return stream_.pitchSemitones; }
  bool writeSamples(uint32 position, const WaveSample* samples, uint32 count);
  const Wave& getWave() const { return wave_; }
  bool isSpatial() const { return spatial_; }

  // Requests: fadeSeconds <= 0 acts at once, else fades over that time.
  bool play(double fadeSeconds);
  void pause(double fadeSeconds);
  void stop(double fadeSeconds);
  bool isPlaying() const { return stream_.playing.load() && !stream_.paused.load(); }
  bool isPaused() const { return stream_.paused.load(); }
  // One step of the playback state: fades, and the pause or stop once a fade-out has run.
  bool update();

  // One-shots: extra voices that each play the whole wave once, at most 20, oldest first.
  bool playMulti(const Vec2& volume, double speed);
  bool playMulti3D(const SoundEmitter3D& emitter, const SoundListener3D& listener, const SoundSpatial& spatial);
  void pauseAllShots();
  void resumeAllShots();
  void stopAllShots();
  // The main voice placed for an emitter and listener; false for a sound that is not 3D or
  // without the calculator.
  bool update3D(const SoundEmitter3D& emitter, const SoundListener3D& listener, const SoundSpatial& spatial);
  const std::deque<SourceVoice>& shots() const { return shots_; }

  SoundRequest request() const { return request_; }
  SoundPhase phase() const { return phase_; }
  double gain() const { return gain_; }
  // The voice, null once a reset could not make a new one.
  platform::audio::SourceVoice* voice() const { return voice_.get(); }

private:
  struct Token {};

public:
  SoundData28(Token, Wave&& wave, platform::audio::Engine* engine, bool spatial);

private:
  bool makeVoice();
  bool requestState(SoundRequest type, double ms);
  void setVoiceVolume(double volume);
  void commonPlayStep();
  bool startVoice();
  void pauseVoice();
  void resetVoice();
  void pruneShots();
  void resumeShots();
  bool calculate3D(const SoundEmitter3D& emitter, const SoundListener3D& listener, const SoundSpatial& spatial,
                   float* matrix, float* delays, platform::audio::DspSettings& dsp) const;
  SourceVoice* newShot(float maxRatio);
  bool submitWhole(SourceVoice& shot);
  platform::audio::WaveFormat format() const;

  platform::audio::Engine* engine_;
  Wave wave_;
  Wave ring_;
  SoundStream28 stream_;
  bool voiceCreated_ = false;
  bool spatial_;
  Stopwatch fadeTimer_;
  double fadeMs_ = 0;
  double gain_ = 0;
  SoundPhase phase_ = SoundPhase::Requested;
  SoundRequest request_ = SoundRequest::Stop;
  bool stopFading_ = false;
  std::deque<SourceVoice> shots_;
  SourceVoicePtr voice_; // declared last: destroyed first, while the stream still exists
};

namespace detail {
// The loop region [begin, end) and flag of settings on a wave of `size` samples at `rate`.
struct LoopRegion {
  uint64 begin = 0, end = 0;
  bool loop = false;
};
LoopRegion loopRegionOf(const SoundLoop& settings, uint64 size, uint32 rate);
// Samples one refill feeds: about a thirtieth of a second ahead, nothing while more than
// idleFraction of that is queued and the pass asks for no bytes; at most the ring's size.
uint64 refillCount(uint32 bytesRequired, uint64 queued, uint32 rate, uint64 ringSize, double idleFraction = 0.5);
} // namespace detail

} // namespace tlv
