// Magnitude spectra of N = 1024, 4096 and 16384 samples: CFFT::analyze beside libfftw3's
// single-precision complex transform of the same input (planned outside the timing) followed by
// the same magnitudes.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include <fftw3.h>

#include "audio/CFFT.hpp"
#include "bench/CountingAllocator.hpp"

namespace {

using namespace tlv;

// The seed is fixed, so both benchmarks get the same samples for the same n.
std::vector<float> noise(uint32 n) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
  std::vector<float> x(n);
  for (float& v : x) v = dist(rng);
  return x;
}

// Finds the smallest s with 256 << s at least n: 1024 gives 2, 4096 gives 4 and 16384 gives 6. The
// cast relies on the enumerators counting up from 0 at 256 samples.
FFTSampleLength lengthOf(int64_t n) {
  int32 s = 0;
  while ((256 << s) < n) ++s;
  return static_cast<FFTSampleLength>(s);
}

void Analyze(benchmark::State& state) {
  const auto n = static_cast<uint32>(state.range(0));
  const FFTSampleLength length = lengthOf(n);
  const std::vector<float> x = noise(n);
  CFFT fft;
  if (!fft.init()) {
    state.SkipWithError("init failed");
    return;
  }
  long allocated = 0;
  for (auto _ : state) {
    // The counter is read right around the call, so what the loop itself allocates stays out.
    const long before = allocations.load(std::memory_order_relaxed);
    const FFTResult r = fft.analyze(x.data(), n, 44100, length);
    allocated += allocations.load(std::memory_order_relaxed) - before;
    benchmark::DoNotOptimize(r.buffer[r.size / 3]);
  }
  // A single allocation during the loop fails the row: after init, an analysis is held to none.
  if (allocated != 0) state.SkipWithError("an analysis allocated");
  state.counters["allocs/analysis"] = static_cast<double>(allocated) / static_cast<double>(state.iterations());
}
BENCHMARK(Analyze)->Arg(1024)->Arg(4096)->Arg(16384);

void FftwComplex(benchmark::State& state) {
  const auto n = static_cast<uint32>(state.range(0));
  const std::vector<float> x = noise(n);
  auto* in = static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * n));
  auto* out = static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * n));
  auto* magnitudes = static_cast<float*>(fftwf_malloc(sizeof(float) * n / 2));
  // FFTW_MEASURE runs trial transforms that overwrite both arrays, so planning comes before the
  // input is filled in.
  fftwf_plan plan = fftwf_plan_dft_1d(static_cast<int>(n), in, out, FFTW_FORWARD, FFTW_MEASURE);
  const float scale = 1.0f / static_cast<float>(n);
  for (auto _ : state) {
    for (uint32 i = 0; i < n; ++i) {
      in[i][0] = x[i];
      in[i][1] = 0.0f;
    }
    fftwf_execute(plan);
    // Half the bins are enough, as the spectrum of real input mirrors itself. The factor 2 makes
    // up for the other half: a sine of amplitude 1 that falls on a bin gives 1.
    for (uint32 k = 0; k < n / 2; ++k) {
      const float re = out[k][0] * scale, im = out[k][1] * scale;
      magnitudes[k] = 2.0f * std::sqrt(re * re + im * im);
    }
    benchmark::DoNotOptimize(magnitudes[n / 6]);
  }
  fftwf_destroy_plan(plan);
  fftwf_free(magnitudes);
  fftwf_free(out);
  fftwf_free(in);
}
BENCHMARK(FftwComplex)->Arg(1024)->Arg(4096)->Arg(16384);

} // namespace
