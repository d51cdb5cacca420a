#include "platform/audio/Mixer.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "core/TextConversion.hpp"
#include "platform/audio/Backend.hpp"
#include "platform/audio/MixKernels.hpp"
#include "services/Logger.hpp"

namespace tlv::platform::audio {

namespace {

// Depth of voice callbacks on this thread: calls that would wait for the pass refuse inside one.
thread_local int callbackDepth = 0;

struct InCallback {
  InCallback() { ++callbackDepth; }
  ~InCallback() { --callbackDepth; }
  InCallback(const InCallback&) = delete;
  InCallback& operator=(const InCallback&) = delete;
};

constexpr uint64 One = uint64{1} << 32; // the resampler's position is 32.32 fixed point
constexpr uint32 BlockFrames = 1024;    // source frames taken from the queue at a time
// Voices whose pass runs together: their filters run side by side (FilterWidth channels).
constexpr std::size_t PassGroup = FilterWidth;

bool validFormat(const WaveFormat& f) {
  if (f.channels < 1 || f.channels > 2) return false;
  if (f.samplesPerSec < MinSampleRate || f.samplesPerSec > MaxSampleRate) return false;
  if (f.formatTag == FormatPcm && f.bitsPerSample != 16) return false;
  if (f.formatTag == FormatFloat && f.bitsPerSample != 32) return false;
  if (f.formatTag != FormatPcm && f.formatTag != FormatFloat) return false;
  return f.blockAlign == f.channels * f.bitsPerSample / 8;
}

class EngineImpl;
class Output;

template <class Interface>
class VoiceBase : public Interface {
public:
  explicit VoiceBase(uint32 channels) : channels_(channels) {
    matrix_.fill(0.0f);
    if (channels == 1)
      matrix_ = {1.0f, 0.0f, 1.0f, 0.0f}; // [dst * 2 + src]: mono to both channels
    else
      matrix_ = {1.0f, 0.0f, 0.0f, 1.0f};
  }

  Result setVolume(float volume) override {
    if (!std::isfinite(volume)) return Result::InvalidArg;
    std::lock_guard lock(mutex_);
    volume_ = volume;
    return Result::Ok;
  }
  float getVolume() const override {
    std::lock_guard lock(mutex_);
    return volume_;
  }
  Result setChannelVolumes(uint32 channels, const float* volumes) override {
    if (channels != channels_ || !volumes) return Result::InvalidArg;
    for (uint32 c = 0; c < channels; ++c)
      if (!std::isfinite(volumes[c])) return Result::InvalidArg;
    std::lock_guard lock(mutex_);
    std::copy_n(volumes, channels, channelVolumes_.begin());
    return Result::Ok;
  }
  Result getChannelVolumes(uint32 channels, float* volumes) const override {
    if (channels != channels_ || !volumes) return Result::InvalidArg;
    std::lock_guard lock(mutex_);
    std::copy_n(channelVolumes_.begin(), channels, volumes);
    return Result::Ok;
  }
  Result setOutputMatrix(const Voice* destination, uint32 source, uint32 dest, const float* levels) override {
    if (!matrixArguments(destination, source, dest) || !levels) return Result::InvalidArg;
    for (uint32 i = 0; i < source * dest; ++i)
      if (!std::isfinite(levels[i])) return Result::InvalidArg;
    std::lock_guard lock(mutex_);
    for (uint32 d = 0; d < 2; ++d)
      for (uint32 s = 0; s < source; ++s) matrix_[d * 2 + s] = levels[d * source + s];
    return Result::Ok;
  }
  Result getOutputMatrix(const Voice* destination, uint32 source, uint32 dest, float* levels) const override {
    if (!matrixArguments(destination, source, dest) || !levels) return Result::InvalidArg;
    std::lock_guard lock(mutex_);
    for (uint32 d = 0; d < 2; ++d)
      for (uint32 s = 0; s < source; ++s) levels[d * source + s] = matrix_[d * 2 + s];
    return Result::Ok;
  }

protected:
  virtual bool validDestination(const Voice* destination) const = 0;
  bool matrixArguments(const Voice* destination, uint32 source, uint32 dest) const {
    return source == channels_ && dest == 2 && validDestination(destination);
  }

  const uint32 channels_;
  mutable std::mutex mutex_;
  float volume_ = 1.0f;
  std::array<float, 2> channelVolumes_{1.0f, 1.0f};
  std::array<float, 4> matrix_{}; // [dst * 2 + src]
};

class SourceVoiceImpl;
class MasteringVoiceImpl;

// The output every engine's mastering voice mixes into: opened by the first, closed after the last.
class Output : public PassSource {
public:
  static Output& instance() {
    static Output output;
    return output;
  }

  // Opens the output if needed, gives the voice the output's rate, then mixes it.
  Result attach(MasteringVoiceImpl* master, uint32 deviceIndex, uint32 rate, bool deviceOnly);
  void detach(MasteringVoiceImpl* master);
  void pass(float* frames, uint32 count) override;

private:
  std::mutex openMutex_; // opening and closing the back end
  std::mutex passMutex_; // a pass, and the list of mastering voices
  std::vector<MasteringVoiceImpl*> masters_;
  BackendPtr<OutputBackend> backend_;
  uint32 rate_ = 0;
  std::vector<float> submix_;
};

class SourceVoiceImpl final : public VoiceBase<SourceVoice> {
public:
  SourceVoiceImpl(EngineImpl& engine, const WaveFormat& format, uint32 flags, float maxRatio, VoiceCallback* callback)
      : VoiceBase(format.channels), engine_(engine), format_(format), filterable_((flags & VoiceUseFilter) != 0),
        maxRatio_(maxRatio), callback_(callback) {}

  Result start() override {
    std::lock_guard lock(mutex_);
    started_ = true;
    return Result::Ok;
  }
  Result stop() override {
    std::lock_guard lock(mutex_);
    started_ = false;
    return Result::Ok;
  }
  Result submitSourceBuffer(const Buffer& b) override;
  Result flushSourceBuffers() override {
    std::lock_guard lock(mutex_);
    const bool keepHead = started_ && count_ > 0 && queue_[head_].begun;
    const uint32 keep = keepHead ? 1 : 0;
    count_ = keep;
    return Result::Ok;
  }
  void getState(VoiceState& state) const override {
    std::lock_guard lock(mutex_);
    state.buffersQueued = count_;
    state.currentBufferContext = count_ ? queue_[head_].buffer.context : nullptr;
    state.samplesPlayed = samplesPlayed_;
  }
  Result setFrequencyRatio(float ratio) override {
    if (!std::isfinite(ratio)) return Result::InvalidArg;
    std::lock_guard lock(mutex_);
    ratio_ = std::clamp(ratio, MinFrequencyRatio, maxRatio_);
    return Result::Ok;
  }
  float getFrequencyRatio() const override {
    std::lock_guard lock(mutex_);
    return ratio_;
  }
  Result setFilterParameters(const FilterParameters& p) override {
    if (!filterable_) return Result::InvalidCall;
    if (p.type != FilterType::LowPass || !(p.frequency >= 0.0f && p.frequency <= 1.0f) ||
        !(p.oneOverQ > 0.0f && p.oneOverQ <= 1.5f))
      return Result::InvalidArg;
    std::lock_guard lock(mutex_);
    filter_ = p;
    return Result::Ok;
  }
  void getFilterParameters(FilterParameters& p) const override {
    std::lock_guard lock(mutex_);
    p = filter_;
  }
  Result destroyVoice() override;

  // A pass of the voice, in three steps on the mixing thread. preparePass runs the pass-start
  // callback and resamples the pass into `out` (frames x the voice's channels), flagging in
  // `sounding` (frames) the frames where the voice sounds; false for a voice that is not
  // started, which the pass then leaves alone. The engine filters the lanes of filterLanes
  // (with other voices' lanes), then mixPass adds the voice's share to `mix` (stereo frames),
  // using `gained` (as many floats) as scratch, and ends the pass.
  bool preparePass(float* out, uint8* sounding, uint32 frames, uint32 outRate);
  // This pass's filter lanes, one per channel, appended to `lanes`; none when the filter is open.
  void filterLanes(float* out, std::vector<FilterLane>& lanes);
  uint32 channels() const { return channels_; }
  void mixPass(const float* out, uint32 frames, float* mix, float* gained);
  // Asks for the source bytes the next pass will read as the last one did into the cache.
  void prefetchNextPass() const {
    constexpr std::size_t Line = 64;
    for (std::size_t at = 0; at < nextBytes_; at += Line) __builtin_prefetch(next_ + at);
  }

  // Guarded by the engine's list mutex.
  bool destroyed = false;
  bool inPass = false;

protected:
  bool validDestination(const Voice* destination) const override;

private:
  struct Queued {
    Buffer buffer;
    uint32 end = 0; // end of the play region
    uint32 loopBegin = 0;
    uint32 loopEnd = 0;
    uint32 position = 0; // next frame
    uint32 loopsDone = 0;
    bool begun = false;
  };
  enum class EventKind { BufferStart, BufferEnd, LoopEnd, StreamEnd };
  struct Event {
    EventKind kind;
    void* context;
  };
  struct Events {
    std::array<Event, 4> list;
    uint32 count = 0;
    void add(EventKind kind, void* context) { list[count++] = {kind, context}; }
  };
  struct Params {
    float ratio, volume;
    std::array<float, 2> channelVolumes;
    std::array<float, 4> matrix;
    FilterParameters filter;
  };

  Params params() const { return {ratio_, volume_, channelVolumes_, matrix_, filter_}; }
  uint64 queuedFrames() const;
  // The resampler's step at this ratio, worked out again only when the ratio or rate changes.
  uint64 stepFor(float ratio, uint32 outRate) {
    if (std::bit_cast<uint32>(ratio) != stepRatio_ || outRate != stepRate_) {
      stepOfRatio_ =
          static_cast<uint64>(std::llround(static_cast<double>(ratio) * format_.samplesPerSec / outRate * One));
      stepRatio_ = std::bit_cast<uint32>(ratio);
      stepRate_ = outRate;
    }
    return stepOfRatio_;
  }
  // Source frames a pass of `frames` output frames takes at this step.
  uint64 framesTaken(uint64 step, uint32 frames) const;
  // The pass-start callback, told how many bytes the pass needs beyond those queued.
  void announcePass(const Params& p, uint64 queued, uint32 frames, uint32 outRate);
  // The pass's step, frames to take, filter and gains from the voice's parameters.
  void setUpPass(const Params& p, uint32 frames, uint32 outRate);
  // Takes up to `wanted` frames into the block; stops at a buffer's end or loop wrap. Under mutex_.
  void refill(uint32 wanted, Events& events);
  void fire(const Events& events);
  bool advance(uint32& remaining);
  // Frames [from, from + n) of the buffer as floats: in place for a float buffer within the pass,
  // unless they end it (its end callback may hand the buffer back before they are mixed), else
  // in converted_.
  const float* readFrames(const Queued& q, uint32 from, uint32 n, bool endsBuffer);
  // The pass's output frames from the block and the queue.
  template <uint32 C>
  void resample(float* out, uint32 frames);
  // Output frames while the block holds the source frames they need; returns the next frame.
  template <uint32 C>
  uint32 resampleFromBlock(float* out, uint32 k, uint32 frames);
  // One output frame, refilling the block and draining a dry queue as needed; false when the
  // voice is silent in it (nothing loaded).
  template <uint32 C>
  bool resampleFrame(float* out);

  EngineImpl& engine_;
  const WaveFormat format_;
  const bool filterable_;
  const float maxRatio_;
  VoiceCallback* const callback_;

  // Under mutex_.
  std::array<Queued, MaxQueuedBuffers> queue_{};
  uint32 head_ = 0;
  uint32 count_ = 0;
  bool started_ = false;
  uint64 samplesPlayed_ = 0;
  float ratio_ = 1.0f;
  FilterParameters filter_{};

  // Mixing thread only.
  uint64 frac_ = 0;
  bool loaded_ = false;
  bool draining_ = false;
  std::array<float, 2> previous_{};
  std::array<float, 2> current_{};
  // Source frames as floats, channels_ a frame: the block the resampler reads.
  const float* block_ = nullptr;
  std::array<float, BlockFrames * 2> converted_{};
  uint32 blockLength_ = 0;
  // Where the next refill reads in its buffer, and as many bytes as the last pass took.
  const uint8* next_ = nullptr;
  std::size_t nextBytes_ = 0;
  uint32 blockPosition_ = 0;
  std::array<double, 2> ic1_{}, ic2_{}; // filter state per channel
  // The pass under way.
  uint64 step_ = One;
  uint64 stepOfRatio_ = 0; // stepFor's last step, of stepRatio_'s bits and stepRate_
  uint32 stepRatio_ = 0, stepRate_ = 0;
  uint32 remaining_ = 0;      // source frames the pass still takes
  uint8* sounding_ = nullptr; // frames where the voice sounds, valid when gaps_
  bool gaps_ = false;
  bool filtering_ = false;
  FilterCoefficients coefficients_;
  FilterParameters coefficientsOf_; // the parameters coefficients_ was worked out from
  bool coefficientsSet_ = false;
  float gain_[2][2] = {}; // [dst][src]
};

class MasteringVoiceImpl final : public VoiceBase<MasteringVoice> {
public:
  MasteringVoiceImpl(EngineImpl& engine, uint32 rate) : VoiceBase(2), engine_(engine), rate_(rate) {}

  Result getChannelMask(uint32& mask) const override {
    mask = StereoChannelMask;
    return Result::Ok;
  }
  uint32 sampleRate() const override { return rate_.load(); }
  Result destroyVoice() override;

  // The engine's voices mixed into `submix` and, scaled by this voice's volume, channel volumes
  // and matrix, added to `out` (MasterGain).
  void render(float* submix, uint32 frames, float* out, bool begin, bool clamp);

  // Set before the output mixes the voice; read by the output's thread.
  void setRate(uint32 rate) { rate_.store(rate); }
  EngineImpl& engine() { return engine_; }

protected:
  bool validDestination(const Voice* destination) const override { return destination == nullptr; }

private:
  EngineImpl& engine_;
  std::atomic<uint32> rate_;
};

class EngineImpl final : public Engine {
public:
  ~EngineImpl() override {
    std::vector<std::shared_ptr<SourceVoiceImpl>> voices;
    {
      std::lock_guard lock(listMutex_);
      voices = voices_;
    }
    for (auto& v : voices) v->destroyVoice();
    if (master_) master_->destroyVoice();
  }

  Result createSourceVoice(SourceVoice** voice, const WaveFormat& format, uint32 flags, float maxRatio,
                           VoiceCallback* callback) override {
    if (!voice) return Result::InvalidArg;
    *voice = nullptr;
    if (!validFormat(format) || (flags & ~VoiceUseFilter) != 0) return Result::InvalidArg;
    if (!(maxRatio >= MinFrequencyRatio && maxRatio <= MaxFrequencyRatio)) return Result::InvalidArg;
    auto v = std::make_shared<SourceVoiceImpl>(*this, format, flags, maxRatio, callback);
    std::lock_guard lock(listMutex_);
    voices_.push_back(v);
    if (voices_.size() > spare_.capacity()) {
      // The list the pass copies grows here, not on the mixing thread.
      std::vector<std::shared_ptr<SourceVoiceImpl>> bigger;
      bigger.reserve(voices_.size() * 2);
      spare_.swap(bigger);
    }
    *voice = v.get();
    return Result::Ok;
  }

  Result createMasteringVoice(MasteringVoice** voice, uint32 channels, uint32 rate, uint32 flags,
                              uint32 deviceIndex) override {
    if (!voice) return Result::InvalidArg;
    *voice = nullptr;
    if (callbackDepth > 0) return Result::InvalidCall;
    if ((channels != 0 && channels != 2) || (flags & ~MasterDeviceOnly) != 0) return Result::InvalidArg;
    if (rate != 0 && (rate < MinSampleRate || rate > MaxSampleRate)) return Result::InvalidArg;
    if (master_) return Result::InvalidCall;
    auto master = std::make_unique<MasteringVoiceImpl>(*this, 0);
    if (Result r = Output::instance().attach(master.get(), deviceIndex, rate ? rate : DefaultRate,
                                             (flags & MasterDeviceOnly) != 0);
        Failed(r))
      return r;
    master_ = std::move(master);
    *voice = master_.get();
    return Result::Ok;
  }

  Result destroySource(SourceVoiceImpl* voice) {
    if (callbackDepth > 0) return Result::InvalidCall;
    std::shared_ptr<SourceVoiceImpl> last;
    std::unique_lock lock(listMutex_);
    idle_.wait(lock, [&] { return !voice->inPass; });
    const auto it = std::find_if(voices_.begin(), voices_.end(), [&](const auto& v) { return v.get() == voice; });
    if (it == voices_.end()) return Result::InvalidArg;
    voice->destroyed = true;
    last = std::move(*it);
    voices_.erase(it);
    lock.unlock();
    return Result::Ok; // `last` goes here, or after the pass that still holds the voice
  }

  Result destroyMaster() {
    if (callbackDepth > 0) return Result::InvalidCall;
    Output::instance().detach(master_.get());
    master_.reset();
    return Result::Ok;
  }

  bool isMaster(const Voice* voice) const { return voice && voice == master_.get(); }

  // Sizes what a pass of `frames` frames works in, before the output's thread mixes the engine.
  void preparePasses(uint32 frames) {
    shares_.resize(PassGroup * frames * 2);
    sounding_.resize(PassGroup * frames);
    gained_.resize(std::size_t{frames} * 2);
    lanes_.reserve(PassGroup * 2);
  }

  // Every source voice's pass, summed into `mix`, a group of voices at a time.
  void mix(float* mix, uint32 frames, uint32 rate) {
    {
      std::lock_guard lock(listMutex_);
      if (spare_.capacity() > passVoices_.capacity()) passVoices_.swap(spare_);
      passVoices_.assign(voices_.begin(), voices_.end());
    }
    shares_.resize(PassGroup * frames * 2);
    sounding_.resize(PassGroup * frames);
    gained_.resize(std::size_t{frames} * 2);
    for (std::size_t at = 0; at < passVoices_.size(); at += PassGroup)
      mixGroup(std::span(passVoices_).subspan(at, std::min(PassGroup, passVoices_.size() - at)), mix, frames, rate);
    passVoices_.clear();
  }

private:
  // The voices of a group go through each step in list order: their callbacks come in the
  // order of the voices, and the pass is inside each of them until the group is mixed.
  void mixGroup(std::span<const std::shared_ptr<SourceVoiceImpl>> group, float* mix, uint32 frames, uint32 rate) {
    std::array<SourceVoiceImpl*, PassGroup> members{};
    std::size_t count = 0;
    {
      std::lock_guard lock(listMutex_);
      for (const auto& v : group)
        if (!v->destroyed) {
          v->inPass = true;
          members[count++] = v.get();
        }
    }
    const std::size_t share = std::size_t{frames} * 2;
    std::array<bool, PassGroup> playing{};
    // The source frames of the voices two ahead are on their way while a voice resamples.
    for (std::size_t i = 0; i < std::min<std::size_t>(count, 2); ++i) members[i]->prefetchNextPass();
    for (std::size_t i = 0; i < count; ++i) {
      if (i + 2 < count) members[i + 2]->prefetchNextPass();
      playing[i] = members[i]->preparePass(&shares_[i * share], &sounding_[i * frames], frames, rate);
    }
    // Stereo voices' lanes first, so that both channels of one share a register.
    lanes_.clear();
    for (uint32 channels : {2u, 1u})
      for (std::size_t i = 0; i < count; ++i)
        if (playing[i] && members[i]->channels() == channels) members[i]->filterLanes(&shares_[i * share], lanes_);
    for (std::size_t at = 0; at < lanes_.size(); at += FilterWidth)
      RunFilters(std::span(lanes_).subspan(at, std::min(FilterWidth, lanes_.size() - at)), frames);
    for (std::size_t i = 0; i < count; ++i)
      if (playing[i]) members[i]->mixPass(&shares_[i * share], frames, mix, gained_.data());
    {
      std::lock_guard lock(listMutex_);
      for (std::size_t i = 0; i < count; ++i) members[i]->inPass = false;
    }
    idle_.notify_all();
  }

  std::mutex listMutex_;
  std::condition_variable idle_;
  std::vector<std::shared_ptr<SourceVoiceImpl>> voices_;
  std::vector<std::shared_ptr<SourceVoiceImpl>> spare_; // empty, with room for every voice
  // Mixing thread only: the pass's voices, each group member's share and its filter lanes.
  std::vector<std::shared_ptr<SourceVoiceImpl>> passVoices_;
  std::vector<float> shares_;
  std::vector<uint8> sounding_;
  std::vector<float> gained_;
  std::vector<FilterLane> lanes_;
  std::unique_ptr<MasteringVoiceImpl> master_;
};

// ---- Output

Result Output::attach(MasteringVoiceImpl* master, uint32 deviceIndex, uint32 rate, bool deviceOnly) {
  std::lock_guard open(openMutex_);
  if (!backend_) {
    uint32 got = 0;
    if (Result r = StartBackend(backend_, deviceIndex, rate, *this, got, deviceOnly); Failed(r)) return r;
    std::lock_guard lock(passMutex_);
    rate_ = got;
    submix_.assign(std::size_t{got / 100} * 2, 0.0f);
  }
  std::lock_guard lock(passMutex_);
  master->setRate(rate_);
  master->engine().preparePasses(rate_ / 100);
  masters_.push_back(master);
  return Result::Ok;
}

void Output::detach(MasteringVoiceImpl* master) {
  std::lock_guard open(openMutex_);
  {
    std::lock_guard lock(passMutex_);
    std::erase(masters_, master);
    if (!masters_.empty()) return;
  }
  if (backend_) backend_->stop();
  backend_.reset();
  std::lock_guard lock(passMutex_);
  rate_ = 0;
}

void Output::pass(float* frames, uint32 count) {
  std::lock_guard lock(passMutex_);
  // A back end may pull before its start has returned the rate the output mixes at.
  const uint32 n = rate_ / 100;
  if (n != count || masters_.empty()) {
    std::fill_n(frames, std::size_t{count} * 2, 0.0f);
    return;
  }
  // The sum of the mastering voices, from +0, clamped after the last.
  for (std::size_t k = 0; k < masters_.size(); ++k) {
    std::fill(submix_.begin(), submix_.end(), 0.0f);
    masters_[k]->render(submix_.data(), n, frames, k == 0, k + 1 == masters_.size());
  }
}

// ---- Mastering voice

void MasteringVoiceImpl::render(float* submix, uint32 frames, float* out, bool begin, bool clamp) {
  engine_.mix(submix, frames, rate_.load());
  float volume;
  float channels[2];
  float m[4];
  {
    std::lock_guard lock(mutex_);
    volume = volume_;
    std::copy(channelVolumes_.begin(), channelVolumes_.end(), channels);
    std::copy(matrix_.begin(), matrix_.end(), m);
  }
  MasterGain(submix, frames, channels, m, volume, out, begin, clamp);
}

Result MasteringVoiceImpl::destroyVoice() { return engine_.destroyMaster(); }

// ---- Source voice

bool SourceVoiceImpl::validDestination(const Voice* destination) const {
  return destination == nullptr || engine_.isMaster(destination);
}

Result SourceVoiceImpl::destroyVoice() { return engine_.destroySource(this); }

Result SourceVoiceImpl::submitSourceBuffer(const Buffer& b) {
  if (!b.audioData || b.audioBytes == 0 || b.audioBytes % format_.blockAlign != 0) return Result::InvalidArg;
  if ((b.flags & ~EndOfStream) != 0) return Result::InvalidArg;
  const uint32 frames = b.audioBytes / format_.blockAlign;
  if (b.playBegin >= frames) return Result::InvalidArg;
  const uint32 end = b.playLength ? b.playBegin + b.playLength : frames;
  if (b.playLength && (b.playLength > frames - b.playBegin)) return Result::InvalidArg;
  Queued q;
  q.buffer = b;
  q.end = end;
  q.position = b.playBegin;
  if (b.loopCount == 0) {
    if (b.loopBegin != 0 || b.loopLength != 0) return Result::InvalidArg;
  } else {
    if (b.loopCount > MaxLoopCount && b.loopCount != LoopInfinite) return Result::InvalidArg;
    const uint32 loopEnd = b.loopLength ? b.loopBegin + b.loopLength : end;
    if (b.loopBegin < b.playBegin || b.loopBegin >= end || loopEnd > end || loopEnd <= b.loopBegin ||
        (b.loopLength && b.loopLength > end - b.loopBegin))
      return Result::InvalidArg;
    q.loopBegin = b.loopBegin;
    q.loopEnd = loopEnd;
  }
  std::lock_guard lock(mutex_);
  if (count_ == MaxQueuedBuffers) return Result::InvalidCall;
  queue_[(head_ + count_) % MaxQueuedBuffers] = q;
  ++count_;
  return Result::Ok;
}

uint64 SourceVoiceImpl::queuedFrames() const {
  uint64 total = 0;
  for (uint32 i = 0; i < count_; ++i) {
    const Queued& q = queue_[(head_ + i) % MaxQueuedBuffers];
    if (q.loopsDone < q.buffer.loopCount && q.position < q.loopEnd) {
      if (q.buffer.loopCount == LoopInfinite) return UINT64_MAX / 2;
      total += uint64{q.loopEnd - q.position} +
               uint64{q.buffer.loopCount - q.loopsDone - 1} * (q.loopEnd - q.loopBegin) + (q.end - q.loopBegin);
    } else {
      total += q.end - q.position;
    }
  }
  return total;
}

const float* SourceVoiceImpl::readFrames(const Queued& q, uint32 from, uint32 n, bool endsBuffer) {
  const std::size_t samples = std::size_t{n} * channels_, at = std::size_t{from} * channels_;
  if (format_.formatTag == FormatPcm) {
    ConvertPcm16(static_cast<const int16*>(q.buffer.audioData) + at, samples, converted_.data());
    return converted_.data();
  }
  const float* frames = static_cast<const float*>(q.buffer.audioData) + at;
  if (!endsBuffer) return frames;
  std::copy_n(frames, samples, converted_.data());
  return converted_.data();
}

void SourceVoiceImpl::refill(uint32 wanted, Events& events) {
  blockLength_ = 0;
  blockPosition_ = 0;
  wanted = std::clamp<uint32>(wanted, 1, BlockFrames);
  while (count_ > 0 && blockLength_ < wanted) {
    Queued& q = queue_[head_];
    if (!q.begun) {
      q.begun = true;
      events.add(EventKind::BufferStart, q.buffer.context);
    }
    const bool looping = q.loopsDone < q.buffer.loopCount && q.position < q.loopEnd;
    const uint32 boundary = looping ? q.loopEnd : q.end;
    const uint32 n = std::min(boundary - q.position, wanted - blockLength_);
    block_ = readFrames(q, q.position, n, !looping && q.position + n == boundary);
    q.position += n;
    blockLength_ += n;
    samplesPlayed_ += n;
    if (q.position < boundary) break;
    if (looping) {
      if (q.buffer.loopCount != LoopInfinite) ++q.loopsDone;
      q.position = q.loopBegin;
      events.add(EventKind::LoopEnd, q.buffer.context);
    } else {
      events.add(EventKind::BufferEnd, q.buffer.context);
      if (q.buffer.flags & EndOfStream) {
        events.add(EventKind::StreamEnd, nullptr);
        samplesPlayed_ = 0;
      }
      head_ = (head_ + 1) % MaxQueuedBuffers;
      --count_;
    }
    break; // callbacks see the state at each buffer boundary
  }
  nextBytes_ = 0;
  if (count_ > 0) {
    const Queued& q = queue_[head_];
    const uint32 boundary = q.loopsDone < q.buffer.loopCount && q.position < q.loopEnd ? q.loopEnd : q.end;
    next_ = static_cast<const uint8*>(q.buffer.audioData) + std::size_t{q.position} * format_.blockAlign;
    nextBytes_ = std::size_t{std::min(boundary - q.position, wanted)} * format_.blockAlign;
  }
}

void SourceVoiceImpl::fire(const Events& events) {
  if (!callback_ || events.count == 0) return;
  InCallback scope;
  for (uint32 i = 0; i < events.count; ++i) {
    const Event& e = events.list[i];
    switch (e.kind) {
    case EventKind::BufferStart: callback_->onBufferStart(e.context); break;
    case EventKind::BufferEnd: callback_->onBufferEnd(e.context); break;
    case EventKind::LoopEnd: callback_->onLoopEnd(e.context); break;
    case EventKind::StreamEnd: callback_->onStreamEnd(); break;
    }
  }
}

bool SourceVoiceImpl::advance(uint32& remaining) {
  if (blockPosition_ == blockLength_) {
    Events events{};
    {
      std::lock_guard lock(mutex_);
      refill(remaining, events);
    }
    fire(events);
    if (blockLength_ == 0) return false;
  }
  previous_ = current_;
  std::copy_n(block_ + std::size_t{blockPosition_} * channels_, channels_, current_.begin());
  draining_ = false;
  ++blockPosition_;
  if (remaining > 0) --remaining;
  return true;
}

bool SourceVoiceImpl::preparePass(float* out, uint8* sounding, uint32 frames, uint32 outRate) {
  Params p;
  uint64 queued;
  {
    std::lock_guard lock(mutex_);
    if (!started_) return false;
    p = params();
    queued = queuedFrames() + (blockLength_ - blockPosition_);
  }
  if (callback_) {
    announcePass(p, queued, frames, outRate);
    std::lock_guard lock(mutex_);
    p = params(); // as the callback left them
  }
  setUpPass(p, frames, outRate);
  sounding_ = sounding;
  gaps_ = false;
  if (channels_ == 1)
    resample<1>(out, frames);
  else
    resample<2>(out, frames);
  // What is left of a block read in place is copied: between passes the caller may take back
  // what was played (a ring of buffers) or flushed from a stopped voice.
  if (block_ != converted_.data() && blockPosition_ < blockLength_) {
    const std::size_t at = std::size_t{blockPosition_} * channels_;
    std::copy(block_ + at, block_ + std::size_t{blockLength_} * channels_, converted_.begin());
    block_ = converted_.data();
    blockLength_ -= blockPosition_;
    blockPosition_ = 0;
  }
  return true;
}

uint64 SourceVoiceImpl::framesTaken(uint64 step, uint32 frames) const {
  const uint64 last = (loaded_ ? frac_ : One) + uint64{frames - 1} * step;
  return (loaded_ ? 0 : 1) + (last >> 32);
}

void SourceVoiceImpl::announcePass(const Params& p, uint64 queued, uint32 frames, uint32 outRate) {
  const uint64 takes = framesTaken(stepFor(p.ratio, outRate), frames);
  const uint64 missing = takes > queued ? (takes - queued) * format_.blockAlign : 0;
  InCallback scope;
  callback_->onVoiceProcessingPassStart(static_cast<uint32>(std::min<uint64>(missing, UINT32_MAX)));
}

void SourceVoiceImpl::setUpPass(const Params& p, uint32 frames, uint32 outRate) {
  step_ = stepFor(p.ratio, outRate);
  remaining_ = static_cast<uint32>(std::min<uint64>(framesTaken(step_, frames), UINT32_MAX));
  filtering_ = filterable_ && p.filter.frequency < 1.0f;
  // The coefficients are worked out again only when the parameters change (bit for bit: -0 is not 0).
  const auto bits = [](const FilterParameters& f) {
    return std::array{std::bit_cast<uint32>(f.frequency), std::bit_cast<uint32>(f.oneOverQ)};
  };
  if (filtering_ && (!coefficientsSet_ || bits(coefficientsOf_) != bits(p.filter))) {
    coefficients_ = LowPassCoefficients(p.filter);
    coefficientsOf_ = p.filter;
    coefficientsSet_ = true;
  }
  for (uint32 d = 0; d < 2; ++d)
    for (uint32 s = 0; s < 2; ++s) gain_[d][s] = p.matrix[d * 2 + s] * p.volume * p.channelVolumes[s];
}

void SourceVoiceImpl::filterLanes(float* out, std::vector<FilterLane>& lanes) {
  if (!filtering_) return;
  for (uint32 c = 0; c < channels_; ++c)
    lanes.push_back({out + c, channels_, gaps_ ? sounding_ : nullptr, coefficients_, &ic1_[c], &ic2_[c]});
}

void SourceVoiceImpl::mixPass(const float* out, uint32 frames, float* mix, float* gained) {
  const uint8* sounding = gaps_ ? sounding_ : nullptr;
  const bool finite = channels_ == 1 ? MixGain<1>(out, sounding, frames, gain_, mix, gained)
                                     : MixGain<2>(out, sounding, frames, gain_, mix, gained);
  if (!finite) {
    // Leave the pass out and start the filter and resampler afresh.
    void* context;
    {
      std::lock_guard lock(mutex_);
      context = count_ ? queue_[head_].buffer.context : nullptr;
    }
    ic1_ = {};
    ic2_ = {};
    loaded_ = false;
    if (callback_) {
      InCallback scope;
      callback_->onVoiceError(context, Result::Fail);
    }
  }
  if (callback_) {
    InCallback scope;
    callback_->onVoiceProcessingPassEnd();
  }
}

template <uint32 C>
void SourceVoiceImpl::resample(float* out, uint32 frames) {
  for (uint32 k = 0; k < frames;) {
    if (loaded_ && !draining_) {
      const uint32 from = k;
      k = resampleFromBlock<C>(out, k, frames);
      if (gaps_) std::fill(sounding_ + from, sounding_ + k, uint8{1});
    }
    if (k == frames) break;
    if (!resampleFrame<C>(out + std::size_t{k} * C)) {
      // Frames before the first silent one sounded; the filter and the gain skip silent ones.
      if (!gaps_) std::fill_n(sounding_, k, uint8{1});
      gaps_ = true;
      sounding_[k] = 0;
    } else if (gaps_) {
      sounding_[k] = 1;
    }
    ++k;
  }
}

template <uint32 C>
uint32 SourceVoiceImpl::resampleFromBlock(float* out, uint32 k, uint32 frames) {
  const uint32 at = blockPosition_;
  const uint32 available = blockLength_ - at;
  // Output frame k + i moves on (frac_ + i step) >> 32 source frames in all: the run ends
  // before the first that would need more than the block holds.
  const uint64 limit = (uint64{available} + 1) * One - 1;
  if (frac_ > limit) return k;
  const uint32 n = static_cast<uint32>(std::min<uint64>(frames - k, (limit - frac_) / step_ + 1));
  // The run interpolates from previous_, current_ and then the block's frames from `at`: frame
  // m of the run is one of the first two or frame m - 2 of `block`. The frames that read one of
  // the first two (at positions below 2) read a copy of the run's first three frames.
  const float* block = block_ + std::size_t{at} * C;
  std::array<float, 4 * C> first{};
  std::copy_n(previous_.begin(), C, first.begin());
  std::copy_n(current_.begin(), C, first.begin() + C);
  std::copy_n(block, std::min<uint32>(available, 1) * C, first.begin() + 2 * C);
  const auto frame = [&](uint32 m) {
    return m < 2 ? first.data() + std::size_t{m} * C : block + std::size_t{m - 2} * C;
  };
  const uint32 head =
      frac_ >= 2 * One ? 0 : static_cast<uint32>(std::min<uint64>(n, (2 * One - frac_ + step_ - 1) / step_));
  float* to = out + std::size_t{k} * C;
  if (head > 0) Interpolate<C>(first.data(), frac_, step_, head, to);
  if (head < n) {
    const uint64 p = frac_ + uint64{head} * step_ - 2 * One;
    if (step_ == One && p == 0)
      StepAtRate<C>(block, n - head, to + std::size_t{head} * C); // every output frame takes the next one
    else
      Interpolate<C>(block, p, step_, n - head, to + std::size_t{head} * C);
  }
  const uint64 last = frac_ + uint64{n - 1} * step_;
  const uint32 moved = static_cast<uint32>(last >> 32);
  std::copy_n(frame(moved), C, previous_.begin());
  std::copy_n(frame(moved + 1), C, current_.begin());
  frac_ = (last & (One - 1)) + step_;
  blockPosition_ = at + moved;
  remaining_ -= std::min(remaining_, moved);
  return k + n;
}

template <uint32 C>
bool SourceVoiceImpl::resampleFrame(float* out) {
  std::fill_n(out, C, 0.0f);
  if (!loaded_) {
    current_ = {0.0f, 0.0f};
    if (!advance(remaining_)) return false;
    loaded_ = true;
    frac_ = One; // the first frame sounds at once: the next one is taken for interpolation
  }
  while (frac_ >= One) {
    if (!advance(remaining_)) {
      // Dry queue: the last frame still sounds once, towards silence.
      if (draining_) {
        loaded_ = false;
        return false;
      }
      previous_ = current_;
      current_ = {0.0f, 0.0f};
      draining_ = true;
    }
    frac_ -= One;
  }
  const float t = static_cast<float>(static_cast<double>(frac_) * (1.0 / One));
  for (uint32 c = 0; c < C; ++c) out[c] = previous_[c] + (current_[c] - previous_[c]) * t;
  frac_ += step_;
  return true;
}

} // namespace

Result CreateEngine(std::unique_ptr<Engine>& engine) {
  std::string error;
  if (!BackendChoiceValid(error)) {
    // Every user fails with it: the reason goes to the log at that level.
    Logger::Write(LogLevel::Fail, FromUTF8(error));
    return Result::InvalidArg;
  }
  engine = std::make_unique<EngineImpl>();
  return Result::Ok;
}

} // namespace tlv::platform::audio
