#pragma once
// What the tests on a real X server (Xvfb) share: xdotool run until it reaches the server, frames
// run until a condition holds, and window procedure targets that do nothing or only the window's own.
#include <chrono>
#include <functional>
#include <string>

#include "app/CWindow.hpp"
#include "app/WindowProcedure.hpp"

namespace tlv::test {

// Runs "xdotool <arguments>", up to five times: its search reads every top-level window, and one
// of another test closing meanwhile fails it. The exit status of the last run.
int Xdotool(const std::string& arguments);

// Dispatches every window event waiting, as the window thread's pump does.
void PumpWindowEvents();

// Runs `frame` until `done` holds after one of them or `limit` has passed; whether `done` holds.
bool FramesUntil(const std::function<void()>& frame, const std::function<bool()>& done,
                 std::chrono::milliseconds limit = std::chrono::seconds(3));

// A procedure target that does nothing; a test overrides what it watches.
struct IdleWindowProcedure : detail::WindowProcedureTarget {
  void addEvents(int32) override {}
  void onResized() override {}
  void onDisplayChanged() override {}
  void onChar(uint32) override {}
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
