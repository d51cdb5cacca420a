/*
 * Asks the X server about SDL windows and stages events on it for the tests. Functions given an
 * SDL window go through x11Info to the display and X window that SDL itself uses, so their
 * requests travel on SDL's own connection, and a window off X gets an empty answer or no request.
 * Killing a client, changing a root property and looking for a window manager each open a separate
 * connection and close it before returning.
 */
#include "XProperties.hpp"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace tlv::test {

namespace {
// Empty for a null window, a failed SDL query or a video driver other than X11, so callers may
// read `info.x11` once they hold a value.
std::optional<SDL_SysWMinfo> x11Info(SDL_Window* window) {
  SDL_SysWMinfo info;
  // SDL reads the version from the struct to know its layout, so it has to be set before the
  // query.
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return std::nullopt;
  return info;
}
} // namespace

bool HasWindowProperty(SDL_Window* window, const char* name) {
  const auto info = x11Info(window);
  if (!info) return false;
  Display* display = info->info.x11.display;
  XSync(display, False);
  Atom type = 0;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  // A missing property still gives Success, with type 0 (None), so both tests are needed. One
  // 32-bit unit is enough to see that it is there.
  const bool present = XGetWindowProperty(display, info->info.x11.window, XInternAtom(display, name, False), 0, 1,
                                          False, AnyPropertyType, &type, &format, &items, &after, &data) == Success &&
                       type != 0;
  if (data) XFree(data);
  return present;
}

unsigned long XWindowOf(SDL_Window* window) {
  const auto info = x11Info(window);
  return info ? info->info.x11.window : 0;
}

void* XDisplayOf(SDL_Window* window) {
  const auto info = x11Info(window);
  return info ? info->info.x11.display : nullptr;
}

// Xlib keeps the serial number of the next request in the Display, so reading it sends nothing:
// with 5 requests made the next is 6 and the result 5.
unsigned long RequestsSent(void* display) { return XNextRequest(static_cast<Display*>(display)) - 1; }

bool KillClientOfConnection(void* display) {
  // A resource of that client names it.
  auto* target = static_cast<Display*>(display);
  const Pixmap owned =
      XCreatePixmap(target, DefaultRootWindow(target), 1, 1, DefaultDepth(target, DefaultScreen(target)));
  // The server keeps no order between two connections, so the pixmap must exist there before the
  // second one names it.
  XSync(target, False);
  Display* killer = XOpenDisplay(DisplayString(target));
  if (!killer) return false;
  XKillClient(killer, owned);
  // Returns once the server has handled the kill; `target` is not read here after it.
  XSync(killer, False);
  XCloseDisplay(killer);
  return true;
}

void Sync(void* display) { XSync(static_cast<Display*>(display), False); }

bool ChangeRootProperty(const char* name) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  const unsigned char value[] = "1";
  XChangeProperty(display, DefaultRootWindow(display), XInternAtom(display, name, False), XA_STRING, 8, PropModeReplace,
                  value, 1);
  // Closing syncs the connection first, so the change has reached the server on return.
  XCloseDisplay(display);
  return true;
}

void SendRefusedRequest(SDL_Window* window) {
  // XMapWindow waits for no reply: the refusal arrives later, as an error event on SDL's
  // connection.
  if (const auto info = x11Info(window)) XMapWindow(info->info.x11.display, 0x7FFFFFF0);
}

bool WindowManagerRuns() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  Atom type = 0;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  // `items` stays 0 when the property is missing or of another type, so the count alone decides.
  XGetWindowProperty(display, DefaultRootWindow(display), XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False), 0, 1,
                     False, XA_WINDOW, &type, &format, &items, &after, &data);
  if (data) XFree(data);
  XCloseDisplay(display);
  return items == 1;
}

std::optional<FrameExtents> FrameExtentsOf(SDL_Window* window) {
  const auto info = x11Info(window);
  if (!info) return std::nullopt;
  Display* display = info->info.x11.display;
  XSync(display, False);
  Atom type = 0;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  std::optional<FrameExtents> out;
  if (XGetWindowProperty(display, info->info.x11.window, XInternAtom(display, "_NET_FRAME_EXTENTS", False), 0, 4, False,
                         XA_CARDINAL, &type, &format, &items, &after, &data) == Success &&
      items == 4) {
    // Xlib hands out 32-bit items as an array of long, also where a long has 64 bits. The
    // property's order is left, right, top, bottom, as in the struct.
    const long* v = reinterpret_cast<const long*>(data);
    out = FrameExtents{v[0], v[1], v[2], v[3]};
  }
  if (data) XFree(data);
  return out;
}

ScreenPoint ClientOnScreen(SDL_Window* window) {
  const auto info = x11Info(window);
  if (!info) return {0, 0};
  Display* display = info->info.x11.display;
  XSync(display, False);
  int x = 0, y = 0;
  ::Window child = 0;
  // Translating the window's own (0, 0) to the root gives the position without a window manager's
  // frame.
  XTranslateCoordinates(display, info->info.x11.window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
  return {x, y};
}

} // namespace tlv::test
