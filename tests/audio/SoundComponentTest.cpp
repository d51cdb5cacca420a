// The sound component in both flavours: start-up with each layer step failing or missing, the
// table of sounds with its Null Sound, the master volume, the update thread, and the component
// after a start-up that failed. The mix is pulled from the manual output pass by pass.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "ScopedEnv.hpp"
#include "SoundComponentFixture.hpp"

namespace tlv {
namespace {

namespace au = platform::audio;
using test::SoundEngine;

using Line = std::pair<LogLevel, String>;

// Keeps the Fail, Warning and Info entries in the order they were logged and drops other levels,
// so a case can compare its whole list exactly: a message too many, missing or out of order fails
// it.
std::vector<Line> linesOf(const detail::LogRecorder& log) {
  std::vector<Line> lines;
  for (const auto& e : log.entries())
    if (e.level == LogLevel::Fail || e.level == LogLevel::Warning || e.level == LogLevel::Info)
      lines.emplace_back(e.level, e.text);
  return lines;
}

// An output whose device never opens.
class NoDevice : public au::OutputBackend {
public:
  // Leaves the last reference argument unset, since it reports NotStarted and no device has been
  // opened.
  au::Result start(uint32, uint32, au::PassSource&, uint32&) override { return au::Result::NotStarted; }
  void stop() override {}
};

// An engine that makes its mastering voice but no source voice.
class NoVoiceEngine : public au::Engine {
public:
  // A real engine sits inside, so a start-up using this one gets a working mastering voice and
  // fails later, when it asks for the voice of the Null Sound.
  NoVoiceEngine() { EXPECT_EQ(au::CreateEngine(inner_), au::Result::Ok); }
  au::Result createSourceVoice(au::SourceVoice** voice, const au::WaveFormat&, uint32, float,
                               au::VoiceCallback*) override {
    *voice = nullptr;
    // The caller's pointer has been nulled first, so it holds no stale voice beside the error.
    return au::Result::OutOfMemory;
  }
  au::Result createMasteringVoice(au::MasteringVoice** voice, uint32 channels, uint32 rate, uint32 flags,
                                  uint32 device) override {
    // The check in the constructor does not abort the test, so inner_ may still be null here; the
    // call then reports Fail instead of crashing.
    return inner_ ? inner_->createMasteringVoice(voice, channels, rate, flags, device) : au::Result::Fail;
  }

private:
  std::unique_ptr<au::Engine> inner_;
};

const String Loaded = u"xaudio2_8.dll をロードしました。";
const String MasterFailed = u"XAudio2: マスターボイスの作成に失敗しました。サウンドデバイスが有効か確認してください。";
const String RuntimeFailed =
    u"XAudio2 の初期化に失敗しました。最新の DirectX ランタイムをインストールすることで解決する場合があります。";
const String Device = u"サウンドデバイス: Test output";
// With no source voice to be had, start-up logs this line first and NoNullSound after it: the
// voice fails, then the Null Sound that needed it.
const Line NoVoice{LogLevel::Fail, u"Sound: CreateSourceVoice failed"};
const Line NoNullSound{LogLevel::Fail, u"XAudio2: Null Sound の作成に失敗しました。"};

TEST(SoundStartup, InitOutcomesOfBothFlavours) {
  constexpr auto I = LogLevel::Info, W = LogLevel::Warning, F = LogLevel::Fail;
  using Edit = std::function<void(SoundLayer&)>;
  // An edit changes the layer before init() reads it. Setting an entry to nullptr stands for a
  // function that could not be found, while replacing it with a lambda stands for one that was
  // found and reports an error. The two can be logged differently, as the reverb cases of 2.8
  // show.
  const Edit none = [](SoundLayer&) {};
  const Edit noLibrary = [](SoundLayer& l) { l.loadLibrary = [](const char*) { return false; }; };
  const Edit noCreate = [](SoundLayer& l) { l.createEngine = nullptr; };
  const Edit noReverb = [](SoundLayer& l) { l.createReverb = nullptr; };
  const Edit noInit3D = [](SoundLayer& l) { l.initialize3D = nullptr; };
  const Edit noCalculate = [](SoundLayer& l) { l.calculate3D = nullptr; };
  // The engine pointer stays empty along with the error, so nothing later in start-up has an
  // engine to work on.
  const Edit engineFails = [](SoundLayer& l) {
    l.createEngine = [](std::unique_ptr<au::Engine>&) { return au::Result::Fail; };
  };
  const Edit reverbFails = [](SoundLayer& l) {
    l.createReverb = [](std::unique_ptr<au::Reverb>&) { return au::Result::OutOfMemory; };
  };
  const Edit init3DFails = [](SoundLayer& l) {
    l.initialize3D = [](uint32, float, au::Instance3D&) { return au::Result::InvalidArg; };
  };
  // Engine creation succeeds here, so the failure comes only once the Null Sound is made. By then
  // the library line (2.8) or the device line (2.7) has already been logged, and both stay in the
  // expected list.
  const Edit noVoices = [](SoundLayer& l) {
    l.createEngine = [](std::unique_ptr<au::Engine>& e) {
      e = std::make_unique<NoVoiceEngine>();
      return au::Result::Ok;
    };
  };
  const Edit noDetails = [](SoundLayer& l) { l.deviceDetails = nullptr; };
  const Edit detailsFail = [](SoundLayer& l) {
    l.deviceDetails = [](uint32, au::DeviceDetails&) { return au::Result::NotStarted; };
  };

  // The output library, the engine, the device and the Null Sound are required: losing one makes
  // init() false. Reverb and 3D are optional, so their loss costs at most a warning and the result
  // stays true. The 2.7 flavour also requires the device details, and logs the device name after
  // the optional steps, which is why its warnings stand before the Device line.
  const struct {
    const char* name;
    bool older;
    Edit edit;
    bool deviceOpens;
    bool result;
    std::vector<Line> lines;
    // Left out of most rows; the two 2.7 cases without an engine set it, as they report to the
    // user in a message box as well as in the log.
    bool box = false;
  } cases[] = {
      {"2.8 whole", false, none, true, true, {{I, Loaded}}},
      {"2.8 no output library", false, noLibrary, true, false, {{F, u"xaudio2_8.dll のロードに失敗しました。"}}},
      {"2.8 no engine entry",
       false,
       noCreate,
       true,
       false,
       {{I, Loaded}, {F, u"XAudio2Create のロードに失敗しました。"}}},
      {"2.8 no reverb entry",
       false,
       noReverb,
       true,
       true,
       {{I, Loaded}, {W, u"CreateAudioReverb のロードに失敗しました。"}}},
      {"2.8 no 3D initialise",
       false,
       noInit3D,
       true,
       true,
       {{I, Loaded}, {W, u"X3DAudioInitialize のロードに失敗しました。"}}},
      {"2.8 no 3D calculate",
       false,
       noCalculate,
       true,
       true,
       {{I, Loaded}, {W, u"X3DAudioCalculate のロードに失敗しました。"}}},
      {"2.8 engine fails", false, engineFails, true, false, {{I, Loaded}, {F, u"XAudio2 の初期化に失敗しました。"}}},
      {"2.8 no device", false, none, false, false, {{I, Loaded}, {F, MasterFailed}}},
      {"2.8 reverb fails",
       false,
       reverbFails,
       true,
       true,
       {{I, Loaded}, {W, u"XAudio2: APO の初期化に失敗しました。"}}},
      {"2.8 3D initialise fails",
       false,
       init3DFails,
       true,
       true,
       {{I, Loaded}, {W, u"XAudio2: 3D オーディオの初期化に失敗しました。"}}},
      {"2.8 no voices", false, noVoices, true, false, {{I, Loaded}, NoVoice, NoNullSound}},
      {"2.7 whole", true, none, true, true, {{I, Device}}},
      {"2.7 engine fails", true, engineFails, true, false, {{F, RuntimeFailed}}, true},
      {"2.7 no engine entry", true, noCreate, true, false, {{F, RuntimeFailed}}, true},
      {"2.7 no device", true, none, false, false, {{F, MasterFailed}}},
      {"2.7 no reverb", true, noReverb, true, true, {{W, u"XAudio2: APO の初期化に失敗しました。"}, {I, Device}}},
      {"2.7 reverb fails", true, reverbFails, true, true, {{W, u"XAudio2: APO の初期化に失敗しました。"}, {I, Device}}},
      {"2.7 no 3D initialise",
       true,
       noInit3D,
       true,
       true,
       {{W, u"X3DAudioInitialize のロードに失敗しました。"}, {I, Device}}},
      {"2.7 no 3D calculate is not logged", true, noCalculate, true, true, {{I, Device}}},
      {"2.7 3D initialise reports nothing", true, init3DFails, true, true, {{I, Device}}},
      {"2.7 no device details",
       true,
       noDetails,
       true,
       false,
       {{F, u"XAudio2: オーディオデバイス情報の取得に失敗しました。"}}},
      {"2.7 device lists none",
       true,
       detailsFail,
       true,
       false,
       {{F, u"XAudio2: オーディオデバイス情報の取得に失敗しました。"}}},
      {"2.7 no voices", true, noVoices, true, false, {{I, Device}, NoVoice, NoNullSound}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    NoDevice noDevice;
    // Declared outside the lambda but filled inside it, because the closed device has to be
    // installed after the engine's own output and removed before that engine goes.
    std::optional<platform::ScopedBackend<au::OutputBackend>> closed;
    detail::LogRecorder log;
    bool result = false;
    std::vector<test::ShownBox> boxes;
    std::vector<Line> lines;
    {
      // The engine's own output scope comes first; a closed device goes in front of it.
      auto run = [&](auto engine) {
        if (!c.deviceOpens) closed.emplace(noDevice);
        // Building the engine may log lines of its own; clearing here leaves those of init() alone
        // to be compared.
        log.clear();
        result = engine->sound().init();
        // The lines and boxes are copied out while the engine is alive, so nothing from its
        // teardown gets into the comparison below.
        lines = linesOf(log);
        boxes = test::RecordingMessageBox::shown;
        // Taken off while the engine still exists, so that the two output scopes unwind in the
        // reverse of the order they were installed.
        closed.reset();
        if (result) {
          // A whole start-up leaves a Null Sound to play.
          EXPECT_EQ(engine->sound().getWave(0).size(), 22050u);
          // The mastering voice mirrors the result. In the cases without voices it had been made
          // before the failure, and the other branch checks that it is no longer held.
          EXPECT_NE(engine->sound().masteringVoice(), nullptr);
        } else {
          EXPECT_EQ(engine->sound().masteringVoice(), nullptr);
        }
      };
      // The flavours are different types, so the generic lambda is instantiated once for each. The
      // false argument leaves init() to the lambda, which has to call it with the device and the
      // log prepared.
      if (c.older)
        run(std::make_unique<SoundEngine<CXAudio27>>(false, c.edit));
      else
        run(std::make_unique<SoundEngine<CXAudio28>>(false, c.edit));
    }
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(lines, c.lines);
    if (c.box) {
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].title, u"初期化エラー");
      EXPECT_EQ(boxes[0].text, RuntimeFailed);
    } else {
      EXPECT_TRUE(boxes.empty());
    }
  }
}

// Holds no state: a test builds its own SoundEngine of the flavour under test, with the options it
// needs.
template <class C>
class SoundComponentTest : public ::testing::Test {};
using Flavours = ::testing::Types<CXAudio28, CXAudio27>;
TYPED_TEST_SUITE(SoundComponentTest, Flavours);

TYPED_TEST(SoundComponentTest, AnEmptyWaveGivesIdZeroWhoseNullSoundPlaysItsHalfSecond) {
  SoundEngine<TypeParam> rig;
  ASSERT_TRUE(rig.initialised);
  detail::LogRecorder log;
  // Id zero is the Null Sound's, so a caller that ignores the failure still holds an id that can
  // be played.
  EXPECT_EQ(rig.sound().create(Wave(), SoundLoop(false), 2.0, false), 0u);
  EXPECT_TRUE(log.hasText(u"XAudio2: 空の Wave から Sound を作成することはできません。"));

  ASSERT_TRUE(rig.sound().play(0, 0.0));
  // Sixty passes of 441 frames make 26460, more than the 22050 of the Null Sound, so both its
  // start and its end lie inside the recording.
  const std::vector<float> left = rig.frames(60);
  const auto [first, last] = test::soundingSpan(left);
  ASSERT_GE(first, 0);
  // The tolerance of 12 samples, about a quarter of a millisecond, allows for quiet samples at the
  // edges of the tone.
  EXPECT_NEAR(last - first, 22050, 12);
  float peak = 0;
  for (float s : left) peak = std::max(peak, std::abs(s));
  EXPECT_NEAR(peak, 0.5f, 0.01f);
  EXPECT_FALSE(rig.sound().isPlaying(0));
}

TYPED_TEST(SoundComponentTest, ReleaseLeavesIdZeroAndASecondReleaseFindsNothing) {
  SoundEngine<TypeParam> rig;
  ASSERT_TRUE(rig.initialised);
  auto& s = rig.sound();
  const uint32 a = s.create(test::rampWave(1000), SoundLoop(false), 2.0, false);
  const uint32 b = s.create(test::rampWave(2000), SoundLoop(true), 2.0, false);
  ASSERT_NE(a, 0u);
  ASSERT_NE(b, a);
  // Releasing id zero does nothing. Empty handles and failed creations rely on the Null Sound, so
  // it has to outlast such a call.
  s.release(0);
  EXPECT_EQ(s.getWave(0).size(), 22050u);
  s.release(a);
  EXPECT_TRUE(s.getWave(a).isEmpty());
  EXPECT_FALSE(s.play(a, 0.0));
  // The id is unknown by now, and the call must neither fail nor touch b, whose wave, loop flag
  // and playback are checked next.
  s.release(a);
  EXPECT_EQ(s.getWave(b).size(), 2000u);
  EXPECT_TRUE(s.isLoop(b));
  EXPECT_TRUE(s.play(b, 0.0));
  rig.frames(3);
  EXPECT_TRUE(s.isPlaying(b));
}

TYPED_TEST(SoundComponentTest, MasterVolumeIsClampedAndARepeatedValueLeavesTheVoiceAlone) {
  SoundEngine<TypeParam> rig;
  ASSERT_TRUE(rig.initialised);
  auto& s = rig.sound();
  au::MasteringVoice* master = s.masteringVoice();
  s.setMasterVolume(1.5);
  EXPECT_EQ(s.getMasterVolume(), 1.0);
  s.setMasterVolume(0.5);
  EXPECT_EQ(master->getVolume(), 0.5f);
  // Changes the voice behind the component's back, to show whether the next call reaches it. The
  // component still remembers 0.5, so setting 0.5 again is dropped and the voice stays at 0.25.
  master->setVolume(0.25f);
  s.setMasterVolume(0.5);
  EXPECT_EQ(master->getVolume(), 0.25f);
  // Clamped to 0, which differs from the remembered 0.5, so this value is passed on and replaces
  // the 0.25.
  s.setMasterVolume(-1.0);
  EXPECT_EQ(s.getMasterVolume(), 0.0);
  EXPECT_EQ(master->getVolume(), 0.0f);
}

TYPED_TEST(SoundComponentTest, EachComponentsThreadRunsItsOwnUpdatesAndEndsWithIt) {
  SoundEngine<TypeParam> rig;
  ASSERT_TRUE(rig.initialised);
  // The second round starts a component after the first one's thread has been joined, so a flag
  // left cleared or a thread left behind would show up.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    // A component of its own, beside the engine's: its thread, not the slot's, carries the request.
    TypeParam own;
    own.useLayer(test::testLayer());
    ASSERT_TRUE(own.init());
    EXPECT_TRUE(own.threadRunning());
    // Looped, so the sound cannot run out while the test waits for it to start.
    const uint32 id = own.create(test::rampWave(44100), SoundLoop(true), 2.0, false);
    ASSERT_TRUE(own.play(id, 0.0));
    bool started = false;
    // The start depends on another thread, so the test polls: one pass, a look at the count, then
    // 2 ms for the thread to run. It gives up after 500 turns, at least a second of waiting.
    for (int i = 0; i < 500 && !started; ++i) {
      rig.output.run(1);
      started = own.samplesPlayed(id) > 0;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(started);
  } // the destructor clears this component's flag and joins its thread
}

TYPED_TEST(SoundComponentTest, AfterAFailedInitNothingReachesTheMissingEngine) {
  SoundEngine<TypeParam> rig(false);
  NoDevice none;
  {
    // The closed device stands in front just for init(). The calls after this block meet a
    // component whose start-up failed, with the usual output back in place.
    platform::ScopedBackend<au::OutputBackend> closed(none);
    ASSERT_FALSE(rig.sound().init());
  }
  auto& s = rig.sound();
  EXPECT_FALSE(s.threadRunning());
  // The wave is valid, so the zero comes from the missing engine and not from an empty wave.
  EXPECT_EQ(s.create(test::rampWave(100), SoundLoop(false), 2.0, false), 0u);
  EXPECT_FALSE(s.play(0, 0.0));
  s.stop(0, 0.5);
  // The value is stored even though there is no mastering voice to receive it.
  s.setMasterVolume(0.3);
  EXPECT_EQ(s.getMasterVolume(), 0.3);
  EXPECT_TRUE(s.getWave(0).isEmpty());
  EXPECT_FALSE(s.playMulti(0, {1, 1}, 1.0));
  EXPECT_FALSE(s.playMulti3D(0, {}, {}));
  EXPECT_FALSE(s.update3D(0, {}, {}));
  // Queries for an id that is not in the table return zeros instead of failing; not even id zero
  // exists here, because no Null Sound was made.
  EXPECT_EQ(s.getLoop(0), (std::pair<uint64, uint64>{0, 0}));
  EXPECT_EQ(s.getSpeed(0), 0.0);
  EXPECT_TRUE(s.update());
}

// Sets x and z alone; the other fields keep their defaults. In these tests a negative x lies to
// the left of a default listener.
SoundEmitter3D emitterAt(double x, double z) {
  SoundEmitter3D e;
  e.positionX = x;
  e.positionZ = z;
  return e;
}

TYPED_TEST(SoundComponentTest, ThreeDimensionalSoundsThroughTheComponent) {
  // Runs once with the calculator and once without. Only placement may depend on it; creation and
  // plain shots must behave alike in both runs.
  for (const bool withCalculate : {true, false}) {
    SCOPED_TRACE(withCalculate ? "calculator" : "no calculate entry");
    SoundEngine<TypeParam> rig(true, [&](SoundLayer& l) {
      if (!withCalculate) l.calculate3D = nullptr;
    });
    ASSERT_TRUE(rig.initialised);
    auto& s = rig.sound();
    EXPECT_EQ(s.channelMask(), au::StereoChannelMask);
    const uint32 flat = s.create(test::rampWave(4410), SoundLoop(false), 2.0, false);
    const uint32 spatial = s.create(Wave(
                                        std::size_t{4410}, [](double) { return 0.5; }, 44100),
                                    SoundLoop(false), 2.0, true);
    EXPECT_TRUE(s.isSpatial(spatial));
    EXPECT_FALSE(s.isSpatial(flat));
    // A sound created without the spatial flag refuses placement even when the calculator is
    // there.
    EXPECT_FALSE(s.update3D(flat, emitterAt(-1, 1), {}));
    EXPECT_EQ(s.update3D(spatial, emitterAt(-1, 1), {}), withCalculate);

    // A plain shot of a 3D sound plays its mono samples on both sides.
    ASSERT_TRUE(s.playMulti(spatial, {1.0, 1.0}, 1.0));
    // The mix is interleaved, so frame 400 has its left sample at index 800 and its right one at
    // 801.
    std::vector<float> mix = rig.stereo(3);
    EXPECT_NEAR(mix[400 * 2], 0.5f, 0.01f);
    EXPECT_NEAR(mix[400 * 2 + 1], 0.5f, 0.01f);
    // The shot has 4410 samples, ten passes of 441. With the three already pulled, these ten run
    // it out, so the placed shot below is heard alone.
    rig.stereo(10);

    EXPECT_EQ(s.playMulti3D(spatial, emitterAt(-2, 1), {}), withCalculate);
    // Without a calculator no placed shot was started, so there is nothing to listen to.
    if (!withCalculate) continue;
    mix = rig.stereo(3);
    const float l = mix[400 * 2], r = mix[400 * 2 + 1];
    // The floor rules out silence, in which the comparison between the sides would say nothing.
    EXPECT_GT(l, 0.05f);
    EXPECT_GT(l, 2 * r);
  }
}

// Where the flavours part: how much queued keeps a pass that asks for nothing from feeding.
TEST(SoundFlavours, TheIdleRefillThresholds) {
  // The limits are fractions of the 1470-sample chunk: 0.5 gives 735 and 0.9 gives 1323. A queue
  // exactly at the limit still feeds and one sample more does not. The last row feeds at 0.9 with
  // the 736 that stop a refill at 0.5.
  const struct {
    double fraction;
    uint64 queued;
    bool feeds;
  } cases[] = {
      {0.5, 735, true}, {0.5, 736, false}, {0.9, 1323, true}, {0.9, 1324, false}, {0.9, 736, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.fraction << " " << c.queued);
    EXPECT_EQ(detail::refillCount(0, c.queued, 44100, 44100, c.fraction) > 0, c.feeds);
  }
}

// Where a one-shot sound has read to after each of the first passes of its playing.
template <class C>
std::vector<uint32> readPositions(uint32 passes) {
  SoundEngine<C> rig;
  EXPECT_TRUE(rig.initialised);
  auto& s = rig.sound();
  // A full second of samples, so the few passes read here never come near its end.
  const uint32 id = s.create(test::rampWave(44100), SoundLoop(false), 2.0, false);
  EXPECT_TRUE(s.play(id, 0.0));
  std::vector<uint32> at;
  for (uint32 i = 0; i < passes; ++i) {
    rig.frames(1);
    at.push_back(s.streamPosSample(id));
  }
  return at;
}

// The same thresholds as each flavour's sounds meet them. The first pass feeds a chunk (1470)
// and plays a pass of it (442 samples: the resampler's first takes one ahead); the second asks
// for nothing with 1028 queued, above the newer flavour's 735 and within the older one's 1323,
// so only the older tops up, by 442; by the third both have fed to the same place.
TEST(SoundFlavours, TheOlderFlavourTopsUpAQueueTheNewerLeavesAlone) {
  // A feed brings the queue back to 1470. The newer flavour skips the second pass, has 587 left at
  // the third and reads 883: 1470 + 883 = 2353. The older one reads 442 and then 441, which ends
  // at the same 2353.
  EXPECT_EQ(readPositions<CXAudio28>(3), (std::vector<uint32>{1470, 1470, 2353}));
  EXPECT_EQ(readPositions<CXAudio27>(3), (std::vector<uint32>{1470, 1912, 2353}));
}

} // namespace
} // namespace tlv

namespace tlv {
namespace {

// The older flavour's device details as SDL lists them.
TEST(SoundDevices, DetailsOfTheOutputDevicesSdlLists) {
  // An index past the end of the list and a driver that cannot start both have to come back as
  // failures.
  const struct {
    const char* driver;
    uint32 index;
    bool found;
  } cases[] = {{"dummy", 0, true}, {"dummy", 3, false}, {"no-such-driver", 0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.driver << " " << c.index);
    // Set before the call, because SDL picks its audio driver from this variable when its audio
    // part starts.
    test::ScopedEnv driver("SDL_AUDIODRIVER", c.driver);
    platform::audio::DeviceDetails details;
    EXPECT_EQ(platform::audio::Succeeded(platform::audio::OutputDeviceDetails(c.index, details)), c.found);
    // The details are looked at after a success alone; a failed call promises nothing about them.
    if (c.found) {
      EXPECT_FALSE(details.displayName.empty());
      EXPECT_EQ(details.channelMask, platform::audio::StereoChannelMask);
    }
  }
}

} // namespace
} // namespace tlv
