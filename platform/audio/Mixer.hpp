#pragma once
// The mixer: an engine with one mastering voice and any number of source voices. Each source
// voice plays a queue of caller-owned buffers (read in place, never copied), resampled to the
// output rate, filtered, scaled and summed; the mix goes to one output shared by every engine.
// A pass is 10 ms of output, run on the output's thread (or by a test on the manual back end).
//
//   std::unique_ptr<Engine> engine;
//   CreateEngine(engine);
//   MasteringVoice* master; engine->createMasteringVoice(&master);
//   SourceVoice* voice; engine->createSourceVoice(&voice, PcmFormat(2, 44100));
//   voice->submitSourceBuffer({.flags = EndOfStream, .audioBytes = n * 4, .audioData = samples});
//   voice->start();
//
// Voice calls may come from any thread and from the voice callbacks (on the mixing thread),
// except that destroying a voice, creating or destroying a mastering voice from a callback fails
// with InvalidCall. The mixer holds none of its locks while it calls a callback.
#include <memory>

#include "core/Types.hpp"
#include "platform/audio/Result.hpp"

namespace tlv::platform::audio {

constexpr uint16 FormatPcm = 1;
constexpr uint16 FormatFloat = 3;

struct WaveFormat {
  uint16 formatTag = FormatPcm;
  uint16 channels = 2;
  uint32 samplesPerSec = 44100;
  uint32 avgBytesPerSec = 44100 * 4;
  uint16 blockAlign = 4;
  uint16 bitsPerSample = 16;
  uint16 extraBytes = 0;
};

constexpr WaveFormat PcmFormat(uint16 channels, uint32 rate) {
  const uint16 block = static_cast<uint16>(channels * 2);
  return {FormatPcm, channels, rate, rate * block, block, 16, 0};
}
constexpr WaveFormat FloatFormat(uint16 channels, uint32 rate) {
  const uint16 block = static_cast<uint16>(channels * 4);
  return {FormatFloat, channels, rate, rate * block, block, 32, 0};
}

constexpr uint32 MinSampleRate = 4000;
constexpr uint32 MaxSampleRate = 192000;
constexpr float MinFrequencyRatio = 1.0f / 1024.0f;
constexpr float MaxFrequencyRatio = 1024.0f;
constexpr uint32 MaxQueuedBuffers = 64;
constexpr uint32 LoopInfinite = 255;
constexpr uint32 MaxLoopCount = 254;
// Source voice flag: the voice has a filter.
constexpr uint32 VoiceUseFilter = 0x8;
// Buffer flag: the last buffer of a stream.
constexpr uint32 EndOfStream = 0x40;
// Mastering voice flag: without TLV_AUDIO_BACKEND the output opens only on a sound device (no
// fall-through to the null back end), so a machine without one fails the mastering voice.
constexpr uint32 MasterDeviceOnly = 0x1;
// Speaker mask of the stereo output: front left, front right.
constexpr uint32 StereoChannelMask = 0x3;
constexpr uint32 DefaultRate = 48000;

struct Buffer {
  uint32 flags = 0;
  uint32 audioBytes = 0;
  const void* audioData = nullptr;
  uint32 playBegin = 0;  // first frame played
  uint32 playLength = 0; // frames played; 0 to the end of the data
  uint32 loopBegin = 0;
  uint32 loopLength = 0; // 0 with a loop count: to the end of the play region
  uint32 loopCount = 0;  // 0 no loop, up to 254, or LoopInfinite
  void* context = nullptr;
};

struct VoiceState {
  void* currentBufferContext = nullptr;
  uint32 buffersQueued = 0;
  // Source frames consumed, kept across stop and start; 0 again once an end-of-stream buffer
  // has played out.
  uint64 samplesPlayed = 0;
};

enum class FilterType : uint32 { LowPass = 0 };

// A state-variable filter. frequency is 2 sin(pi cutoff / output rate), 0 to 1 (1 lets all
// through); oneOverQ is 1/Q, above 0 up to 1.5.
struct FilterParameters {
  FilterType type = FilterType::LowPass;
  float frequency = 1.0f;
  float oneOverQ = 1.0f;
};

// Called on the mixing thread, for started voices only.
class VoiceCallback {
public:
  virtual ~VoiceCallback() = default;
  // bytesRequired: what the coming pass consumes beyond the queued data (0 when enough is queued).
  virtual void onVoiceProcessingPassStart(uint32 bytesRequired) { (void)bytesRequired; }
  virtual void onVoiceProcessingPassEnd() {}
  // After the last frame of an end-of-stream buffer.
  virtual void onStreamEnd() {}
  virtual void onBufferStart(void* context) { (void)context; }
  virtual void onBufferEnd(void* context) { (void)context; }
  virtual void onLoopEnd(void* context) { (void)context; }
  // The voice's data could not be mixed (a non-finite sample); the pass left the voice out.
  virtual void onVoiceError(void* context, Result error) { (void)context, (void)error; }
};

class Voice {
public:
  // Scales the voice's output (any finite value).
  virtual Result setVolume(float volume) = 0;
  virtual float getVolume() const = 0;
  // One volume per channel of the voice; another count fails.
  virtual Result setChannelVolumes(uint32 channels, const float* volumes) = 0;
  virtual Result getChannelVolumes(uint32 channels, float* volumes) const = 0;
  // levels[dst * source + src]; destination null or the mastering voice; source = the voice's
  // channels, destination = 2. A mono voice's default feeds both channels at 1.
  virtual Result setOutputMatrix(const Voice* destination, uint32 sourceChannels, uint32 destinationChannels,
                                 const float* levels) = 0;
  virtual Result getOutputMatrix(const Voice* destination, uint32 sourceChannels, uint32 destinationChannels,
                                 float* levels) const = 0;
  // Waits until no pass is inside the voice; the pointer is invalid afterwards. InvalidCall from a callback.
  virtual Result destroyVoice() = 0;

protected:
  ~Voice() = default;
};

class SourceVoice : public Voice {
public:
  virtual Result start() = 0;
  // Halts at the next pass; the queue stays, start resumes.
  virtual Result stop() = 0;
  virtual Result submitSourceBuffer(const Buffer& buffer) = 0;
  // Drops the queued buffers; a started voice keeps the one it is playing.
  virtual Result flushSourceBuffers() = 0;
  virtual void getState(VoiceState& state) const = 0;
  // Clamped to the voice's range, 2^-10 up to its maximum ratio.
  virtual Result setFrequencyRatio(float ratio) = 0;
  virtual float getFrequencyRatio() const = 0;
  // InvalidCall on a voice made without VoiceUseFilter.
  virtual Result setFilterParameters(const FilterParameters& parameters) = 0;
  virtual void getFilterParameters(FilterParameters& parameters) const = 0;

protected:
  ~SourceVoice() = default;
};

class MasteringVoice : public Voice {
public:
  virtual Result getChannelMask(uint32& mask) const = 0;
  // The rate the shared output runs at.
  virtual uint32 sampleRate() const = 0;

protected:
  ~MasteringVoice() = default;
};

class Engine {
public:
  // Destroys the engine's voices (and its mastering voice) that are still there.
  virtual ~Engine() = default;
  // format: PCM16 or float, 1 or 2 channels, 4000 to 192000 Hz; flags 0 or VoiceUseFilter;
  // maxFrequencyRatio 2^-10 to 1024.
  virtual Result createSourceVoice(SourceVoice** voice, const WaveFormat& format, uint32 flags = 0,
                                   float maxFrequencyRatio = 2.0f, VoiceCallback* callback = nullptr) = 0;
  // Stereo float at the rate the device grants (DefaultRate asked when rate is 0). The first
  // mastering voice of the process opens the output; the last one closes it. One per engine.
  // channels 0 or 2; flags 0 or MasterDeviceOnly; deviceIndex 0 is the default device, n the n-th one.
  virtual Result createMasteringVoice(MasteringVoice** voice, uint32 channels = 0, uint32 rate = 0, uint32 flags = 0,
                                      uint32 deviceIndex = 0) = 0;
};

// InvalidArg when TLV_AUDIO_BACKEND names no back end.
Result CreateEngine(std::unique_ptr<Engine>& engine);

} // namespace tlv::platform::audio
