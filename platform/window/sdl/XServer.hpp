#pragma once
// What the SDL back end asks of the X server itself, where SDL's own answer falls short.
#include <optional>

#include "core/Geometry.hpp"

struct SDL_Window;
struct SDL_SysWMmsg;
struct _XDisplay;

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
// still name it; other errors go to the handler installed before.
//
// The connection itself may go too (xdotool's windowkill kills the client, or the server ends),
// which Xlib also answers by ending the process. From Watch on, a loss the window thread meets
// in ReadConnection is survived: the connection then counts as lost and nothing sends it a
// request again. No other thread sends requests there (the GL driver has a connection of its
// own, DriverConnectionOf). Xlib leaves the display locked to the thread that met the loss, and
// SDL's event dispatch goes on with what a failed request left undefined (it reads the name of
// an atom it could not get), so a loss met anywhere else is not survived: the last words
// (SetConnectionLossHandlers) run and the process ends with their status. Window thread, except
// Lost and ConnectionLost.
class XWindowLoss {
public:
  // Installs the filters (again, if something replaced them) and watches `window`, not lost.
  static void Watch(SDL_Window* window);
  // Puts the I/O error handler back if another library (the toolkit) replaced it.
  static void KeepHandlers();
  // An X event SDL handed over (SDL_SYSWMEVENT): the watched window's destruction marks it lost.
  static void Note(const SDL_SysWMmsg& message);
  // The watched window is gone: destroyed (its event came, or a request failed on its id), or
  // its connection lost.
  static bool Lost();
  // The watched window's connection to the server is lost.
  static bool ConnectionLost();
  // Reads what the server sent, before SDL's pump and before each queued call: a connection the
  // server closed is met here, also where Xlib would read no further yet. False once the
  // connection is lost.
  static bool ReadConnection();
  // Waits up to `milliseconds` until the watched connection has something to read, Xlib holds
  // events already read, or `wakeDescriptor` is readable; reads none of them. False at once
  // without a watched connection.
  static bool WaitReadable(int wakeDescriptor, int milliseconds);
  // SDL_DestroyWindow, then the errors of the last requests on a lost window taken while the
  // filter stands: when video ends SDL gives the errors back to Xlib's own handler.
  static void DestroyWindow(SDL_Window* window);
};

// The GL driver's own connection to the server of an SDL window, for the threads that draw into
// windows: their requests and the replies to them stay off the window's connection, where the
// window thread waits for its events, so that thread sleeps through the frames. One for each
// server, opened at the first ask and kept for the life of the process, as closing it would
// unload the driver and its allocations with it. Errors on it that name the watched window mean
// the window is gone: they mark it lost and are dropped. Its own loss (the server ends, or
// another client kills it) is not survived: the driver goes on with what the failed request
// left undefined, so the last words run and the process ends with their status.
struct XDriverWindow {
  _XDisplay* display;   // the driver's connection (an Xlib Display)
  unsigned long window; // the window's id
};
// Nothing when the window is not on X, its connection is lost, or the server refuses.
std::optional<XDriverWindow> DriverConnectionOf(SDL_Window* window);

// The pointer on the screen as the server has it (SDL's global state follows only raw motion);
// nothing for a window not on X.
std::optional<Point> QueryPointer(SDL_Window* window);

} // namespace tlv::platform::window
