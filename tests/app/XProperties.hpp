#pragma once
// Looks at windows on the X server (Xlib's macros stay inside the .cpp).
#include <optional>

struct SDL_Window;

namespace tlv::test {

// The window's X window (0 off X).
unsigned long XWindowOf(SDL_Window* window);

// Whether the window's X window carries the named property.
bool HasWindowProperty(SDL_Window* window, const char* name);

// The window's X connection (a Display*, null off X), and the requests it has sent so far; the
// count moves with every request made, delivered or not.
void* XDisplayOf(SDL_Window* window);
unsigned long RequestsSent(void* display);

// Another client kills the client of the connection `display` (a Display*), as xdotool's
// windowkill kills a window's; the connection meets the loss at its next read. False without
// a server.
bool KillClientOfConnection(void* display);
// Waits for the server's answer to everything sent on `display` (a Display*).
void Sync(void* display);

// Another client sets a property of the root window: every client watching it gets a
// PropertyNotify. False without a server.
bool ChangeRootProperty(const char* name);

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
