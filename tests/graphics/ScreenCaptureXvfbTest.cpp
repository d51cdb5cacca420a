// Screenshots of a whole engine program on a real X server (Xvfb) and the GL device: a frame
// saved during any frame, the first one too, holds what that frame drew.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "ScopedEnv.hpp"
#include "app/EngineEntry.hpp"
#include "app/System.hpp"
#include "core/Format.hpp"
#include "core/Geometry.hpp"
#include "graphics/ScreenCapture.hpp"
#include "image/Image.hpp"
#include "io/TempFolder.hpp"
#include "services/Window.hpp"

namespace tlv {
namespace {

TEST(ScreenCaptureOnXvfb, AFrameSavedDuringAnyFrameHoldsWhatThatFrameDrew) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X server";
  test::TempFolder folder;
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(folder.native()); // the log goes there
  test::ScopedEnv audio("SDL_AUDIODRIVER", "dummy");

  const Color colours[] = {Color(255, 0, 0), Color(0, 255, 0), Color(0, 0, 255), Color(255, 255, 0)};
  // The window changes size under the frames, as a program's first Resize does under its first.
  const Size sizes[] = {{800, 600}, {640, 480}, {720, 540}, {800, 600}};
  int frames = 0;
  detail::EntryOptions o; // the program's own components
  o.main = [&] {
    Window::Resize(sizes[0]);
    while (frames < 4 && System::Update()) {
      Rect(0, 0, 2000, 2000).draw(colours[frames]);
      Rect(10, 20, 30, 40).draw(Color(255, 255, 255));
      ScreenCapture::SaveCurrentFrame(folder / ("frame" + std::to_string(frames) + ".png"));
      if (frames + 1 < 4) Window::Resize(sizes[frames + 1]);
      ++frames;
    }
    System::Update(); // presents the last frame and saves it
  };
  EXPECT_EQ(detail::runEngine(o), 0);
  std::filesystem::current_path(previous);
  ASSERT_EQ(frames, 4);

  for (int i = 0; i < frames; ++i) {
    SCOPED_TRACE(i);
    const Image shot(folder / ("frame" + std::to_string(i) + ".png"));
    ASSERT_FALSE(shot.isEmpty());
    EXPECT_EQ(shot[shot.height() / 2][shot.width() / 2], colours[i]);
    EXPECT_EQ(shot[shot.height() - 1][shot.width() - 1], colours[i]);
    EXPECT_EQ(shot[40][25], Color(255, 255, 255));
  }
}

} // namespace
} // namespace tlv
