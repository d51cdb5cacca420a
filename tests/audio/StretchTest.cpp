// Time stretching: offline conversion, a stretcher streamed frame after frame, the
// conversions at full scale and the missing library.
#include <gtest/gtest.h>

#include <limits>
#include <thread>

#include "AudioFixtures.hpp"
#include "audio/CSoundTouch.hpp"
#include "audio/WaveStretcher.hpp"
#include "services/Logger.hpp"

namespace tlv {
namespace {

// Checks the stretcher at two levels: process() converts a whole Wave at once, while WaveStretcher
// takes samples piece by piece and hands back what is ready. Both reach the library through the
// component that an engine scope supplies, so the scope comes first, and some tests swap its
// factory for canned output or no library. A stream ends with a put marked as last; another last
// block needs a reset() before it.
class Stretch : public ::testing::Test {
protected:
  ITalvoSoundTouch& st() { return *TalvoEngine::GetSoundTouch(); }
  test::EngineScope engine;
};

TEST_F(Stretch, ProcessChangesLengthAndRateByTheirRatios) {
  const Wave in = test::sineWave(44100, 44100);
  const struct {
    const char* name;
    uint32 rate;
    double tempo, pitch;
    uint32 outRate;
    double ratio;
  } cases[] = {{"resample to 48 kHz", 48000, 1.0, 0.0, 48000, 48000.0 / 44100},
               {"tempo 2", 44100, 2.0, 0.0, 44100, 0.5},
               {"tempo 0.5", 44100, 0.5, 0.0, 44100, 2.0},
               {"tempo 20 is ignored", 44100, 20.0, 0.0, 44100, 1.0},
               {"rate 1000 keeps the input rate", 1000, 1.0, 0.0, 44100, 1.0},
               {"pitch keeps the length", 44100, 1.0, 5.0, 44100, 1.0},
               {"resample and tempo", 22050, 1.5, 0.0, 22050, 0.5 / 1.5}};
  // The expected length is 44100 * output rate / input rate / tempo: 22050 Hz at tempo 1.5 gives
  // 14700 samples. A tempo of 20 or a rate of 1000 is dropped here, where WaveStretcher clamps
  // instead.
  for (const auto& c : cases) {
    Wave out(std::size_t{3}, 8000u);
    st().process(in, out, c.rate, c.tempo, c.pitch);
    EXPECT_EQ(out.samplingRate(), c.outRate) << c.name;
    EXPECT_NEAR(static_cast<double>(out.size()), 44100 * c.ratio, 44100 * c.ratio * 0.03) << c.name;
  }
  Wave out(std::size_t{3}, 8000u);
  st().process(Wave(), out, 1000, 1.0, 0.0);
  EXPECT_TRUE(out.isEmpty());
  EXPECT_EQ(out.samplingRate(), 4000u);
}

// Streams the Wave in pieces of `piece` samples, receiving what is ready after each, as a
// sound stream does once per frame.
Wave stream(WaveStretcher& s, const Wave& in, uint32 piece) {
  Wave out;
  std::vector<WaveSample> buffer(8192);
  for (std::size_t at = 0; at < in.size(); at += piece) {
    // 30000 samples in pieces of 4096 are seven full ones and a last of 1328. Reaching the end
    // marks the piece as last and so flushes the stretcher; an empty Wave would not be flushed.
    const auto n = static_cast<uint32>(std::min<std::size_t>(piece, in.size() - at));
    EXPECT_TRUE(s.putSamples(in.data() + at, n, at + n == in.size()));
    while (const uint32 got = s.receiveWaveSample(buffer.data(), static_cast<uint32>(buffer.size())))
      out.append(buffer.data(), got);
  }
  return out;
}

TEST_F(Stretch, AStreamedStretcherMatchesTheOfflineConversion) {
  const Wave in = test::noiseWave(30000, 44100);
  Wave offline;
  st().process(in, offline, 44100, 1.5, 0.0);
  // The results are compared sample by sample, so neither the size of the pieces nor the fetching
  // in between may change the output.
  for (const uint32 piece : {735u, 4096u, 10000u}) {
    WaveStretcher s(44100);
    s.setParameters(1.5, 0.0, 44100);
    const Wave streamed = stream(s, in, piece);
    EXPECT_EQ(test::samplesOf(streamed), test::samplesOf(offline)) << piece;
    EXPECT_TRUE(s.isFlushed());
  }
}

TEST_F(Stretch, SetParametersClampsTempoAndOutputRate) {
  const Wave in = test::noiseWave(8000, 8000);
  auto run = [&](double tempo, uint32 outputRate) {
    WaveStretcher s(8000);
    s.setParameters(tempo, 0.0, outputRate);
    return test::samplesOf(stream(s, in, 2048));
  };
  // One second of 8000 samples at tempo 0.1 becomes ten seconds, 80000 samples. Equal output for
  // 0.01 and 0.1, and for 50 and 10, shows where the limits are.
  const auto slowest = run(0.1, 8000);
  EXPECT_NEAR(static_cast<double>(slowest.size()), 80000, 80000 * 0.03);
  EXPECT_EQ(run(0.01, 8000), slowest);
  EXPECT_EQ(run(50.0, 8000), run(10.0, 8000));
  const auto at4000 = run(1.0, 4000);
  EXPECT_NEAR(static_cast<double>(at4000.size()), 4000, 4000 * 0.05);
  EXPECT_EQ(run(1.0, 1000), at4000);
}

TEST_F(Stretch, TheLastBlockIsAcceptedOnceUntilReset) {
  const Wave in = test::noiseWave(5000, 44100);
  WaveStretcher s(44100);
  EXPECT_EQ(s.sampleRate(), 44100u);
  EXPECT_TRUE(s.putSamples(in.data(), 5000, true));
  EXPECT_TRUE(s.isFlushed());
  const uint32 ready = s.numSamples();
  EXPECT_GT(ready, 4000u);
  EXPECT_FALSE(s.putSamples(in.data(), 5000, true));
  EXPECT_EQ(s.numSamples(), ready) << "the refused block was put";
  EXPECT_TRUE(s.putSamples(in.data(), 0, false));

  WaveStretcher copy = s; // shares the instance
  // Flushed state, queued samples and rate all change for the original too, so two copies cannot
  // serve two separate streams.
  copy.reset(22050);
  EXPECT_FALSE(s.isFlushed());
  EXPECT_EQ(s.sampleRate(), 22050u);
  EXPECT_EQ(s.numSamples(), 0u);
  EXPECT_TRUE(s.putSamples(in.data(), 5000, true));
  EXPECT_GT(s.numSamples(), 4000u);
  std::vector<float> floats(2 * 100);
  EXPECT_EQ(s.receiveFloat(floats.data(), 100), 100u);
}

// A library whose instance hands out a fixed set of frames.
float cannedFrames[] = {1.0f, -1.0f, 2.0f, -2.0f, 0.5f, -0.5f, 1.0f / 32768, -0.99999f};
// Starts from the linked functions and replaces two. The lambdas capture nothing, as they must to
// become plain function pointers, so the frames live at namespace scope. Receiving does not use
// the frames up: a loop that drains to zero, as in stream(), would not end.
SoundTouchFunctions cannedLibrary() {
  SoundTouchFunctions f = detail::linkedSoundTouchFunctions();
  f.numSamples = [](SoundTouchHandle) -> uint32 { return 4; };
  f.receiveSamples = [](SoundTouchHandle, float* out, uint32 max) -> uint32 {
    const uint32 n = std::min<uint32>(max, 4);
    std::copy_n(cannedFrames, n * 2, out);
    return n;
  };
  return f;
}

TEST(StretchConversion, FullScaleIsClampedBothWays) {
  test::EngineScope engine([](TalvoEngine::Factories& f) {
    f.set<ITalvoSoundTouch>([]() -> ITalvoSoundTouch* { return new CSoundTouch(cannedLibrary()); });
  });
  WaveStretcher s(44100);
  std::vector<WaveSample> out(4);
  ASSERT_EQ(s.receiveWaveSample(out.data(), 4), 4u);
  // Floats are scaled by 32768 and cut toward zero: 1.0 gives 32768 and is held to 32767, while
  // -0.99999 gives -32767.67 and becomes -32767.
  EXPECT_EQ(out, (std::vector<WaveSample>{{32767, -32768}, {32767, -32768}, {16384, -16384}, {1, -32767}}));
  std::vector<float> floats(8);
  ASSERT_EQ(s.receiveFloat(floats.data(), 3), 3u);
  EXPECT_EQ(floats[0], 1.0f);
  EXPECT_EQ(floats[5], -0.5f);

  EXPECT_EQ(detail::sampleToFloat(-32768), -1.0f);
  EXPECT_EQ(detail::sampleToFloat(16384), 0.5f);
  EXPECT_EQ(detail::floatToSample(1.0f), 32767);
  EXPECT_EQ(detail::floatToSample(-1.0f), -32768);
  EXPECT_EQ(detail::floatToSample(-0.50001f), -16384);
}

TEST(StretchMissing, OneInfoLineAndNothingElseWorks) {
  detail::LogRecorder log;
  test::EngineScope engine([](TalvoEngine::Factories& f) {
    f.set<ITalvoSoundTouch>([]() -> ITalvoSoundTouch* { return new CSoundTouch(none); });
  });
  ITalvoSoundTouch& st = *TalvoEngine::GetSoundTouch();
  EXPECT_FALSE(st.isAvailable());
  EXPECT_FALSE(st.isAvailable());
  const Wave in = test::noiseWave(1000, 44100);
  WaveStretcher s(48000);
  // With no library the rate reads 44100 whatever was asked for, also after the reset() below.
  EXPECT_EQ(s.sampleRate(), 44100u);
  s.setParameters(2.0, 1.0, 22050);
  EXPECT_FALSE(s.putSamples(in.data(), 1000, false));
  EXPECT_EQ(s.numSamples(), 0u);
  std::vector<WaveSample> out(10);
  std::vector<float> floats(20);
  EXPECT_EQ(s.receiveWaveSample(out.data(), 10), 0u);
  EXPECT_EQ(s.receiveFloat(floats.data(), 10), 0u);
  s.reset(22050);
  EXPECT_EQ(s.sampleRate(), 44100u);
  Wave untouched(std::size_t{3}, 8000u);
  st.process(in, untouched, 48000, 1.0, 0.0);
  EXPECT_EQ(untouched.size(), 3u);
  EXPECT_EQ(untouched.samplingRate(), 8000u);

  const auto entries = log.entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].level, LogLevel::Info);
  EXPECT_EQ(entries[0].text, u"Engine/dll(x86)/SoundTouch/SoundTouch.dll は使用しません。");
}

TEST(StretchMissing, ALibraryWithoutAFunctionFailsOnce) {
  detail::LogRecorder log;
  SoundTouchFunctions partial = detail::linkedSoundTouchFunctions();
  // One missing function makes the whole library unavailable, and the line is logged as Fail,
  // where having no library at all logs Info.
  partial.isEmpty = nullptr;
  CSoundTouch st(partial);
  EXPECT_FALSE(st.isAvailable());
  EXPECT_FALSE(st.isAvailable());
  const auto entries = log.entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].level, LogLevel::Fail);
  EXPECT_EQ(entries[0].text, u"SoundTouch.dll 関数のロードに失敗しました。");
}

} // namespace
} // namespace tlv

// The stretcher library is built with fast math: loading it must not switch denormals off for the
// rest of the process (formatting and filters rely on them), on this thread or on later ones.
TEST(StretchLibrary, DenormalsSurviveItsLoading) {
  tlv::CSoundTouch stretcher;
  // volatile keeps the compiler from working the results out in advance, so they are computed in
  // the floating-point mode of the running thread. With denormals switched off, the product or the
  // halved minimum would count as 0.
  const auto survives = [] {
    volatile double tiny = std::numeric_limits<double>::denorm_min();
    volatile double half = std::numeric_limits<double>::min() / 2.0;
    return tiny * 1.0 != 0.0 && half > 0.0;
  };
  EXPECT_TRUE(survives());
  bool onThread = false;
  // That mode belongs to a thread, so one started after the loading is tested too. join() comes
  // before onThread is read, so the two threads do not race for it.
  std::thread([&] { onThread = survives(); }).join();
  EXPECT_TRUE(onThread);
}
