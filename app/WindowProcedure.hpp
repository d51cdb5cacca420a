#pragma once
// The main window's procedure: each neutral window event becomes the component calls and
// exit-event bits it stands for. Runs on the window thread.
#include <cstdint>

#include "core/Array.hpp"
#include "core/Geometry.hpp"
#include "core/String.hpp"

namespace tlv::platform::window {
struct Event;
struct TouchRecord;
} // namespace tlv::platform::window

namespace tlv::detail {

// What the procedure calls.
class WindowProcedureTarget {
public:
  virtual ~WindowProcedureTarget() = default;
  virtual void addEvents(int32 bits) = 0;
  virtual void onResized() = 0;
  virtual void onDisplayChanged() = 0;
  virtual void onChar(uint32 character) = 0;
  // A key went down (not a repeat), with Ctrl held or not.
  virtual void onKeyDown(int32 code, bool ctrl) = 0;
  virtual void onMouseWheel(int32 step) = 0;
  virtual void onMouseHWheel(int32 step) = 0;
  virtual void onTouch(const platform::window::TouchRecord* records, int32 count) = 0;
  virtual void onDeviceChange() = 0;
  virtual void updateCompositionWindow() = 0;
  virtual void applySystemCursor() = 0;
  virtual void onDropFiles(const Array<String>& paths, const Point& point) = 0;
  virtual void handleMediaEvent(std::uintptr_t payload) = 0;
  virtual void setCapture(bool capture) = 0;
};

// The procedure over a target.
void handleWindowEvent(const platform::window::Event& event, WindowProcedureTarget& target);

// The procedure over the engine's components.
void MainWindowProc(const platform::window::Event& event);

} // namespace tlv::detail
