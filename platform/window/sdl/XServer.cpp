#include "platform/window/sdl/XServer.hpp"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <atomic>

namespace tlv::platform::window {

namespace {

using Handler = int (*)(Display*, XErrorEvent*);

thread_local int t_errors = 0;

int countError(Display*, XErrorEvent*) {
  ++t_errors;
  return 0;
}

std::optional<SDL_SysWMinfo> x11Info(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return std::nullopt;
  return info;
}

std::atomic<XID> g_watched{0};
std::atomic<XID> g_lost{0}; // the last watched window that went, kept: its errors come late
std::atomic<Handler> g_beforeLoss{nullptr};

bool isLost(XID id) { return id != 0 && g_lost.load() == id; }

// Failed requests on a window that is gone name it, as a window or as a drawable.
int dropErrorsOfLostWindow(Display* display, XErrorEvent* error) {
  const XID id = error->resourceid;
  if (id != 0 && id == g_watched.load() && (error->error_code == BadWindow || error->error_code == BadDrawable))
    g_lost.store(id);
  if (isLost(id)) return 0;
  const Handler before = g_beforeLoss.load();
  return before ? before(display, error) : 0;
}

} // namespace

XErrorTrap::XErrorTrap() : previous_(reinterpret_cast<void*>(XSetErrorHandler(countError))) { t_errors = 0; }

XErrorTrap::~XErrorTrap() { XSetErrorHandler(reinterpret_cast<Handler>(previous_)); }

bool XErrorTrap::failed(SDL_Window* window) const {
  if (const auto info = x11Info(window)) XSync(info->info.x11.display, False);
  return t_errors > 0;
}

std::optional<FrameExtents> QueryFrameExtents(SDL_Window* window) {
  const auto info = x11Info(window);
  if (!info) return std::nullopt;
  Display* display = info->info.x11.display;
  Atom type = 0;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  std::optional<FrameExtents> out;
  if (XGetWindowProperty(display, info->info.x11.window, XInternAtom(display, "_NET_FRAME_EXTENTS", False), 0, 4, False,
                         XA_CARDINAL, &type, &format, &items, &after, &data) == Success &&
      data && type == XA_CARDINAL && format == 32 && items == 4) {
    const long* v = reinterpret_cast<const long*>(data);
    out = FrameExtents{static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]), static_cast<int>(v[3])};
  }
  if (data) XFree(data);
  return out;
}

void XWindowLoss::Watch(SDL_Window* window) {
  const auto info = x11Info(window);
  if (!info) return;
  // SDL gives Xlib back the handler it found whenever its video ends: the filter goes in again.
  const Handler before = XSetErrorHandler(dropErrorsOfLostWindow);
  if (before != dropErrorsOfLostWindow) g_beforeLoss.store(before);
  g_watched.store(info->info.x11.window);
}

void XWindowLoss::Note(const SDL_SysWMmsg& message) {
  if (message.subsystem != SDL_SYSWM_X11) return;
  const XEvent& e = message.msg.x11.event;
  if (e.type == DestroyNotify && e.xdestroywindow.window != 0 && e.xdestroywindow.window == g_watched.load())
    g_lost.store(e.xdestroywindow.window);
}

bool XWindowLoss::Lost() { return isLost(g_watched.load()); }

void XWindowLoss::DestroyWindow(SDL_Window* window) {
  const auto info = x11Info(window);
  SDL_DestroyWindow(window);
  if (info) XSync(info->info.x11.display, False);
}

std::optional<Point> QueryPointer(SDL_Window* window) {
  const auto info = x11Info(window);
  if (!info) return std::nullopt;
  ::Window root = 0, child = 0;
  int rootX = 0, rootY = 0, x = 0, y = 0;
  unsigned mask = 0;
  if (!XQueryPointer(info->info.x11.display, info->info.x11.window, &root, &child, &rootX, &rootY, &x, &y, &mask))
    return std::nullopt;
  return Point{rootX, rootY};
}

} // namespace tlv::platform::window
