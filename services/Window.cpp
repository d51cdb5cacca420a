/*
 * Answers the game's questions about the main window from the state block of the window component
 * and forwards its requests to that component. The component is looked up on every call. Without
 * one, the queries answer from a default state and the requests do nothing.
 */
#include "services/Window.hpp"

#include <algorithm>

#include "services/ITalvoWindow.hpp"
#include "services/TalvoEngine.hpp"

namespace tlv {

namespace detail {

// Halves the space left beside the taskbar and adds the taskbar's size when it lies at the left or
// top. With a taskbar 60 wide at the left, a display of 1920 x 1080 and a window of 800 x 600, x
// is 60 + (1920 - 60 - 800) / 2 = 590 and y is (1080 - 600) / 2 = 240.
Point centeringPosition(const WindowState& s) {
  const bool side = s.taskbarPosition == 1 || s.taskbarPosition == 3;
  const int32 rw = side ? s.taskbarWidth : 0;
  const int32 rh = side ? 0 : s.taskbarHeight;
  const int32 ox = s.taskbarPosition == 1 ? s.taskbarWidth : 0;
  const int32 oy = s.taskbarPosition == 2 ? s.taskbarHeight : 0;
  const int32 x = ox + (s.displayWidth - rw - s.windowWidth) / 2;
  const int32 y = oy + (s.displayHeight - rh - s.windowHeight) / 2;
  // A window larger than the free area would get negative coordinates; 0 keeps its top-left corner
  // on the display.
  return {std::max(x, 0), std::max(y, 0)};
}

} // namespace detail

namespace Window {

namespace {
ITalvoWindow* window() { return TalvoEngine::GetWindow(); }
const WindowState& state() {
  // Static because a reference to it is returned. Its defaults make Width() 640 and Height() 480
  // when there is no window.
  static const WindowState none{};
  ITalvoWindow* w = window();
  return w ? w->getState() : none;
}
} // namespace

int32 Width() { return state().clientWidth; }
int32 Height() { return state().clientHeight; }
Point Size() { return {state().clientWidth, state().clientHeight}; }
Point Center() { return {state().clientWidth / 2, state().clientHeight / 2}; }
Rect ClientRect() { return {0, 0, state().clientWidth, state().clientHeight}; }
double AspectRatio() { return static_cast<double>(state().clientWidth) / state().clientHeight; }
bool IsActive() { return state().focused; }
bool IsMaximized() { return state().maximized; }
bool IsWindowed() { return !state().fullScreen; }
// Tests single bits of WindowType: NoFrame (1) has neither, Standard (3) has the frame bit, and
// Sizeable (7) has both this one and the bit tested by IsSizable().
bool HasFrame() { return (state().windowType & 2) != 0; }
bool IsSizable() { return (state().windowType & 4) != 0; }
const WindowState& GetState() { return state(); }

void Resize(int32 width, int32 height, bool centering) {
  if (ITalvoWindow* w = window()) w->resize({width, height}, centering);
}

void Resize(const tlv::Size& size, bool centering) { Resize(size.width, size.height, centering); }

void SetTitle(const String& title) {
  if (ITalvoWindow* w = window()) w->setTitle(title);
}

void Centering() {
  ITalvoWindow* w = window();
  if (!w || w->getState().fullScreen) return;
  w->setPos(detail::centeringPosition(w->getState()));
}

} // namespace Window

} // namespace tlv
