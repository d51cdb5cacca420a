#pragma once
// What the SDL back end asks of the X server itself, where SDL's own answer falls short.
#include <optional>

#include "core/Geometry.hpp"

struct SDL_Window;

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

// The pointer on the screen as the server has it (SDL's global state follows only raw motion);
// nothing for a window not on X.
std::optional<Point> QueryPointer(SDL_Window* window);

} // namespace tlv::platform::window
