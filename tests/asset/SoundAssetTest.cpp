// Sound assets on the registry and the real file monitor, in a temporary folder: lookups that
// share one sound, a hot reload that keeps what is heard, and the failures that leave the empty
// sound. Frames run as the engine runs them: the monitor, the registry, then the sound passes.
#include <gtest/gtest.h>

#include <filesystem>

#include "asset/CAsset.hpp"
#include "asset/SoundAsset.hpp"
#include "audio/SoundComponentFixture.hpp"
#include "io/CFileMonitor.hpp"
#include "io/TempFolder.hpp"
#include "media/CMF.hpp"

namespace tlv {
namespace {

using test::AssetCounts;

// Sample i holds sign * (i modulo 30000): which file is heard, and where, can be read back.
Wave signedRamp(std::size_t n, int sign) {
  Wave w(n, 44100);
  for (std::size_t i = 0; i < n; ++i) {
    const auto v = static_cast<int16>(sign * static_cast<int>(i % 30000));
    w[i] = {v, v};
  }
  return w;
}

class SoundAssets : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(rig.initialised);
    ASSERT_TRUE(TalvoEngine::GetFileMonitor()->init());
  }
  String save(const char* name, const Wave& wave) {
    const String path = folder / name;
    EXPECT_TRUE(wave.save(path));
    return path;
  }
  // `count` frames, each with `passes` sound passes; the left channel of all of them.
  std::vector<float> frames(int count = 1, uint32 passes = 1) {
    std::vector<float> left;
    for (int i = 0; i < count; ++i) {
      TalvoEngine::GetFileMonitor()->update();
      TalvoEngine::GetAsset()->update();
      const std::vector<float> l = rig.frames(passes);
      left.insert(left.end(), l.begin(), l.end());
    }
    return left;
  }
  CFileMonitor& monitor() { return *static_cast<CFileMonitor*>(TalvoEngine::GetFileMonitor()); }

  test::TempFolder folder;
  test::SoundEngine<CXAudio28> rig;
};

TEST_F(SoundAssets, TwoLookupsControlOneSound) {
  ASSERT_TRUE(SoundAsset::Register(u"coin", save("coin.wav", signedRamp(20000, 1))));
  const SoundAsset first(u"coin"), second(u"coin");
  ASSERT_FALSE(first.isEmpty());
  EXPECT_EQ(first.id(), second.id());
  EXPECT_EQ(AssetCounts::created, 1);
  ASSERT_TRUE(first.play());
  frames(3);
  EXPECT_TRUE(second.isPlaying());
  second.stop();
  frames(1);
  EXPECT_FALSE(first.isPlaying());
}

TEST_F(SoundAssets, AReloadMidLoopGoesOnAtTheSameSampleWithTheSameSettings) {
  const String path = save("bgm.wav", signedRamp(44100, 1));
  ASSERT_TRUE(SoundAsset::Register(u"bgm", path, SoundLoop(true), {}, AssetParameter::HotReload));
  SoundAsset old(u"bgm");
  old.setLoop(true, 2000, 12000);
  old.setVolume(0.5, 0.25);
  old.setSpeed(1.25);
  ASSERT_TRUE(old.play());
  frames(40); // 40 passes at 1.25: 22050 samples, past the loop's end once
  const uint64 position = old.streamPosSample();
  ASSERT_GT(position, 2000u);
  ASSERT_LT(position, 12000u);

  save("bgm.wav", signedRamp(44100, -1));
  const std::vector<float> left = frames(1, 1);
  const SoundAsset now(u"bgm");
  ASSERT_NE(now.id(), old.id());
  EXPECT_TRUE(now.isPlaying());
  EXPECT_TRUE(now.isLoop());
  EXPECT_EQ(now.loopBegin(), 2000u);
  EXPECT_EQ(now.loopEnd(), 12000u);
  EXPECT_EQ(now.getVolumeLeft(), 0.5);
  EXPECT_EQ(now.getVolumeRight(), 0.25);
  EXPECT_EQ(now.getSpeed(), 1.25);

  // The handle taken before keeps the old sound, which plays on until it goes.
  EXPECT_TRUE(old.isPlaying());
  old.release();
  // The new file is heard from the old place on, inside the same loop.
  const std::vector<float> after = frames(30);
  std::vector<long> heard;
  for (float s : after)
    if (s < -1e-4f) heard.push_back(std::lround(-s * 32768 / 0.5));
  ASSERT_GT(heard.size(), 1000u);
  EXPECT_NEAR(static_cast<double>(heard.front()), static_cast<double>(position), 3000);
  for (long p : heard) {
    EXPECT_GE(p, 1999);
    EXPECT_LE(p, 12001);
  }
  EXPECT_EQ(AssetCounts::created, 2);
}

TEST_F(SoundAssets, AStoppedOrPausedSoundStaysSilentAfterTheReload) {
  for (const bool pause : {false, true}) {
    SCOPED_TRACE(pause ? "paused" : "stopped");
    // A folder of its own: the monitor reports nothing of the other case's file here.
    const std::filesystem::path sub = std::filesystem::path(folder.native(pause ? "p" : "s"));
    std::filesystem::create_directory(sub);
    const String name = pause ? u"paused" : u"stopped";
    const std::string file = pause ? "p/paused.wav" : "s/stopped.wav";
    const String path = save(file.c_str(), signedRamp(44100, 1));
    ASSERT_TRUE(SoundAsset::Register(name, path, SoundLoop(true), {}, AssetParameter::HotReload));
    const SoundAsset sound(name);
    ASSERT_TRUE(sound.play());
    frames(5);
    if (pause)
      sound.pause();
    else
      sound.stop();
    frames(2);
    save(file.c_str(), signedRamp(44100, -1));
    frames(1);
    const SoundAsset now(name);
    ASSERT_NE(now.id(), sound.id());
    EXPECT_FALSE(now.isPlaying());
    const auto [first, last] = test::soundingSpan(frames(10));
    EXPECT_EQ(first, -1);
  }
}

TEST_F(SoundAssets, AMissingFileGivesTheEmptySoundAndTheNextLookupTriesAgain) {
  const String path = folder / "late.wav";
  EXPECT_FALSE(SoundAsset::Register(u"late", path, {}, AssetParameter::PreloadNow));
  EXPECT_TRUE(SoundAsset(u"late").isEmpty());
  EXPECT_EQ(AssetCounts::created, 0);
  save("late.wav", signedRamp(1000, 1));
  const SoundAsset found(u"late");
  EXPECT_FALSE(found.isEmpty());
  EXPECT_EQ(found.getWave().size(), 1000u);
}

TEST_F(SoundAssets, AnEmbeddedSoundLoadsAndIsNeverWatched) {
  ASSERT_TRUE(TalvoEngine::GetMF()->init()) << "MP3 files are decoded by the media component";
  detail::LogRecorder log;
  ASSERT_TRUE(SoundAsset::Register(u"coin", u"/311", {}, AssetParameter::HotReload | AssetParameter::PreloadNow));
  const SoundAsset coin(u"coin");
  ASSERT_FALSE(coin.isEmpty());
  EXPECT_GT(coin.getWave().size(), 0u);
  EXPECT_EQ(monitor().watchedFolderCount(), 0u);
  ASSERT_TRUE(coin.play());
  const auto [first, last] = test::soundingSpan(frames(5));
  EXPECT_GE(first, 0) << "it sounds";
  EXPECT_EQ(SoundAsset(u"coin").id(), coin.id()) << "the frames reloaded nothing";
  EXPECT_EQ(monitor().watchedFolderCount(), 0u);
  EXPECT_EQ(AssetCounts::created, 1);
  for (const auto& e : log.entries()) EXPECT_NE(e.level, LogLevel::Fail) << "the monitor was asked: " << ToUTF8(e.text);
}

TEST_F(SoundAssets, AReloadThatYieldsNothingStopsTheWatchingUntilTheNextLoad) {
  const String path = save("hit.wav", signedRamp(1000, 1));
  ASSERT_TRUE(SoundAsset::Register(u"hit", path, {}, AssetParameter::HotReload | AssetParameter::PreloadNow));
  EXPECT_EQ(monitor().watchedFolderCount(), 1u);
  folder.write("hit.wav", "no sound in here");
  frames(1);
  EXPECT_EQ(monitor().watchedFolderCount(), 0u);
  // Saved whole again: nothing watches, so nothing reloads until a lookup loads it.
  save("hit.wav", signedRamp(2000, 1));
  frames(2);
  EXPECT_EQ(AssetCounts::created, 2);
  const SoundAsset again(u"hit");
  EXPECT_EQ(again.getWave().size(), 2000u);
  EXPECT_EQ(AssetCounts::created, 3);
  EXPECT_EQ(monitor().watchedFolderCount(), 1u);
}

} // namespace
} // namespace tlv
