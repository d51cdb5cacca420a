// The main window under a window manager (the script beside this file starts one on a server of
// its own): the frame comes only after the window is shown, and the window is centred with it.
#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <thread>

#include "XProperties.hpp"
#include "XvfbSupport.hpp"
#include "app/CWindow.hpp"
#include "app/WindowProcedure.hpp"
#include "platform/window/Events.hpp"

namespace tlv {
namespace {

using Clock = std::chrono::steady_clock;

Point clientOnScreen(SDL_Window* window) {
  const test::ScreenPoint p = test::ClientOnScreen(window);
  return {p.x, p.y};
}

TEST(WindowUnderManager, TheFrameIsReadAfterTheFirstShowAndTheFramedWindowIsCentred) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X server";
  // The manager may still be starting.
  bool hasManager = test::WindowManagerRuns();
  for (int i = 0; i < 100 && !hasManager; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    hasManager = test::WindowManagerRuns();
  }
  if (!hasManager) GTEST_SKIP() << "no window manager";

  CWindow window;
  ASSERT_TRUE(window.init());
  // Not framed yet: the frame fields read 0 until the manager frames the window.
  EXPECT_EQ(window.getState().titleBarHeight, 0);
  test::WindowCallsOnly target(window);
  window.setBufferResizer([](const Size&) { return true; });
  platform::window::SetEventHandler([&](const platform::window::Event& e) { detail::handleWindowEvent(e, target); });

  SDL_Window* xwindow = static_cast<SDL_Window*>(window.getHandle());
  window.show();

  // Frames in a row, as the game's loop runs them, until the window sits still where it should.
  std::optional<test::FrameExtents> extents;
  Point expected{-1, -1};
  const auto end = Clock::now() + std::chrono::seconds(5);
  bool placed = false;
  while (Clock::now() < end && !placed) {
    test::PumpWindowEvents();
    ASSERT_TRUE(window.update());
    extents = test::FrameExtentsOf(xwindow);
    const WindowState& s = window.getState();
    if (extents && extents->top > 0 && s.titleBarHeight > 0) {
      const int32 outerW = 640 + static_cast<int32>(extents->left + extents->right);
      const int32 outerH = 480 + static_cast<int32>(extents->top + extents->bottom);
      expected = {(s.displayWidth - outerW) / 2 + static_cast<int32>(extents->left),
                  (s.displayHeight - outerH) / 2 + static_cast<int32>(extents->top)};
      placed = clientOnScreen(xwindow) == expected;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(extents.has_value());
  EXPECT_TRUE(placed) << "client at " << clientOnScreen(xwindow).x << "," << clientOnScreen(xwindow).y << ", expected "
                      << expected.x << "," << expected.y;
  const WindowState& s = window.getState();
  EXPECT_EQ(s.frameThicknessX, extents->left);
  EXPECT_EQ(s.frameThicknessY, extents->bottom);
  EXPECT_EQ(s.titleBarHeight, extents->top);
  EXPECT_EQ(s.windowWidth, 640 + extents->left + extents->right);
  EXPECT_EQ(s.windowHeight, 480 + extents->top + extents->bottom);
  EXPECT_EQ(s.clientWidth, 640);

  // Centred once: later frames leave the window where the game or the user puts it.
  window.setPos({10, 20});
  for (int i = 0; i < 20; ++i) {
    test::PumpWindowEvents();
    ASSERT_TRUE(window.update());
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(clientOnScreen(xwindow),
            (Point{10 + static_cast<int32>(extents->left), 20 + static_cast<int32>(extents->top)}));
  platform::window::SetEventHandler(nullptr);
}

} // namespace
} // namespace tlv
