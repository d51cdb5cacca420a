// The whole engine on a real X server (Xvfb): Main opens a one-second file and plays it in the
// window; its thread's records reach the player through the window's event queue; after the
// end the frame loop presents the game's frames again.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include <unistd.h>

#include "ScopedEnv.hpp"
#include "app/EngineEntry.hpp"
#include "app/System.hpp"
#include "core/TextConversion.hpp"
#include "graphics/CD3D11.hpp"
#include "graphics/CD3D11Renderer2D.hpp"
#include "io/TempFolder.hpp"
#include "media/CMediaPlayer.hpp"
#include "services/TalvoEngine.hpp"

namespace tlv {
namespace {

using Clock = std::chrono::steady_clock;

TEST(MediaPlayerOnXvfb, AOneSecondFilePlaysInTheWindowAndTheGameIsShownAfterItsEnd) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X server";
  test::ScopedEnv audio("TLV_AUDIO_BACKEND", "null");
  test::ScopedEnv gpu("TLV_GPU_BACKEND", "gl");
  test::TempFolder folder;
  const std::filesystem::path before = std::filesystem::current_path();
  ASSERT_EQ(::chdir(folder.native().c_str()), 0);

  struct Seen {
    bool opened = false, played = false, audio = false;
    Size size{};
    double length = 0;
    int activeFrames = 0, framesAfterEnd = 0;
    double lastPosition = 0;
    Color duringPlay{0, 0, 255}, afterEnd{};
    bool ended = false;
  } seen;

  detail::EntryOptions options;
  options.main = [&seen] {
    ITalvoMediaPlayer& player = *TalvoEngine::GetMediaPlayer();
    ITalvoGraphics& graphics = *TalvoEngine::GetGraphics();
    seen.opened = player.open(FromUTF8(std::string(TLV_PLAYER_FIXTURE_DIR) + "/short.mp4"));
    seen.audio = player.hasAudio();
    seen.size = player.videoSize();
    seen.length = player.lengthSec();
    seen.played = player.play(Rect{0, 0, 320, 240});
    const auto until = Clock::now() + std::chrono::seconds(20);
    while (Clock::now() < until) {
      // The game draws blue over the whole window every frame.
      TalvoEngine::GetRenderer2D()->addRect({0, 0, 800, 600}, Color(0, 0, 255));
      const bool active = player.isActive();
      if (!System::Update()) break;
      if (active) {
        ++seen.activeFrames;
        seen.lastPosition = player.positionSec();
        // The first frames may come before the video's first picture is due.
        if (seen.duringPlay == Color(0, 0, 255) && graphics.getSwapChain()->captureScreen() &&
            graphics.getSwapChain()->capturedImage().height() > 120 &&
            graphics.getSwapChain()->capturedImage().width() > 160)
          seen.duringPlay = graphics.getSwapChain()->capturedImage()[120][160];
      } else if (seen.activeFrames > 0) {
        seen.ended = true;
        if (++seen.framesAfterEnd == 3 && graphics.getSwapChain()->captureScreen() &&
            graphics.getSwapChain()->capturedImage().height() > 120 &&
            graphics.getSwapChain()->capturedImage().width() > 160)
          seen.afterEnd = graphics.getSwapChain()->capturedImage()[120][160];
        if (seen.framesAfterEnd == 5) break;
      }
    }
  };
  EXPECT_EQ(detail::runEngine(options), 0);
  ASSERT_EQ(::chdir(before.c_str()), 0);

  EXPECT_TRUE(seen.opened);
  EXPECT_TRUE(seen.played) << "ready arrived through the window's event queue";
  EXPECT_TRUE(seen.audio);
  EXPECT_EQ(seen.size, (Size{160, 120}));
  EXPECT_NEAR(seen.length, 1.0, 0.1);
  EXPECT_TRUE(seen.ended) << "the end arrived through the window's event queue";
  EXPECT_GE(seen.activeFrames, 2) << "the frame rate depends on the machine's load";
  EXPECT_GT(seen.lastPosition, 0.8);
  EXPECT_NE(seen.duringPlay, Color(0, 0, 255)) << "the video covers its region";
  EXPECT_EQ(seen.framesAfterEnd, 5);
  EXPECT_EQ(seen.afterEnd, Color(0, 0, 255)) << "the game's frame is presented again";
}

} // namespace
} // namespace tlv
