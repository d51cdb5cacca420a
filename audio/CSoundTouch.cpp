/*
 * Changes the rate, tempo and pitch of audio with the SoundTouch library, reached through a table
 * of small functions over its class. A whole Wave goes through process, which makes an instance,
 * feeds it block by block, drains it after each block and destroys it. Streams use the remaining
 * methods on a WaveStretcher, whose instance lives on between calls: set the parameters, put
 * samples, then receive what is ready. Samples are converted to interleaved floats on the way in,
 * and back on the way out unless the caller asks for floats.
 */
#include "audio/CSoundTouch.hpp"

#include <algorithm>
#include <memory>
#include <vector>

#include <soundtouch/SoundTouch.h>

#include "audio/WaveStretcherImpl.hpp"
#include "platform/os/FloatingPoint.hpp"
#include "services/Logger.hpp"

namespace tlv {

namespace {

// The stretcher library turns denormals off for the whole process when it is loaded, before this
// runs; everything else relies on them.
[[maybe_unused]] const bool DenormalsKept = (platform::KeepDenormals(), true);

// Counted in stereo frames, so a block buffer needs twice as many floats.
constexpr uint32 BlockFrames = WaveStretcher::CWaveStretcher::BufferFrames;

soundtouch::SoundTouch* st(SoundTouchHandle h) { return static_cast<soundtouch::SoundTouch*>(h); }

// The library's C entry points, as small functions over its class.
SoundTouchHandle createInstance() { return std::make_unique<soundtouch::SoundTouch>().release(); }
// The temporary owner deletes the object at the end of the statement, undoing the release in
// createInstance.
void destroyInstance(SoundTouchHandle h) { std::unique_ptr<soundtouch::SoundTouch>{st(h)}; }
void setRate(SoundTouchHandle h, float rate) { st(h)->setRate(rate); }
void setTempo(SoundTouchHandle h, float tempo) { st(h)->setTempo(tempo); }
void setPitchSemiTones(SoundTouchHandle h, float pitch) { st(h)->setPitchSemiTones(static_cast<double>(pitch)); }
void setChannels(SoundTouchHandle h, uint32 channels) { st(h)->setChannels(channels); }
void setSampleRate(SoundTouchHandle h, uint32 rate) { st(h)->setSampleRate(rate); }
void putSamples(SoundTouchHandle h, const float* samples, uint32 frames) { st(h)->putSamples(samples, frames); }
int32 setSetting(SoundTouchHandle h, int32 id, int32 value) { return st(h)->setSetting(id, value) ? 1 : 0; }
int32 getSetting(SoundTouchHandle h, int32 id) { return st(h)->getSetting(id); }
uint32 numUnprocessedSamples(SoundTouchHandle h) { return st(h)->numUnprocessedSamples(); }
uint32 receiveSamples(SoundTouchHandle h, float* out, uint32 max) { return st(h)->receiveSamples(out, max); }
uint32 numSamples(SoundTouchHandle h) { return st(h)->numSamples(); }
void flush(SoundTouchHandle h) { st(h)->flush(); }
int32 isEmpty(SoundTouchHandle h) { return st(h)->isEmpty(); }

// One missing entry rejects the whole table, so the calls made later need no null checks.
bool complete(const SoundTouchFunctions& f) {
  return f.createInstance && f.destroyInstance && f.setRate && f.setTempo && f.setPitchSemiTones && f.setChannels &&
         f.setSampleRate && f.putSamples && f.setSetting && f.getSetting && f.numUnprocessedSamples &&
         f.receiveSamples && f.numSamples && f.flush && f.isEmpty;
}

// Writes left and right in turn, so out needs room for 2 * frames floats.
void toFloats(const WaveSample* in, uint32 frames, float* out) {
  for (uint32 i = 0; i < frames; ++i) {
    out[2 * i] = detail::sampleToFloat(in[i].left);
    out[2 * i + 1] = detail::sampleToFloat(in[i].right);
  }
}

} // namespace

namespace detail {

SoundTouchFunctions linkedSoundTouchFunctions() {
  // Matched by position with the members of SoundTouchFunctions, so the order matters.
  return {createInstance,        destroyInstance, setRate,    setTempo,   setPitchSemiTones,
          setChannels,           setSampleRate,   putSamples, setSetting, getSetting,
          numUnprocessedSamples, receiveSamples,  numSamples, flush,      isEmpty};
}

} // namespace detail

CSoundTouch::CSoundTouch() : CSoundTouch(detail::linkedSoundTouchFunctions()) {}

// An empty library means that stretching is switched off, which isAvailable reports as information
// and not as a failure.
CSoundTouch::CSoundTouch(Optional<SoundTouchFunctions> library) : library_(std::move(library)) {}

bool CSoundTouch::isAvailable() {
  if (loaded_) return *loaded_;
  // Set before the checks, so that a failure is remembered as well and its message is written only
  // once.
  loaded_ = false;
  if (!library_) {
    Logger::Write(LogLevel::Info, u"Engine/dll(x86)/SoundTouch/SoundTouch.dll は使用しません。");
    return false;
  }
  if (!complete(*library_)) {
    Logger::Write(LogLevel::Fail, u"SoundTouch.dll 関数のロードに失敗しました。");
    return false;
  }
  functions_ = *library_;
  loaded_ = true;
  return true;
}

void CSoundTouch::process(const Wave& in, Wave& out, uint32 samplingRate, double tempo, double pitchSemitones) {
  // Without the library, out is left as it was.
  if (!isAvailable()) return;
  if (in.isEmpty()) {
    out.clear();
    out.setSamplingRate(samplingRate);
    return;
  }
  const SoundTouchFunctions& f = functions_;
  const SoundTouchHandle h = f.createInstance();
  f.setSampleRate(h, in.samplingRate());
  f.setChannels(h, 2);

  // A rate outside the limits of Wave means no conversion: the input's rate is kept.
  const uint32 target =
      samplingRate < Wave::MinSamplingRate || samplingRate > Wave::MaxSamplingRate ? in.samplingRate() : samplingRate;
  double ratio = 1.0;
  if (target != in.samplingRate()) {
    // The library wants input over output, while ratio tracks the growth in length: 22050 to 44100
    // sets the rate to 0.5 and ratio to 2.
    f.setRate(h, static_cast<float>(static_cast<double>(in.samplingRate()) / target));
    ratio = static_cast<double>(target) / in.samplingRate();
  }
  // A tempo out of range is ignored here, whereas setParameters clamps it. Tempo 2 halves the
  // length, so with the doubling above 1000 frames in give about 1000 out.
  if (tempo != 1.0 && tempo >= 0.1 && tempo <= 10.0) {
    f.setTempo(h, static_cast<float>(tempo));
    ratio /= tempo;
  }
  // Pitch leaves the length alone, so ratio does not change.
  if (pitchSemitones != 0.0) f.setPitchSemiTones(h, static_cast<float>(pitchSemitones));

  // in and out must be different objects, or this would empty the input before it is read.
  out.clear();
  // Only an estimate to spare reallocations; push_back below sets the real length.
  out.reserve(static_cast<std::size_t>(static_cast<double>(in.size()) * ratio));
  out.setSamplingRate(target);

  std::vector<float> buffer(BlockFrames * 2);
  for (std::size_t pos = 0; pos < in.size();) {
    const auto n = static_cast<uint32>(std::min<std::size_t>(BlockFrames, in.size() - pos));
    // The same buffer serves input and output, which works because putSamples copies the frames
    // into the library's own queue.
    toFloats(in.data() + pos, n, buffer.data());
    f.putSamples(h, buffer.data(), n);
    pos += n;
    // The library holds back frames for its overlaps. The flush pushes them out before the last
    // drain, which would otherwise miss the tail.
    if (pos == in.size()) f.flush(h);
    while (const uint32 got = f.receiveSamples(h, buffer.data(), BlockFrames)) {
      for (uint32 i = 0; i < got; ++i)
        out.push_back({detail::floatToSample(buffer[2 * i]), detail::floatToSample(buffer[2 * i + 1])});
    }
  }
  f.destroyInstance(h);
}

void CSoundTouch::setParameters(WaveStretcher& s, double tempo, double pitchSemitones, uint32 outputRate) {
  auto* impl = s.pImpl.get();
  if (!impl || !impl->instance) return;
  const SoundTouchFunctions& f = impl->functions;
  // Input rate over output rate, as in process: above 1 it yields fewer frames, below 1 more.
  const double ratio = static_cast<double>(impl->sampleRate) / ClampSamplingRate(outputRate);
  if (ratio != 1.0) f.setRate(impl->instance, static_cast<float>(ratio));
  f.setTempo(impl->instance, static_cast<float>(std::clamp(tempo, 0.1, 10.0)));
  f.setPitchSemiTones(impl->instance, static_cast<float>(pitchSemitones));
}

bool CSoundTouch::putSamples(WaveStretcher& s, const WaveSample* samples, uint32 count, bool last) {
  auto* impl = s.pImpl.get();
  if (!impl) return false;
  if (last) {
    // The input can be ended only once; a second call marked as last is refused before any of its
    // samples are taken.
    if (impl->flushed) return false;
    impl->flushed = true;
  }
  if (!impl->instance) return false;
  const SoundTouchFunctions& f = impl->functions;
  for (uint32 pos = 0; pos < count;) {
    const uint32 n = std::min(BlockFrames, count - pos);
    // Converted in pieces, because the stretcher's buffer is filled with at most one block at a
    // time.
    toFloats(samples + pos, n, impl->buffer.data());
    f.putSamples(impl->instance, impl->buffer.data(), n);
    pos += n;
  }
  // Also after no samples at all: the end of the input is the end.
  if (last) f.flush(impl->instance);
  return true;
}

uint32 CSoundTouch::numSamples(const WaveStretcher& s) {
  const auto* impl = s.pImpl.get();
  return impl && impl->instance ? impl->functions.numSamples(impl->instance) : 0;
}

// Counts are in frames, so out needs room for 2 * max floats. The result may be smaller than max,
// and is 0 without an instance.
uint32 CSoundTouch::receiveFloat(WaveStretcher& s, float* out, uint32 max) {
  auto* impl = s.pImpl.get();
  if (!impl || !impl->instance) return 0;
  const SoundTouchFunctions& f = impl->functions;
  // Takes no more than what is ready now; nothing is flushed here to get more.
  const uint32 want = std::min(f.numSamples(impl->instance), max);
  uint32 done = 0;
  while (done < want) {
    const uint32 got = f.receiveSamples(impl->instance, impl->buffer.data(), std::min(BlockFrames, want - done));
    // An empty answer ends the loop, which would otherwise never reach want.
    if (got == 0) break;
    // Two floats a frame, so both the amount and the offset are doubled.
    std::copy_n(impl->buffer.data(), got * 2, out + done * 2);
    done += got;
  }
  return done;
}

// Works like receiveFloat, but out holds max stereo samples, each converted back from a pair of
// floats.
uint32 CSoundTouch::receiveWaveSample(WaveStretcher& s, WaveSample* out, uint32 max) {
  auto* impl = s.pImpl.get();
  if (!impl || !impl->instance) return 0;
  const SoundTouchFunctions& f = impl->functions;
  const uint32 want = std::min(f.numSamples(impl->instance), max);
  uint32 done = 0;
  while (done < want) {
    const uint32 got = f.receiveSamples(impl->instance, impl->buffer.data(), std::min(BlockFrames, want - done));
    if (got == 0) break;
    for (uint32 i = 0; i < got; ++i)
      out[done + i] = {detail::floatToSample(impl->buffer[2 * i]), detail::floatToSample(impl->buffer[2 * i + 1])};
    // Moves the place in out forward by what really came, which may be less than was asked for.
    done += got;
  }
  return done;
}

} // namespace tlv
