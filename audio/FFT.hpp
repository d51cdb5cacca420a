#pragma once
// The magnitude spectrum of a block of audio: its sizes and the result that points into the FFT
// component's work block.
#include "core/Types.hpp"

namespace tlv {

// N = 256 << value.
enum class FFTSampleLength : int32 {
  SL256 = 0,
  SL512 = 1,
  SL1K = 2,
  SL2K = 3,
  SL4K = 4,
  SL8K = 5,
  SL16K = 6,
};

constexpr uint32 FFTSize(FFTSampleLength length) { return 256u << static_cast<int32>(length); }

struct FFTResult {
  // Hz per bin.
  double resolution = 44100.0 / 8192.0;
  // Bins exposed: N / 2.
  uint32 size = 0;
  uint32 samplingRate = 44100;
  // Magnitudes of bins 0 .. size - 1, valid until the next analysis.
  const float* buffer = nullptr;

  // The empty result.
  FFTResult() = default;
  FFTResult(uint32 size_, uint32 samplingRate_, FFTSampleLength length, const float* buffer_)
      : resolution(static_cast<double>(samplingRate_) / FFTSize(length)), size(size_), samplingRate(samplingRate_),
        buffer(buffer_) {}
};

} // namespace tlv
