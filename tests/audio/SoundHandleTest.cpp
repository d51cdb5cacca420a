// tlv::Sound through the engine's sound component: the Null Sound behind an empty handle, loop
// settings, copies sharing one id, and the profiler's counts of creations and releases.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "SoundComponentFixture.hpp"
#include "audio/CFFT.hpp"
#include "audio/Sound.hpp"
#include "io/TempFolder.hpp"

namespace tlv {
namespace {

using test::AssetCounts;

class SoundHandle : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(rig.initialised); }
  String saved(const char* name, std::size_t samples) {
    const String path = folder / name;
    EXPECT_TRUE(test::rampWave(samples).save(path));
    return path;
  }
  test::SoundEngine<CXAudio28> rig;
  test::TempFolder folder;
};

TEST_F(SoundHandle, AnEmptyHandleLoopsTheWholeNullSound) {
  const Sound empty;
  empty.setLoop(true);
  EXPECT_TRUE(empty.isLoop());
  EXPECT_EQ(empty.loopBegin(), 0u);
  EXPECT_EQ(empty.loopEnd(), 22050u);
  ASSERT_TRUE(empty.play());
  const std::vector<float> left = rig.frames(120); // 1.2 s: past the end twice
  EXPECT_TRUE(empty.isPlaying());
  const auto [first, last] = test::soundingSpan(left);
  EXPECT_GE(last, static_cast<long>(left.size()) - 2);
  // Setting a region on the empty handle still loops the whole Null Sound.
  empty.setLoop(true, 100, 200);
  EXPECT_EQ(empty.loopBegin(), 0u);
  EXPECT_EQ(empty.loopEnd(), 22050u);
  empty.setLoop(false);
  EXPECT_FALSE(empty.isLoop());
}

TEST_F(SoundHandle, LoopRegionsCopiesAndReleases) {
  Sound sound(saved("ramp.wav", 5000));
  ASSERT_FALSE(sound.isEmpty());
  EXPECT_EQ(AssetCounts::created, 1);
  sound.setLoop(true, 100, 0);
  EXPECT_EQ(sound.loopBegin(), 100u);
  EXPECT_EQ(sound.loopEnd(), 5000u);
  sound.setLoop(true, 100, 300);
  EXPECT_EQ(sound.loopEnd(), 300u);

  Sound copy = sound;
  copy.setVolume(0.25, 0.75);
  copy.setSpeed(1.5);
  EXPECT_EQ(sound.getVolumeLeft(), 0.25);
  EXPECT_EQ(sound.getVolumeRight(), 0.75);
  EXPECT_EQ(sound.getSpeed(), 1.5);
  ASSERT_TRUE(copy.play());
  rig.frames(2);
  EXPECT_TRUE(sound.isPlaying());
  sound.stop();
  rig.frames(1);
  EXPECT_FALSE(copy.isPlaying());

  const uint32 id = sound.id();
  sound.release();
  EXPECT_TRUE(sound.isEmpty());
  EXPECT_EQ(AssetCounts::released, 0); // the copy still holds it
  EXPECT_EQ(rig.sound().getWave(id).size(), 5000u);
  copy.release();
  EXPECT_EQ(AssetCounts::released, 1);
  EXPECT_TRUE(rig.sound().getWave(id).isEmpty());
  // Both now act on the Null Sound.
  EXPECT_EQ(copy.getWave().size(), 22050u);
}

// Each channel is held to 0 .. 1, in what the handle reads back and in what the mixer plays.
TEST_F(SoundHandle, VolumesOutsideZeroToOneAreClampedOnEachChannel) {
  const String path = folder / "half.wav";
  const Wave half(
      std::size_t{44100}, [](double) { return 0.5; }, 44100);
  ASSERT_TRUE(half.save(path));
  const Sound sound(path);
  ASSERT_FALSE(sound.isEmpty());
  ASSERT_TRUE(sound.play());
  const struct { double left, right, heldLeft, heldRight; } cases[] = {{1.5, -0.5, 1.0, 0.0}, {-2.0, 3.0, 0.0, 1.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.left << ", " << c.right);
    sound.setVolume(c.left, c.right);
    EXPECT_EQ(sound.getVolumeLeft(), c.heldLeft);
    EXPECT_EQ(sound.getVolumeRight(), c.heldRight);
    const std::vector<float> mix = rig.stereo(3);
    ASSERT_GE(mix.size(), 2u);
    EXPECT_NEAR(mix[mix.size() - 2], 0.5 * c.heldLeft, 0.01);
    EXPECT_NEAR(mix.back(), 0.5 * c.heldRight, 0.01);
  }
}

TEST_F(SoundHandle, AFileThatCannotBeReadGivesTheEmptySoundAndStillCounts) {
  const struct {
    const char* name;
    String path;
  } cases[] = {
      {"missing", folder / "missing.wav"},
      {"not audio", folder.write("noise.wav", "not a sound file")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AssetCounts::created = 0;
    const Sound sound(c.path);
    EXPECT_TRUE(sound.isEmpty());
    EXPECT_EQ(AssetCounts::created, 1);
    EXPECT_EQ(sound.getWave().size(), 22050u);
  }
}

TEST_F(SoundHandle, AThreeDimensionalKindMakesASpatialSound) {
  const Sound flat(saved("a.wav", 1000), SoundLoop(false), 0);
  const Sound spatial(saved("b.wav", 1000), SoundLoop(false), 1);
  EXPECT_FALSE(rig.sound().isSpatial(flat.id()));
  EXPECT_TRUE(rig.sound().isSpatial(spatial.id()));
}

// Silence, 1 kHz at half scale from sample 20000 to 40000, silence to 60000: a window's loudest
// bin tells how much of the tone it holds.
TEST_F(SoundHandle, ItsSpectrumIsCentredOnTheStreamPositionWhilePlaying) {
  Wave wave(60000, 44100);
  for (std::size_t i = 20000; i < 40000; ++i) {
    const auto v = static_cast<int16>(16384.0 * std::sin(2.0 * std::numbers::pi * 1000.0 * i / 44100.0));
    wave[i] = {v, v};
  }
  const String path = folder / "tone.wav";
  ASSERT_TRUE(wave.save(path));
  const Sound sound(path);
  ASSERT_FALSE(sound.isEmpty());
  CFFT fft;
  ASSERT_TRUE(fft.init());
  const auto loudest = [&] {
    const FFTResult r = fft.analyze(sound, FFTSampleLength::SL1K);
    EXPECT_EQ(r.size, 512u);
    return r.buffer ? *std::max_element(r.buffer, r.buffer + r.size) : -1.0f;
  };

  sound.setPosSample(10000);
  EXPECT_LT(loudest(), 0.01f);
  sound.setPosSample(30000);
  const float whole = loudest();
  EXPECT_GT(whole, 0.3f);
  // Centred on the tone's first sample: half the window is silent.
  sound.setPosSample(20000);
  const float half = loudest();
  EXPECT_GT(half, 0.3f * whole);
  EXPECT_LT(half, 0.7f * whole);

  // Playing from the tone's end region, the window follows the stream into the silence.
  sound.setPosSample(38000);
  ASSERT_TRUE(sound.play());
  rig.frames(20);
  ASSERT_GT(sound.streamPosSample(), 40600u);
  ASSERT_LT(sound.streamPosSample(), 59000u);
  EXPECT_LT(loudest(), 0.01f);
  // An empty handle analyses the Null Sound: its 440 Hz lies in bin 10 (43.07 Hz a bin).
  const FFTResult null = fft.analyze(Sound(), FFTSampleLength::SL1K);
  ASSERT_NE(null.buffer, nullptr);
  EXPECT_EQ(std::max_element(null.buffer, null.buffer + null.size) - null.buffer, 10);
}

} // namespace
} // namespace tlv
