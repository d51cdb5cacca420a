#pragma once
// tlv::WaveStretcher: one time-stretching instance with its conversion buffer, shared by its
// copies; tempo, pitch and resampling of 16-bit stereo through the engine's stretcher.
#include <memory>

#include "audio/Wave.hpp"
#include "core/Types.hpp"

namespace tlv {

class CSoundTouch;

class WaveStretcher {
public:
  // No instance, 44100 Hz.
  WaveStretcher();
  // An instance for input at `samplingRate`, 2 channels, when the stretcher library is there.
  explicit WaveStretcher(uint32 samplingRate);

  // A fresh instance (the flushed flag cleared); nothing without the library.
  void reset(uint32 samplingRate);

  void setParameters(double tempo, double pitchSemitones, uint32 outputRate);
  // last flushes the instance after these samples; a second last is refused.
  bool putSamples(const WaveSample* samples, uint32 count, bool last);
  uint32 numSamples() const;
  uint32 receiveFloat(float* out, uint32 max);
  uint32 receiveWaveSample(WaveSample* out, uint32 max);

  uint32 sampleRate() const;
  bool isFlushed() const;
  bool hasInstance() const;

  class CWaveStretcher;

private:
  friend class CSoundTouch;
  std::shared_ptr<CWaveStretcher> pImpl;
};

} // namespace tlv
