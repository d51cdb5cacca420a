#pragma once
// What the SDL back end asks of the X server itself, where SDL's own answer falls short.
#include <optional>

#include "core/Geometry.hpp"

struct SDL_Window;
struct SDL_SysWMmsg;

namespace tlv::platform::window {

// Xlib's default error handler ends the process. While a trap lives, the X errors of the calls
// made on its thread are counted instead (window thread).
class XErrorTrap {
public:
  XErrorTrap();
  ~XErrorTrap();
  XErrorTrap(const XErrorTrap&) = delete;
  XErrorTrap& operator=(const XErrorTrap&) = delete;
  // Waits for the replies to what was sent on the window's display; true when any call failed.
  bool failed(SDL_Window* window) const;

private:
  void* previous_;
};

// The frame a window manager put around the window (_NET_FRAME_EXTENTS: left, right, top,
// bottom), as the server has it now; nothing without one.
struct FrameExtents {
  int left, right, top, bottom;
};
std::optional<FrameExtents> QueryFrameExtents(SDL_Window* window);

// Another client (a window manager, xdotool's windowclose) may destroy the window under SDL.
// From Watch on, the errors of requests on the watched window once it is gone are dropped
// instead of ending the process (Xlib's default), wherever SDL, the GL driver or the back end
// still name it; other errors go to the handler installed before. Window thread, except Lost.
class XWindowLoss {
public:
  // Installs the filter (again, if something replaced it) and watches `window`, not lost.
  static void Watch(SDL_Window* window);
  // An X event SDL handed over (SDL_SYSWMEVENT): the watched window's destruction marks it lost.
  static void Note(const SDL_SysWMmsg& message);
  // The watched window was destroyed (its event came, or a request failed on its id).
  static bool Lost();
  // SDL_DestroyWindow, then the errors of the last requests on a lost window taken while the
  // filter stands: when video ends SDL gives the errors back to Xlib's own handler.
  static void DestroyWindow(SDL_Window* window);
};

// The pointer on the screen as the server has it (SDL's global state follows only raw motion);
// nothing for a window not on X.
std::optional<Point> QueryPointer(SDL_Window* window);

} // namespace tlv::platform::window
