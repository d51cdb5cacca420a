// The sample buffer: rates, construction, generators, conversion to mono floats.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "AudioFixtures.hpp"
#include "audio/Wave.hpp"

namespace tlv {
namespace {

TEST(Wave, StoresTheClampedRateAndReturnsIt) {
  // Rates are held to 4000..192000, with both limits and their neighbours tested. The setter
  // returns the stored rate, so a caller can notice a change, and the constructor must clamp in
  // the same way.
  const struct {
    uint32 asked, stored;
  } cases[] = {{0, 4000},        {3999, 4000},     {4000, 4000},        {44100, 44100},
               {192000, 192000}, {192001, 192000}, {0xFFFFFFFF, 192000}};
  for (const auto& c : cases) {
    Wave wave;
    EXPECT_EQ(wave.setSamplingRate(c.asked), c.stored) << c.asked;
    EXPECT_EQ(wave.samplingRate(), c.stored) << c.asked;
    EXPECT_EQ(Wave(std::size_t{1}, c.asked).samplingRate(), c.stored) << c.asked;
  }
}

TEST(Wave, ConstructorsGiveTheirLengthRateAndSilence) {
  // The length of a generated Wave is its duration times the rate as passed: 1.0 s at 2000 gives
  // 2000 samples, although the stored rate is then 4000 and they play for half a second. A
  // negative duration gives no samples.
  const struct {
    const char* name;
    Wave wave;
    std::size_t length;
    uint32 rate;
  } cases[] = {
      {"default", Wave(), 0, 44100},
      {"length", Wave(std::size_t{7}), 7, 44100},
      {"slow rate", Wave(std::size_t{10}, 1000u), 10, 4000},
      {"empty at 48 kHz", Wave(std::size_t{0}, 48000u), 0, 48000},
      {"duration from the rate as passed",
       Wave(
           1.0, [](double) { return 0.25; }, 2000),
       2000, 4000},
      {"a negative duration",
       Wave(
           -1.0, [](double) { return 0.25; }, 8000),
       0, 8000},
      {"the fallback tone",
       Wave(
           0.5, [](double t) { return 0.5 * std::sin(2 * 3.14159265358979 * 440 * t); }, 44100),
       22050, 44100},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.wave.size(), c.length) << c.name;
    EXPECT_EQ(c.wave.samplingRate(), c.rate) << c.name;
    EXPECT_EQ(c.wave.isEmpty(), c.length == 0) << c.name;
  }
  for (const WaveSample& s : Wave(std::size_t{10}, 1000u)) EXPECT_EQ(s, (WaveSample{0, 0}));
}

TEST(Wave, GeneratorValuesAreTruncatedAndWrapWithoutClamping) {
  // Values are multiplied by 32767, truncated toward zero and cut to 16 bits: 1.5 gives 49150,
  // which wraps to 49150 - 65536 = -16386. 1e12 and NaN have no int32 value after scaling and are
  // expected to give 0.
  const struct {
    double value;
    int16 sample;
  } cases[] = {{1.0, 32767},  {-1.0, -32767}, {0.49999, 16383}, {-0.49999, -16383}, {0.0, 0},
               {1.5, -16386}, {-1.5, 16386},  {1e12, 0},        {std::nan(""), 0}};
  for (const auto& c : cases) {
    const Wave wave(
        std::size_t{3}, [&](double) { return c.value; }, 44100);
    for (const WaveSample& s : wave) EXPECT_EQ(s, (WaveSample{c.sample, c.sample})) << c.value;
  }
}

TEST(Wave, GeneratorIsAskedAtIndexTimesTheStepOfTheClampedRate) {
  std::vector<double> times;
  const Wave wave(
      1.0,
      [&](double t) {
        times.push_back(t);
        return 0.0;
      },
      2000);
  ASSERT_EQ(times.size(), 2000u);
  const double step = 1.0 / 4000;
  // Exact equality requires index times step; adding up the step would drift. The last call is at
  // 1999 / 4000 = 0.49975.
  for (std::size_t i = 0; i < times.size(); ++i) ASSERT_EQ(times[i], static_cast<double>(i) * step) << i;
}

TEST(Wave, ClearResizeAndMoveKeepTheirPromises) {
  Wave wave(
      std::size_t{3}, [](double) { return 0.5; }, 22050);
  // Growth keeps the old samples and adds silence or the given fill; shrinking keeps the front.
  wave.resize(5);
  ASSERT_EQ(wave.size(), 5u);
  EXPECT_EQ(wave[2], (WaveSample{16383, 16383}));
  EXPECT_EQ(wave[3], (WaveSample{0, 0}));
  EXPECT_EQ(wave[4], (WaveSample{0, 0}));
  wave.resize(7, WaveSample{1, -1});
  EXPECT_EQ(wave[6], (WaveSample{1, -1}));
  wave.resize(1);
  ASSERT_EQ(wave.size(), 1u);
  EXPECT_EQ(wave[0], (WaveSample{16383, 16383}));

  // The copy is taken before the move and must still hold its sample afterwards, so it can't share
  // storage that the move empties.
  Wave copy = wave;
  Wave moved = std::move(wave);
  ASSERT_EQ(moved.size(), 1u);
  EXPECT_EQ(moved.samplingRate(), 22050u);
  EXPECT_TRUE(wave.isEmpty()); // NOLINT(bugprone-use-after-move): the moved-from state is specified
  EXPECT_EQ(copy[0], moved[0]);

  moved.clear();
  EXPECT_TRUE(moved.isEmpty());
  // Clearing resets the rate as well, from 22050 to the default.
  EXPECT_EQ(moved.samplingRate(), 44100u);
}

TEST(Wave, ToMonoFloatOverwritesEachSampleWithTheHalvedSum) {
  // The result is (left + right) / 65536: 16384 + 0 gives 0.25, and two full negative values give
  // exactly -1.
  const struct {
    WaveSample in;
    float out;
  } cases[] = {{{32767, 32767}, 0.99996948f}, {{-32768, -32768}, -1.0f}, {{100, -100}, 0.0f}, {{16384, 0}, 0.25f}};
  Wave wave(std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) wave[i] = cases[i].in;
  detail::waveToMonoFloat(wave);
  ASSERT_EQ(wave.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    float f;
    // The float is written over the sample's two int16 values, so the Wave no longer holds usable
    // samples. memcpy reads it without breaking the aliasing rules.
    std::memcpy(&f, &wave[i], sizeof f);
    EXPECT_FLOAT_EQ(f, cases[i].out) << i;
  }
}

} // namespace
} // namespace tlv
