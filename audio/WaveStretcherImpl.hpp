#pragma once
// The state behind a tlv::WaveStretcher, shared by its copies.
#include <vector>

#include "audio/CSoundTouch.hpp"
#include "audio/WaveStretcher.hpp"

namespace tlv {

class WaveStretcher::CWaveStretcher {
public:
  static constexpr uint32 BufferFrames = 4096;

  CWaveStretcher() = default;
  CWaveStretcher(const CWaveStretcher&) = delete;
  CWaveStretcher& operator=(const CWaveStretcher&) = delete;
  ~CWaveStretcher() {
    if (instance) functions.destroyInstance(instance);
  }

  // A copy of the entry points: they outlive the component.
  SoundTouchFunctions functions;
  SoundTouchHandle instance = nullptr;
  uint32 sampleRate = Wave::DefaultSamplingRate;
  std::vector<float> buffer; // BufferFrames stereo frames
  bool flushed = false;
};

} // namespace tlv
