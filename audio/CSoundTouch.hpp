#pragma once
// The time stretching component (engine slot 10): tempo, pitch and rate conversion of
// 16-bit stereo, over the linked stretcher library; offline for a whole Wave, or streamed
// through a WaveStretcher.
#include "audio/Wave.hpp"
#include "audio/WaveStretcher.hpp"
#include "core/Optional.hpp"
#include "core/Types.hpp"

namespace tlv {

// One stretcher instance of the library.
using SoundTouchHandle = void*;

// The library's 15 entry points, in this order.
struct SoundTouchFunctions {
  SoundTouchHandle (*createInstance)() = nullptr;
  void (*destroyInstance)(SoundTouchHandle) = nullptr;
  void (*setRate)(SoundTouchHandle, float) = nullptr;
  void (*setTempo)(SoundTouchHandle, float) = nullptr;
  void (*setPitchSemiTones)(SoundTouchHandle, float) = nullptr;
  void (*setChannels)(SoundTouchHandle, uint32) = nullptr;
  void (*setSampleRate)(SoundTouchHandle, uint32) = nullptr;
  void (*putSamples)(SoundTouchHandle, const float*, uint32) = nullptr;
  int32 (*setSetting)(SoundTouchHandle, int32, int32) = nullptr;
  int32 (*getSetting)(SoundTouchHandle, int32) = nullptr;
  uint32 (*numUnprocessedSamples)(SoundTouchHandle) = nullptr;
  uint32 (*receiveSamples)(SoundTouchHandle, float*, uint32) = nullptr;
  uint32 (*numSamples)(SoundTouchHandle) = nullptr;
  void (*flush)(SoundTouchHandle) = nullptr;
  int32 (*isEmpty)(SoundTouchHandle) = nullptr;
};

class ITalvoSoundTouch {
public:
  virtual ~ITalvoSoundTouch() = default;
  // Loads the library on the first call; the outcome holds for the rest of the run.
  virtual bool isAvailable() = 0;
  // The whole Wave at tempo and pitch, resampled to `samplingRate` (one outside 4000 .. 192000
  // keeps the input's rate; a tempo outside 0.1 .. 10 is ignored). out untouched without the library.
  virtual void process(const Wave& in, Wave& out, uint32 samplingRate, double tempo, double pitchSemitones) = 0;
  virtual void setParameters(WaveStretcher& s, double tempo, double pitchSemitones, uint32 outputRate) = 0;
  virtual bool putSamples(WaveStretcher& s, const WaveSample* samples, uint32 count, bool last) = 0;
  virtual uint32 numSamples(const WaveStretcher& s) = 0;
  virtual uint32 receiveFloat(WaveStretcher& s, float* out, uint32 max) = 0;
  virtual uint32 receiveWaveSample(WaveStretcher& s, WaveSample* out, uint32 max) = 0;
  // The entry points (all null until isAvailable() succeeded).
  virtual const SoundTouchFunctions& functions() const = 0;
};

class CSoundTouch : public ITalvoSoundTouch {
public:
  // Over the linked library.
  CSoundTouch();
  // Test seam: none stands for a missing library; a table with a null entry for one that
  // lacks a function.
  explicit CSoundTouch(Optional<SoundTouchFunctions> library);
  ~CSoundTouch() override = default;

  bool isAvailable() override;
  void process(const Wave& in, Wave& out, uint32 samplingRate, double tempo, double pitchSemitones) override;
  void setParameters(WaveStretcher& s, double tempo, double pitchSemitones, uint32 outputRate) override;
  bool putSamples(WaveStretcher& s, const WaveSample* samples, uint32 count, bool last) override;
  uint32 numSamples(const WaveStretcher& s) override;
  uint32 receiveFloat(WaveStretcher& s, float* out, uint32 max) override;
  uint32 receiveWaveSample(WaveStretcher& s, WaveSample* out, uint32 max) override;
  const SoundTouchFunctions& functions() const override { return functions_; }

private:
  Optional<SoundTouchFunctions> library_;
  SoundTouchFunctions functions_;
  Optional<bool> loaded_;
};

namespace detail {

// The entry points over the linked library.
SoundTouchFunctions linkedSoundTouchFunctions();

// Engine to library samples and back: v * 2^-15; the integer of f * 32768 clamped to int16.
constexpr float sampleToFloat(int16 v) { return static_cast<float>(v) * (1.0f / 32768.0f); }
constexpr int16 floatToSample(float f) {
  const float scaled = f * 32768.0f;
  if (scaled != scaled) return 0;
  if (scaled <= -32768.0f) return -32768;
  if (scaled >= 32767.0f) return 32767;
  return static_cast<int16>(static_cast<int32>(scaled));
}

} // namespace detail

} // namespace tlv
