/*
 * Builds, moves and converts the in-memory sound. The generator constructors funnel into one that
 * first makes silent samples at a clamped rate and then fills them. Moves carry samples and rate
 * together and leave the source empty at the default rate, ready for reuse.
 */
#include "audio/Wave.hpp"

#include <cstdint>
#include <cstring>
#include <utility>

namespace tlv {

namespace {

// The processor's truncating conversion: a value outside int32 (or NaN) gives INT32_MIN.
int32 truncateToInt32(double v) { return v > -2147483649.0 && v < 2147483648.0 ? static_cast<int32>(v) : INT32_MIN; }

std::size_t samplesFor(double seconds, uint32 samplingRate) {
  const double n = samplingRate * seconds;
  // Half a second at 44100 gives 22050. Negative and NaN lengths fail the first comparison and
  // give 0; huge ones stop at UINT32_MAX.
  return n > 0 ? static_cast<std::size_t>(n < 4294967296.0 ? static_cast<uint32>(n) : UINT32_MAX) : 0;
}

} // namespace

Wave::Wave(std::size_t n) : samples_(n, WaveSample{}) {}

Wave::Wave(std::size_t n, uint32 samplingRate)
    : samples_(n, WaveSample{}), samplingRate_(ClampSamplingRate(samplingRate)) {}

Wave::Wave(std::size_t n, const Generator& generator, uint32 samplingRate) : Wave(n, samplingRate) {
  // An empty std::function would throw when called; without a generator the samples stay silent.
  if (!generator) return;
  const double step = 1.0 / samplingRate_;
  for (std::size_t i = 0; i < n; ++i) {
    const double v = generator(static_cast<double>(i) * step);
    // The 32-bit integer, then its low 16 bits: values beyond +-1 wrap.
    const int32 s = truncateToInt32(v * 32767.0);
    // INT32_MIN has zero low bits, so NaN and far out-of-range values end as silence.
    const auto value = static_cast<int16>(static_cast<uint16>(static_cast<uint32>(s)));
    samples_[i] = {value, value};
  }
}

Wave::Wave(double seconds, const Generator& generator, uint32 samplingRate)
    : Wave(samplesFor(seconds, samplingRate), generator, samplingRate) {}

Wave::Wave(const FilePath& path) : Wave(Load(path)) {}

Wave::Wave(Wave&& other) noexcept
    : samples_(std::move(other.samples_)), samplingRate_(std::exchange(other.samplingRate_, DefaultSamplingRate)) {
  other.samples_.clear();
}

Wave& Wave::operator=(Wave&& other) noexcept {
  // Without this check, moving a Wave onto itself would clear its own samples.
  if (this != &other) {
    samples_ = std::move(other.samples_);
    other.samples_.clear();
    samplingRate_ = std::exchange(other.samplingRate_, DefaultSamplingRate);
  }
  return *this;
}

uint32 Wave::setSamplingRate(uint32 samplingRate) {
  samplingRate_ = ClampSamplingRate(samplingRate);
  return samplingRate_;
}

void Wave::clear() {
  samples_.clear();
  samplingRate_ = DefaultSamplingRate;
}

namespace detail {

void waveToMonoFloat(Wave& wave) {
  static_assert(sizeof(float) == sizeof(WaveSample));
  for (WaveSample& sample : wave) {
    const int32 sum = int32{sample.left} + int32{sample.right};
    // One factor both averages the channels and scales them: two of -32768 give -1, two of 16384
    // give 0.5.
    const float value = static_cast<float>(sum) * (1.0f / 65536.0f);
    // memcpy stores the float's bytes without accessing the sample through a float pointer, which
    // the aliasing rules forbid.
    std::memcpy(static_cast<void*>(&sample), &value, sizeof value);
  }
}

} // namespace detail

} // namespace tlv
