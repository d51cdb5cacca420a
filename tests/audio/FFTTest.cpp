// The FFT component: every size against a direct DFT, the window a wave position selects, the
// empty result.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <vector>

#include "audio/CFFT.hpp"
#include "audio/Wave.hpp"

namespace tlv {
namespace {

// Runs from the smallest size to the largest. The order test walks it with the literals 7 and 6 -
// i, so a size added or removed here means changing those too.
constexpr FFTSampleLength AllLengths[] = {FFTSampleLength::SL256, FFTSampleLength::SL512, FFTSampleLength::SL1K,
                                          FFTSampleLength::SL2K,  FFTSampleLength::SL4K,  FFTSampleLength::SL8K,
                                          FFTSampleLength::SL16K};

// 2 |X[k]| / N for k < N/2, in double precision straight from the definition.
std::vector<double> directMagnitudes(const std::vector<float>& x) {
  const std::size_t n = x.size();
  std::vector<std::complex<double>> w(n);
  // One full turn of the unit circle in n steps. The table has period n, so the product i * k
  // below can be reduced modulo n and each root is computed once, not for every bin.
  for (std::size_t i = 0; i < n; ++i) w[i] = std::polar(1.0, -2.0 * std::numbers::pi * static_cast<double>(i) / n);
  std::vector<double> out(n / 2);
  for (std::size_t k = 0; k < n / 2; ++k) {
    std::complex<double> sum;
    for (std::size_t i = 0; i < n; ++i) sum += static_cast<double>(x[i]) * w[(i * k) % n];
    // A sine of amplitude A that falls exactly on a bin sums to A * N / 2, so the factor 2 / N
    // reads back A. Bin 0 is doubled as well: a constant 0.25 reads 0.5.
    out[k] = 2.0 * std::abs(sum) / static_cast<double>(n);
  }
  return out;
}

void expectEmpty(const FFTResult& r) {
  EXPECT_EQ(r.size, 0u);
  EXPECT_EQ(r.samplingRate, 44100u);
  EXPECT_EQ(r.resolution, 5.38330078125);
  EXPECT_EQ(r.buffer, nullptr);
}

TEST(FFT, EverySizeMatchesTheDirectTransformOfRandomInputInAnyOrder) {
  CFFT fft;
  ASSERT_TRUE(fft.init());
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
  std::vector<std::vector<float>> inputs;
  std::vector<std::vector<double>> expected;
  // Inputs and expected bins are prepared once, because the direct transform costs N * N / 2
  // steps, about 134 million for 16K, and both passes reuse them.
  for (FFTSampleLength length : AllLengths) {
    std::vector<float> x(FFTSize(length));
    for (float& v : x) v = dist(rng);
    expected.push_back(directMagnitudes(x));
    inputs.push_back(std::move(x));
  }
  // Up the sizes, then down again: nothing of one analysis may leak into the next.
  for (int pass = 0; pass < 2; ++pass) {
    for (int i = 0; i < 7; ++i) {
      // The second pass starts with index 6 again, so 16K runs twice in a row and every smaller
      // size then follows a larger one.
      const int s = pass == 0 ? i : 6 - i;
      const FFTSampleLength length = AllLengths[s];
      const uint32 n = FFTSize(length);
      const FFTResult r = fft.analyze(inputs[s].data(), n, 44100, length);
      ASSERT_EQ(r.size, n / 2);
      ASSERT_NE(r.buffer, nullptr);
      EXPECT_EQ(r.samplingRate, 44100u);
      EXPECT_DOUBLE_EQ(r.resolution, 44100.0 / n);
      // Random input of unit amplitude gives bins near 2 / sqrt(N); float error grows with log N.
      double worst = 0;
      // The bins are compared before the next analyze call, which overwrites the same buffer.
      // Keeping only the largest error gives one report per size instead of up to 8192.
      for (uint32 k = 0; k < n / 2; ++k) worst = std::max(worst, std::abs(r.buffer[k] - expected[s][k]));
      EXPECT_LT(worst, 2e-6) << "N " << n;
    }
  }
}

TEST(FFT, AWrongCountOrNoInitGivesTheEmptyResult) {
  std::vector<float> x(1024, 0.25f);
  CFFT idle;
  // The count is right here, so only the absent init can cause the empty result. The next line
  // asks the same of the overload that takes a wave.
  expectEmpty(idle.analyze(x.data(), 1024, 48000, FFTSampleLength::SL1K));
  expectEmpty(idle.analyze(Wave(std::size_t{2000}), 1500, FFTSampleLength::SL1K));

  CFFT fft;
  ASSERT_TRUE(fft.init());
  expectEmpty(fft.analyze(x.data(), 1000, 48000, FFTSampleLength::SL1K));
  // x holds only 1024 floats, so this call relies on the count being refused before the input is
  // read.
  expectEmpty(fft.analyze(x.data(), 2048, 48000, FFTSampleLength::SL1K));
  const FFTResult ok = fft.analyze(x.data(), 1024, 48000, FFTSampleLength::SL1K);
  ASSERT_EQ(ok.size, 512u);
  // The 1024 values of 0.25 sum to 256, and 2 * 256 / 1024 is 0.5. It also shows that the two
  // refused calls leave the component usable.
  EXPECT_NEAR(ok.buffer[0], 0.5f, 1e-6f);
}

TEST(FFT, AFullScaleSineOf1000HzPeaksAtBin93JustBelowOne) {
  CFFT fft;
  ASSERT_TRUE(fft.init());
  // A bin is 44100 / 4096 = 10.77 Hz wide, so 1000 Hz lies at 92.88, nearest to bin 93. Being 0.12
  // bins off centre lowers the peak to about 0.976, which is why the limits are 0.95 and 1.
  const Wave wave(
      std::size_t{20000}, [](double t) { return std::sin(2 * std::numbers::pi * 1000 * t); }, 44100);
  const FFTResult r = fft.analyze(wave, 10000, FFTSampleLength::SL4K);
  ASSERT_EQ(r.size, 2048u);
  const float* peak = std::max_element(r.buffer, r.buffer + r.size);
  EXPECT_EQ(peak - r.buffer, 93);
  EXPECT_LT(*peak, 1.0f);
  EXPECT_GT(*peak, 0.95f);
  // Bin 80 is almost 13 bins from the tone, where leakage has fallen to about 0.01.
  EXPECT_LT(r.buffer[80], 0.05f);
}

// Stereo sample pairs summing to `sum` at the given indices, silence elsewhere.
Wave impulses(std::size_t n, std::initializer_list<std::size_t> at, int16 half = 8192) {
  Wave wave(n);
  // Both channels get the same value, and the analysis reads their sum over 65536: (8192 + 8192) /
  // 65536 = 0.25.
  for (std::size_t i : at) wave[i] = {half, half};
  return wave;
}

TEST(FFT, TheWaveWindowEndsTwoSamplesBeforeThePosition) {
  CFFT fft;
  ASSERT_TRUE(fft.init());
  // pos 300, N 256: samples 43 .. 298. An impulse of 0.25 reads 2 * 0.25 / 256 in every bin.
  const struct {
    std::size_t at;
    uint32 pos;
    // A single impulse has the same magnitude in every bin, so one number describes the whole
    // spectrum and tells whether the sample was inside the window.
    float each;
  } cases[] = {{42, 300, 0.0f},    {43, 300, 0.5f / 256}, {298, 300, 0.5f / 256}, {299, 300, 0.0f},
               {0, 0, 0.5f / 256}, {255, 0, 0.5f / 256},  {256, 0, 0.0f},         {0, 257, 0.5f / 256}};
  // The window starts at pos - N - 1, but not before sample 0: position 257 is the first to give 0
  // unclamped, and position 0 still reads samples 0 to 255. Each edge is probed from both sides.
  for (const auto& c : cases) {
    const FFTResult r = fft.analyze(impulses(1000, {c.at}), c.pos, FFTSampleLength::SL256);
    ASSERT_EQ(r.size, 128u);
    for (uint32 k = 0; k < r.size; ++k)
      ASSERT_NEAR(r.buffer[k], c.each, 1e-7f) << c.at << " at " << c.pos << " bin " << k;
  }
}

TEST(FFT, AShortWaveIsZeroPaddedAndAPositionPastItsEndIsSilent) {
  CFFT fft;
  ASSERT_TRUE(fft.init());
  Wave wave(std::size_t{100}, 22050);
  std::vector<float> padded(512, 0.0f);
  for (std::size_t i = 0; i < wave.size(); ++i) {
    wave[i] = {static_cast<int16>(i * 300), static_cast<int16>(-static_cast<int>(i) * 100)};
    // Left plus right is 300 i - 100 i = 200 i, and dividing by 65536 averages the channels and
    // scales them to one. Opposite signs make a version that reads one channel fail.
    padded[i] = static_cast<float>(static_cast<int>(i) * 200) / 65536.0f;
  }
  const std::vector<double> expected = directMagnitudes(padded);
  // Position 10 is far below N + 1, so the window begins at sample 0 and the 100 samples are
  // followed by 412 zeros, just like padded.
  FFTResult r = fft.analyze(wave, 10, FFTSampleLength::SL512);
  ASSERT_EQ(r.size, 256u);
  EXPECT_EQ(r.samplingRate, 22050u);
  for (uint32 k = 0; k < r.size; ++k) ASSERT_NEAR(r.buffer[k], expected[k], 1e-6) << k;

  // The earlier result's buffer shows the newer analysis: all zero, still N / 2 bins.
  const float* earlier = r.buffer;
  // The window starts at 614 - 512 - 1 = 101, past the last sample, 99.
  r = fft.analyze(wave, 100 + 512 + 2, FFTSampleLength::SL512);
  ASSERT_EQ(r.size, 256u);
  // Results share the component's buffer, so a caller that needs older bins must copy them before
  // the next analyze.
  EXPECT_EQ(r.buffer, earlier);
  for (uint32 k = 0; k < r.size; ++k) ASSERT_EQ(r.buffer[k], 0.0f) << k;
  // The largest uint32 position must not wrap round to a window that overlaps the wave again.
  r = fft.analyze(wave, 0xFFFFFFFFu, FFTSampleLength::SL16K);
  ASSERT_EQ(r.size, 8192u);
  EXPECT_EQ(*std::max_element(r.buffer, r.buffer + r.size), 0.0f);
}

TEST(FFT, ResolutionIsTheRateOverN) {
  // 48000 / 16384 is exact in binary because N is a power of two, so plain equality holds. The
  // constructor needs no buffer for it.
  EXPECT_EQ(FFTResult(8192, 48000, FFTSampleLength::SL16K, nullptr).resolution, 2.9296875);
  CFFT fft;
  ASSERT_TRUE(fft.init());
  std::vector<float> x(16384, 0.0f);
  const FFTResult r = fft.analyze(x.data(), 16384, 48000, FFTSampleLength::SL16K);
  EXPECT_EQ(r.resolution, 2.9296875);
  EXPECT_EQ(r.size, 8192u);
  EXPECT_EQ(r.samplingRate, 48000u);
}

} // namespace
} // namespace tlv
