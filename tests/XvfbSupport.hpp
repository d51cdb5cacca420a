#pragma once
// What the tests on a real X server (Xvfb) share: xdotool run until it reaches the server, input
// sent through XTest, a real window's pointer set as a person sets it, frames run until a
// condition holds, and window procedure targets that do nothing or only the window's own.
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "app/CWindow.hpp"
#include "app/WindowProcedure.hpp"

namespace tlv::test {

// Runs "xdotool <arguments>", up to five times: its search reads every top-level window, and one
// of another test closing meanwhile fails it. The exit status of the last run.
int Xdotool(const std::string& arguments);

// Dispatches every window event waiting, as the window thread's pump does.
void PumpWindowEvents();

// Shows the window under a title of its own, "<prefix>-<process id>", by which xdotool finds it
// among the windows of other tests; the title.
std::string ShowUnderOwnTitle(CWindow& window, const std::string& prefix);

// Input as a person makes it, sent through XTest on a connection of the test's own; each call
// returns once the server has taken it. Does nothing without an X server.
class XTestInput {
public:
  XTestInput();
  ~XTestInput();
  XTestInput(const XTestInput&) = delete;
  XTestInput& operator=(const XTestInput&) = delete;

  bool available() const { return display_ != nullptr; }
  // As a mouse moves the pointer: motion of the pointer device.
  void moveTo(const Point& screen);
  // As xdotool and remote desktops move it: a warp, without device motion.
  void warpTo(const Point& screen);
  // 1 left, 2 middle, 3 right.
  void button(int32 button, bool down);
  // A key by its keysym's name ("Print", "Control_L"), taken by the server `delayMs` after the
  // last event (events of one moment look to the window like a held key's repeats).
  void key(const char* name, bool down, unsigned delayMs = 10);
  // The keyboard focus to a shown window (an SDL_Window*).
  void focus(void* sdlWindow);

private:
  void* display_ = nullptr;
};

// The pointer of a real engine window, on the test thread as its window thread: set as a person
// sets it, and waited for until the window's published state shows it.
class WindowPointer {
public:
  explicit WindowPointer(CWindow& window) : window_(window) {}

  // Pumps until the window is shown, then gives it the focus; whether it has it.
  bool focus();
  // The pointer warped to `client` (client coordinates), as xdotool moves it, with the left
  // button down or up; true once the window's state shows both, so that the next input update
  // reads them.
  bool set(const Point& client, bool leftDown);
  // The pointer warped to `screen`, before the window's state is waited for.
  void moveOnScreen(const Point& screen) { input_.warpTo(screen); }
  // Pumps until the published pointer is at `screen`; false after three seconds.
  bool waitFor(const Point& screen);
  XTestInput& input() { return input_; }

private:
  CWindow& window_;
  XTestInput input_;
  bool leftDown_ = false;
};

// A game's thread drawing into a shown window: from construction to destruction it presents
// frames of alternating colours through the GL device, one every 4 ms, as a game's user thread
// does while the window thread reads the window's events.
class FramesIntoWindow {
public:
  explicit FramesIntoWindow(CWindow& window);
  ~FramesIntoWindow();
  FramesIntoWindow(const FramesIntoWindow&) = delete;
  FramesIntoWindow& operator=(const FramesIntoWindow&) = delete;

  // The device or its swap chain could not be made on the window (the window thread may have
  // to pump meanwhile); the thread then draws nothing.
  bool failedToStart() const { return ready_ && !started_; }
  // Frames presented so far, and presents refused (a lost window refuses them).
  int presented() const { return presented_; }
  int refused() const { return refused_; }

private:
  std::atomic<bool> stop_{false}, ready_{false}, started_{false};
  std::atomic<int> presented_{0}, refused_{0};
  std::thread thread_;
};

// Runs `frame` until `done` holds after one of them or `limit` has passed; whether `done` holds.
bool FramesUntil(const std::function<void()>& frame, const std::function<bool()>& done,
                 std::chrono::milliseconds limit = std::chrono::seconds(3));

// A procedure target that does nothing; a test overrides what it watches.
struct IdleWindowProcedure : detail::WindowProcedureTarget {
  void addEvents(int32) override {}
  void onResized() override {}
  void onDisplayChanged() override {}
  void onChar(uint32) override {}
  void onKeyDown(int32, bool) override {}
  void onMouseWheel(int32) override {}
  void onMouseHWheel(int32) override {}
  void onTouch(const platform::window::TouchRecord*, int32) override {}
  void onDeviceChange() override {}
  void updateCompositionWindow() override {}
  void applySystemCursor() override {}
  void onDropFiles(const Array<String>&, const Point&) override {}
  void handleMediaEvent(std::uintptr_t) override {}
  void setCapture(bool) override {}
};

// Only the window's own calls, as the engine's procedure makes them.
struct WindowCallsOnly final : IdleWindowProcedure {
  explicit WindowCallsOnly(CWindow& w) : window(w) {}
  CWindow& window;
  void onResized() override { window.onResized(); }
  void onDisplayChanged() override { window.onDisplayChanged(); }
};

} // namespace tlv::test
