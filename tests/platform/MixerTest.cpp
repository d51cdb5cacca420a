// The mixer on the manual sink: passes pulled one after another, the mix read back sample by sample.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <functional>
#include <numbers>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "ScopedEnv.hpp"
#include "platform/audio/Backend.hpp"
#include "platform/audio/MixKernels.hpp"
#include "platform/audio/Mixer.hpp"
#include "platform/audio/Spatial.hpp"
#include "platform/audio/manual/ManualOutput.hpp"
#include "platform/os/CpuId.hpp"

namespace tlv::platform::audio {
namespace {

// An engine with its mastering voice on a manual output.
struct Mix {
  // A test goes on only with `master` set.
  explicit Mix(uint32 rate = 48000) : output(rate) {
    EXPECT_EQ(CreateEngine(engine), Result::Ok);
    if (engine) {
      EXPECT_EQ(engine->createMasteringVoice(&master), Result::Ok);
    }
  }
  SourceVoice* voice(const WaveFormat& format, uint32 flags = 0, float maxRatio = 2.0f, VoiceCallback* cb = nullptr) {
    SourceVoice* v = nullptr;
    if (engine) {
      EXPECT_EQ(engine->createSourceVoice(&v, format, flags, maxRatio, cb), Result::Ok);
    }
    return v;
  }
  ManualOutput output;
  ScopedBackend<OutputBackend> scope{output};
  std::unique_ptr<Engine> engine;
  MasteringVoice* master = nullptr;
};

std::vector<int16> constantPcm(std::size_t frames, uint16 channels, float value) {
  return std::vector<int16>(frames * channels, static_cast<int16>(value * 32768));
}

Buffer bufferOf(const std::vector<int16>& samples, uint16 channels, uint32 flags = 0) {
  Buffer b;
  b.flags = flags;
  b.audioBytes = static_cast<uint32>(samples.size() * 2);
  b.audioData = samples.data();
  (void)channels;
  return b;
}

VoiceState stateOf(const SourceVoice* v) {
  VoiceState s;
  v->getState(s);
  return s;
}

struct Recorder : VoiceCallback {
  void onVoiceProcessingPassStart(uint32 bytes) override { required.push_back(bytes); }
  void onStreamEnd() override { ++streamEnds; }
  void onBufferStart(void*) override { ++bufferStarts; }
  void onBufferEnd(void*) override { ++bufferEnds; }
  void onLoopEnd(void*) override { ++loopEnds; }
  void onVoiceError(void*, Result) override { ++errors; }
  std::vector<uint32> required;
  int streamEnds = 0, bufferStarts = 0, bufferEnds = 0, loopEnds = 0, errors = 0;
};

TEST(Mixer, SamplesPlayedSurviveStopAndStartAndRestartAfterTheEndOfStream) {
  Mix mix;
  ASSERT_TRUE(mix.master);
  Recorder cb;
  SourceVoice* v = mix.voice(PcmFormat(2, 48000), 0, 2.0f, &cb);
  ASSERT_NE(v, nullptr);
  const auto data = constantPcm(1200, 2, 0.5f);
  ASSERT_EQ(v->submitSourceBuffer(bufferOf(data, 2, EndOfStream)), Result::Ok);
  ASSERT_EQ(v->start(), Result::Ok);

  mix.output.run();
  EXPECT_EQ(stateOf(v).samplesPlayed, 481u); // one frame ahead for the interpolation
  ASSERT_EQ(v->stop(), Result::Ok);
  const auto silent = mix.output.run(2);
  EXPECT_EQ(stateOf(v).samplesPlayed, 481u);
  for (float s : silent) ASSERT_EQ(s, 0.0f);
  EXPECT_EQ(v->start(), Result::Ok);
  EXPECT_EQ(v->start(), Result::Ok); // on a started voice: nothing changes
  auto frames = mix.output.run();
  EXPECT_EQ(stateOf(v).samplesPlayed, 961u);
  EXPECT_NEAR(frames[0], 0.5f, 1e-4f); // resumes where it stopped, without a gap
  EXPECT_EQ(cb.streamEnds, 0);

  frames = mix.output.run(); // frames 961..1199 are the last ones
  EXPECT_EQ(cb.streamEnds, 1);
  EXPECT_EQ(cb.bufferStarts, 1);
  EXPECT_EQ(cb.bufferEnds, 1);
  EXPECT_EQ(stateOf(v).samplesPlayed, 0u);
  EXPECT_EQ(stateOf(v).buffersQueued, 0u);
  // Output frames 0..239 of this pass are source frames 960..1199, then silence.
  EXPECT_NEAR(frames[239 * 2], 0.5f, 1e-4f);
  EXPECT_EQ(frames[241 * 2], 0.0f);
}

TEST(Mixer, StreamEndComesInThePassThatConsumesTheLastFrame) {
  const struct {
    uint32 frames;
    int passesBeforeEnd; // passes that leave the end to come
  } cases[] = {{480, 0}, {481, 0}, {482, 1}, {961, 1}, {962, 2}};
  for (const auto& c : cases) {
    Mix mix;
    ASSERT_TRUE(mix.master);
    Recorder cb;
    SourceVoice* v = mix.voice(PcmFormat(1, 48000), 0, 2.0f, &cb);
    ASSERT_NE(v, nullptr);
    const auto data = constantPcm(c.frames, 1, 0.25f);
    v->submitSourceBuffer(bufferOf(data, 1, EndOfStream));
    v->start();
    for (int i = 0; i < c.passesBeforeEnd; ++i) {
      mix.output.run();
      EXPECT_EQ(cb.streamEnds, 0) << c.frames << " pass " << i;
    }
    mix.output.run();
    EXPECT_EQ(cb.streamEnds, 1) << c.frames;
  }
}

TEST(Mixer, BytesRequiredFollowTheRatioAndFeedingThemKeepsTheOutputWhole) {
  const struct {
    float ratio;
    uint32 first, steady; // frames asked in the first pass and later
  } cases[] = {{1.0f, 481, 480}, {2.0f, 960, 960}, {0.5f, 241, 240}};
  for (const auto& c : cases) {
    Mix mix;
    ASSERT_TRUE(mix.master);
    // A stream that submits just what each pass asks for.
    struct Feeder : VoiceCallback {
      void onVoiceProcessingPassStart(uint32 bytes) override {
        asked.push_back(bytes);
        if (!bytes) return;
        Buffer b;
        b.audioBytes = bytes;
        b.audioData = data.data() + at * 2;
        at += bytes / 4;
        voice->submitSourceBuffer(b);
      }
      SourceVoice* voice = nullptr;
      std::vector<int16> data = constantPcm(48000, 2, 0.5f);
      std::size_t at = 0;
      std::vector<uint32> asked;
    } feeder;
    feeder.voice = mix.voice(PcmFormat(2, 48000), 0, 2.0f, &feeder);
    ASSERT_NE(feeder.voice, nullptr);
    feeder.voice->setFrequencyRatio(c.ratio);
    feeder.voice->start();
    const auto frames = mix.output.run(10);
    ASSERT_EQ(feeder.asked.size(), 10u);
    EXPECT_EQ(feeder.asked[0], c.first * 4) << c.ratio;
    for (std::size_t i = 1; i < feeder.asked.size(); ++i)
      EXPECT_EQ(feeder.asked[i], c.steady * 4) << c.ratio << " " << i;
    for (std::size_t i = 0; i < frames.size(); ++i) ASSERT_NEAR(frames[i], 0.5f, 1e-4f) << c.ratio << " at " << i;
    EXPECT_EQ(stateOf(feeder.voice).samplesPlayed, feeder.at);
  }
}

TEST(Mixer, ABufferChangedInPlaceBeforeItPlaysIsHeardChanged) {
  Mix mix;
  ASSERT_TRUE(mix.master);
  SourceVoice* v = mix.voice(PcmFormat(2, 48000));
  ASSERT_NE(v, nullptr);
  auto data = constantPcm(4800, 2, 0.25f);
  v->submitSourceBuffer(bufferOf(data, 2));
  v->start();
  auto first = mix.output.run();
  EXPECT_NEAR(first[100], 0.25f, 1e-4f);
  for (std::size_t i = 2000 * 2; i < data.size(); ++i) data[i] = static_cast<int16>(0.75f * 32768);
  const auto later = mix.output.run(4); // output frames 480..2399
  EXPECT_NEAR(later[(1990 - 480) * 2], 0.25f, 1e-4f);
  EXPECT_NEAR(later[(2010 - 480) * 2], 0.75f, 1e-4f);
  EXPECT_NEAR(later[(2010 - 480) * 2 + 1], 0.75f, 1e-4f);
}

TEST(Mixer, FlushDropsQueuedBuffersButAStartedVoiceKeepsTheOneItPlays) {
  Mix mix;
  ASSERT_TRUE(mix.master);
  SourceVoice* v = mix.voice(PcmFormat(2, 48000));
  ASSERT_NE(v, nullptr);
  const auto data = constantPcm(2000, 2, 0.5f);
  for (int i = 0; i < 3; ++i) v->submitSourceBuffer(bufferOf(data, 2));
  EXPECT_EQ(stateOf(v).buffersQueued, 3u);
  v->flushSourceBuffers();
  EXPECT_EQ(stateOf(v).buffersQueued, 0u);
  v->start();
  for (float s : mix.output.run()) ASSERT_EQ(s, 0.0f);

  for (int i = 0; i < 3; ++i) v->submitSourceBuffer(bufferOf(data, 2));
  mix.output.run();
  v->flushSourceBuffers();
  EXPECT_EQ(stateOf(v).buffersQueued, 1u);
  const auto rest = mix.output.run(4); // the rest of the first buffer, then silence
  EXPECT_NEAR(rest[(1999 - 480) * 2], 0.5f, 1e-4f);
  EXPECT_EQ(rest[(2001 - 480) * 2], 0.0f);
  EXPECT_EQ(rest.back(), 0.0f);
  EXPECT_EQ(stateOf(v).buffersQueued, 0u);
}

TEST(Mixer, DestroyWaitsForASlowCallbackAndFailsFromInsideOne) {
  Mix mix;
  ASSERT_TRUE(mix.master);
  struct Slow : VoiceCallback {
    void onVoiceProcessingPassStart(uint32) override {
      entered = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
      left = true;
    }
    std::atomic<bool> entered{false}, left{false};
  } slow;
  SourceVoice* v = mix.voice(PcmFormat(2, 48000), 0, 2.0f, &slow);
  ASSERT_NE(v, nullptr);
  v->start();
  std::thread mixing([&] { mix.output.run(); });
  while (!slow.entered) std::this_thread::yield();
  EXPECT_EQ(v->destroyVoice(), Result::Ok);
  EXPECT_TRUE(slow.left); // destroy returned only after the callback
  mixing.join();
  mix.output.run(); // the voice is gone: the pass does not reach it

  struct SelfDestroying : VoiceCallback {
    void onVoiceProcessingPassStart(uint32) override {
      results.push_back(voice->destroyVoice());
      results.push_back(other->destroyVoice());
      MasteringVoice* m = nullptr;
      results.push_back(engine->createMasteringVoice(&m));
    }
    SourceVoice* voice = nullptr;
    SourceVoice* other = nullptr;
    Engine* engine = nullptr;
    std::vector<Result> results;
  } self;
  self.voice = mix.voice(PcmFormat(2, 48000), 0, 2.0f, &self);
  ASSERT_NE(self.voice, nullptr);
  self.other = mix.voice(PcmFormat(2, 48000));
  ASSERT_NE(self.other, nullptr);
  self.engine = mix.engine.get();
  self.voice->start();
  mix.output.run();
  EXPECT_EQ(self.results, (std::vector<Result>{Result::InvalidCall, Result::InvalidCall, Result::InvalidCall}));
  EXPECT_EQ(self.voice->destroyVoice(), Result::Ok);
  EXPECT_EQ(self.other->destroyVoice(), Result::Ok);
}

TEST(Mixer, GainChainRoutesMonoToBothChannelsAndClips) {
  const struct {
    const char* name;
    uint16 channels;
    float volume;
    std::vector<float> channelVolumes;
    std::vector<float> matrix; // empty: the default
    float master;
    int voices;
    float left, right;
    std::vector<float> masterChannels = {}; // empty: the default
    std::vector<float> masterMatrix = {};
  } cases[] = {
      {"mono default", 1, 1.0f, {1.0f}, {}, 1.0f, 1, 0.5f, 0.5f},
      {"mono half volume", 1, 0.5f, {1.0f}, {}, 1.0f, 1, 0.25f, 0.25f},
      {"mono to the left only", 1, 1.0f, {1.0f}, {1.0f, 0.0f}, 1.0f, 1, 0.5f, 0.0f},
      {"stereo channel volumes", 2, 1.0f, {0.5f, 1.0f}, {}, 1.0f, 1, 0.25f, 0.5f},
      {"stereo swapped", 2, 1.0f, {1.0f, 0.0f}, {0.0f, 1.0f, 1.0f, 0.0f}, 1.0f, 1, 0.0f, 0.5f},
      {"master volume", 2, 1.0f, {1.0f, 1.0f}, {}, 0.5f, 1, 0.25f, 0.25f},
      {"three voices sum and clip", 2, 1.0f, {1.0f, 1.0f}, {}, 1.0f, 3, 1.0f, 1.0f},
      {"three voices under a low master", 2, 1.0f, {1.0f, 1.0f}, {}, 0.5f, 3, 0.75f, 0.75f},
      {"master channel volumes and matrix",
       2,
       1.0f,
       {0.5f, 1.0f},
       {},
       0.5f,
       1,
       0.25f,
       0.15625f,
       {2.0f, 0.5f},
       {0.5f, 1.0f, 0.25f, 0.75f}},
  };
  for (const auto& c : cases) {
    Mix mix;
    ASSERT_TRUE(mix.master);
    const auto data = constantPcm(4800, c.channels, 0.5f);
    for (int i = 0; i < c.voices; ++i) {
      SourceVoice* v = mix.voice(PcmFormat(c.channels, 48000));
      ASSERT_NE(v, nullptr);
      v->submitSourceBuffer(bufferOf(data, c.channels));
      EXPECT_EQ(v->setVolume(c.volume), Result::Ok);
      EXPECT_EQ(v->setChannelVolumes(c.channels, c.channelVolumes.data()), Result::Ok) << c.name;
      if (!c.matrix.empty()) {
        EXPECT_EQ(v->setOutputMatrix(mix.master, c.channels, 2, c.matrix.data()), Result::Ok) << c.name;
      }
      v->start();
    }
    mix.master->setVolume(c.master);
    if (!c.masterChannels.empty()) {
      EXPECT_EQ(mix.master->setChannelVolumes(2, c.masterChannels.data()), Result::Ok);
      EXPECT_EQ(mix.master->setOutputMatrix(nullptr, 2, 2, c.masterMatrix.data()), Result::Ok);
    }
    for (int pass = 0; pass < 3; ++pass) {
      const auto frames = mix.output.run();
      EXPECT_NEAR(frames[200], c.left, 1e-4f) << c.name;
      EXPECT_NEAR(frames[201], c.right, 1e-4f) << c.name;
    }
  }
}

TEST(Mixer, VoiceCallsRefuseWhatTheVoiceDoesNotHave) {
  Mix mix;
  ASSERT_TRUE(mix.master);
  SourceVoice* v = nullptr;
  EXPECT_EQ(mix.engine->createSourceVoice(&v, PcmFormat(3, 48000)), Result::InvalidArg);
  EXPECT_EQ(mix.engine->createSourceVoice(&v, PcmFormat(2, 3999)), Result::InvalidArg);
  EXPECT_EQ(mix.engine->createSourceVoice(&v, PcmFormat(2, 192001)), Result::InvalidArg);
  EXPECT_EQ(mix.engine->createSourceVoice(&v, PcmFormat(2, 48000), 0, 1025.0f), Result::InvalidArg);
  EXPECT_EQ(mix.engine->createSourceVoice(&v, PcmFormat(2, 48000), 0, 1.0f / 2048), Result::InvalidArg);
  WaveFormat odd = PcmFormat(2, 48000);
  odd.blockAlign = 2;
  EXPECT_EQ(mix.engine->createSourceVoice(&v, odd), Result::InvalidArg);
  EXPECT_EQ(v, nullptr);
  EXPECT_EQ(mix.engine->createSourceVoice(&v, FloatFormat(1, 192000), VoiceUseFilter, 1024.0f), Result::Ok);

  SourceVoice* stereo = mix.voice(PcmFormat(2, 44100), 0, 3.0f);
  ASSERT_NE(stereo, nullptr);
  const float one[1] = {1.0f};
  EXPECT_EQ(stereo->setChannelVolumes(1, one), Result::InvalidArg);
  EXPECT_EQ(stereo->setFilterParameters({FilterType::LowPass, 0.5f, 1.0f}), Result::InvalidCall);
  stereo->setFrequencyRatio(5.0f);
  EXPECT_EQ(stereo->getFrequencyRatio(), 3.0f);
  stereo->setFrequencyRatio(0.0f);
  EXPECT_EQ(stereo->getFrequencyRatio(), 1.0f / 1024);
  const float levels[4] = {1, 0, 0, 1};
  EXPECT_EQ(stereo->setOutputMatrix(stereo, 2, 2, levels), Result::InvalidArg);
  EXPECT_EQ(stereo->setOutputMatrix(nullptr, 1, 2, levels), Result::InvalidArg);

  const auto data = constantPcm(100, 2, 0.1f);
  Buffer bad = bufferOf(data, 2);
  bad.audioBytes = 6;
  EXPECT_EQ(stereo->submitSourceBuffer(bad), Result::InvalidArg);
  bad = bufferOf(data, 2);
  bad.playBegin = 90;
  bad.playLength = 20;
  EXPECT_EQ(stereo->submitSourceBuffer(bad), Result::InvalidArg);
  bad = bufferOf(data, 2);
  bad.loopCount = 1;
  bad.loopBegin = 50;
  bad.loopLength = 60;
  EXPECT_EQ(stereo->submitSourceBuffer(bad), Result::InvalidArg);
  for (uint32 i = 0; i < MaxQueuedBuffers; ++i) ASSERT_EQ(stereo->submitSourceBuffer(bufferOf(data, 2)), Result::Ok);
  EXPECT_EQ(stereo->submitSourceBuffer(bufferOf(data, 2)), Result::InvalidCall);

  MasteringVoice* second = nullptr;
  EXPECT_EQ(mix.engine->createMasteringVoice(&second), Result::InvalidCall);
  uint32 mask = 0;
  mix.master->getChannelMask(mask);
  EXPECT_EQ(mask, StereoChannelMask);
  EXPECT_EQ(mix.master->sampleRate(), 48000u);
}

TEST(Mixer, LoopRegionsRepeatAndAnnounceEachWrap) {
  Mix mix;
  ASSERT_TRUE(mix.master);
  Recorder cb;
  SourceVoice* v = mix.voice(PcmFormat(1, 48000), 0, 2.0f, &cb);
  ASSERT_NE(v, nullptr);
  std::vector<int16> ramp(300);
  for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<int16>(i * 64);
  Buffer b = bufferOf(ramp, 1, EndOfStream);
  b.playBegin = 100;
  b.playLength = 150; // frames 100..249
  b.loopBegin = 120;
  b.loopLength = 30; // frames 120..149, twice more
  b.loopCount = 2;
  v->submitSourceBuffer(b);
  v->start();
  const auto frames = mix.output.run();
  std::vector<int> heard;
  for (std::size_t k = 0; k < 210; ++k) heard.push_back(static_cast<int>(std::lround(frames[k * 2] * 32768 / 64)));
  std::vector<int> expected;
  for (int i = 100; i < 150; ++i) expected.push_back(i);
  for (int loop = 0; loop < 2; ++loop)
    for (int i = 120; i < 150; ++i) expected.push_back(i);
  for (int i = 150; i < 250; ++i) expected.push_back(i);
  EXPECT_EQ(heard, expected);
  EXPECT_EQ(cb.loopEnds, 2);
  EXPECT_EQ(cb.streamEnds, 1);
}

// Zero crossings upward of the left channel.
int risingCrossings(const std::vector<float>& frames) {
  int n = 0;
  for (std::size_t k = 1; k < frames.size() / 2; ++k) n += frames[(k - 1) * 2] < 0 && frames[k * 2] >= 0;
  return n;
}

std::vector<int16> sinePcm(std::size_t frames, uint32 rate, double hz, double amplitude = 0.5) {
  std::vector<int16> s(frames);
  for (std::size_t i = 0; i < frames; ++i)
    s[i] = static_cast<int16>(std::lround(amplitude * 32767 * std::sin(2 * std::numbers::pi * hz * i / rate)));
  return s;
}

double rms(const std::vector<float>& frames, std::size_t skipFrames) {
  double sum = 0;
  std::size_t n = 0;
  for (std::size_t k = skipFrames; k < frames.size() / 2; ++k, ++n) sum += frames[k * 2] * frames[k * 2];
  return std::sqrt(sum / n);
}

// What a voice has counted as played is its own: the caller may write over those frames between
// passes (a ring of buffers), over a buffer it flushed from a stopped voice, or over a buffer in
// its end callback, and the voice plays as if they were untouched. Float and PCM16 voices of one
// and two channels, at ratios below, at and above one frame a step.
TEST(Mixer, FramesCountedAsPlayedCanBeWrittenOver) {
  enum class When { BetweenPasses, FlushedWhileStopped, InEndCallback };
  struct Case {
    bool pcm;
    uint16 channels;
    float ratio;
    When when;
  };
  const Case cases[] = {
      {false, 1, 0.7f, When::BetweenPasses}, {false, 1, 1.0f, When::BetweenPasses},
      {false, 2, 1.6f, When::BetweenPasses}, {false, 1, 3.7f, When::BetweenPasses},
      {true, 2, 1.3f, When::BetweenPasses},  {false, 1, 0.9f, When::FlushedWhileStopped},
      {false, 1, 1.2f, When::InEndCallback}, {false, 2, 0.8f, When::InEndCallback},
  };
  constexpr std::size_t Frames = 30000, FirstFrames = 1100;
  for (const Case& c : cases) {
    const auto run = [&](bool overwrite) {
      const auto tone = sinePcm(Frames * c.channels, 48000, 523, 0.3);
      std::vector<float> floats(tone.size());
      for (std::size_t i = 0; i < tone.size(); ++i) floats[i] = tone[i] / 32768.0f;
      std::vector<int16> pcm = tone;
      // Writes over samples [0, end) of the tone.
      const auto writeOver = [&](std::size_t end) {
        for (std::size_t i = 0; i < std::min(end, tone.size()); ++i) {
          floats[i] = 0.9f;
          pcm[i] = 29000;
        }
      };
      struct EndWriter : VoiceCallback {
        std::function<void()> onEnd;
        void onBufferEnd(void*) override {
          if (onEnd) std::exchange(onEnd, nullptr)();
        }
      } writer;
      if (overwrite && c.when == When::InEndCallback) writer.onEnd = [&] { writeOver(FirstFrames * c.channels); };
      Mix mix;
      SourceVoice* v = mix.voice(c.pcm ? PcmFormat(c.channels, 48000) : FloatFormat(c.channels, 48000), VoiceUseFilter,
                                 4.0f, &writer);
      if (!v) return std::vector<uint32>{};
      const auto submit = [&](std::size_t from, std::size_t to) {
        Buffer b;
        b.audioData =
            c.pcm ? static_cast<const void*>(pcm.data() + from * c.channels) : floats.data() + from * c.channels;
        b.audioBytes = static_cast<uint32>((to - from) * c.channels * (c.pcm ? 2 : 4));
        v->submitSourceBuffer(b);
      };
      if (c.when == When::InEndCallback) submit(0, FirstFrames);
      submit(c.when == When::InEndCallback ? FirstFrames : 0, Frames);
      v->setFrequencyRatio(c.ratio);
      v->setFilterParameters({FilterType::LowPass, 0.4f, 0.8f});
      v->start();
      const std::vector<float> next(4800 * c.channels, 0.125f);
      std::vector<float> out;
      for (int pass = 0; pass < 6; ++pass) {
        const auto frames = mix.output.run();
        out.insert(out.end(), frames.begin(), frames.end());
        if (overwrite && c.when == When::BetweenPasses)
          writeOver(static_cast<std::size_t>(stateOf(v).samplesPlayed) * c.channels);
        if (c.when == When::FlushedWhileStopped && pass == 2) {
          v->stop();
          v->flushSourceBuffers();
          if (overwrite) writeOver(tone.size()); // the flushed buffer is the caller's again
          Buffer more;
          more.audioData = next.data();
          more.audioBytes = static_cast<uint32>(next.size() * 4);
          v->submitSourceBuffer(more);
          v->start();
        }
      }
      std::vector<uint32> bits(out.size());
      std::transform(out.begin(), out.end(), bits.begin(), [](float x) { return std::bit_cast<uint32>(x); });
      return bits;
    };
    const auto untouched = run(false);
    ASSERT_FALSE(untouched.empty());
    EXPECT_EQ(run(true), untouched) << (c.pcm ? "PCM16 " : "float ") << c.channels << " channels at x" << c.ratio
                                    << ", case " << static_cast<int>(c.when);
  }
}

TEST(Mixer, ASineKeepsItsFrequencyFrom44100To48000AndUnderARatio) {
  const struct {
    double hz;
    float ratio;
    int crossings; // in one second of output
  } cases[] = {{1000, 1.0f, 1000}, {440, 1.0f, 440}, {1000, 2.0f, 2000}, {1000, 0.5f, 500}};
  for (const auto& c : cases) {
    Mix mix;
    ASSERT_TRUE(mix.master);
    const auto data = sinePcm(88200 * 2, 44100, c.hz);
    SourceVoice* v = mix.voice(PcmFormat(1, 44100));
    ASSERT_NE(v, nullptr);
    Buffer b;
    b.audioBytes = static_cast<uint32>(data.size() * 2);
    b.audioData = data.data();
    v->submitSourceBuffer(b);
    v->setFrequencyRatio(c.ratio);
    v->start();
    const auto frames = mix.output.run(100);
    EXPECT_NEAR(risingCrossings(frames), c.crossings, 1) << c.hz << " x" << c.ratio;
    EXPECT_NEAR(rms(frames, 0), 0.5 / std::sqrt(2.0), 0.01) << c.hz << " x" << c.ratio;
    VoiceState s;
    v->getState(s);
    EXPECT_NEAR(static_cast<double>(s.samplesPlayed), 44100 * c.ratio, 2);
  }
}

TEST(Mixer, TheLowPassDampsAHighToneMoreThanALowOne) {
  auto level = [](double hz, float frequency, bool filterFlag) {
    Mix mix;
    if (!mix.master) return std::nan("");
    const auto data = sinePcm(48000, 48000, hz);
    SourceVoice* v = mix.voice(PcmFormat(1, 48000), filterFlag ? VoiceUseFilter : 0);
    if (!v) return std::nan("");
    Buffer b;
    b.audioBytes = static_cast<uint32>(data.size() * 2);
    b.audioData = data.data();
    v->submitSourceBuffer(b);
    if (filterFlag) {
      EXPECT_EQ(v->setFilterParameters({FilterType::LowPass, frequency, 1.0f}), Result::Ok);
    }
    v->start();
    return rms(mix.output.run(20), 960);
  };
  const float cutoff1k = static_cast<float>(2 * std::sin(std::numbers::pi * 1000 / 48000));
  const double open = level(200, 1.0f, false);
  const double low = level(200, cutoff1k, true);
  const double high = level(8000, cutoff1k, true);
  EXPECT_GT(low, 0.9 * open);
  EXPECT_LT(high, 0.05 * open);
  // Frequency 1 lets everything through.
  EXPECT_NEAR(level(8000, 1.0f, true), level(8000, 1.0f, false), 1e-6);
}

TEST(Mixer, ANonFiniteSampleLeavesTheVoiceOutAndReportsAnError) {
  Mix mix;
  ASSERT_TRUE(mix.master);
  Recorder cb;
  std::vector<float> data(2000, 0.25f);
  data[100] = std::nanf("");
  SourceVoice* bad = mix.voice(FloatFormat(1, 48000), 0, 2.0f, &cb);
  ASSERT_NE(bad, nullptr);
  Buffer b;
  b.audioBytes = static_cast<uint32>(data.size() * 4);
  b.audioData = data.data();
  bad->submitSourceBuffer(b);
  bad->start();
  const auto good = constantPcm(2000, 2, 0.5f);
  SourceVoice* other = mix.voice(PcmFormat(2, 48000));
  ASSERT_NE(other, nullptr);
  other->submitSourceBuffer(bufferOf(good, 2));
  other->start();
  const auto frames = mix.output.run();
  EXPECT_EQ(cb.errors, 1);
  for (std::size_t i = 0; i < frames.size(); ++i) ASSERT_NEAR(frames[i], 0.5f, 1e-4f) << i;
  const auto next = mix.output.run(); // past the bad sample the voice is heard again
  EXPECT_NEAR(next[100 * 2], 0.75f, 1e-4f);
}

TEST(Mixer, EnginesShareOneOutputThatClosesAfterTheLastMasteringVoice) {
  ManualOutput output(44100);
  ScopedBackend<OutputBackend> scope(output);
  std::unique_ptr<Engine> a, b;
  ASSERT_EQ(CreateEngine(a), Result::Ok);
  ASSERT_EQ(CreateEngine(b), Result::Ok);
  MasteringVoice *ma = nullptr, *mb = nullptr;
  ASSERT_EQ(a->createMasteringVoice(&ma), Result::Ok);
  EXPECT_TRUE(output.running());
  ASSERT_EQ(b->createMasteringVoice(&mb, 2, 22050), Result::Ok);
  EXPECT_EQ(ma->sampleRate(), 44100u);
  EXPECT_EQ(mb->sampleRate(), 44100u); // the output's rate, whatever was asked
  const auto data = constantPcm(44100, 2, 0.25f);
  SourceVoice *va = nullptr, *vb = nullptr;
  ASSERT_EQ(a->createSourceVoice(&va, PcmFormat(2, 44100)), Result::Ok);
  ASSERT_EQ(b->createSourceVoice(&vb, PcmFormat(2, 44100)), Result::Ok);
  va->submitSourceBuffer(bufferOf(data, 2));
  vb->submitSourceBuffer(bufferOf(data, 2));
  va->start();
  vb->start();
  mb->setVolume(2.0f);
  auto frames = output.run();
  EXPECT_NEAR(frames[100], 0.75f, 1e-4f); // 0.25 + 2 x 0.25
  EXPECT_EQ(ma->destroyVoice(), Result::Ok);
  EXPECT_TRUE(output.running());
  frames = output.run();
  EXPECT_NEAR(frames[100], 0.5f, 1e-4f);
  a.reset(); // an engine without its mastering voice goes quietly
  b.reset(); // destroys its voices and the last mastering voice
  EXPECT_FALSE(output.running());
}

// The null output mixes on its own thread: a mastering voice is whole before that thread sees it
// (a ThreadSanitizer run checks the order).
TEST(Mixer, MasteringVoicesJoinAnOutputThatMixesOnItsOwnThread) {
  test::ScopedEnv backend("TLV_AUDIO_BACKEND", "null");
  std::unique_ptr<Engine> first;
  ASSERT_EQ(CreateEngine(first), Result::Ok);
  MasteringVoice* opened = nullptr;
  ASSERT_EQ(first->createMasteringVoice(&opened, 0, 32000), Result::Ok);
  ASSERT_EQ(opened->sampleRate(), 32000u);
  for (int i = 0; i < 50; ++i) {
    std::unique_ptr<Engine> engine;
    ASSERT_EQ(CreateEngine(engine), Result::Ok);
    MasteringVoice* master = nullptr;
    ASSERT_EQ(engine->createMasteringVoice(&master), Result::Ok);
    EXPECT_EQ(master->sampleRate(), 32000u) << "the open output's rate";
    SourceVoice* voice = nullptr;
    ASSERT_EQ(engine->createSourceVoice(&voice, PcmFormat(1, 32000)), Result::Ok);
    EXPECT_EQ(voice->start(), Result::Ok);
    if (i % 10 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10)); // a pass or two in between
  }
}

// A device that pulls its first passes before its start returns, at a rate other than the
// output's last opening (as a device thread started inside the open does).
class EagerOutput final : public OutputBackend {
public:
  explicit EagerOutput(uint32 rate) : rate_(rate) {}
  Result start(uint32, uint32, PassSource& source, uint32& grantedRate) override {
    const std::size_t samples = std::size_t{rate_ / 100} * 2;
    for (int i = 0; i < 2; ++i) {
      std::vector<float> frames(samples + Guard, Canary);
      source.pass(frames.data(), rate_ / 100);
      written_ = std::all_of(frames.begin(), frames.begin() + samples, [](float f) { return f == 0.0f; });
      untouched_ = std::all_of(frames.begin() + samples, frames.end(), [](float f) { return f == Canary; });
    }
    grantedRate = rate_;
    return Result::Ok;
  }
  void stop() override {}
  bool silent() const { return written_; }
  bool inBounds() const { return untouched_; }

private:
  static constexpr std::size_t Guard = 2048;
  static constexpr float Canary = 7.0f;
  uint32 rate_;
  bool written_ = false, untouched_ = false;
};

TEST(Mixer, PassesPulledBeforeTheStartReturnsAreSilenceOfTheDevicesLength) {
  for (const uint32 rate : {48000u, 8000u, 96000u}) {
    SCOPED_TRACE(rate);
    EagerOutput device(rate);
    ScopedBackend<OutputBackend> scope(device);
    std::unique_ptr<Engine> engine;
    ASSERT_EQ(CreateEngine(engine), Result::Ok);
    MasteringVoice* master = nullptr;
    ASSERT_EQ(engine->createMasteringVoice(&master), Result::Ok);
    EXPECT_EQ(master->sampleRate(), rate);
    EXPECT_TRUE(device.silent());
    EXPECT_TRUE(device.inBounds()) << "a pass wrote past the device's buffer";
  }
}

// A filtered voice that runs dry is silent after its last frame and its filter waits: fed
// again, it goes on as if the silence had not been there.
TEST(Mixer, AFilteredVoiceThatRunsDryHoldsItsFilterUntilItSoundsAgain) {
  const auto first = sinePcm(300, 48000, 9000, 0.8), second = sinePcm(400, 48000, 700, 0.5);
  const FilterParameters ringing{FilterType::LowPass, 0.2f, 0.3f};
  auto bufferOfAll = [](const std::vector<int16>& d) {
    Buffer b;
    b.audioBytes = static_cast<uint32>(d.size() * 2);
    b.audioData = d.data();
    return b;
  };
  std::vector<float> fed;
  {
    Mix gapped;
    SourceVoice* v = gapped.voice(PcmFormat(1, 48000), VoiceUseFilter);
    ASSERT_EQ(v->setFilterParameters(ringing), Result::Ok);
    v->submitSourceBuffer(bufferOfAll(first));
    v->start();
    const auto dry = gapped.output.run();
    EXPECT_NE(dry[299 * 2], 0.0f);
    for (std::size_t k = 300; k < 480; ++k) ASSERT_EQ(dry[k * 2], 0.0f) << "frame " << k;
    v->submitSourceBuffer(bufferOfAll(second));
    fed = gapped.output.run();
  }
  // The same samples without the gap.
  std::vector<int16> whole = first;
  whole.insert(whole.end(), second.begin(), second.end());
  Mix steady;
  SourceVoice* w = steady.voice(PcmFormat(1, 48000), VoiceUseFilter);
  ASSERT_EQ(w->setFilterParameters(ringing), Result::Ok);
  w->submitSourceBuffer(bufferOfAll(whole));
  w->start();
  const auto reference = steady.output.run(2);
  for (std::size_t k = 0; k < 400; ++k) ASSERT_EQ(fed[k * 2], reference[(300 + k) * 2]) << "frame " << k;
}

// A voice of the set below: its format, filter, ratio and data picked by its number.
struct VoicePlan {
  uint16 channels;
  bool pcm;
  uint32 rate;
  float filter; // 1: open; above 1: no filter flag (a group of voices has more filter lanes than run at once)
  float ratio;
  std::size_t frames;
  bool loop;
};

VoicePlan planOf(int k) {
  const uint32 rates[] = {48000, 44100, 22050, 96000};
  const float filters[] = {0.1f, 0.35f, 0.6f, 0.8f, 1.0f, 0.25f, 2.0f};
  const float ratios[] = {1.0f, 0.7f, 1.6f, 1.0f, 2.0f, 0.45f};
  return {static_cast<uint16>(k % 3 == 0 ? 1 : 2), k % 4 != 1, rates[k % 4], filters[k % 7], ratios[k % 6],
          static_cast<std::size_t>(700 + 410 * k), k % 5 == 3};
}

// Starts voice k of the set in `mix`; its samples go to `pcm` or `floats`.
SourceVoice* startPlanned(Mix& mix, int k, std::vector<std::vector<int16>>& pcm,
                          std::vector<std::vector<float>>& floats) {
  const VoicePlan p = planOf(k);
  SourceVoice* v = mix.voice(p.pcm ? PcmFormat(p.channels, p.rate) : FloatFormat(p.channels, p.rate),
                             p.filter <= 1.0f ? VoiceUseFilter : 0, 4.0f);
  Buffer b;
  const auto tone = sinePcm(p.frames * p.channels, p.rate, 150.0 + 97 * k, 0.025);
  if (p.pcm) {
    b.audioData = pcm.emplace_back(tone).data();
    b.audioBytes = static_cast<uint32>(tone.size() * 2);
  } else {
    auto& f = floats.emplace_back(tone.size());
    for (std::size_t i = 0; i < tone.size(); ++i) f[i] = tone[i] / 32768.0f;
    b.audioData = f.data();
    b.audioBytes = static_cast<uint32>(f.size() * 4);
  }
  if (p.loop) b.loopCount = LoopInfinite;
  v->submitSourceBuffer(b);
  if (p.filter <= 1.0f) {
    EXPECT_EQ(v->setFilterParameters({FilterType::LowPass, p.filter, 0.6f + 0.025f * k}), Result::Ok);
  }
  v->setFrequencyRatio(p.ratio);
  const float left = 0.3f + 0.02f * k;
  const float levels[4] = {left, 1.0f - left, 1.0f - left, left};
  v->setOutputMatrix(mix.master, p.channels, 2, levels);
  v->start();
  return v;
}

// Filters run for several voices at once; each voice still sounds as it sounds alone: over
// passes that run voices dry, loop them and step them at other rates, the mix of the set is,
// sample for sample, the sum of each voice mixed on its own.
TEST(Mixer, VoicesFilteredTogetherSoundAsEachAlone) {
  constexpr int Voices = 35; // three groups, the last one short
  constexpr uint32 Passes = 12;
  std::vector<std::vector<int16>> pcm;
  std::vector<std::vector<float>> floats;
  std::vector<float> together;
  {
    Mix mix;
    for (int k = 0; k < Voices; ++k) startPlanned(mix, k, pcm, floats);
    together = mix.output.run(Passes);
  }
  std::vector<float> sum(together.size(), 0.0f);
  for (int k = 0; k < Voices; ++k) {
    Mix mix;
    startPlanned(mix, k, pcm, floats);
    const auto alone = mix.output.run(Passes);
    for (std::size_t i = 0; i < sum.size(); ++i) sum[i] += alone[i];
  }
  float loudest = 0;
  for (std::size_t i = 0; i < sum.size(); ++i) {
    ASSERT_EQ(together[i], sum[i]) << "sample " << i << " of pass " << i / 960;
    loudest = std::max(loudest, std::abs(sum[i]));
  }
  EXPECT_GT(loudest, 0.05f);
  EXPECT_LT(loudest, 1.0f); // nothing clipped
}

// The instruction paths this processor runs, the reference (SSE2) first.
std::vector<SimdPath> pathsHere() {
  const CpuIdWords words = ReadCpuId();
  std::vector<SimdPath> paths{SimdPath::Sse2};
  if (HasAvx(words)) paths.push_back(SimdPath::Avx);
  if (HasAvx2(words)) paths.push_back(SimdPath::Avx2);
  if (HasAvx512(words)) paths.push_back(SimdPath::Avx512);
  return paths;
}

// Samples and states as bits: -0 and +0 apart.
std::vector<uint64> bitsOf(const std::vector<float>& samples, const std::vector<double>& states) {
  std::vector<uint64> bits;
  for (float v : samples) bits.push_back(std::bit_cast<uint32>(v));
  for (double v : states) bits.push_back(std::bit_cast<uint64>(v));
  return bits;
}

// The instruction paths of the filters give the same samples, pass after pass: lanes of one
// and two channels, a part of the lanes silent at times, sixteen mono lanes and five, passes
// that do not end on a step of any path.
TEST(Mixer, FilterPathsAgree) {
  const auto paths = pathsHere();
  if (paths.size() == 1) GTEST_SKIP() << "only SSE2";
  constexpr uint32 Passes[] = {203, 480, 37};
  const auto run = [&](SimdPath path) {
    std::vector<float> out;
    std::vector<double> state(12 * 2, 0.01), monoState(FilterWidth * 2, -0.02);
    for (std::size_t pass = 0; pass < std::size(Passes); ++pass) {
      const uint32 frames = Passes[pass];
      std::vector<float> samples(frames * 2 * 6);
      for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<float>(std::sin(i * 0.37 + pass) * 0.5);
      std::vector<uint8> sounding(frames, 1);
      for (uint32 i = frames / 3; i < frames / 2; ++i) sounding[i] = 0;
      std::vector<FilterLane> lanes;
      for (uint32 l = 0; l < 7; ++l) {
        const bool stereo = l >= 5;
        float* at = samples.data() + (stereo ? frames * 5 + (l - 5) : frames * l);
        lanes.push_back({at, stereo ? 2u : 1u, l == 2 ? sounding.data() : nullptr,
                         LowPassCoefficients({FilterType::LowPass, 0.1f + 0.12f * l, 0.5f + 0.1f * l}), &state[l * 2],
                         &state[l * 2 + 1]});
      }
      RunFilters(lanes, frames, path);
      RunFilters(std::span(lanes).first(3), frames, path);
      // Mono lanes that sound throughout, all sixteen and then five.
      std::vector<float> mono(frames * FilterWidth);
      for (std::size_t i = 0; i < mono.size(); ++i) mono[i] = static_cast<float>(std::cos(i * 0.29 + pass) * 0.4);
      std::vector<FilterLane> monoLanes;
      for (uint32 l = 0; l < FilterWidth; ++l)
        monoLanes.push_back({mono.data() + frames * l, 1, nullptr,
                             LowPassCoefficients({FilterType::LowPass, 0.05f + 0.06f * l, 0.4f + 0.07f * l}),
                             &monoState[l * 2], &monoState[l * 2 + 1]});
      RunFilters(monoLanes, frames, path);
      RunFilters(std::span(monoLanes).first(5), frames, path);
      out.insert(out.end(), samples.begin(), samples.end());
      out.insert(out.end(), mono.begin(), mono.end());
    }
    state.insert(state.end(), monoState.begin(), monoState.end());
    return bitsOf(out, state);
  };
  const auto reference = run(SimdPath::Sse2);
  for (SimdPath path : paths) EXPECT_EQ(run(path), reference) << "path " << static_cast<int>(path);
}

// The filters drop a state that comes below 1e-30 to +0, on every path alike: states that start
// at 0, at -0 or just above the limit, tones that fall silent in one pass and sound again in a
// later one, tiny input, lanes of silence beside lanes that sound, sixteen lanes and five.
TEST(Mixer, FilterPathsDropTinyStateAlike) {
  const auto paths = pathsHere();
  if (paths.size() == 1) GTEST_SKIP() << "only SSE2";
  struct LaneCase {
    double state1, state2;
    float amplitude;
    uint32 silentFrom, silentTo; // frames of the whole run where the input is 0
    float frequency;
  };
  const LaneCase cases[] = {
      {0.0, 0.0, 0.0f, 0, 0, 0.3f},         // silence throughout
      {-0.0, -0.0, 0.0f, 0, 0, 0.3f},       // -0 becomes +0
      {3e-30, -2e-30, 0.0f, 0, 0, 0.9f},    // through the limit in a few frames
      {1e-27, 1e-27, 0.0f, 0, 0, 0.05f},    // slowly through the limit
      {0.01, -0.01, 0.3f, 150, 700, 0.95f}, // falls silent, decays, sounds again
      {0.0, 0.0, 1e-31f, 0, 0, 0.5f},       // tiny input
      {0.02, 0.01, 0.4f, 0, 0, 0.2f},       // sounds throughout
      {0.01, 0.02, 0.3f, 260, 1000, 0.99f}, // falls silent in the second pass
  };
  constexpr uint32 Passes[] = {203, 480, 37, 480};
  const auto run = [&](SimdPath path, std::size_t lanes) {
    std::vector<double> state(lanes * 2);
    for (std::size_t l = 0; l < lanes; ++l) {
      state[l * 2] = cases[l % std::size(cases)].state1;
      state[l * 2 + 1] = cases[l % std::size(cases)].state2;
    }
    std::vector<float> out;
    uint32 at = 0;
    for (uint32 frames : Passes) {
      std::vector<float> samples(frames * lanes);
      std::vector<FilterLane> lane;
      for (std::size_t l = 0; l < lanes; ++l) {
        const LaneCase& c = cases[l % std::size(cases)];
        for (uint32 i = 0; i < frames; ++i) {
          const uint32 t = at + i;
          const bool silent = t >= c.silentFrom && t < c.silentTo;
          samples[l * frames + i] = silent ? 0.0f : c.amplitude * static_cast<float>(std::sin(t * (0.05 + 0.01 * l)));
        }
        lane.push_back({samples.data() + l * frames, 1, nullptr,
                        LowPassCoefficients({FilterType::LowPass, c.frequency, 1.0f - 0.02f * static_cast<float>(l)}),
                        &state[l * 2], &state[l * 2 + 1]});
      }
      RunFilters(lane, frames, path);
      out.insert(out.end(), samples.begin(), samples.end());
      at += frames;
    }
    return bitsOf(out, state);
  };
  for (std::size_t lanes : {FilterWidth, std::size_t{5}}) {
    const auto reference = run(SimdPath::Sse2, lanes);
    // Tiny state was dropped: the lanes silent throughout end at +0.
    EXPECT_EQ(reference[reference.size() - lanes * 2], 0u);
    EXPECT_EQ(reference[reference.size() - lanes * 2 + 2], 0u);
    for (SimdPath path : paths)
      EXPECT_EQ(run(path, lanes), reference) << lanes << " lanes, path " << static_cast<int>(path);
  }
}

// The whole mixer gives the same samples on every path, pass after pass: the set of voices
// above beside mono float voices placed as the 3D calculator places them, while voices stop
// and start again, run dry, take other filters (opening and closing them), ratios and matrices.
TEST(Mixer, MixPathsAgree) {
  const auto paths = pathsHere();
  if (paths.size() == 1) GTEST_SKIP() << "only SSE2";
  struct Limit {
    ~Limit() { LimitSimdPath(SimdPath::Avx512); }
  } restore;
  constexpr int Planned = 35, Placed = 21;
  constexpr uint32 Passes = 14;
  const auto run = [&](SimdPath path) {
    LimitSimdPath(path);
    EXPECT_EQ(FastestPath(), path);
    std::vector<std::vector<int16>> pcm;
    std::vector<std::vector<float>> floats;
    std::vector<float> tail(300, 0.01f);
    Mix mix;
    std::vector<SourceVoice*> voices;
    for (int k = 0; k < Planned; ++k) voices.push_back(startPlanned(mix, k, pcm, floats));
    for (int k = 0; k < Placed; ++k) {
      auto& tone = floats.emplace_back(44100);
      for (std::size_t i = 0; i < tone.size(); ++i)
        tone[i] = 0.02f * static_cast<float>(std::sin(i * (0.01 + 0.002 * k)));
      SourceVoice* v = mix.voice(FloatFormat(1, 44100), VoiceUseFilter);
      Buffer b;
      b.audioData = tone.data();
      b.audioBytes = static_cast<uint32>(tone.size() * 4);
      b.loopCount = LoopInfinite;
      v->submitSourceBuffer(b);
      const float levels[2] = {0.2f + 0.03f * k, 0.8f - 0.03f * k};
      v->setOutputMatrix(mix.master, 1, 2, levels);
      v->setFrequencyRatio(0.98f + 0.002f * k);
      v->setFilterParameters({FilterType::LowPass, 0.2f + 0.035f * k, 1.0f});
      v->start();
      voices.push_back(v);
    }
    std::vector<float> out;
    for (uint32 pass = 0; pass < Passes; ++pass) {
      for (std::size_t k = 0; k < voices.size(); ++k) {
        SourceVoice* v = voices[k];
        const bool placed = k >= Planned;
        if (pass == 2 && k % 4 == 0) v->stop();
        if (pass == 6 && k % 4 == 0) v->start();
        if (pass == 4 && placed) {
          v->setFilterParameters({FilterType::LowPass, k % 3 == 0 ? 1.0f : 0.1f + 0.02f * (k % 9), 0.7f});
          v->setFrequencyRatio(1.03f - 0.004f * (k % 7));
        }
        if (pass == 8 && placed && k % 3 == 0) v->setFilterParameters({FilterType::LowPass, 0.45f, 1.2f});
        if (pass == 5 && !placed && k % 5 == 1) {
          const float levels[4] = {0.9f, 0.1f, 0.2f, 0.7f};
          v->setOutputMatrix(mix.master, planOf(static_cast<int>(k)).channels, 2, levels);
        }
        if (pass == 7 && placed && k % 5 == 2) {
          // Runs dry within a pass and sounds again in a later one.
          v->flushSourceBuffers();
          Buffer b;
          b.audioData = tail.data();
          b.audioBytes = static_cast<uint32>(tail.size() * 4);
          v->submitSourceBuffer(b);
        }
        if (pass == 10 && placed && k % 5 == 2) {
          Buffer b;
          b.audioData = floats[Planned / 4].data();
          b.audioBytes = static_cast<uint32>(std::min<std::size_t>(floats[Planned / 4].size(), 20000) * 4);
          v->submitSourceBuffer(b);
        }
      }
      const auto frames = mix.output.run();
      out.insert(out.end(), frames.begin(), frames.end());
    }
    return bitsOf(out, {});
  };
  const auto reference = run(SimdPath::Sse2);
  float loudest = 0;
  for (std::size_t i = 0; i < reference.size(); ++i)
    loudest = std::max(loudest, std::abs(std::bit_cast<float>(static_cast<uint32>(reference[i]))));
  EXPECT_GT(loudest, 0.05f);
  for (SimdPath path : paths) EXPECT_EQ(run(path), reference) << "path " << static_cast<int>(path);
}

// The instruction paths of the resampler give the same frames: steps below, at and above one
// frame, fractions whose nearest float is a tie, runs that do not end on eight frames.
TEST(Mixer, InterpolationPathsAgree) {
  const auto paths = pathsHere();
  if (paths.size() == 1) GTEST_SKIP() << "only SSE2";
  struct Case {
    uint64 start, step;
    uint32 frames;
  };
  const Case cases[] = {
      {0x1'0000'0000, 0xEB33'3333, 480},  // 44.1 kHz into 48 kHz
      {0x0'FFFF'FF80, 0x0000'0081, 203},  // fractions at and around ties of the float
      {0x1'7FFF'FFC0, 0x1'0000'0000, 97}, // one frame a step, off the frame
      {0x0'0000'0001, 0x0FFF'FFFF, 64},   // slow: many frames between two source frames
      {0x2'1234'5678, 0x1'9ABC'DEF1, 77}, // above one frame a step
      {0x0'8000'0000, 0xFFFF'FFFF, 9},    // just below one frame, a short run
  };
  std::vector<float> source(1200);
  for (std::size_t i = 0; i < source.size(); ++i) source[i] = static_cast<float>(std::sin(i * 0.21) * 0.7 + 1e-3 * i);
  for (const Case& c : cases) {
    // The source ends at the last frame the run reads, so a read past it would show in ASan.
    const std::size_t needed = ((c.start + uint64{c.frames - 1} * c.step) >> 32) + 2;
    ASSERT_LE(needed, source.size());
    const std::vector<float> from(source.begin(), source.begin() + static_cast<std::ptrdiff_t>(needed));
    std::vector<float> sse2(c.frames);
    Interpolate<1>(from.data(), c.start, c.step, c.frames, sse2.data(), SimdPath::Sse2);
    for (SimdPath path : paths) {
      std::vector<float> other(c.frames);
      Interpolate<1>(from.data(), c.start, c.step, c.frames, other.data(), path);
      for (uint32 i = 0; i < c.frames; ++i)
        ASSERT_EQ(sse2[i], other[i]) << "path " << static_cast<int>(path) << ", step " << c.step << ", frame " << i;
    }
  }
}

// The instruction paths of the gain give the same mix: mono and stereo voices, silent frames,
// gains of -0 and a voice that overflows (the mix stays as it was), runs off eight frames.
TEST(Mixer, GainPathsAgree) {
  const auto paths = pathsHere();
  if (paths.size() == 1) GTEST_SKIP() << "only SSE2";
  struct Case {
    float gain[2][2];
    bool gaps;
    float scale; // of the samples
    uint32 frames;
  };
  const Case cases[] = {
      {{{0.7f, 0.0f}, {0.3f, 0.0f}}, false, 0.5f, 480},
      {{{0.7f, -0.0f}, {-0.0f, 0.9f}}, false, 0.5f, 203},
      {{{1.0f, 0.2f}, {0.4f, 1.0f}}, true, 0.5f, 77},
      {{{3e38f, 0.0f}, {1.0f, 1.0f}}, false, 3e38f, 61}, // not finite: the voice is left out
      {{{0.5f, 0.5f}, {0.5f, 0.5f}}, false, 1e30f, 13},  // large but finite: the checked copy
  };
  const auto run = [](const Case& c, auto channels, SimdPath path) {
    constexpr uint32 C = decltype(channels)::value;
    std::vector<float> samples(c.frames * C), mix(c.frames * 2), scratch(c.frames * 2);
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<float>(std::sin(i * 0.3)) * c.scale;
    for (std::size_t i = 0; i < mix.size(); ++i) mix[i] = static_cast<float>(std::cos(i * 0.1)) * 0.25f;
    std::vector<uint8> sounding(c.frames, 1);
    for (uint32 i = c.frames / 3; i < c.frames / 2; ++i) sounding[i] = 0;
    const bool finite = MixGain<C>(samples.data(), c.gaps ? sounding.data() : nullptr, c.frames, c.gain, mix.data(),
                                   scratch.data(), path);
    mix.push_back(finite ? 1.0f : 0.0f);
    std::vector<uint32> bits(mix.size()); // -0 and +0 apart
    std::transform(mix.begin(), mix.end(), bits.begin(), [](float v) { return std::bit_cast<uint32>(v); });
    return bits;
  };
  for (const Case& c : cases) {
    const auto mono = run(c, std::integral_constant<uint32, 1>{}, SimdPath::Sse2);
    const auto stereo = run(c, std::integral_constant<uint32, 2>{}, SimdPath::Sse2);
    for (SimdPath path : paths) {
      EXPECT_EQ(mono, run(c, std::integral_constant<uint32, 1>{}, path))
          << c.frames << " mono frames, path " << static_cast<int>(path);
      EXPECT_EQ(stereo, run(c, std::integral_constant<uint32, 2>{}, path))
          << c.frames << " stereo frames, path " << static_cast<int>(path);
    }
  }
}

TEST(Mixer, Calculator3DIsMonotone) {
  Instance3D instance;
  ASSERT_EQ(Initialize3D(StereoChannelMask, 343.5f, instance), Result::Ok);
  EXPECT_EQ(Initialize3D(0x3F, 343.5f, instance), Result::InvalidArg);
  EXPECT_EQ(Initialize3D(StereoChannelMask, 0.0f, instance), Result::InvalidArg);
  struct Outcome {
    float left, right, lpf, doppler;
  };
  auto calc = [&](Vector3 position, Vector3 velocity, Vector3 listenerVelocity = {}) {
    Listener3D listener;
    listener.velocity = listenerVelocity;
    Emitter3D emitter;
    emitter.position = position;
    emitter.velocity = velocity;
    float matrix[2] = {}, delays[2] = {};
    DspSettings dsp;
    dsp.matrixCoefficients = matrix;
    dsp.delayTimes = delays;
    EXPECT_EQ(Calculate3D(instance, listener, emitter, 0x27, dsp), Result::Ok);
    return Outcome{matrix[0], matrix[1], dsp.lpfDirectCoefficient, dsp.dopplerFactor};
  };
  const Outcome left = calc({-3, 0, 1}, {});
  EXPECT_GT(left.left, left.right);
  const Outcome right = calc({3, 0, 1}, {});
  EXPECT_GT(right.right, right.left);
  const Outcome ahead = calc({0, 0, 2}, {});
  EXPECT_NEAR(ahead.left, ahead.right, 1e-6f);
  EXPECT_NEAR(ahead.left * ahead.left + ahead.right * ahead.right, 0.25f, 1e-5f); // constant power, gain 1/2
  const Outcome near = calc({0, 0, 0.5f}, {});
  const Outcome far = calc({0, 0, 10}, {});
  EXPECT_GT(near.left, far.left);
  EXPECT_GT(near.lpf, far.lpf);
  EXPECT_LE(near.lpf, 1.0f);
  EXPECT_GT(calc({0, 0, 10}, {0, 0, -20}).doppler, 1.0f);    // coming closer
  EXPECT_LT(calc({0, 0, 10}, {0, 0, 20}).doppler, 1.0f);     // going away
  EXPECT_GT(calc({0, 0, 10}, {}, {0, 0, 20}).doppler, 1.0f); // the listener approaching
  EXPECT_EQ(calc({0, 0, 10}, {}).doppler, 1.0f);
}

} // namespace
} // namespace tlv::platform::audio
