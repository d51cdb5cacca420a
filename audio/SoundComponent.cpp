/*
 * Runs the engine's sound output: it sets up the audio engine, master voice, reverb and 3D
 * calculation, and keeps the sounds in a table by id. The two flavours differ in their set-up and
 * share finishInit, which makes the Null Sound and then starts the worker thread. Operations on a
 * sound go through withRecord, which holds mutex_ from the lookup to the end of the call; the
 * worker's update pass takes the same mutex, so the two do not overlap. The destructor stops the
 * worker before it takes anything down.
 */
#include "audio/SoundComponent.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "audio/CXAudio27.hpp"
#include "net/CInternet.hpp"
#include "platform/os/Clock.hpp"
#include "platform/os/Process.hpp"
#include "services/ITalvoMessageBox.hpp"
#include "services/ITalvoProfiler.hpp"
#include "services/Logger.hpp"
#include "services/TalvoEngine.hpp"

namespace tlv {

namespace au = platform::audio;

namespace {

constexpr const char* OutputLibrary = "libSDL2-2.0.so.0";
constexpr float SpeedOfSound = 343.5f;
constexpr int32 OkButton = 0;

const String MasterFailed = u"XAudio2: マスターボイスの作成に失敗しました。サウンドデバイスが有効か確認してください。";

// 0.5 s of 440 Hz at half amplitude.
Wave nullSoundWave() {
  return Wave(
      0.5, [](double t) { return 0.5 * std::sin(2 * std::numbers::pi * 440 * t); }, 44100);
}

// Static, so that getWave can refer to it when an id has no record.
const Wave& emptyWave() {
  static const Wave empty;
  return empty;
}

} // namespace

// Fills the table of entry points with the platform's functions. The init methods test entries
// before calling them: both flavours need createEngine, the newer one also loadLibrary and the
// older one deviceDetails, while the reverb and 3D entries may be empty at the cost of a feature.
SoundLayer SoundLayer::Full() {
  SoundLayer layer;
  layer.loadLibrary = [](const char* soname) { return platform::LibraryLoads(soname); };
  layer.createEngine = [](std::unique_ptr<au::Engine>& engine) { return au::CreateEngine(engine); };
  layer.createReverb = [](std::unique_ptr<au::Reverb>& reverb) { return au::CreateReverb(reverb); };
  layer.initialize3D = [](uint32 mask, float speed, au::Instance3D& instance) {
    return au::Initialize3D(mask, speed, instance);
  };
  layer.calculate3D = &au::Calculate3D;
  layer.deviceDetails = [](uint32 index, au::DeviceDetails& details) {
    return au::OutputDeviceDetails(index, details);
  };
  return layer;
}

SoundComponent::SoundComponent(SoundFlavour flavour) : flavour_(flavour) {}

SoundComponent::~SoundComponent() {
  {
    // The flag changes under restMutex_ so that the worker cannot test it, find it still true and
    // then fall asleep after the notification has passed, which would delay the join by a whole
    // rest.
    std::lock_guard lock(restMutex_);
    running_.store(false);
  }
  rest_.notify_all();
  // The worker walks sounds_ and must be gone before the table is cleared.
  if (thread_.joinable()) thread_.join();
  // Sounds are created on the engine, so they go first, then the reverb and the master voice, and
  // the engine last.
  sounds_.clear();
  reverb_.reset();
  if (master_) {
    // master_ is a plain pointer to a voice that the engine made; destroyVoice ends it and must
    // run while the engine exists.
    master_->destroyVoice();
    master_ = nullptr;
  }
  engine_.reset();
}

bool SoundComponent::init() {
  // finishInit runs only after the flavour's own set-up has succeeded; a failure of either ends in
  // the same teardown. With engine_ empty, create then returns 0.
  if (!(flavour_.older ? initOlder() : initNewer()) || !finishInit()) {
    // No half-made engine is left for the later operations to reach.
    reverb_.reset();
    if (master_) master_->destroyVoice();
    master_ = nullptr;
    engine_.reset();
    calculate3D_ = nullptr;
    return false;
  }
  return true;
}

// The library, the engine and the master voice are required, and lacking one ends the set-up.
// Missing reverb or 3D functions are logged as warnings and the set-up goes on.
bool SoundComponent::initNewer() {
  if (!layer_.loadLibrary || !layer_.loadLibrary(OutputLibrary)) {
    Logger::Write(LogLevel::Fail, u"xaudio2_8.dll のロードに失敗しました。");
    return false;
  }
  Logger::Write(LogLevel::Info, u"xaudio2_8.dll をロードしました。");
  if (!layer_.createEngine) {
    Logger::Write(LogLevel::Fail, u"XAudio2Create のロードに失敗しました。");
    return false;
  }
  if (!layer_.createReverb) Logger::Write(LogLevel::Warning, u"CreateAudioReverb のロードに失敗しました。");
  if (!layer_.initialize3D) Logger::Write(LogLevel::Warning, u"X3DAudioInitialize のロードに失敗しました。");
  if (!layer_.calculate3D) Logger::Write(LogLevel::Warning, u"X3DAudioCalculate のロードに失敗しました。");
  calculate3D_ = layer_.calculate3D;

  // Both the result code and the pointer are checked, so a call that reports success without
  // giving an engine also counts as a failure.
  if (au::Failed(layer_.createEngine(engine_)) || !engine_) {
    engine_.reset();
    Logger::Write(LogLevel::Fail, u"XAudio2 の初期化に失敗しました。");
    return false;
  }
  if (au::Failed(engine_->createMasteringVoice(&master_, 0, 0, au::MasterDeviceOnly, 0)) || !master_) {
    master_ = nullptr;
    Logger::Write(LogLevel::Fail, MasterFailed);
    return false;
  }
  if (layer_.createReverb && au::Failed(layer_.createReverb(reverb_)))
    Logger::Write(LogLevel::Warning, u"XAudio2: APO の初期化に失敗しました。");
  // The speaker mask comes from the master voice, so this has to follow its creation and precede
  // the 3D initialisation that takes the mask.
  master_->getChannelMask(channelMask_);
  if (layer_.initialize3D && au::Failed(layer_.initialize3D(channelMask_, SpeedOfSound, instance3D_)))
    Logger::Write(LogLevel::Warning, u"XAudio2: 3D オーディオの初期化に失敗しました。");
  return true;
}

// Makes the engine without probing for the library first. An engine failure is also shown in a
// message box, if there is one, and opens the runtime's download page in the browser.
bool SoundComponent::initOlder() {
  if (!layer_.createEngine || au::Failed(layer_.createEngine(engine_)) || !engine_) {
    engine_.reset();
    const String text =
        u"XAudio2 の初期化に失敗しました。最新の DirectX ランタイムをインストールすることで解決する場合があります。";
    Logger::Write(LogLevel::Fail, text);
    if (ITalvoMessageBox* box = TalvoEngine::GetMessageBox()) box->show(u"初期化エラー", text, OkButton);
    detail::openURLInBrowser(RuntimeDownloadURL);
    return false;
  }
  if (au::Failed(engine_->createMasteringVoice(&master_, 0, 0, au::MasterDeviceOnly, 0)) || !master_) {
    master_ = nullptr;
    Logger::Write(LogLevel::Fail, MasterFailed);
    return false;
  }
  if (!layer_.createReverb || au::Failed(layer_.createReverb(reverb_)))
    Logger::Write(LogLevel::Warning, u"XAudio2: APO の初期化に失敗しました。");
  // The calculator's own table: a missing calculate entry is not logged.
  if (!layer_.initialize3D) Logger::Write(LogLevel::Warning, u"X3DAudioInitialize のロードに失敗しました。");
  calculate3D_ = layer_.calculate3D;
  // Here the speaker mask comes from the details of device 0 instead of the master voice, so
  // failing to get them fails the whole set-up.
  if (!layer_.deviceDetails || au::Failed(layer_.deviceDetails(0, device_))) {
    Logger::Write(LogLevel::Fail, u"XAudio2: オーディオデバイス情報の取得に失敗しました。");
    return false;
  }
  Logger::Write(LogLevel::Info, u"サウンドデバイス: " + device_.displayName);
  channelMask_ = device_.channelMask;
  // This flavour's initialise reports nothing.
  if (layer_.initialize3D) layer_.initialize3D(channelMask_, SpeedOfSound, instance3D_);
  return true;
}

// Shared last step of both flavours. The Null Sound is what an empty handle with id 0 acts on, so
// set-up fails without it.
bool SoundComponent::finishInit() {
  auto nullSound =
      SoundData28::Create(nullSoundWave(), engine_.get(), SoundLoop(false), 1.0, false, flavour_.idleQueueFraction);
  if (!nullSound) {
    Logger::Write(LogLevel::Fail, u"XAudio2: Null Sound の作成に失敗しました。");
    return false;
  }
  {
    std::lock_guard lock(mutex_);
    sounds_.setNullData(std::move(nullSound));
  }
  // Started last, so the first pass already finds the Null Sound in place. With startThread_ off,
  // no worker exists and update runs only when it is called from elsewhere.
  if (startThread_) {
    thread_ = std::thread([this] {
      // Its own pass, not through the table of virtuals, which changes while the component goes.
      // Its rest is a wait on the clock layer: under a test's fake clock it lasts until the test
      // moves the clock, and it never moves the clock itself.
      while (SoundComponent::update()) {
        std::unique_lock lock(restMutex_);
        platform::WaitMilliseconds(rest_, lock, 20, [this] { return !running_.load(); });
      }
    });
  }
  return true;
}

// Out-of-range values are clamped, 1.5 becoming 1.0, and an unchanged volume returns without
// touching the voice. With no master voice the value is still remembered.
void SoundComponent::setMasterVolume(double volume) {
  volume = std::clamp(volume, 0.0, 1.0);
  if (volume == masterVolume_.load()) return;
  masterVolume_ = volume;
  if (master_) master_->setVolume(static_cast<float>(volume));
}

// Takes the Wave over and returns the new id, or 0 when there is no engine, the Wave is empty or
// the sound cannot be made.
uint32 SoundComponent::create(Wave&& wave, const SoundLoop& loop, double maxSpeed, bool spatial) {
  if (!engine_) return 0;
  if (wave.empty()) {
    Logger::Write(LogLevel::Fail, u"XAudio2: 空の Wave から Sound を作成することはできません。");
    return 0;
  }
  // Built before mutex_ is taken, so that preparing a long sound does not hold up other calls or
  // the worker; only the table insertion is locked.
  auto data = SoundData28::Create(std::move(wave), engine_.get(), loop, maxSpeed, spatial, flavour_.idleQueueFraction);
  if (!data) {
    Logger::Write(LogLevel::Fail, u"XAudio2: Sound の作成に失敗しました。");
    return 0;
  }
  std::lock_guard lock(mutex_);
  return sounds_.add(std::move(data));
}

void SoundComponent::release(uint32 id) {
  // Id 0 is the Null Sound, which all empty handles share, so it is not erased.
  if (id == 0) return;
  {
    // The lock covers only the table; it is released before the profiler is called.
    std::lock_guard lock(mutex_);
    sounds_.erase(id);
  }
  if (ITalvoProfiler* profiler = TalvoEngine::GetProfiler()) profiler->onAssetReleased();
}

// Takes no lock itself: the caller must hold mutex_, as withRecord does.
std::shared_ptr<SoundData28> SoundComponent::record(uint32 id) const { return sounds_.get(id); }

// Bundles pointers into this component, so the result must not outlive it. The calculate entry is
// null when the layer offers none.
SoundSpatial SoundComponent::spatial() const { return {&instance3D_, calculate3D_, master_}; }

// Looks up the record and runs fn on it under mutex_, or returns fallback when the id is unknown.
// R is deduced from fallback, so operations without a result pass 0 and end their lambda with a
// comma and 0 to match.
template <class R, class F>
R SoundComponent::withRecord(uint32 id, R fallback, F&& fn) {
  // Declared before the lock and therefore destroyed after it: should this be the last reference,
  // the sound is torn down with mutex_ already released.
  std::shared_ptr<SoundData28> data;
  std::lock_guard lock(mutex_);
  data = record(id);
  if (!data) return fallback;
  return fn(*data);
}

bool SoundComponent::play(uint32 id, double fade) {
  return withRecord(id, false, [&](SoundData28& d) { return d.play(fade); });
}
void SoundComponent::pause(uint32 id, double fade) {
  withRecord(id, 0, [&](SoundData28& d) { return d.pause(fade), 0; });
}
void SoundComponent::stop(uint32 id, double fade) {
  withRecord(id, 0, [&](SoundData28& d) { return d.stop(fade), 0; });
}
// An unknown id gives false, just as a sound that is not playing does.
bool SoundComponent::isPlaying(uint32 id) {
  return withRecord(id, false, [](SoundData28& d) { return d.isPlaying(); });
}
bool SoundComponent::isPaused(uint32 id) {
  return withRecord(id, false, [](SoundData28& d) { return d.isPaused(); });
}
uint64 SoundComponent::samplesPlayed(uint32 id) {
  return withRecord(id, uint64{0}, [](SoundData28& d) { return d.samplesPlayed(); });
}
uint32 SoundComponent::streamPosSample(uint32 id) {
  return withRecord(id, uint32{0}, [](SoundData28& d) { return d.streamPosSample(); });
}
// A pointer goes through withRecord so that the Wave itself is not copied; an unknown id yields
// the static empty Wave.
const Wave& SoundComponent::getWave(uint32 id) {
  // The record stays in the table while its handle lives, so its wave outlives the call.
  return *withRecord(id, &emptyWave(), [](SoundData28& d) { return &d.getWave(); });
}
bool SoundComponent::isLoop(uint32 id) {
  return withRecord(id, false, [](SoundData28& d) { return d.isLoop(); });
}
// Begin and end of the loop, in that order; an unknown id gives 0 and 0.
std::pair<uint64, uint64> SoundComponent::getLoop(uint32 id) {
  return withRecord(id, std::pair<uint64, uint64>{0, 0}, [](SoundData28& d) { return d.getLoop(); });
}
void SoundComponent::setLoop(uint32 id, bool loop, int64 begin, int64 end) {
  withRecord(id, 0, [&](SoundData28& d) { return d.setLoop(loop, begin, end), 0; });
}
void SoundComponent::setPosSample(uint32 id, int64 position) {
  withRecord(id, 0, [&](SoundData28& d) { return d.setPosSample(position), 0; });
}
void SoundComponent::setVolume(uint32 id, const Vec2& volume) {
  withRecord(id, 0, [&](SoundData28& d) { return d.setVolume(volume), 0; });
}
Vec2 SoundComponent::getVolume(uint32 id) {
  return withRecord(id, Vec2{0, 0}, [](SoundData28& d) { return d.getVolume(); });
}
void SoundComponent::setSpeed(uint32 id, double speed) {
  withRecord(id, 0, [&](SoundData28& d) { return d.setSpeed(speed), 0; });
}
double SoundComponent::getSpeed(uint32 id) {
  return withRecord(id, 0.0, [](SoundData28& d) { return d.getSpeed(); });
}
std::pair<double, double> SoundComponent::getSpeedRange(uint32 id) {
  return withRecord(id, std::pair<double, double>{0, 0}, [](SoundData28& d) { return d.getSpeedRange(); });
}
void SoundComponent::setTempo(uint32 id, double tempo) {
  withRecord(id, 0, [&](SoundData28& d) { return d.setTempo(tempo), 0; });
}
double SoundComponent::getTempo(uint32 id) {
  return withRecord(id, 0.0, [](SoundData28& d) { return d.getTempo(); });
}
void SoundComponent::setPitchSemitones(uint32 id, double semitones) {
  withRecord(id, 0, [&](SoundData28& d) { return d.setPitchSemitones(semitones), 0; });
}
double SoundComponent::getPitchSemitones(uint32 id) {
  return withRecord(id, 0.0, [](SoundData28& d) { return d.getPitchSemitones(); });
}
// Besides the two positions, the sound needs the 3D instance, the calculate function and the
// master voice, which spatial() supplies from this component.
bool SoundComponent::playMulti3D(uint32 id, const SoundEmitter3D& emitter, const SoundListener3D& listener) {
  return withRecord(id, false, [&](SoundData28& d) { return d.playMulti3D(emitter, listener, spatial()); });
}
bool SoundComponent::playMulti(uint32 id, const Vec2& volume, double speed) {
  return withRecord(id, false, [&](SoundData28& d) { return d.playMulti(volume, speed); });
}
void SoundComponent::pauseAllShots(uint32 id) {
  withRecord(id, 0, [](SoundData28& d) { return d.pauseAllShots(), 0; });
}
void SoundComponent::resumeAllShots(uint32 id) {
  withRecord(id, 0, [](SoundData28& d) { return d.resumeAllShots(), 0; });
}
void SoundComponent::stopAllShots(uint32 id) {
  withRecord(id, 0, [](SoundData28& d) { return d.stopAllShots(), 0; });
}
bool SoundComponent::update3D(uint32 id, const SoundEmitter3D& emitter, const SoundListener3D& listener) {
  return withRecord(id, false, [&](SoundData28& d) { return d.update3D(emitter, listener, spatial()); });
}
bool SoundComponent::isSpatial(uint32 id) {
  return withRecord(id, false, [](SoundData28& d) { return d.isSpatial(); });
}
// Runs under mutex_, so an update pass cannot come in the middle of a write.
bool SoundComponent::writeSamples(uint32 id, uint32 position, const WaveSample* samples, uint32 count) {
  return withRecord(id, false, [&](SoundData28& d) { return d.writeSamples(position, samples, count); });
}

// One pass over the table under mutex_, so calls on sounds wait until it ends. The result is the
// running flag, which ends the worker's loop once the destructor has cleared it.
bool SoundComponent::update() {
  std::lock_guard lock(mutex_);
  sounds_.forEach([](uint32, const std::shared_ptr<SoundData28>& data) {
    if (data) data->update();
  });
  return running_.load();
}

} // namespace tlv
