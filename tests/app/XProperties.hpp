#pragma once
// Looks at windows on the X server (Xlib's macros stay inside the .cpp).
#include <optional>

struct SDL_Window;

namespace tlv::test {

// The window's X window (0 off X).
unsigned long XWindowOf(SDL_Window* window);

// Whether the window's X window carries the named property.
bool HasWindowProperty(SDL_Window* window, const char* name);

// Sends the window's display a request that the server refuses (BadWindow), unchecked.
void SendRefusedRequest(SDL_Window* window);

// Whether a window manager runs on the server of $DISPLAY.
bool WindowManagerRuns();

struct FrameExtents {
  long left, right, top, bottom;
};
// The frame a window manager put around the window (_NET_FRAME_EXTENTS), if any.
std::optional<FrameExtents> FrameExtentsOf(SDL_Window* window);

struct ScreenPoint {
  int x, y;
};
// The client area's top-left corner on the screen, as the server has it.
ScreenPoint ClientOnScreen(SDL_Window* window);

} // namespace tlv::test
