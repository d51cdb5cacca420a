// Playback requests and fades on a fake clock, with the state updates driven by the test as the
// update thread would run them, and the mix pulled between them.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "ScopedEnv.hpp"
#include "SoundFixtures.hpp"
#include "platform/os/Clock.hpp"

namespace tlv {
namespace {

using test::positionsOf;
using test::rampWave;
using test::SoundRig;

// Tick moves the clock and runs one state update, and Mix pulls passes from the output. As they
// are separate, a step can show which of the two brings a change about.
enum class Op { Play, Pause, Stop, Tick, Mix };

// One operation with the state expected right after it.
struct Step {
  Op op;
  double arg; // fade seconds, milliseconds of a tick, passes of a mix
  SoundRequest request;
  SoundPhase phase;
  float volume; // the voice's volume
  bool playing, paused;
  // The default of -1 means the position is not checked in this step.
  int position = -1; // the stream's read position, when given
};

// Short names keep a step of the table on one line; a trailing F marks the request with a fade.
constexpr auto R = SoundRequest::Play, RF = SoundRequest::PlayFade, P = SoundRequest::Pause,
               PF = SoundRequest::PauseFade, S = SoundRequest::Stop, SF = SoundRequest::StopFade;
constexpr auto Req = SoundPhase::Requested, Fad = SoundPhase::Fading, Don = SoundPhase::Done, End = SoundPhase::Ended;

TEST(SoundState, RequestSequences) {
  // A falling fade gives (1 - t)^2: 500 ms into one second leave 0.25, and 300 ms leave 0.49. At
  // its end a stop resets the voice to volume 1 and position 0, while a pause stays at volume 0
  // and keeps the voice paused. A fade-in reports Done from its first step, so its volume and not
  // its phase shows that it is still running. In the first case, nine passes of 441 exceed the
  // 3000 samples, so the sound has ended.
  const struct {
    const char* name;
    std::vector<Step> steps;
  } cases[] = {
      {"play twice, then again after the end",
       {{Op::Play, 0, R, Don, 1, true, false, 0},
        {Op::Mix, 1, R, Don, 1, true, false, 1470},
        {Op::Play, 0, R, Don, 1, true, false, 1470},
        {Op::Mix, 8, R, Don, 1, false, false, 0},
        {Op::Tick, 20, R, End, 1, false, false},
        {Op::Play, 0, R, Don, 1, true, false}}},
      {"stop on a sound never started",
       {{Op::Tick, 20, S, Don, 1, false, false}, {Op::Stop, 0, S, Don, 1, false, false, 0}}},
      {"stop with a fade falls as (1 - t)^2, then resets",
       {{Op::Play, 0, R, Don, 1, true, false},
        {Op::Mix, 2, R, Don, 1, true, false, 1470},
        {Op::Stop, 1.0, SF, Fad, 1, true, false},
        {Op::Tick, 500, SF, Fad, 0.25f, true, false},
        {Op::Tick, 250, SF, Fad, 0.0625f, true, false},
        {Op::Tick, 249, SF, Fad, 1e-6f, true, false},
        {Op::Tick, 1, SF, Don, 1, false, false, 0}}},
      {"play during a stop fade: full volume and back to the start",
       {{Op::Play, 0, R, Don, 1, true, false},
        {Op::Mix, 2, R, Don, 1, true, false, 1470},
        {Op::Stop, 1.0, SF, Fad, 1, true, false},
        {Op::Tick, 500, SF, Fad, 0.25f, true, false},
        {Op::Play, 0, R, Don, 1, true, false, 0},
        {Op::Tick, 2000, R, Don, 1, true, false}}},
      {"a second pause is ignored, play resumes",
       {{Op::Play, 0, R, Don, 1, true, false},
        {Op::Pause, 0.5, PF, Fad, 1, true, false},
        {Op::Tick, 250, PF, Fad, 0.25f, true, false},
        {Op::Pause, 0.5, PF, Fad, 0.25f, true, false},
        {Op::Tick, 250, PF, Don, 0, false, true},
        {Op::Pause, 0, PF, Don, 0, false, true},
        {Op::Play, 0, R, Don, 1, true, false}}},
      {"a fade-in starts silent and reaches half gain halfway",
       {{Op::Play, 0.5, RF, Don, 0, true, false},
        {Op::Tick, 250, RF, Don, 0.25f, true, false},
        {Op::Tick, 250, RF, Don, 1, true, false},
        {Op::Play, 0.5, RF, Don, 1, true, false}}},
      {"pause then stop resets a paused voice",
       {{Op::Play, 0, R, Don, 1, true, false},
        {Op::Pause, 0, P, Don, 0, false, true},
        {Op::Stop, 0, S, Don, 1, false, false, 0}}},
      {"a pause fade reversed by play",
       {{Op::Play, 0, R, Don, 1, true, false},
        {Op::Pause, 1.0, PF, Fad, 1, true, false},
        {Op::Tick, 300, PF, Fad, 0.49f, true, false},
        {Op::Play, 0, R, Don, 1, true, false},
        {Op::Tick, 1000, R, Don, 1, true, false}}},
  };
  for (const auto& c : cases) {
    // Stands before the record, so the fades measure their time on this clock, which moves only
    // when a Tick advances it.
    platform::FakeClock clock;
    SoundRig rig;
    ASSERT_TRUE(rig.master);
    auto sound = rig.make(rampWave(3000));
    ASSERT_NE(sound, nullptr);
    ASSERT_TRUE(sound);
    // A new record starts with a stop that is requested but not yet carried out. The first update
    // turns it into Done, as the case of the sound never started shows.
    EXPECT_EQ(sound->request(), SoundRequest::Stop);
    EXPECT_EQ(sound->phase(), SoundPhase::Requested);
    int index = 0;
    for (const Step& s : c.steps) {
      switch (s.op) {
      case Op::Play: EXPECT_TRUE(sound->play(s.arg)); break;
      case Op::Pause: sound->pause(s.arg); break;
      case Op::Stop: sound->stop(s.arg); break;
      case Op::Tick:
        // The clock moves first, so the update already sees the new time.
        clock.advance(static_cast<uint64>(s.arg));
        sound->update();
        break;
      case Op::Mix: rig.output.run(static_cast<uint32>(s.arg)); break;
      }
      const std::string at = std::string(c.name) + ", step " + std::to_string(index++);
      EXPECT_EQ(sound->request(), s.request) << at;
      EXPECT_EQ(sound->phase(), s.phase) << at;
      // The voice is fetched anew after every step because a reset can replace it, and a pointer
      // kept from an earlier step could be stale.
      ASSERT_NE(sound->voice(), nullptr) << at;
      EXPECT_NEAR(sound->voice()->getVolume(), s.volume, 1e-6f) << at;
      EXPECT_EQ(sound->isPlaying(), s.playing) << at;
      EXPECT_EQ(sound->isPaused(), s.paused) << at;
      if (s.position >= 0) {
        EXPECT_EQ(sound->streamPosSample(), static_cast<uint32>(s.position)) << at;
      }
    }
  }
}

TEST(SoundState, PauseKeepsThePlaceAndPlayResumesFromIt) {
  platform::FakeClock clock;
  SoundRig rig;
  ASSERT_TRUE(rig.master);
  // Shorter than the 30000 at which the ramp wraps, so a value in the mix names exactly one
  // position.
  auto sound = rig.make(rampWave(20000));
  ASSERT_NE(sound, nullptr);
  sound->play(0);
  const auto before = positionsOf(rig.left(3));
  sound->pause(0);
  const auto paused = positionsOf(rig.left(3));
  // A pause without a fade is silent from the first sample of the next pass.
  for (int p : paused) ASSERT_EQ(p, 0);
  sound->play(0);
  const auto after = positionsOf(rig.left(3));
  // The sample after the last one heard before the pause: samples already queued are neither lost
  // nor played twice.
  EXPECT_EQ(after.front(), before.back() + 1);
  for (std::size_t i = 1; i < after.size(); ++i) ASSERT_EQ(after[i], after[i - 1] + 1) << i;
}

TEST(SoundState, AStopFadeIsHeardFallingAndPlayRestartsAfterTheQueuedSamples) {
  platform::FakeClock clock;
  SoundRig rig;
  ASSERT_TRUE(rig.master);
  // Three seconds at a steady half scale. The level then shows the fade alone, and the sound
  // cannot run out during the twelve passes pulled here.
  Wave wave(std::size_t{44100 * 3}, 44100u);
  for (auto& sample : wave) sample = {16384, 16384};
  auto sound = rig.make(std::move(wave));
  ASSERT_NE(sound, nullptr);
  sound->play(0);
  rig.output.run(2);
  sound->stop(1.0);
  std::vector<float> levels;
  // Five ticks of 200 ms cover the whole second of the fade.
  for (int step = 0; step < 5; ++step) {
    clock.advance(200);
    sound->update();
    // The last sample of two passes is taken, so it was mixed well after the volume had changed.
    levels.push_back(rig.left(2).back());
  }
  // The expected levels are 0.32, 0.18, 0.08 and 0.02. The fifth tick completes the stop and
  // resets the voice, so it is checked by state below.
  for (int i = 0; i < 4; ++i) {
    const double t = 0.2 * (i + 1);
    EXPECT_NEAR(levels[i], 0.5 * (1 - t) * (1 - t), 1e-4) << i;
  }
  EXPECT_FALSE(sound->isPlaying());
  EXPECT_EQ(sound->streamPosSample(), 0u);
}

TEST(SoundState, AResetKeepsTheStoredSpeedOnTheNewVoice) {
  platform::FakeClock clock;
  SoundRig rig;
  ASSERT_TRUE(rig.master);
  auto sound = rig.make(rampWave(20000), SoundLoop(false), false, 3.0);
  ASSERT_NE(sound, nullptr);
  sound->setSpeed(1.5);
  // The right side is clamped from 2 to 1. Both volumes and the tempo are moved off their defaults
  // so that the reset has something to undo.
  sound->setVolume({0.5, 2.0});
  EXPECT_EQ(sound->getVolume(), (Vec2{0.5, 1.0}));
  sound->setTempo(1.2);
  sound->play(0);
  rig.output.run();
  // Used before the stop and not after it, since the stop puts another voice in its place.
  auto* before = sound->voice();
  EXPECT_EQ(before->getFrequencyRatio(), 1.5f);
  sound->stop(0);
  ASSERT_NE(sound->voice(), nullptr);
  EXPECT_EQ(sound->getSpeed(), 1.5);
  // The stored speed has to be applied to the new voice, or getSpeed() would report 1.5 while the
  // sound played at 1.
  EXPECT_EQ(sound->voice()->getFrequencyRatio(), 1.5f);
  // The reset returns volumes, tempo and pitch to their defaults.
  EXPECT_EQ(sound->getVolume(), (Vec2{1.0, 1.0}));
  EXPECT_EQ(sound->getTempo(), 1.0);
  float channels[2];
  // The channel volumes are read from the voice itself, so the defaults are shown to have reached
  // it and not just the stored values.
  sound->voice()->getChannelVolumes(2, channels);
  EXPECT_EQ(channels[0], 1.0f);
  // The upper bound is the maximum given at creation and the lower one is 1/1024. The 5.0 set next
  // is therefore held to 3.
  EXPECT_EQ(sound->getSpeedRange(), (std::pair<double, double>{0.0009765625, 3.0}));
  sound->setSpeed(5.0);
  EXPECT_EQ(sound->getSpeed(), 3.0);
}

TEST(SoundState, AnEmptyWaveOrAMissingEngineMakesNoRecord) {
  SoundRig rig;
  ASSERT_TRUE(rig.master);
  // Creation answers with a null pointer in both cases, so callers have to test the result before
  // using it.
  EXPECT_EQ(rig.make(Wave()), nullptr);
  EXPECT_EQ(SoundData28::Create(rampWave(100), nullptr, SoundLoop(false), 1.0, false), nullptr);
}

} // namespace
} // namespace tlv

namespace tlv {
namespace {

// Records driven from this thread while the null back end's thread mixes them: requests, loop
// and tempo changes and voice resets cross the mixing passes (the sanitizer tree checks them).
TEST(SoundStateThreads, RequestsAndResetsCrossTheMixingThread) {
  test::EngineScope engineScope;
  // Set before the engine is created, so that the output started below is the null one, with a
  // mixing thread of its own.
  test::ScopedEnv backend("TLV_AUDIO_BACKEND", "null");
  std::unique_ptr<platform::audio::Engine> engine;
  ASSERT_EQ(platform::audio::CreateEngine(engine), platform::audio::Result::Ok);
  platform::audio::MasteringVoice* master = nullptr;
  ASSERT_EQ(engine->createMasteringVoice(&master), platform::audio::Result::Ok);
  std::vector<std::shared_ptr<SoundData28>> sounds;
  // Lengths run from 2000 to 3500 samples and every second sound loops, so ends and loop jumps
  // fall at different moments.
  for (int i = 0; i < 4; ++i)
    sounds.push_back(
        SoundData28::Create(test::sineWave(2000 + 500 * i, 44100), engine.get(), SoundLoop(i % 2 == 1), 2.0, false));
  for (int round = 0; round < 60; ++round) {
    for (std::size_t i = 0; i < sounds.size(); ++i) {
      SoundData28& s = *sounds[i];
      // The four sounds get four different operations in a round, and six rounds in a row bring
      // each sound through all six.
      switch ((round + i) % 6) {
      case 0: s.play(0); break;
      case 1: s.setTempo(1.0 + 0.1 * (round % 5)); break;
      // Reaches past the end as well: in round 56 the first sound, 2000 samples long, is asked for
      // position 2072.
      case 2: s.setPosSample(round * 37); break;
      case 3: s.stop(0); break;
      // The round and the sound's index have the same parity here, so even sounds are switched to
      // looping and odd ones away from it, the reverse of how they were created.
      case 4: s.setLoop(round % 2 == 0, 100, 900); break;
      case 5: s.playMulti({0.5, 0.5}, 1.5); break;
      }
      s.update();
    }
    // Happens in rounds 19, 39 and 59. The old record is dropped while the mixing thread runs, and
    // the new one has half the sample rate, so it has to be resampled.
    if (round % 20 == 19)
      sounds[round % 4] = SoundData28::Create(test::sineWave(3000, 22050), engine.get(), SoundLoop(true), 2.0, false);
    // Gives the mixing thread time to take passes between the rounds.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // The records and their voices go first, because they play into the mastering voice destroyed
  // next.
  sounds.clear();
  EXPECT_EQ(master->destroyVoice(), platform::audio::Result::Ok);
}

} // namespace
} // namespace tlv
