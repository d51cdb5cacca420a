/*
 * Plays one wave through a voice of the mixing engine, refilling that voice piece by piece and
 * stepping play, pause and stop requests with their fades. The stream half runs as voice callbacks
 * and picks one of four refill paths by whether the sound loops and whether tempo or pitch was
 * changed. The record half stores a request and carries it out in `update`, which must be called
 * repeatedly for fades to advance. The halves meet in the stream's atomics, while the stretcher is
 * used under `streamMutex`. One-shots bypass the stream: each is a separate voice given the whole
 * wave at once.
 */
#include "audio/SoundData28.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "services/LogOnceID.hpp"
#include "services/Logger.hpp"

namespace tlv {

namespace au = platform::audio;

namespace {
constexpr auto relaxed = std::memory_order_relaxed;
// The bounds are reciprocals, 2^-10 and 2^10, so slowing down and speeding up have the same reach.
constexpr double MinSpeed = 0.0009765625;
constexpr double MaxSpeedLimit = 1024.0;
} // namespace

namespace detail {

// Turns the loop settings into a half-open sample region, `begin` included and `end` not. Seconds
// count only when both are given; otherwise the sample fields are used. At a rate of 44100, 0.5 s
// and 2 s become 22050 and 88200.
LoopRegion loopRegionOf(const SoundLoop& s, uint64 size, uint32 rate) {
  if (!s.loop) return {};
  const int64 last = static_cast<int64>(size) - 1;
  int64 begin, end;
  if (s.loopBeginSec.has_value() && s.loopEndSec.has_value()) {
    begin = static_cast<int64>(rate * s.loopBeginSec.value());
    end = static_cast<int64>(rate * s.loopEndSec.value());
  } else {
    begin = static_cast<int64>(s.loopBeginSample);
    end = static_cast<int64>(s.loopEndSample);
  }
  // Clamping to 0..last needs a size of at least 1, which `Create` ensures by turning an empty
  // wave away first. With size 1000, a region of 200 to 5000 becomes 200 to 999.
  begin = std::clamp<int64>(std::min(begin, last), 0, last);
  end = std::clamp<int64>(std::min(end, last), 0, last);
  // An empty or reversed region runs to the end of the wave: begin 500 and end 0 with size 1000
  // give 500 to 1000.
  if (end <= begin) end = static_cast<int64>(size);
  return {static_cast<uint64>(begin), static_cast<uint64>(end), true};
}

// Works out how many samples a pass should feed, aiming to keep a thirtieth of a second queued. At
// 44100 the chunk is 1470: with no bytes asked for and an idle fraction of 0.5, a queue of 1000 is
// above 735 and gets nothing, while a queue of 500 gets 970. A request of 8000 bytes on a full
// chunk gets 2000.
uint64 refillCount(uint32 bytesRequired, uint64 queued, uint32 rate, uint64 ringSize, double idleFraction) {
  const uint64 chunk = rate / 30;
  if (bytesRequired == 0 && static_cast<double>(queued) > idleFraction * static_cast<double>(chunk)) return 0;
  uint64 want = bytesRequired / 4;
  if (queued < chunk) want = std::max(want, chunk - queued);
  return std::min(want, ringSize);
}

} // namespace detail

// ---- Stream: runs on the mixing thread

void SoundStream28::submit(const WaveSample* samples, uint32 count, bool endOfStream) {
  au::Buffer b;
  b.flags = endOfStream ? au::EndOfStream : 0;
  // Both formats take four bytes per sample: one stereo pair, or one mono float.
  b.audioBytes = 4 * count;
  b.audioData = samples;
  b.playLength = count;
  au::SourceVoice* v = voice.load();
  // A refused buffer is not counted, so the queued count stays true.
  if (v && au::Succeeded(v->submitSourceBuffer(b))) submitted.fetch_add(count, relaxed);
}

// Refills the voice before it mixes. After the stream has ended it feeds nothing until
// `startVoice` clears `streamEnded`, and a null voice means the record is replacing or destroying
// it.
void SoundStream28::onVoiceProcessingPassStart(uint32 bytesRequired) {
  if (streamEnded.load(relaxed)) return;
  au::SourceVoice* v = voice.load();
  if (!v) return;
  au::VoiceState state;
  v->getState(state);
  samplesPlayed.store(state.samplesPlayed, relaxed);
  const uint64 sent = submitted.load(relaxed);
  // The counts are unsigned, so a played count ahead of the submitted one must give 0 rather than
  // wrap to a huge queue.
  const uint64 queued = sent > state.samplesPlayed ? sent - state.samplesPlayed : 0;
  const uint64 n = detail::refillCount(bytesRequired, queued, wave->samplingRate(), ring->size(), idleQueueFraction);
  if (n == 0) return;
  const bool looping = loop.load(relaxed), stretched = stretching.load(relaxed);
  if (!looping && !stretched)
    onceDirect(n);
  else if (looping && !stretched)
    loopDirect(n);
  else if (!looping)
    onceStretched(n);
  else
    loopStretched(n);
}

// Submits straight from the wave. The piece that reaches the end carries the end-of-stream flag:
// with size 10000 and position 9500, a request for 1470 sends 500, flagged. Later passes find
// nothing left and return.
void SoundStream28::onceDirect(uint64 n) {
  const uint64 size = wave->size(), pos = readPos.load(relaxed);
  if (pos >= size) return;
  n = std::min(n, size - pos);
  if (n == 0) return;
  submit(wave->data() + pos, static_cast<uint32>(n), pos + n == size);
  readPos.store(pos + n, relaxed);
}

void SoundStream28::loopDirect(uint64 n) {
  const uint64 begin = loopBegin.load(relaxed), end = loopEnd.load(relaxed);
  // The bounds are separate atomics, so a pass can meet one new and one old value while `setLoop`
  // runs. A pair that makes no valid region is skipped for this pass.
  if (end <= begin || end > wave->size()) return;
  // At most one buffer per queue slot in one pass, however short the region.
  for (uint32 buffers = 0; n > 0 && buffers < au::MaxQueuedBuffers / 2; ++buffers) {
    uint64 pos = readPos.load(relaxed);
    if (pos >= end) pos = begin;
    // Each piece stops at the region's end and the next starts at its beginning. For region 100 to
    // 300, position 250 and 500 wanted, the pieces are 50, 200, 200 and 50, leaving the position
    // at 150, if the buffer cap allows four.
    const uint64 d = std::min(n, end - pos);
    const uint64 before = submitted.load(relaxed);
    submit(wave->data() + pos, static_cast<uint32>(d), false);
    // An unchanged count means the buffer was refused. Returning before `readPos` moves lets the
    // next pass offer the same samples again.
    if (submitted.load(relaxed) == before) return;
    n -= d;
    pos += d;
    if (pos >= end) pos = begin;
    readPos.store(pos, relaxed);
  }
}

// Moves stretched samples into the ring and submits them from there. A submitted piece must be
// contiguous, so output that crosses the ring's end is split: with a ring of 44100, position 43500
// and 1470 available, 600 go out first and 870 follow from 0.
void SoundStream28::drain(uint32 available, bool last) {
  const uint64 ringSize = ring->size();
  while (available > 0) {
    const uint64 at = ringPos.load(relaxed);
    const uint32 m = static_cast<uint32>(std::min<uint64>(available, ringSize - at));
    uint32 got;
    {
      std::lock_guard lock(streamMutex);
      got = stretcher.receiveWaveSample(ring->data() + at, m);
    }
    if (got == 0) return;
    // Only the piece that empties the output may end the stream. In a split of 600 and 870, the
    // first is less than the 1470 available and stays unflagged.
    submit(ring->data() + at, got, last && got == available);
    available -= got;
    ringPos.store((at + got) % ringSize, relaxed);
  }
}

// Feeds the stretcher until it holds `n` output samples or the wave runs out. Tempo changes the
// length, so one input piece of `n` may not yield enough. The final piece is marked as last, both
// for the stretcher and for `drain`.
void SoundStream28::onceStretched(uint64 n) {
  const uint64 size = wave->size();
  uint32 available = 0;
  bool last = false;
  {
    std::lock_guard lock(streamMutex);
    available = stretcher.numSamples();
    while (available < n) {
      const uint64 pos = readPos.load(relaxed);
      const uint64 k = pos < size ? std::min(n, size - pos) : 0;
      if (k == 0) break;
      last = pos + k == size;
      if (!stretcher.putSamples(wave->data() + pos, static_cast<uint32>(k), last)) break;
      readPos.store(pos + k, relaxed);
      available = stretcher.numSamples();
      if (last) break;
    }
  }
  drain(available, last);
}

// As `onceStretched`, but the input wraps within the loop region and no piece is marked last,
// since a loop has no end. It offers at least one piece per pass, even if enough output is
// waiting.
void SoundStream28::loopStretched(uint64 n) {
  const uint64 begin = loopBegin.load(relaxed), end = loopEnd.load(relaxed);
  if (end <= begin || end > wave->size()) return;
  uint32 available = 0;
  {
    std::lock_guard lock(streamMutex);
    do {
      uint64 pos = readPos.load(relaxed);
      if (pos >= end) pos = begin;
      const uint64 k = std::min(n, end - pos); // to the loop's end, not the wave's
      if (!stretcher.putSamples(wave->data() + pos, static_cast<uint32>(k), false)) break;
      pos += k;
      if (pos >= end) pos = begin;
      readPos.store(pos, relaxed);
      available = stretcher.numSamples();
    } while (available < n);
    // A refused put leaves the loop before the count is read, so it is read again here; otherwise
    // output already waiting would be missed.
    available = stretcher.numSamples();
  }
  drain(available, false);
}

// The submitted and played counts must go back together, because a pass takes the queue length
// from their difference.
void SoundStream28::resetPositions() {
  readPos.store(0, relaxed);
  ringPos.store(0, relaxed);
  submitted.store(0, relaxed);
  samplesPlayed.store(0, relaxed);
}

// Rewinds the sound so that the next play starts at the beginning. `streamEnded` stops further
// refills, and `update` reads it to move the phase to Ended, which lets a repeated play request
// through.
void SoundStream28::onStreamEnd() {
  playing.store(false, relaxed);
  paused.store(false, relaxed);
  streamEnded.store(true, relaxed);
  resetPositions();
  std::lock_guard lock(streamMutex);
  stretcher.reset(wave->samplingRate());
  // The fresh instance keeps the sound's tempo and pitch for the next play.
  stretcher.setParameters(tempo, pitchSemitones, wave->samplingRate());
}

void SoundStream28::onVoiceError(void*, au::Result) {
  Logger::WriteOnce(LogLevel::Error, u"OnVoiceError", LogOnceID::SoundVoiceError);
}

// ---- Record

SoundData28::SoundData28(Token, Wave&& wave, au::Engine* engine, bool spatial)
    : engine_(engine), wave_(std::move(wave)), spatial_(spatial) {
  // The stream borrows the record's own wave and ring, and the voice gets the stream's address, so
  // a record must stay where it was built.
  stream_.wave = &wave_;
  stream_.ring = &ring_;
}

// Builds a record ready to play, or returns null when the wave is empty or no voice can be made.
std::shared_ptr<SoundData28> SoundData28::Create(Wave&& wave, au::Engine* engine, const SoundLoop& loop,
                                                 double maxSpeed, bool spatial, double idleQueueFraction) {
  auto record = std::make_shared<SoundData28>(Token{}, std::move(wave), engine, spatial);
  SoundData28& r = *record;
  if (r.wave_.empty()) return nullptr;
  // From here the wave holds mono floats, which `format` must match when the voice is made.
  if (spatial) detail::waveToMonoFloat(r.wave_);
  const detail::LoopRegion region = detail::loopRegionOf(loop, r.wave_.size(), r.wave_.samplingRate());
  r.stream_.loopBegin = region.begin;
  r.stream_.loopEnd = region.end;
  r.stream_.loop = region.loop;
  {
    std::lock_guard lock(r.stream_.streamMutex);
    r.stream_.stretcher = WaveStretcher(r.wave_.samplingRate());
    r.stream_.stretcher.setParameters(1.0, 0.0, r.wave_.samplingRate());
  }
  // Must be set before `makeVoice`, which fixes the voice's highest frequency ratio from it. A
  // request of 5000 becomes 1024.
  r.stream_.maxSpeed = std::clamp(maxSpeed, MinSpeed, MaxSpeedLimit);
  r.stream_.idleQueueFraction = idleQueueFraction;
  if (!r.makeVoice()) return nullptr;
  // Holds one second of stretched output, and is also the most `refillCount` will ask for in one
  // pass.
  r.ring_.resize(r.wave_.samplingRate());
  r.voiceCreated_ = true;
  return record;
}

au::WaveFormat SoundData28::format() const {
  const uint32 rate = wave_.samplingRate();
  return spatial_ ? au::FloatFormat(1, rate) : au::PcmFormat(2, rate);
}

// Makes a voice that calls back into the stream, and publishes it to the stream only once the
// record owns it. Only spatial voices get a filter, for the low-pass part of the 3D result.
bool SoundData28::makeVoice() {
  au::SourceVoice* v = nullptr;
  if (!engine_ || au::Failed(engine_->createSourceVoice(&v, format(), spatial_ ? au::VoiceUseFilter : 0,
                                                        static_cast<float>(stream_.maxSpeed), &stream_))) {
    Logger::Write(LogLevel::Fail, u"Sound: CreateSourceVoice failed");
    return false;
  }
  voice_.reset(v);
  stream_.voice.store(v);
  return true;
}

// The voices go first, while the wave and ring they play from still exist. Clearing the stream's
// pointer beforehand keeps a new pass from picking up the dying voice.
SoundData28::~SoundData28() {
  stream_.voice.store(nullptr);
  voice_.reset();
  while (!shots_.empty()) shots_.pop_back();
}

// Replaces the loop region; unlike `begin`, `end` may equal the wave's size. With size 1000, begin
// 1200 and end 50 become 999 and 999, then 999 to 1000.
void SoundData28::setLoop(bool loop, int64 begin, int64 end) {
  const int64 size = static_cast<int64>(wave_.size());
  begin = std::clamp<int64>(begin, 0, std::max<int64>(size - 1, 0));
  end = std::clamp<int64>(end, begin, size);
  if (end == begin) end = size; // an empty region plays to the end, as at creation
  if (loop != stream_.loop.load() || static_cast<uint64>(begin) != stream_.loopBegin.load() ||
      static_cast<uint64>(end) != stream_.loopEnd.load()) {
    stream_.loop = loop;
    stream_.loopBegin = static_cast<uint64>(begin);
    stream_.loopEnd = static_cast<uint64>(end);
  }
  // Samples of the old region may be queued, so a playing sound is stopped and rewound, even if
  // the region did not change. A sound that is not playing keeps its voice and position.
  resetVoice();
}

// Moves only the read position, so samples already queued are still heard first. In a loop, a
// position at or past the end becomes the last looped sample: 900 with a loop end of 800 gives
// 799. Without a loop the wave's size is allowed and leaves nothing to play.
void SoundData28::setPosSample(int64 position) {
  if (stream_.loop.load() && position >= static_cast<int64>(stream_.loopEnd.load()))
    position = static_cast<int64>(stream_.loopEnd.load()) - 1;
  position = std::clamp<int64>(position, 0, static_cast<int64>(wave_.size()));
  stream_.readPos = static_cast<uint64>(position);
}

void SoundData28::setVolume(const Vec2& v) {
  const double left = std::clamp(v.x, 0.0, 1.0), right = std::clamp(v.y, 0.0, 1.0);
  if (left == stream_.volume.x && right == stream_.volume.y) return;
  stream_.volume = {left, right};
  if (!voice_) return;
  const float volumes[2] = {static_cast<float>(left), static_cast<float>(right)};
  // A spatial voice has one channel and takes only the left value.
  voice_->setChannelVolumes(spatial_ ? 1 : 2, volumes);
}

void SoundData28::setSpeed(double s) {
  s = std::clamp(s, stream_.minSpeed, stream_.maxSpeed);
  if (s == stream_.speed) return;
  // The upper bound was fixed when the voice was made, so a speed above it is clamped rather than
  // passed on.
  if (voice_) voice_->setFrequencyRatio(static_cast<float>(s));
  stream_.speed = s;
}

// The lock keeps the mixing thread out of the stretcher while its parameters change. Once set,
// `stretching` stays on until `resetVoice`, so even a tempo of 1.0 goes through the stretcher.
// Spatial sounds are left unstretched.
void SoundData28::setTempo(double t) {
  if (spatial_) return;
  t = std::clamp(t, 0.1, 10.0);
  {
    std::lock_guard lock(stream_.streamMutex);
    stream_.stretcher.setParameters(t, stream_.pitchSemitones, wave_.samplingRate());
    stream_.tempo = t;
  }
  stream_.stretching = true;
}

void SoundData28::setPitchSemitones(double p) {
  if (spatial_) return;
  {
    std::lock_guard lock(stream_.streamMutex);
    stream_.stretcher.setParameters(stream_.tempo, p, wave_.samplingRate());
    stream_.pitchSemitones = p;
  }
  stream_.stretching = true;
}

bool SoundData28::writeSamples(uint32 position, const WaveSample* samples, uint32 count) {
  const uint64 size = wave_.size();
  // Writes all or nothing. The sum is taken in 64 bits because 4000000000 + 500000000 would wrap
  // to 205032704 in 32 bits and pass the check.
  if (!samples || position >= size || uint64{position} + count > size) return false;
  std::memcpy(wave_.data() + position, samples, std::size_t{count} * sizeof(WaveSample));
  return true;
}

// ---- Playback states

bool SoundData28::play(double fadeSeconds) {
  // A fade request is made only for a time above 0, so `update` never divides by a zero `fadeMs_`.
  // 1.5 s gives a fade of 1500 ms; zero or less acts at once.
  const double ms = fadeSeconds * 1000;
  return requestState(ms <= 0 ? SoundRequest::Play : SoundRequest::PlayFade, std::max(ms, 0.0));
}

void SoundData28::pause(double fadeSeconds) {
  const double ms = fadeSeconds * 1000;
  requestState(ms <= 0 ? SoundRequest::Pause : SoundRequest::PauseFade, std::max(ms, 0.0));
}

void SoundData28::stop(double fadeSeconds) {
  const double ms = fadeSeconds * 1000;
  requestState(ms <= 0 ? SoundRequest::Stop : SoundRequest::StopFade, std::max(ms, 0.0));
}

bool SoundData28::requestState(SoundRequest type, double ms) {
  const auto isPlay = [](SoundRequest r) { return r == SoundRequest::Play || r == SoundRequest::PlayFade; };
  const auto isPause = [](SoundRequest r) { return r == SoundRequest::Pause || r == SoundRequest::PauseFade; };
  // A play already carried out is left alone, so a second play does not disturb a running fade-in.
  // After the sound has ended the phase is Ended and the request goes through.
  if (isPlay(type) && isPlay(request_) && phase_ == SoundPhase::Done) return true;
  // A repeated pause is ignored in any phase, so an immediate pause does not cut a pause fade
  // short. Stop has no such check and can cut its own fade.
  if (isPause(type) && isPause(request_)) return true;
  request_ = type;
  fadeMs_ = ms;
  phase_ = SoundPhase::Requested;
  fadeTimer_.reset();
  // The first step runs at once instead of waiting for the next periodic update.
  return update();
}

void SoundData28::setVoiceVolume(double volume) {
  if (voice_) voice_->setVolume(static_cast<float>(volume));
}

// Advances the current request by one step. `gain_` is the linear fade position, and fades send
// its square to the voice: halfway, 0.5 becomes a volume of 0.25.
bool SoundData28::update() {
  switch (request_) {
  case SoundRequest::Play:
    if (fadeTimer_.isRunning()) fadeTimer_.reset();
    if (gain_ != 1.0) {
      gain_ = 1.0;
      setVoiceVolume(1.0);
    }
    commonPlayStep();
    break;
  case SoundRequest::PlayFade: {
    if (!fadeTimer_.isRunning()) fadeTimer_.restart();
    // A fade-in starts from 0 whatever the gain was. After 250 ms of 1000, the gain is 0.25 and
    // the volume 0.0625.
    const double g = std::min(1.0, fadeTimer_.ms() / fadeMs_);
    // The first step sets the voice to silence even when the stored gain is 0 already.
    if (g != gain_ || phase_ == SoundPhase::Requested) {
      gain_ = g;
      setVoiceVolume(g * g);
    }
    commonPlayStep();
    break;
  }
  case SoundRequest::Pause:
  case SoundRequest::Stop:
    if (fadeTimer_.isRunning()) fadeTimer_.reset();
    if (gain_ != 0.0) {
      gain_ = 0.0;
      setVoiceVolume(0.0);
    }
    // The voice is paused or reset once, on the request's first step; later updates find the phase
    // Done.
    if (phase_ == SoundPhase::Requested) {
      phase_ = SoundPhase::Done;
      if (request_ == SoundRequest::Pause)
        pauseVoice();
      else
        resetVoice();
    }
    break;
  case SoundRequest::PauseFade:
  case SoundRequest::StopFade: {
    if (!fadeTimer_.isRunning()) fadeTimer_.restart();
    const double t = fadeTimer_.ms();
    const double g = 1.0 - std::min(1.0, t / fadeMs_);
    // The volume may only fall. If a fade-in had reached 0.4, a fade-out of 1000 ms holds that
    // level until 600 ms have passed, then follows the curve down.
    if (g < gain_) {
      gain_ = g;
      setVoiceVolume(g * g);
    }
    if (phase_ == SoundPhase::Requested) {
      // Remembered so that a play arriving before the fade is over starts from the beginning, as
      // after a completed stop.
      if (request_ == SoundRequest::StopFade) stopFading_ = true;
      phase_ = SoundPhase::Fading;
    } else if (phase_ == SoundPhase::Fading && t >= fadeMs_) {
      phase_ = SoundPhase::Done;
      if (request_ == SoundRequest::PauseFade) {
        pauseVoice();
      } else {
        resetVoice();
        stopFading_ = false;
      }
    }
    break;
  }
  }
  return true;
}

// Starts the voice on a play request's first step, and on later steps watches for the end of the
// stream.
void SoundData28::commonPlayStep() {
  if (phase_ == SoundPhase::Requested) {
    // The interrupted stop never reached `resetVoice`, so the rewind happens here.
    if (stopFading_) {
      stopFading_ = false;
      setPosSample(0);
    }
    phase_ = SoundPhase::Done;
    startVoice();
  } else if (phase_ == SoundPhase::Done && stream_.streamEnded.load()) {
    phase_ = SoundPhase::Ended;
  }
}

bool SoundData28::startVoice() {
  if (stream_.playing.load() && !stream_.paused.load()) return true;
  if (!voice_) return false;
  // The flags are set before the start because the mixing thread may act immediately: a leftover
  // `streamEnded` would block refills, and setting `playing` afterwards could overwrite the end of
  // a very short sound.
  stream_.playing = true;
  stream_.paused = false;
  stream_.streamEnded = false;
  if (au::Failed(voice_->start())) {
    Logger::Write(LogLevel::Fail, u"Sound: Start failed");
    stream_.playing = false;
    return false;
  }
  return true;
}

void SoundData28::pauseVoice() {
  if (!stream_.playing.load() || !voice_) return;
  voice_->stop();
  // `playing` stays set, so `startVoice` can tell a paused sound from a stopped one and
  // `resetVoice` still acts on it.
  stream_.paused = true;
}

// Stops by replacing the voice, which drops whatever was queued. The counters are reset after the
// old voice is gone, so no pass of it can move them again. Tempo, pitch and channel volumes return
// to their defaults.
void SoundData28::resetVoice() {
  if (!stream_.playing.load() || !voice_) return;
  stream_.voice.store(nullptr);
  voice_.reset(); // waits for a pass inside the voice
  const bool made = makeVoice();
  stream_.playing = false;
  stream_.paused = false;
  stream_.streamEnded = false;
  stream_.resetPositions();
  {
    std::lock_guard lock(stream_.streamMutex);
    stream_.stretcher.reset(wave_.samplingRate());
    stream_.tempo = 1.0;
    stream_.pitchSemitones = 0.0;
  }
  // `setVolume` skips values equal to the stored ones, so these must match the new voice or a
  // later request could be lost.
  stream_.volume = {1.0, 1.0};
  stream_.stretching = false;
  // The new voice keeps the stored speed.
  if (made && stream_.speed != 1.0) voice_->setFrequencyRatio(static_cast<float>(stream_.speed));
}

// ---- One-shots and 3D

void SoundData28::pruneShots() {
  std::erase_if(shots_, [](const SourceVoice& shot) { return !shot.isPlaying(); });
}

void SoundData28::resumeShots() {
  pruneShots();
  for (SourceVoice& shot : shots_) shot.start();
}

// Adds a voice for a one-shot and returns a pointer into the list, to be used before another call
// changes it. Shots still listed after pruning are started again as well.
SourceVoice* SoundData28::newShot(float maxRatio) {
  resumeShots();
  // At 20 shots the oldest is cut off, so the new one becomes the 20th.
  if (shots_.size() >= 20) shots_.pop_front();
  au::SourceVoice* v = nullptr;
  // No stream is passed, so a shot gets no refills and needs its whole wave through `submitWhole`.
  if (!engine_ || au::Failed(engine_->createSourceVoice(&v, format(), spatial_ ? au::VoiceUseFilter : 0, maxRatio))) {
    Logger::Write(LogLevel::Fail, u"Sound: CreateSourceVoice failed");
    return nullptr;
  }
  shots_.emplace_back().attach(v, maxRatio);
  return &shots_.back();
}

bool SoundData28::submitWhole(SourceVoice& shot) {
  au::Buffer b;
  b.flags = au::EndOfStream;
  b.audioBytes = static_cast<uint32>(4 * wave_.size());
  b.audioData = wave_.data();
  if (!shot.submit(b)) {
    Logger::Write(LogLevel::Fail, u"Sound: SubmitSourceBuffer failed");
    return false;
  }
  return true;
}

bool SoundData28::playMulti(const Vec2& volume, double speed) {
  // A 3D sound's shot is made in the sound's own format (mono float), so it plays the sound.
  const double maxSpeed = std::max(speed, 1.0);
  // The ratio limit is at least 1: speed 0.5 gives 1.0 and speed 3 gives 3.0. Volume and speed are
  // set before the start so that the first samples already have them.
  SourceVoice* shot = newShot(static_cast<float>(maxSpeed));
  if (!shot || !submitWhole(*shot)) return false;
  shot->setVolume(volume);
  shot->setSpeed(speed);
  shot->start();
  return true;
}

// Fills `dsp` for a mono source and fails for a sound that is not spatial. `dsp` keeps pointers to
// the caller's arrays, which must outlive its use and hold one entry per output channel; both
// callers provide eight.
bool SoundData28::calculate3D(const SoundEmitter3D& e, const SoundListener3D& l, const SoundSpatial& spatial,
                              float* matrix, float* delays, au::DspSettings& dsp) const {
  if (!spatial_ || !spatial.calculate || !spatial.instance) return false;
  au::Listener3D listener;
  listener.position = {static_cast<float>(l.positionX), static_cast<float>(l.positionY),
                       static_cast<float>(l.positionZ)};
  listener.velocity = {static_cast<float>(l.velocityX), static_cast<float>(l.velocityY),
                       static_cast<float>(l.velocityZ)};
  au::Emitter3D emitter;
  emitter.position = {static_cast<float>(e.positionX), static_cast<float>(e.positionY),
                      static_cast<float>(e.positionZ)};
  emitter.velocity = {static_cast<float>(e.velocityX), static_cast<float>(e.velocityY),
                      static_cast<float>(e.velocityZ)};
  emitter.channelCount = 1;
  emitter.curveDistanceScaler = static_cast<float>(e.curveDistanceScaler);
  emitter.dopplerScaler = static_cast<float>(e.dopplerScaler);
  dsp.matrixCoefficients = matrix;
  dsp.delayTimes = delays;
  dsp.srcChannelCount = 1;
  dsp.dstChannelCount = spatial.instance->channels;
  return au::Succeeded(spatial.calculate(
      *spatial.instance, listener, emitter,
      au::Calculate3DMatrix | au::Calculate3DDelay | au::Calculate3DLpfDirect | au::Calculate3DDoppler, dsp));
}

// Moves the sound's main voice only; shots keep the placement they were started with.
bool SoundData28::update3D(const SoundEmitter3D& emitter, const SoundListener3D& listener,
                           const SoundSpatial& spatial) {
  float matrix[8] = {}, delays[8] = {};
  au::DspSettings dsp;
  if (!calculate3D(emitter, listener, spatial, matrix, delays, dsp) || !voice_) return false;
  return Apply3D(*voice_, spatial.master, dsp);
}

bool SoundData28::playMulti3D(const SoundEmitter3D& emitter, const SoundListener3D& listener,
                              const SoundSpatial& spatial) {
  float matrix[8] = {}, delays[8] = {};
  au::DspSettings dsp;
  // Calculated before a shot is made, so a failure here does not push out an older shot.
  if (!calculate3D(emitter, listener, spatial, matrix, delays, dsp)) return false;
  // The limit of 2 leaves room above the speed of 1.0 set below, for the Doppler factor that
  // `calculate3D` asks for.
  SourceVoice* shot = newShot(2.0f);
  if (!shot || !submitWhole(*shot)) return false;
  shot->setVolume({1.0, 1.0});
  shot->setSpeed(1.0);
  shot->apply3D(spatial.master, dsp);
  shot->start();
  return true;
}

void SoundData28::pauseAllShots() {
  pruneShots();
  for (SourceVoice& shot : shots_) shot.stop();
}

void SoundData28::resumeAllShots() { resumeShots(); }

void SoundData28::stopAllShots() {
  // Stopping destroys the shots, so `resumeAllShots` cannot bring them back.
  pruneShots();
  while (!shots_.empty()) shots_.pop_back();
}

} // namespace tlv
