// Sound records streaming through the mixer: refill amounts, loop regions, positions, tempo and
// sample writes, each pulled pass after pass from the manual output.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "SoundFixtures.hpp"
#include "audio/CSoundTouch.hpp"
#include "services/LogOnceID.hpp"
#include "services/Logger.hpp"

namespace tlv {
namespace {

using test::positionsOf;
using test::rampWave;
using test::SoundRig;

// Drives sounds through the mixer in passes of 10 ms and compares the output, or the stream
// position, with numbers worked out by hand. A ramp wave serves most tests because its sample
// values are their own positions, so the output tells which sample was played. The sound feeds its
// voice ahead of what is heard, so streamPosSample() runs ahead of the output. Phases are read
// after update(), once the passes are done.
class SoundStream : public ::testing::Test {
protected:
  test::EngineScope engineScope; // the stretcher component
};

TEST_F(SoundStream, RefillFeedsAThirtiethOfASecondAhead) {
  const struct {
    uint32 bytes;
    uint64 queued, fed;
  } cases[] = {
      {0, 800, 0},                                              // more than half a chunk of 1470 queued
      {0, 736, 0},        {0, 735, 735},                        // 735 is not more than half: top up to a chunk
      {0, 700, 770},      {0, 0, 1470},     {8000, 2000, 2000}, // asked for 2000 samples
      {8000, 100, 2000},  {400, 1000, 470},                     // asked for 100, a chunk is more
      {4000000, 0, 44100}                                       // never more than the ring
  };
  // A chunk is 44100 / 30 = 1470 samples and a sample takes 4 bytes, so 8000 bytes ask for 2000.
  // With 400 bytes and 1000 queued, the 100 samples asked for lose to the chunk: 1470 - 1000 = 470
  // are fed.
  for (const auto& c : cases)
    EXPECT_EQ(detail::refillCount(c.bytes, c.queued, 44100, 44100), c.fed) << c.bytes << " " << c.queued;

  // The same through the mixer at 44100 Hz: each pass consumes 441 samples (442 the first).
  SoundRig rig;
  ASSERT_TRUE(rig.master);
  auto sound = rig.make(rampWave(44100));
  ASSERT_NE(sound, nullptr);
  ASSERT_TRUE(sound);
  sound->play(0);
  std::vector<uint32> positions;
  for (int i = 0; i < 4; ++i) {
    rig.output.run();
    positions.push_back(sound->streamPosSample());
  }
  // 1470; 1028 queued: nothing; 587 queued: 883 more; 1029 queued: nothing.
  EXPECT_EQ(positions, (std::vector<uint32>{1470, 1470, 2353, 2353}));
}

TEST_F(SoundStream, LoopRegionsFromTheSettings) {
  auto seconds = [](double b, double e) {
    SoundLoop s(true);
    s.loopBeginSec = b;
    s.loopEndSec = e;
    return s;
  };
  // Seconds count when both values are set; with the begin alone, the samples 10 and 20 stay in
  // force.
  SoundLoop onlyBegin(10, 20);
  onlyBegin.loopBeginSec = 1.0;
  const struct {
    const char* name;
    SoundLoop settings;
    uint64 size;
    uint64 begin, end;
    bool loop;
  } cases[] = {
      {"1 s to 2 s", seconds(1.0, 2.0), 132300, 44100, 88200, true},
      {"the whole sound", SoundLoop(true), 1000, 0, 1000, true},
      {"no loop", SoundLoop(false), 1000, 0, 0, false},
      {"one seconds value: the samples count", onlyBegin, 1000, 10, 20, true},
      {"samples", SoundLoop(100, 300), 1000, 100, 300, true},
      {"end past the sound: its last sample", SoundLoop(100, 5000), 1000, 100, 999, true},
      {"begin past the sound", SoundLoop(5000, 0), 1000, 999, 1000, true},
      {"end before begin: to the end", SoundLoop(600, 300), 1000, 600, 1000, true},
      {"seconds past the sound", seconds(0.5, 10.0), 44100, 22050, 44099, true},
  };
  // The end is exclusive, yet one past the sound comes back as 999 and not 1000, while an end at
  // or before the begin becomes the size. In seconds, 10.0 s is sample 441000, past a sound of
  // 44100, so it turns into 44099.
  for (const auto& c : cases) {
    const auto r = detail::loopRegionOf(c.settings, c.size, 44100);
    EXPECT_EQ(r.begin, c.begin) << c.name;
    EXPECT_EQ(r.end, c.end) << c.name;
    EXPECT_EQ(r.loop, c.loop) << c.name;
  }
  SoundRig rig;
  ASSERT_TRUE(rig.master);
  auto sound = rig.make(rampWave(132300), seconds(1.0, 2.0));
  ASSERT_NE(sound, nullptr);
  EXPECT_EQ(sound->getLoop(), (std::pair<uint64, uint64>{44100, 88200}));
  EXPECT_TRUE(sound->isLoop());
}

TEST_F(SoundStream, ALoopWrapPlaysTheWavesSamplesInOrder) {
  SoundRig rig;
  ASSERT_TRUE(rig.master);
  auto sound = rig.make(rampWave(5000), SoundLoop(1000, 3000));
  ASSERT_NE(sound, nullptr);
  sound->play(0);
  const auto heard = positionsOf(rig.left(20)); // 8820 samples
  std::vector<int> expected;
  for (int i = 0; i < 3000; ++i) expected.push_back(i);
  // The lead-in plays from the start of the wave, not of the region. The other 5820 samples are
  // two laps of 2000 and 1820 of a third, ending at 2819; a sample lost or doubled at a wrap
  // shifts all that follows.
  while (expected.size() < heard.size())
    for (int i = 1000; i < 3000 && expected.size() < heard.size(); ++i) expected.push_back(i);
  EXPECT_EQ(heard, expected);
  EXPECT_TRUE(sound->isPlaying());
}

TEST_F(SoundStream, SetLoopStoresAnEmptyRegionAsOneToTheEndAndNeverSpins) {
  SoundRig rig;
  ASSERT_TRUE(rig.master);
  auto sound = rig.make(rampWave(3000));
  ASSERT_NE(sound, nullptr);
  sound->play(0);
  rig.output.run();
  sound->setLoop(true, 2500, 2500); // stored as [2500, 3000); the voice is reset
  EXPECT_EQ(sound->getLoop(), (std::pair<uint64, uint64>{2500, 3000}));
  EXPECT_FALSE(sound->isPlaying());
  // -5 is raised to 0, leaving one sample: a refill has to go round it again and again, and would
  // hang here if so short a lap made no headway.
  sound->setLoop(true, -5, 1); // the shortest region there is
  EXPECT_EQ(sound->getLoop(), (std::pair<uint64, uint64>{0, 1}));
  sound->stop(0); // setLoop leaves the play request done: a new play needs another request first
  sound->play(0);
  const auto heard = positionsOf(rig.left(5));
  for (std::size_t i = 0; i < heard.size(); ++i) ASSERT_EQ(heard[i], 0) << i;
  EXPECT_TRUE(sound->isPlaying());
}

TEST_F(SoundStream, SetPosSampleClampsAndPastTheEndPlaysSilenceWithoutEnding) {
  SoundRig rig;
  ASSERT_TRUE(rig.master);
  const struct {
    const char* name;
    SoundLoop loop;
    int64 position;
    uint32 stored;
  } cases[] = {
      {"beyond the loop end while looping", SoundLoop(100, 2000), 5000, 1999},
      {"at the loop end", SoundLoop(100, 2000), 2000, 1999},
      {"inside the loop", SoundLoop(100, 2000), 1500, 1500},
      {"beyond the size", SoundLoop(false), 9000, 4000},
      {"negative", SoundLoop(false), -3, 0},
  };
  // A looping sound holds the position to the region's last sample, 2000 - 1 = 1999. Without a
  // loop the limit is the size itself, 4000, where nothing is left to feed.
  for (const auto& c : cases) {
    auto sound = rig.make(rampWave(4000), c.loop);
    ASSERT_NE(sound, nullptr);
    sound->setPosSample(c.position);
    EXPECT_EQ(sound->streamPosSample(), c.stored) << c.name;
  }
  auto sound = rig.make(rampWave(4000));
  ASSERT_NE(sound, nullptr);
  sound->play(0);
  rig.output.run();
  sound->setPosSample(4000);
  // One pass has fed 1470 samples and used 442, so 1028 are still queued; four passes take 1764,
  // enough to drain them before the silence is checked.
  rig.output.run(4); // what was queued plays first
  const auto rest = rig.left(10);
  for (float s : rest) ASSERT_EQ(s, 0.0f);
  EXPECT_TRUE(sound->isPlaying());
  // The voice still counts as playing, and update() moves the phase to Done; a sound that plays
  // through to its end reaches Ended instead.
  sound->update();
  EXPECT_EQ(sound->phase(), SoundPhase::Done);
}

TEST_F(SoundStream, AfterTheEndThePositionIsZeroAndTheSoundStopped) {
  SoundRig rig;
  ASSERT_TRUE(rig.master);
  auto sound = rig.make(rampWave(3000));
  ASSERT_NE(sound, nullptr);
  sound->play(0);
  const auto heard = positionsOf(rig.left(8));
  for (int i = 0; i < 3000; ++i) ASSERT_EQ(heard[i], i);
  for (std::size_t i = 3000; i < heard.size(); ++i) ASSERT_EQ(heard[i], 0);
  EXPECT_FALSE(sound->isPlaying());
  EXPECT_EQ(sound->streamPosSample(), 0u);
  EXPECT_EQ(sound->samplesPlayed(), 0u);
  sound->update();
  EXPECT_EQ(sound->phase(), SoundPhase::Ended);
  sound->play(0); // from the start again
  EXPECT_EQ(positionsOf(rig.left(1))[10], 10);
}

TEST_F(SoundStream, TempoIsClampedAndShortensTheSoundButNeverTouchesA3DSound) {
  SoundRig rig;
  ASSERT_TRUE(rig.master);
  auto sound = rig.make(test::sineWave(44100, 44100));
  ASSERT_NE(sound, nullptr);
  sound->setTempo(20);
  EXPECT_EQ(sound->getTempo(), 10.0);
  sound->setTempo(0.01);
  EXPECT_EQ(sound->getTempo(), 0.1);
  sound->setTempo(2.0);
  sound->setPitchSemitones(3.0);
  EXPECT_EQ(sound->getPitchSemitones(), 3.0);
  sound->play(0);
  int passes = 0;
  // A pass is 10 ms and one second at tempo 2 lasts half a second, so about 50 passes are due. The
  // limit of 200 ends the loop if the sound does not stop.
  while (sound->isPlaying() && passes < 200) {
    rig.output.run();
    ++passes;
  }
  EXPECT_NEAR(passes, 50, 5); // one second at tempo 2
  sound->update();
  EXPECT_EQ(sound->phase(), SoundPhase::Ended);
  // Played again, the stretcher still runs at tempo 2.
  sound->play(0);
  passes = 0;
  while (sound->isPlaying() && passes < 200) {
    rig.output.run();
    ++passes;
  }
  EXPECT_NEAR(passes, 50, 5);

  auto spatial = rig.make(test::sineWave(44100, 44100), SoundLoop(false), true);
  ASSERT_NE(spatial, nullptr);
  spatial->setTempo(2.0);
  spatial->setPitchSemitones(3.0);
  EXPECT_EQ(spatial->getTempo(), 1.0);
  EXPECT_EQ(spatial->getPitchSemitones(), 0.0);
  spatial->play(0);
  rig.output.run();
  EXPECT_EQ(spatial->streamPosSample(), 1470u); // fed straight from the wave
}

TEST_F(SoundStream, AStretchedLoopStaysInsideItsRegion) {
  SoundRig rig;
  ASSERT_TRUE(rig.master);
  // A quiet tone in the loop region, loud samples after it.
  Wave wave = test::sineWave(20000, 44100, 440.0, 0.1);
  // 30000 of 32768 is about 0.92, far above the limit of 0.3 below, so playing past the region
  // would show in the peak.
  for (std::size_t i = 8820; i < wave.size(); ++i) wave[i] = {30000, 30000};
  // 8820 samples are 0.2 s, exactly 88 periods of 440 Hz, so the wrap joins smoothly and adds no
  // click of its own.
  auto sound = rig.make(std::move(wave), SoundLoop(0, 8820));
  ASSERT_NE(sound, nullptr);
  sound->setTempo(1.25);
  sound->play(0);
  float peak = 0;
  for (int pass = 0; pass < 150; ++pass)
    for (float s : rig.left()) peak = std::max(peak, std::abs(s));
  EXPECT_GT(peak, 0.05f);
  EXPECT_LT(peak, 0.3f);
  EXPECT_LT(sound->streamPosSample(), 8820u);
}

TEST(SoundStreamAlone, AStretcherThatTakesNoInputEndsTheRefill) {
  // A stretcher library that is missing: every input is refused.
  test::EngineScope missing([](TalvoEngine::Factories& f) {
    f.set<ITalvoSoundTouch>([]() -> ITalvoSoundTouch* { return new CSoundTouch(none); });
  });
  for (const bool loop : {false, true}) {
    SoundRig rig;
    ASSERT_TRUE(rig.master);
    auto sound = rig.make(rampWave(10000), SoundLoop(loop));
    ASSERT_NE(sound, nullptr);
    sound->setTempo(1.5);
    sound->play(0);
    const auto heard = rig.left(10); // returns: the refill gives up instead of spinning
    for (float s : heard) ASSERT_EQ(s, 0.0f);
    EXPECT_TRUE(sound->isPlaying());
  }
}

TEST_F(SoundStream, WriteSamplesStaysInsideTheWaveAndIsHeard) {
  SoundRig rig;
  ASSERT_TRUE(rig.master);
  auto sound = rig.make(rampWave(4000));
  ASSERT_NE(sound, nullptr);
  const std::vector<WaveSample> loud(100, WaveSample{20000, 20000});
  const struct {
    uint32 position, count;
    bool nullSamples, ok;
  } cases[] = {
      {4000, 1, false, false},
      {3950, 100, false, false},
      {1, std::numeric_limits<uint32>::max(), false, false}, // 32-bit position + count would wrap
      {0, 0xFFFFFFF0u, false, false},
      {100, 10, true, false},
      {3900, 100, false, true},
  };
  // A write may end exactly at the size, 3900 + 100 = 4000, but 3950 + 100 is refused as a whole:
  // the copy taken before shows that no part of it reached the wave.
  for (const auto& c : cases) {
    const std::vector<WaveSample> before(sound->getWave().begin(), sound->getWave().end());
    EXPECT_EQ(sound->writeSamples(c.position, c.nullSamples ? nullptr : loud.data(), c.count), c.ok) << c.position;
    if (!c.ok) {
      EXPECT_EQ(std::vector<WaveSample>(sound->getWave().begin(), sound->getWave().end()), before);
    }
  }
  EXPECT_EQ(sound->getWave()[3950], (WaveSample{20000, 20000}));
  // Queued buffers point into the wave: a write ahead of the voice is heard.
  sound->play(0);
  rig.output.run();
  // The first pass queued samples 0 to 1469, so 1000 to 1099 are already with the voice when they
  // are overwritten.
  ASSERT_TRUE(sound->writeSamples(1000, loud.data(), 100));
  const auto heard = positionsOf(rig.left(3));
  // One pass of 441 samples was played before recording began, so heard[559] is wave sample 1000.
  EXPECT_EQ(heard[1000 - 441], 20000);
  EXPECT_EQ(heard[1099 - 441], 20000);
  EXPECT_EQ(heard[1100 - 441], 1100);
}

TEST_F(SoundStream, AVoiceErrorWritesItsLineOnceThroughItsOwnId) {
  detail::LogRecorder log;
  SoundRig rig;
  ASSERT_TRUE(rig.master);
  // A 3D sound holds one float per slot: these bits are a NaN the mixer cannot mix.
  const WaveSample nan{0, static_cast<int16>(0x7FC0)};
  auto sound = rig.make(test::sineWave(4000, 44100), SoundLoop(false), true);
  ASSERT_NE(sound, nullptr);
  ASSERT_TRUE(sound->writeSamples(10, &nan, 1));
  sound->play(0);
  const auto heard = rig.left(2);
  // A NaN let through would spread through the sums of the mix, so the output is tested as well as
  // the log.
  for (float s : heard) ASSERT_TRUE(std::isfinite(s));
  std::vector<detail::LogRecorder::Entry> errors;
  for (const auto& e : log.entries())
    if (e.text == u"OnVoiceError") errors.push_back(e);
  ASSERT_FALSE(errors.empty());
  for (const auto& e : errors) {
    EXPECT_EQ(e.level, LogLevel::Error);
    EXPECT_EQ(e.onceId, LogOnceID::SoundVoiceError);
  }
}

} // namespace
} // namespace tlv
