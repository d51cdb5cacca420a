#pragma once
// The FFT component (engine slot 13): magnitude spectra by our own radix-4 transform, all of it in
// one aligned block that init prepares, so an analysis allocates nothing.
#include <array>
#include <cstdlib>
#include <memory>

#include "audio/FFT.hpp"
#include "core/Types.hpp"

namespace tlv {

class Sound;
class Wave;

class ITalvoFFT {
public:
  virtual ~ITalvoFFT() = default;
  // Allocates the work block and builds the tables of the seven sizes; false when it cannot.
  virtual bool init() = 0;
  // count must equal N; otherwise (or without init) the empty result.
  virtual FFTResult analyze(const float* samples, uint32 count, uint32 samplingRate, FFTSampleLength length) = 0;
  // The N samples from pos - N - 1 (from 0 when that is negative), mono, zero-padded.
  virtual FFTResult analyze(const Wave& wave, uint32 pos, FFTSampleLength length) = 0;
  // The N samples of the sound's wave centred on its stream position.
  virtual FFTResult analyze(const Sound& sound, FFTSampleLength length) = 0;
};

class CFFT : public ITalvoFFT {
public:
  CFFT();
  ~CFFT() override;
  bool init() override;
  FFTResult analyze(const float* samples, uint32 count, uint32 samplingRate, FFTSampleLength length) override;
  FFTResult analyze(const Wave& wave, uint32 pos, FFTSampleLength length) override;
  FFTResult analyze(const Sound& sound, FFTSampleLength length) override;

private:
  struct FreeBlock {
    void operator()(void* p) const { std::free(p); }
  };
  // Transforms the N values in the work arrays and leaves the magnitudes, natural order, in the
  // imaginary array.
  const float* transform(FFTSampleLength length);

  std::unique_ptr<void, FreeBlock> block_;
  float* re_ = nullptr;
  float* im_ = nullptr;
  // Per size: the twiddle rows of its radix-4 stages, and transform order to natural order.
  std::array<const float*, 7> twiddles_{};
  std::array<const uint16*, 7> order_{};
};

} // namespace tlv
