// The FFmpeg player back end under the component: every container opens ready with its size and
// length, the sound reaches the voice (mixed on the manual sink) and the position follows it,
// frames advance with the clock, the end stops the player; files without sound and players
// without a sound engine run on the (fake) platform clock; a timecode track plays, a
// subtitle-only file and a playlist are refused; a file of the engine's video writer plays.
#include <gtest/gtest.h>

#include <cmath>

#include "ScopedEnv.hpp"
#include "audio/AudioFixtures.hpp"
#include "io/TempFolder.hpp"
#include "media/MediaFixtures.hpp"
#include "media/PlayerFixtures.hpp"
#include "media/ReaderStream.hpp"
#include "media/VideoWriter.hpp"
#include "platform/audio/manual/ManualOutput.hpp"
#include "platform/os/Clock.hpp"

namespace tlv {
namespace {

namespace pm = platform::media;
namespace mix = platform::audio;
using test::eventually;
using test::WindowThreadStandIn;

FilePath clip(const std::string& name) { return FromUTF8(std::string(TLV_PLAYER_FIXTURE_DIR) + "/" + name); }

double energy(const std::vector<float>& frames) {
  double sum = 0;
  for (const float f : frames) sum += double{f} * f;
  return frames.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(frames.size()));
}

// Seconds of output that are not silence. A pass mixes zeros where the voice had nothing queued
// (its thread was late, as on a loaded machine), and the position counts only what it played.
double voicedSec(const std::vector<float>& frames, uint32 rate) {
  size_t voiced = 0;
  for (size_t i = 0; i + 1 < frames.size(); i += 2) voiced += frames[i] != 0.0f || frames[i + 1] != 0.0f;
  return static_cast<double>(voiced) / rate;
}

// Runs passes one by one, giving the player's thread real time to keep its voice fed.
std::vector<float> runPasses(mix::ManualOutput& out, int passes) {
  std::vector<float> all;
  for (int i = 0; i < passes; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    const std::vector<float> one = out.run(1);
    all.insert(all.end(), one.begin(), one.end());
  }
  return all;
}

struct Session {
  mix::ManualOutput output;
  platform::ScopedBackend<mix::OutputBackend> installed{output};
  platform::FakeClock clock;
  CMediaPlayer player;
  WindowThreadStandIn window{player};
};

TEST(MediaPlayerOnFFmpeg, EachContainerOpensReadyAndItsSoundDrivesThePosition) {
  for (const char* name : {"clip.mp4", "clip.avi", "clip.wmv", "clip.mov", "timecode.mov"}) {
    SCOPED_TRACE(name);
    Session s;
    ASSERT_TRUE(s.player.open(clip(name)));
    ASSERT_TRUE(s.player.isOpened()) << "ready within the wait";
    EXPECT_TRUE(s.player.hasAudio());
    EXPECT_EQ(s.player.videoSize(), (Size{160, 120}));
    EXPECT_NEAR(s.player.lengthSec(), 2.0, 0.1);
    EXPECT_DOUBLE_EQ(s.player.positionSec(), 0.0);

    ASSERT_TRUE(s.player.play());
    // 30 passes of 10 ms: the tone comes out, and the clock is what the voice consumed.
    const std::vector<float> mixed = runPasses(s.output, 30);
    const double voiced = voicedSec(mixed, s.output.rate());
    EXPECT_GT(voiced, 0.05);
    EXPECT_GT(energy(mixed), 0.05) << "the tone reached the output";
    const double position = s.player.positionSec();
    // Between what was heard and what the passes took (the stream may open with silence).
    EXPECT_LE(position, 0.305);
    EXPECT_GE(position, voiced - 0.006);
    // The platform clock moving changes nothing while there is sound.
    s.clock.advance(5000);
    EXPECT_DOUBLE_EQ(s.player.positionSec(), position);

    // Pause holds the clock and silences the voice; play resumes where it was.
    s.player.pause();
    EXPECT_LT(energy(s.output.run(3)), 1e-6);
    EXPECT_DOUBLE_EQ(s.player.positionSec(), position);
    ASSERT_TRUE(s.player.play());
    const double resumed = voicedSec(runPasses(s.output, 10), s.output.rate());
    EXPECT_GT(resumed, 0.0);
    EXPECT_LE(s.player.positionSec(), position + 0.105);
    EXPECT_GE(s.player.positionSec(), position + resumed - 0.006);

    // Muted, the voice is silent; the volume stays.
    s.player.setVolume(0.0);
    EXPECT_LT(energy(runPasses(s.output, 3)), 1e-6);
    s.player.setVolume(0.5);
    EXPECT_GT(energy(runPasses(s.output, 3)), 0.02);
    EXPECT_DOUBLE_EQ(s.player.getVolume(), 0.5);

    // Played through to the end: Stopped, and the frame loop is free again. Where the sound ends
    // before the last frame has had its time, the platform clock counts the rest.
    ASSERT_TRUE(eventually([&] {
      s.output.run(10);
      s.clock.advance(10);
      return !s.player.isActive();
    })) << "the end arrives";
    EXPECT_EQ(s.player.player()->state(), PlayerState::Stopped);
    EXPECT_GE(s.player.positionSec(), 1.9);

    // Play after the end starts from the beginning.
    ASSERT_TRUE(s.player.play());
    runPasses(s.output, 5);
    EXPECT_LE(s.player.positionSec(), 0.06);
  }
}

TEST(MediaPlayerOnFFmpeg, WithoutSoundTheVideoRunsOnThePlatformClockToItsEnd) {
  struct Case {
    const char* what;
    const char* file;
    const char* audioBackend; // a name no back end has: no engine can be made
  };
  const Case cases[] = {
      {"a video without a sound stream", "silent.mp4", nullptr},
      {"a player without a sound engine", "clip.mp4", "no-such-output"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::ScopedEnv audio("TLV_AUDIO_BACKEND", c.audioBackend ? c.audioBackend : "manual");
    Session s;
    ASSERT_TRUE(s.player.open(clip(c.file)));
    ASSERT_TRUE(s.player.isOpened());
    EXPECT_FALSE(s.player.hasAudio());
    s.player.setVolume(0.0);
    EXPECT_DOUBLE_EQ(s.player.getVolume(), 1.0) << "no audio control";
    ASSERT_TRUE(s.player.play());
    EXPECT_DOUBLE_EQ(s.player.positionSec(), 0.0);
    s.clock.advance(500);
    EXPECT_DOUBLE_EQ(s.player.positionSec(), 0.5);
    s.player.pause();
    s.clock.advance(500);
    EXPECT_DOUBLE_EQ(s.player.positionSec(), 0.5);
    ASSERT_TRUE(s.player.play());
    s.clock.advance(1600);
    EXPECT_TRUE(eventually([&] { return !s.player.isActive(); })) << "the end on the platform clock";
    EXPECT_EQ(s.player.player()->state(), PlayerState::Stopped);
  }
}

TEST(MediaPlayerOnFFmpeg, FilesWithoutAPlayableStreamAndPlaylistsAreRefused) {
  Session s;
  test::FailLines log;
  for (const char* name : {"subtitles.mp4", "playlist.mp4"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(s.player.open(clip(name)));
    EXPECT_FALSE(s.player.isOpened());
    EXPECT_FALSE(s.player.play());
    EXPECT_EQ(s.player.player()->state(), PlayerState::Closed);
  }
  test::TempFolder folder;
  EXPECT_FALSE(s.player.open(folder / "missing.mp4"));
}

// The back end alone: the latest frame changes exactly when the clock reaches the next frame.
TEST(PlayerBackendOnFFmpeg, FramesBecomeLatestWhenTheClockReachesThem) {
  platform::FakeClock clock;
  BinaryReader reader(clip("silent.mp4"));
  ReaderStream stream(reader);
  std::unique_ptr<pm::PlayerBackend> player = pm::CreatePlayerBackend();
  std::mutex lock;
  std::vector<pm::PlayerEventKind> events;
  ASSERT_EQ(player->open(stream.io(),
                         [&](const pm::PlayerEvent& e) {
                           std::lock_guard guard(lock);
                           events.push_back(e.kind);
                         }),
            pm::PlayerOk);
  ASSERT_TRUE(eventually([&] {
    std::lock_guard guard(lock);
    return !events.empty();
  }));
  EXPECT_EQ(events.front(), pm::PlayerEventKind::Ready);
  EXPECT_EQ(player->videoWidth(), 160);
  EXPECT_FALSE(player->hasAudio());

  pm::VideoFrame frame;
  EXPECT_FALSE(player->latestFrame(frame)) << "nothing is shown before start";
  ASSERT_TRUE(player->start());
  ASSERT_TRUE(eventually([&] { return player->latestFrame(frame); }));
  EXPECT_EQ(frame.serial, 1u);
  ASSERT_EQ(frame.rgba.size(), 160u * 120u * 4u);
  const std::vector<std::uint8_t> first = frame.rgba;
  // 25 frames a second: frames at 0, 40, 80 and 120 ms are due at 130 ms, the one at 160 ms not.
  clock.advance(130);
  ASSERT_TRUE(eventually([&] {
    player->latestFrame(frame);
    return frame.serial == 4;
  }));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(player->latestFrame(frame)) << "the next frame waits for its time";
  EXPECT_NE(frame.rgba, first) << "the test picture moves";
  clock.advance(30);
  EXPECT_TRUE(eventually([&] {
    player->latestFrame(frame);
    return frame.serial == 5;
  }));

  player->close();
  ASSERT_TRUE(eventually([&] {
    std::lock_guard guard(lock);
    return events.back() == pm::PlayerEventKind::Closed;
  }));
  player->shutdown();
}

// The last frame gets its own duration of screen time: the end comes when the clock passes it,
// not when it appears (2 s at 25 frames a second end at 2.000, 3 s at one a second at 3.000).
TEST(PlayerBackendOnFFmpeg, TheLastFrameIsShownForItsOwnDurationBeforeTheEnd) {
  const struct {
    const char* file;
    std::uint64_t frames;
    std::int64_t endMs;
  } cases[] = {{"silent.mp4", 50, 2000}, {"slow.mp4", 3, 3000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    platform::FakeClock clock;
    BinaryReader reader(clip(c.file));
    ReaderStream stream(reader);
    std::unique_ptr<pm::PlayerBackend> player = pm::CreatePlayerBackend();
    std::mutex lock;
    std::vector<pm::PlayerEventKind> events;
    const auto seen = [&](pm::PlayerEventKind kind) {
      std::lock_guard guard(lock);
      return std::find(events.begin(), events.end(), kind) != events.end();
    };
    ASSERT_EQ(player->open(stream.io(),
                           [&](const pm::PlayerEvent& e) {
                             std::lock_guard guard(lock);
                             events.push_back(e.kind);
                           }),
              pm::PlayerOk);
    ASSERT_TRUE(eventually([&] { return seen(pm::PlayerEventKind::Ready); }));
    ASSERT_TRUE(player->start());

    clock.advance(c.endMs - 1);
    pm::VideoFrame frame;
    ASSERT_TRUE(eventually([&] {
      player->latestFrame(frame);
      return frame.serial == c.frames;
    })) << "every frame is shown";
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(seen(pm::PlayerEventKind::EndOfPresentation)) << "the last frame is still on the screen";
    EXPECT_EQ(player->clockUs(), (c.endMs - 1) * 1000);
    clock.advance(1);
    EXPECT_TRUE(eventually([&] { return seen(pm::PlayerEventKind::EndOfPresentation); }));
    EXPECT_EQ(player->clockUs(), c.endMs * 1000);

    player->close();
    ASSERT_TRUE(eventually([&] { return seen(pm::PlayerEventKind::Closed); }));
    player->shutdown();
  }
}

// A video longer than its sound: the sound drives the position while it lasts, then the platform
// clock takes over from where it stopped, and the end comes after the last frame's second.
TEST(MediaPlayerOnFFmpeg, AVideoLongerThanItsSoundStopsAfterItsLastFrame) {
  Session s;
  ASSERT_TRUE(s.player.open(clip("slow-tone.mp4")));
  ASSERT_TRUE(s.player.isOpened());
  EXPECT_TRUE(s.player.hasAudio());
  ASSERT_TRUE(s.player.play());
  for (int step = 0; step < 5000 && s.player.isActive(); ++step) {
    runPasses(s.output, 2);
    s.clock.advance(10);
  }
  EXPECT_FALSE(s.player.isActive());
  EXPECT_EQ(s.player.player()->state(), PlayerState::Stopped);
  // The clock stands where the end was seen: at 3.0, or a step or two later when the player's
  // thread was slow to look.
  EXPECT_GE(s.player.positionSec(), 3.0);
  EXPECT_LE(s.player.positionSec(), 3.5);
}

TEST(MediaPlayerOnFFmpeg, AFileOfTheVideoWriterPlays) {
  test::EngineScope engine([](TalvoEngine::Factories& f) {
    f.set<ITalvoMF>([]() -> ITalvoMF* {
      auto* mf = new CMF;
      mf->init();
      return mf;
    });
  });
  test::TempFolder folder;
  const FilePath path = folder / "written.avi";
  {
    VideoWriter video;
    ASSERT_TRUE(video.open(path, {64, 48}, 4, FrameRate{.denominator = 1, .numerator = 10}));
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(video.writeFrame(Image(64, 48, Color(255, 0, 0))));
    ASSERT_TRUE(video.close());
  }
  Session s;
  ASSERT_TRUE(s.player.open(path));
  EXPECT_TRUE(s.player.isOpened());
  EXPECT_EQ(s.player.videoSize(), (Size{64, 48}));
  EXPECT_FALSE(s.player.hasAudio());
  EXPECT_NEAR(s.player.lengthSec(), 0.5, 0.05);
  ASSERT_TRUE(s.player.play());
  s.clock.advance(600);
  EXPECT_TRUE(eventually([&] { return !s.player.isActive(); }));
}

} // namespace
} // namespace tlv
