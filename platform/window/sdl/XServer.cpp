#include "platform/window/sdl/XServer.hpp"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/window/CallQueue.hpp"
#include "platform/window/sdl/SdlWindow.hpp"

// Xlib's own interface to a display's lock and its loss; it defines min and max.
#include <X11/Xlibint.h>
#undef min
#undef max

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

using IOHandler = int (*)(Display*);

std::atomic<Display*> g_display{nullptr}; // the watched window's connection
std::atomic<IOHandler> g_ioBefore{nullptr};
std::atomic<bool> g_connectionLost{false};
std::mutex g_handlersMutex;
ConnectionLossHandlers g_handlers;

bool connectionLost() { return g_connectionLost.load(); }

// The server closed its end of the connection: nothing it sent is left to wait for.
bool serverHungUp(int descriptor) {
  pollfd p{descriptor, POLLRDHUP, 0};
  return poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

// The GL driver's connections (DriverConnectionOf), one for each server.
std::mutex g_driverMutex;
std::vector<Display*> g_driverDisplays;

bool isDriverDisplay(Display* display) {
  std::lock_guard lock(g_driverMutex);
  return std::find(g_driverDisplays.begin(), g_driverDisplays.end(), display) != g_driverDisplays.end();
}

// Xlib's own handler prints the loss; the display's exit handler decides what follows.
int silentOnWatchedDisplay(Display* display) {
  if (display == g_display.load() || isDriverDisplay(display)) return 0;
  const IOHandler before = g_ioBefore.load();
  return before ? before(display) : 0;
}

// Xlib's handler is one for every connection; SDL gives back the one it found when its video ends.
void installSilentIOHandler() {
  const IOHandler before = XSetIOErrorHandler(silentOnWatchedDisplay);
  if (before != silentOnWatchedDisplay) g_ioBefore.store(before);
}

// The last words, then the end of the process with their status.
[[noreturn]] void endAfterLoss() {
  std::function<int()> last;
  {
    std::lock_guard lock(g_handlersMutex);
    last = g_handlers.last;
  }
  _exit(last ? last() : 1);
}

// The window thread is in ReadConnection, where nothing follows a failed read. Met anywhere
// else, the loss returns into code (SDL's event dispatch, the GL driver) that goes on with what
// the failed requests left undefined.
thread_local bool t_inOwnRead = false;

// Called by Xlib after an I/O error on the watched display, which stays locked to the calling
// thread: returning lets the failed request return.
void onConnectionLoss(Display*, void*) {
  if (OnWindowThread()) {
    bool lost = false;
    if (t_inOwnRead && g_connectionLost.compare_exchange_strong(lost, true)) {
      std::function<void()> noticed;
      {
        std::lock_guard lock(g_handlersMutex);
        noticed = g_handlers.noticed;
      }
      if (noticed) noticed();
      return;
    }
    // Xlib reports again whatever else is asked of the lost display.
    if (lost) return;
  }
  endAfterLoss();
}

// The driver's connection is met lost in the middle of the driver's request.
void onDriverConnectionLoss(Display*, void*) { endAfterLoss(); }

// Failed requests on a window that is gone name it, as a window or as a drawable; on the
// driver's connections any failed request that names it says so.
int dropErrorsOfLostWindow(Display* display, XErrorEvent* error) {
  const XID id = error->resourceid;
  if (id != 0 && id == g_watched.load() &&
      (error->error_code == BadWindow || error->error_code == BadDrawable || isDriverDisplay(display)))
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
  g_display.store(info->info.x11.display);
  XSetIOErrorExitHandler(info->info.x11.display, onConnectionLoss, nullptr);
  KeepHandlers();
}

void XWindowLoss::KeepHandlers() {
  if (g_display.load()) installSilentIOHandler();
}

void XWindowLoss::Note(const SDL_SysWMmsg& message) {
  if (message.subsystem != SDL_SYSWM_X11) return;
  const XEvent& e = message.msg.x11.event;
  if (e.type == DestroyNotify && e.xdestroywindow.window != 0 && e.xdestroywindow.window == g_watched.load())
    g_lost.store(e.xdestroywindow.window);
}

bool XWindowLoss::Lost() { return connectionLost() || isLost(g_watched.load()); }

bool XWindowLoss::ConnectionLost() { return connectionLost(); }

bool XWindowLoss::ReadConnection() {
  Display* display = g_display.load();
  if (!display || connectionLost()) return !connectionLost();
  t_inOwnRead = true;
  XEventsQueued(display, QueuedAfterReading);
  // Xlib reads no further while it holds a response for a request sent before it, so the end of
  // a killed client's stream can wait behind it for the next read, in SDL's pump. The socket says
  // the server has gone; Xlib then meets the loss here, as its failed read would report it.
  if (!connectionLost() && serverHungUp(ConnectionNumber(display))) {
    LockDisplay(display);
    _XIOError(display);
  }
  t_inOwnRead = false;
  return !connectionLost();
}

bool XWindowLoss::WaitReadable(int wakeDescriptor, int milliseconds) {
  Display* display = g_display.load();
  if (!display || connectionLost()) return false;
  if (XEventsQueued(display, QueuedAlready) > 0) return true;
  pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {wakeDescriptor, POLLIN, 0}};
  poll(fds, 2, milliseconds); // a descriptor of -1 is ignored
  return true;
}

void XWindowLoss::DestroyWindow(SDL_Window* window) {
  const auto info = x11Info(window);
  SDL_DestroyWindow(window);
  if (!info) return;
  XSync(info->info.x11.display, False);
  // SDL closes the display when its video ends.
  Display* display = info->info.x11.display;
  g_display.compare_exchange_strong(display, nullptr);
}

std::optional<XDriverWindow> DriverConnectionOf(SDL_Window* window) {
  const auto info = x11Info(window);
  if (!info || connectionLost()) return std::nullopt;
  const char* name = DisplayString(info->info.x11.display);
  std::lock_guard lock(g_driverMutex);
  for (Display* display : g_driverDisplays)
    if (std::strcmp(DisplayString(display), name) == 0) return XDriverWindow{display, info->info.x11.window};
  Display* display = XOpenDisplay(name);
  if (!display) return std::nullopt;
  XSetIOErrorExitHandler(display, onDriverConnectionLoss, nullptr);
  installSilentIOHandler();
  g_driverDisplays.push_back(display);
  return XDriverWindow{display, info->info.x11.window};
}

void SetConnectionLossHandlers(ConnectionLossHandlers handlers) {
  std::lock_guard lock(g_handlersMutex);
  g_handlers = std::move(handlers);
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
