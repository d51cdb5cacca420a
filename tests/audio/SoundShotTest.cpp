// One-shots and 3D placement of sound records, heard in the mix of the manual output.
#include <gtest/gtest.h>

#include "SoundFixtures.hpp"
#include "services/Logger.hpp"

namespace tlv {
namespace {

using test::SoundRig;

// Every sample at `level` of full scale, both channels.
Wave flatWave(std::size_t n, double level, uint32 rate = 44100) {
  Wave w(n, rate);
  // The level must stay below 1, since 1.0 would give 32768, one more than an int16 holds. The
  // cast drops the fraction: 0.1 becomes 3276, heard as 0.09998, which the tolerances in the tests
  // allow for.
  const auto v = static_cast<int16>(level * 32768);
  for (auto& s : w) s = {v, v};
  return w;
}

struct Spatial {
  Spatial() { platform::audio::Initialize3D(platform::audio::StereoChannelMask, 343.5f, instance); }
  // The result points into this object and at the rig's mastering voice, so both must outlive it.
  // Passing false leaves the calculator null, as when its entry could not be found.
  SoundSpatial of(const SoundRig& rig, bool withCalculate = true) const {
    return {&instance, withCalculate ? &platform::audio::Calculate3D : nullptr, rig.master};
  }
  platform::audio::Instance3D instance;
};

SoundEmitter3D emitterAt(double x, double z) {
  SoundEmitter3D e;
  e.positionX = x;
  e.positionZ = z;
  return e;
}

TEST(SoundShots, TwentyFiveShotsLeaveTwentyAndTheOldestAreGone) {
  SoundRig rig;
  ASSERT_TRUE(rig.master);
  // Quiet enough that the sum of many shots stays far below full scale, so the level tells how
  // many are sounding.
  auto sound = rig.make(flatWave(44100, 0.01));
  ASSERT_NE(sound, nullptr);
  std::vector<platform::audio::SourceVoice*> voices;
  for (int i = 0; i < 25; ++i) {
    ASSERT_TRUE(sound->playMulti({1.0, 1.0}, 1.0));
    // Kept for comparing addresses and never dereferenced: the first five belong to shots that
    // leave the list.
    voices.push_back(sound->shots().back().voice());
  }
  ASSERT_EQ(sound->shots().size(), 20u);
  // Shots 0 to 4 made room for shots 20 to 24, so the sixth one started is now the oldest.
  EXPECT_EQ(sound->shots().front().voice(), voices[5]);
  // Frame 500 lies in the second pass of 441, when the shots are well under way.
  const auto left = rig.left(2);
  EXPECT_NEAR(left[500], 0.2f, 1e-3f); // twenty shots sound, not twenty-five
}

TEST(SoundShots, VolumeAndSpeedAreClampedAndHeard) {
  // The record is made with the default maximum speed of 2, yet the shot at speed 3 runs at ratio
  // 3: a shot's voice is not held to the record's limit. It needs 4410 / (441 * 3) = 3.3 passes
  // and so ends in the fourth.
  const struct {
    const char* name;
    Vec2 volume;
    double speed;
    float left, right;
    float ratio;
    int passesToEnd; // 4410 samples at 441 a pass, divided by the speed
  } cases[] = {
      {"half volume", {0.5, 0.5}, 1.0, 0.25f, 0.25f, 1.0f, 10},
      {"volume (2, -1) plays at (1, 0)", {2.0, -1.0}, 1.0, 0.5f, 0.0f, 1.0f, 10},
      {"speed 3: its own maximum ratio", {1.0, 1.0}, 3.0, 0.5f, 0.5f, 3.0f, 4},
      {"speed 0.5 under a maximum of 1", {1.0, 1.0}, 0.5, 0.5f, 0.5f, 0.5f, 20},
  };
  for (const auto& c : cases) {
    SoundRig rig;
    ASSERT_TRUE(rig.master);
    auto sound = rig.make(flatWave(4410, 0.5));
    ASSERT_NE(sound, nullptr);
    ASSERT_TRUE(sound->playMulti(c.volume, c.speed)) << c.name;
    EXPECT_EQ(sound->shots().back().voice()->getFrequencyRatio(), c.ratio) << c.name;
    const auto frames = rig.output.run();
    // Indexes 200 and 201 are the left and right samples of frame 100.
    EXPECT_NEAR(frames[200], c.left, 1e-4f) << c.name;
    EXPECT_NEAR(frames[201], c.right, 1e-4f) << c.name;
    int passes = 1;
    // Capped at 100 passes, so a shot that never ends fails the count below instead of hanging the
    // test.
    while (sound->shots().back().isPlaying() && passes < 100) {
      rig.output.run();
      ++passes;
    }
    EXPECT_NEAR(passes, c.passesToEnd, 1) << c.name;
  }
}

TEST(SoundShots, PausedShotsGoOnWithTheNextShotAndIgnoreTheMainVoice) {
  SoundRig rig;
  ASSERT_TRUE(rig.master);
  auto sound = rig.make(flatWave(44100, 0.1));
  ASSERT_NE(sound, nullptr);
  sound->playMulti({1.0, 1.0}, 1.0);
  sound->playMulti({1.0, 1.0}, 1.0);
  EXPECT_NEAR(rig.left()[100], 0.2f, 1e-4f);
  sound->pauseAllShots();
  // Paused shots add exact silence while staying in the list, ready to go on.
  EXPECT_EQ(rig.left()[100], 0.0f);
  // Nothing is mixed between these two calls, so the main voice adds no sound to the levels
  // measured later.
  sound->play(0);
  sound->stop(0); // the main voice's requests leave the shots alone
  EXPECT_EQ(sound->shots().size(), 2u);
  sound->playMulti({1.0, 1.0}, 1.0);
  // Three times 0.1: the new shot has also set the two paused ones going again.
  EXPECT_NEAR(rig.left()[100], 0.3f, 1e-4f);
  sound->pauseAllShots();
  sound->resumeAllShots();
  EXPECT_NEAR(rig.left()[100], 0.3f, 1e-4f);
  // Stopping, unlike pausing, empties the list, so a later shot has nothing to wake.
  sound->stopAllShots();
  EXPECT_TRUE(sound->shots().empty());
  EXPECT_EQ(rig.left()[100], 0.0f);
}

TEST(SoundShots, FinishedShotsArePrunedByTheNextShot) {
  SoundRig rig;
  ASSERT_TRUE(rig.master);
  auto sound = rig.make(flatWave(500, 0.1));
  ASSERT_NE(sound, nullptr);
  sound->playMulti({1.0, 1.0}, 1.0);
  sound->playMulti({1.0, 1.0}, 1.0);
  // Three passes make 1323 frames, well past the 500 samples of both shots. They have finished,
  // and the next playMulti clears them out before adding its own.
  rig.output.run(3);
  sound->playMulti({1.0, 1.0}, 1.0);
  EXPECT_EQ(sound->shots().size(), 1u);
}

TEST(SoundShots, ThreeDimensionalShotsArePlacedAndNeedTheCalculator) {
  SoundRig rig;
  ASSERT_TRUE(rig.master);
  Spatial spatial;
  auto normal = rig.make(flatWave(44100, 0.5));
  ASSERT_NE(normal, nullptr);
  // A sound made without the spatial flag is refused although the calculator is present, and the
  // refused shot leaves nothing in the list.
  EXPECT_FALSE(normal->update3D(emitterAt(1, 1), {}, spatial.of(rig)));
  EXPECT_FALSE(normal->playMulti3D(emitterAt(1, 1), {}, spatial.of(rig)));
  EXPECT_TRUE(normal->shots().empty());

  auto spatialSound = rig.make(flatWave(44100, 0.5), SoundLoop(false), true);
  ASSERT_NE(spatialSound, nullptr);
  EXPECT_FALSE(spatialSound->update3D(emitterAt(1, 1), {}, spatial.of(rig, false)));
  EXPECT_FALSE(spatialSound->playMulti3D(emitterAt(1, 1), {}, spatial.of(rig, false)));

  // A plain shot of a 3D sound plays its samples (mono float) on both channels.
  ASSERT_TRUE(spatialSound->playMulti({1.0, 1.0}, 1.0));
  auto frames = rig.output.run();
  EXPECT_NEAR(frames[200], 0.5f, 1e-3f);
  EXPECT_NEAR(frames[201], 0.5f, 1e-3f);
  // Removes the plain shot, which plays equally on both sides and would blur the left and right
  // comparison that follows.
  spatialSound->stopAllShots();

  ASSERT_TRUE(spatialSound->playMulti3D(emitterAt(-0.5, 0.2), {}, spatial.of(rig)));
  frames = rig.output.run(2);
  // Index 600 is the left sample of frame 300 and 601 its right one.
  EXPECT_GT(frames[600], 2 * frames[601]); // to the left: louder on the left
  EXPECT_GT(frames[601], 0.0f);
  spatialSound->stopAllShots();

  // The main voice follows update3D.
  spatialSound->play(0);
  // The emitter is now on the right, the opposite side from the shot before, so a placement left
  // over from that shot would fail the comparison.
  ASSERT_TRUE(spatialSound->update3D(emitterAt(0.8, 0.1), {}, spatial.of(rig)));
  frames = rig.output.run(2);
  EXPECT_GT(frames[601], 2 * frames[600]);
  EXPECT_EQ(spatialSound->getSpeed(), 1.0); // Doppler does not change the stored speed
}

} // namespace
} // namespace tlv
