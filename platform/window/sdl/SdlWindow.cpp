#include "platform/window/sdl/SdlWindow.hpp"

#include <SDL.h>
#include <dlfcn.h>
#include <link.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cassert>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/TextConversion.hpp"
#include "image/Image.hpp"
#include "platform/os/Clock.hpp"
#include "platform/window/Backend.hpp"
#include "platform/window/CallQueue.hpp"
#include "platform/window/EventTranslator.hpp"
#include "platform/window/KeyTable.hpp"
#include "platform/window/PumpObserver.hpp"
#include "platform/window/sdl/XServer.hpp"

namespace tlv::platform::window {

namespace {

class SdlWindowBackend;

std::atomic<SdlWindowBackend*> g_active{nullptr};
std::atomic<std::uint32_t> g_appEventType{0};
std::mutex g_quitMutex;
std::function<void()> g_quitHandler;

// SDL chose an OpenGL window's visual through the GL driver, which it unloads with its display
// when video ends: the next window and the GL device load it again, and the driver's own
// allocations go with it where a leak checker cannot name them. The drivers loaded now stay
// loaded for the life of the process.
void KeepGlDriversLoaded() {
  static std::once_flag kept;
  std::call_once(kept, [] {
    std::vector<std::string> drivers;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* found) {
          const std::string_view name = info->dlpi_name ? info->dlpi_name : "";
          if (name.ends_with("_dri.so") || name.find("/libgallium") != std::string_view::npos)
            static_cast<std::vector<std::string>*>(found)->emplace_back(name);
          return 0;
        },
        &drivers);
    // Opened once more, never closed.
    for (const std::string& driver : drivers) (void)dlopen(driver.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
  });
}

std::uint32_t appEventType() {
  std::uint32_t type = g_appEventType.load();
  if (type == 0) {
    const Uint32 registered = SDL_RegisterEvents(1);
    if (registered != static_cast<Uint32>(-1)) {
      std::uint32_t expected = 0;
      if (!g_appEventType.compare_exchange_strong(expected, registered)) return expected;
      type = registered;
    }
  }
  return type;
}

Uint32 typeFlags(std::int32_t type) {
  if (type == 1) return SDL_WINDOW_BORDERLESS;
  if (type & 4) return SDL_WINDOW_RESIZABLE;
  return 0;
}

class SdlWindowBackend final : public WindowBackend {
public:
  ~SdlWindowBackend() override {
    RunQueuedCalls();
    SdlWindowBackend* self = this;
    g_active.compare_exchange_strong(self, nullptr);
    if (XWindowLoss::ConnectionLost()) {
      // Without a connection SDL's window, cursors and video are left as they are: freeing
      // them sends requests.
      (void)arrow_.release();
      (void)hand_.release();
      if (video_) SDL_QuitSubSystem(SDL_INIT_EVENTS);
      return;
    }
    arrow_.reset();
    hand_.reset();
    if (window_) XWindowLoss::DestroyWindow(window_);
    if (video_) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
  }

  bool openDisplay() override {
    if (video_) return true;
    SetWindowThread();
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return false;
    video_ = true;
    // The X events themselves: SDL reports no destruction of its window by another client.
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    refreshDisplay();
    publish();
    return true;
  }

  bool create(const String& title, const Rect& client, std::int32_t type) override {
    if (!openDisplay()) return false;
    assert(OnWindowThread());
    const std::string utf8 = ToUTF8(title);
    const Uint32 flags = SDL_WINDOW_HIDDEN | typeFlags(type);
    // Framebuffer attributes choose the window's visual, so they precede the window.
    AskForWindowFramebuffer();
    {
      // A GL driver that cannot serve the display reports through X errors.
      XErrorTrap trap;
      window_ = SDL_CreateWindow(utf8.c_str(), client.x, client.y, client.w, client.h, flags | SDL_WINDOW_OPENGL);
      if (!window_) window_ = SDL_CreateWindow(utf8.c_str(), client.x, client.y, client.w, client.h, flags);
      if (trap.failed(window_)) {
        if (window_) SDL_DestroyWindow(window_);
        window_ = nullptr;
      }
    }
    if (!window_) return false;
    if (SDL_GetWindowFlags(window_) & SDL_WINDOW_OPENGL) KeepGlDriversLoaded();
    XWindowLoss::Watch(window_);
    appEventType();
    SDL_SetWindowMinimumSize(window_, 1, 1);
    refreshDisplay();
    refreshBorders();
    publish();
    g_active.store(this);
    glWindow_ = SDL_GetWindowFlags(window_) & SDL_WINDOW_OPENGL;
    return true;
  }

  void* handle() const override { return window_; }
  void* outputWindow() const override { return glWindow_ ? window_ : nullptr; }

  WindowSnapshot snapshot() const override {
    std::lock_guard lock(mutex_);
    return snapshot_;
  }

  void show() override {
    onWindow([this] {
      SDL_ShowWindow(window_);
      SDL_RaiseWindow(window_);
      frameWatchEnd_ = SDL_GetTicks64() + 3000;
      refreshBorders();
      publish();
    });
  }
  void hide() override {
    onWindow([this] {
      SDL_HideWindow(window_);
      publish();
    });
  }
  void setTitle(const String& title) override {
    onWindow([this, utf8 = ToUTF8(title)] { SDL_SetWindowTitle(window_, utf8.c_str()); });
  }
  bool setIcon(const Image& icon) override {
    bool ok = false;
    Call([&] {
      if (!live()) return;
      SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
          const_cast<Color*>(icon.data()), icon.width(), icon.height(), 32, icon.width() * 4, SDL_PIXELFORMAT_RGBA32);
      if (!surface) return;
      SDL_SetWindowIcon(window_, surface);
      SDL_FreeSurface(surface);
      ok = true;
    });
    return ok;
  }
  void setPosition(const Point& position) override {
    onWindow([this, position] {
      const Borders b = snapshot().borders;
      SDL_SetWindowPosition(window_, position.x + b.left, position.y + b.top);
      publish();
    });
  }
  void setClientSize(const Size& size) override {
    onWindow([this, size] {
      SDL_SetWindowSize(window_, size.width, size.height);
      publish();
    });
  }
  void setType(std::int32_t type) override {
    onWindow([this, type] {
      SDL_SetWindowBordered(window_, type == 1 ? SDL_FALSE : SDL_TRUE);
      SDL_SetWindowResizable(window_, (type & 4) ? SDL_TRUE : SDL_FALSE);
      refreshBorders();
      publish();
    });
  }
  void minimize() override {
    onWindow([this] { SDL_MinimizeWindow(window_); });
  }
  void maximize() override {
    onWindow([this] { SDL_MaximizeWindow(window_); });
  }
  void restore() override {
    onWindow([this] { SDL_RestoreWindow(window_); });
  }
  void raise() override {
    onWindow([this] { SDL_RaiseWindow(window_); });
  }
  void setTopmost(bool topmost) override {
    onWindow([this, topmost] { SDL_SetWindowAlwaysOnTop(window_, topmost ? SDL_TRUE : SDL_FALSE); });
  }
  void clipCursor(const std::optional<Rect>& client) override {
    onWindow([this, client] {
      if (client) {
        const SDL_Rect r{client->x, client->y, client->w, client->h};
        SDL_SetWindowMouseRect(window_, &r);
      } else {
        SDL_SetWindowMouseRect(window_, nullptr);
      }
    });
  }
  void setMinimumSize(const Size& client) override {
    onWindow(
        [this, client] { SDL_SetWindowMinimumSize(window_, std::max(1, client.width), std::max(1, client.height)); });
  }
  void setCapture(bool capture) override { CaptureMouse(capture); }
  // SDL announces the window as a drop target while either drop event is enabled.
  void acceptDrops(bool accept) override {
    Post([accept] {
      if (XWindowLoss::ConnectionLost()) return;
      const int state = accept ? SDL_ENABLE : SDL_DISABLE;
      SDL_EventState(SDL_DROPFILE, state);
      SDL_EventState(SDL_DROPTEXT, state);
    });
  }
  void createSystemCursors() override {
    Call([this] {
      if (XWindowLoss::ConnectionLost()) return;
      if (!arrow_) arrow_.reset(SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW));
      if (!hand_) hand_.reset(SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_HAND));
    });
  }
  void setSystemCursor(SystemCursor cursor) override {
    Post([this, cursor] {
      if (XWindowLoss::ConnectionLost()) return;
      if (cursor == SystemCursor::Hidden) {
        SDL_ShowCursor(SDL_DISABLE);
        return;
      }
      if (SDL_Cursor* c = (cursor == SystemCursor::Hand ? hand_ : arrow_).get()) SDL_SetCursor(c);
      SDL_ShowCursor(SDL_ENABLE);
    });
  }
  void warpCursor(const Point& client) override {
    onWindow([this, client] { SDL_WarpMouseInWindow(window_, client.x, client.y); });
  }
  // Window thread.
  bool textInputActive() const override {
    assert(OnWindowThread());
    return SDL_IsTextInputActive() == SDL_TRUE;
  }
  // Window thread.
  void setCompositionPoint(const Point& client) override {
    assert(OnWindowThread());
    SDL_Rect r{client.x, client.y, 0, 0};
    SDL_SetTextInputRect(&r);
  }
  // Window thread.
  Point pointer() const {
    if (live())
      if (const std::optional<Point> p = QueryPointer(window_)) return *p;
    int x = 0, y = 0;
    if (!XWindowLoss::ConnectionLost()) SDL_GetGlobalMouseState(&x, &y);
    return {x, y};
  }
  bool changeDisplayMode(const std::optional<Size>& size) override {
    bool ok = false;
    Call([&] {
      if (!live()) return;
      if (!size) {
        ok = SDL_SetWindowFullscreen(window_, 0) == 0;
        return;
      }
      SDL_DisplayMode want{};
      want.w = size->width;
      want.h = size->height;
      SDL_DisplayMode closest{};
      const int display = std::max(0, SDL_GetWindowDisplayIndex(window_));
      if (!SDL_GetClosestDisplayMode(display, &want, &closest)) return;
      if (closest.w != want.w || closest.h != want.h) return;
      if (SDL_SetWindowDisplayMode(window_, &closest) != 0) return;
      ok = SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN) == 0;
      if (ok) SDL_RaiseWindow(window_);
    });
    return ok;
  }

  // Window thread.
  void publish() {
    assert(OnWindowThread());
    WindowSnapshot s;
    {
      std::lock_guard lock(mutex_);
      s = snapshot_;
    }
    s.exists = live();
    if (s.exists) {
      const Uint32 flags = SDL_GetWindowFlags(window_);
      s.visible = (flags & SDL_WINDOW_SHOWN) && !(flags & SDL_WINDOW_HIDDEN);
      s.minimized = flags & SDL_WINDOW_MINIMIZED;
      s.maximized = flags & SDL_WINDOW_MAXIMIZED;
      s.focused = flags & SDL_WINDOW_INPUT_FOCUS;
      SDL_GetWindowPosition(window_, &s.client.x, &s.client.y);
      SDL_GetWindowSize(window_, &s.client.w, &s.client.h);
      // A window manager sets the frame some time after mapping: asked for a while after a show.
      if (s.visible && frameWatchEnd_ != 0) {
        if (borders_.left == 0 && borders_.top == 0 && borders_.right == 0 && borders_.bottom == 0 &&
            SDL_GetTicks64() < frameWatchEnd_)
          refreshBorders();
        else
          frameWatchEnd_ = 0;
      }
      s.borders = borders_;
    }
    int x = 0, y = 0;
    // SDL asks the server for the global state.
    const Uint32 buttons = XWindowLoss::ConnectionLost() ? 0 : SDL_GetGlobalMouseState(&x, &y);
    s.cursor = cursorOnScreen(s.client, {x, y});
    s.mouseButtons = (buttons & SDL_BUTTON_LMASK ? 1u : 0u) | (buttons & SDL_BUTTON_RMASK ? 2u : 0u) |
                     (buttons & SDL_BUTTON_MMASK ? 4u : 0u) | (buttons & SDL_BUTTON_X1MASK ? 8u : 0u) |
                     (buttons & SDL_BUTTON_X2MASK ? 16u : 0u);
    s.motion = motion_;
    s.motionCount = motionCount_;
    s.touchDevices = SDL_GetNumTouchDevices() > 0;
    int count = 0;
    const Uint8* keys = SDL_GetKeyboardState(&count);
    s.keys.fill(false);
    for (int i = 0; keys && i < count; ++i) {
      if (!keys[i]) continue;
      const std::int32_t code = VirtualKeyOfScancode(i);
      if (code <= 0 || code > 255) continue;
      s.keys[static_cast<std::size_t>(code)] = true;
      s.keys[static_cast<std::size_t>(GenericVirtualKey(code))] = true;
    }
    s.display = display_;
    s.usable = usable_;
    s.dpi = dpi_;
    {
      std::lock_guard lock(mutex_);
      snapshot_ = s;
    }
    if (window_ && !s.exists && !lossAnnounced_) {
      // As a destroyed window does, this asks the application to end.
      lossAnnounced_ = true;
      SDL_Event quit{};
      quit.type = SDL_QUIT;
      SDL_PushEvent(&quit);
    }
  }

  void refreshDisplay() {
    SDL_Rect r{};
    if (SDL_GetDisplayBounds(0, &r) == 0) display_ = {r.x, r.y, r.w, r.h};
    usable_ = display_;
    if (SDL_GetDisplayUsableBounds(0, &r) == 0) usable_ = {r.x, r.y, r.w, r.h};
    float ddpi = 0, hdpi = 0, vdpi = 0;
    dpi_ = SDL_GetDisplayDPI(0, &ddpi, &hdpi, &vdpi) == 0 && hdpi > 0 ? hdpi : 96.0;
  }

  void refreshBorders() {
    if (!live()) return;
    // SDL reads the frame only once, when it maps the window, which may precede the manager's.
    if (const std::optional<FrameExtents> f = QueryFrameExtents(window_)) {
      borders_ = {f->left, f->top, f->right, f->bottom};
      return;
    }
    int top = 0, left = 0, bottom = 0, right = 0;
    if (window_ && SDL_GetWindowBordersSize(window_, &top, &left, &bottom, &right) == 0)
      borders_ = {left, top, right, bottom};
    else
      borders_ = {};
  }

  // A mouse motion to (x, y) in client coordinates.
  void noteMotion(int x, int y) {
    const Point p{x + snapshot().client.x, y + snapshot().client.y};
    if (motionCount_ > 0 && motion_[0] == p) return;
    motion_[1] = motion_[0];
    motion_[0] = p;
    motionCount_ = std::min(motionCount_ + 1, 2);
  }

private:
  // The window exists: made, and not destroyed by another client.
  bool live() const { return window_ && !XWindowLoss::Lost(); }

  // Runs `fn` on the window thread while the window exists.
  template <class F>
  void onWindow(F fn) {
    Post([this, fn = std::move(fn)] {
      if (live()) fn();
    });
  }

  // Where the window last saw the pointer (motion, buttons, crossings); while the pointer is over
  // another window, where the server has it. SDL's global position moves only with raw device
  // motion, which a warped or synthetic pointer does not make.
  Point cursorOnScreen(const Rect& client, const Point& global) const {
    if (!live()) return global;
    if (SDL_GetMouseFocus() == window_) {
      int x = 0, y = 0;
      SDL_GetMouseState(&x, &y);
      return {client.x + x, client.y + y};
    }
    if (const std::optional<Point> p = QueryPointer(window_)) return *p;
    return global;
  }

  std::array<Point, 2> motion_{};
  std::int32_t motionCount_ = 0;
  struct CursorFree {
    void operator()(SDL_Cursor* c) const noexcept { SDL_FreeCursor(c); }
  };
  SDL_Window* window_ = nullptr;
  bool glWindow_ = false; // made for OpenGL
  bool lossAnnounced_ = false;
  std::unique_ptr<SDL_Cursor, CursorFree> arrow_;
  std::unique_ptr<SDL_Cursor, CursorFree> hand_;
  bool video_ = false;
  mutable std::mutex mutex_;
  WindowSnapshot snapshot_;
  Borders borders_;
  std::uint64_t frameWatchEnd_ = 0; // SDL ticks; 0 once the frame is known or the watch is over
  Rect display_{0, 0, 0, 0};
  Rect usable_{0, 0, 0, 0};
  double dpi_ = 96.0;
};

EventTranslator& translator() {
  static EventTranslator t(EventTranslator::Context{
      [] {
        SdlWindowBackend* b = g_active.load();
        if (!b) return Point{};
        const Point p = b->pointer();
        const Rect client = b->snapshot().client;
        return Point{p.x - client.x, p.y - client.y};
      },
      [] {
        SdlWindowBackend* b = g_active.load();
        return b ? b->snapshot().client : Rect{};
      },
      appEventType(),
  });
  return t;
}

std::deque<Event>& pending() {
  static std::deque<Event> events;
  return events;
}

} // namespace

std::unique_ptr<WindowBackend> CreateSdlWindowBackend() { return std::make_unique<SdlWindowBackend>(); }

namespace {
// A call's requests would meet a loss that came since the last read where it cannot be
// survived: each call finds it read first.
void runQueuedCallsAfterReads() {
  RunQueuedCalls([] { XWindowLoss::ReadConnection(); });
}
} // namespace

bool PollSdlEvent(Event& event) {
  assert(OnWindowThread());
  runQueuedCallsAfterReads();
  auto& queue = pending();
  SDL_Event e;
  // Without a connection SDL's pump would read from it: only what is queued already comes.
  const auto next = [](SDL_Event& e) {
    if (!XWindowLoss::ReadConnection()) return SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1;
    return SDL_PollEvent(&e) == 1;
  };
  while (queue.empty() && next(e)) {
    if (e.type == SDL_SYSWMEVENT) {
      if (e.syswm.msg) XWindowLoss::Note(*e.syswm.msg);
      continue;
    }
    std::vector<Event> events = translator().translate(e);
    if ((e.type == SDL_DROPFILE || e.type == SDL_DROPTEXT) && e.drop.file) SDL_free(e.drop.file);
    NotifyPumpObserver(e);
    if (SdlWindowBackend* b = g_active.load()) {
      if (e.type == SDL_MOUSEMOTION) b->noteMotion(e.motion.x, e.motion.y);
      if (e.type == SDL_DISPLAYEVENT) b->refreshDisplay();
      if (e.type == SDL_WINDOWEVENT) {
        b->refreshBorders();
        b->publish();
      }
    }
    for (Event& n : events) queue.push_back(std::move(n));
  }
  if (queue.empty()) {
    XWindowLoss::KeepHandlers();
    if (SdlWindowBackend* b = g_active.load()) b->publish();
    NotifyPumpObserverAfterPump();
    RunIdleWork();
    return false;
  }
  event = std::move(queue.front());
  queue.pop_front();
  return true;
}

void WaitSdlEvent(std::uint32_t milliseconds) {
  assert(OnWindowThread());
  // Input comes in bursts (a mouse reports up to a thousand times a second): a pass follows
  // another only this long after it, and takes all that came meanwhile.
  constexpr std::uint64_t Gap = 2;
  static std::uint64_t lastReturn = 0;
  const auto done = [] {
    TakeWindowThreadWake();
    lastReturn = SDL_GetTicks64();
  };
  if (CallsQueued() || !pending().empty() ||
      SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0)
    return done();
  // Joysticks are read by SDL's pump, as it waits for them: a millisecond a pass. Without a
  // watched connection (no window yet, or lost) there is nothing to wait on either.
  const bool joysticks = SDL_WasInit(SDL_INIT_JOYSTICK) && SDL_NumJoysticks() > 0;
  if (joysticks || XWindowLoss::ConnectionLost()) {
    PauseMilliseconds(1);
    return done();
  }
  const std::uint64_t since = SDL_GetTicks64() - lastReturn;
  if (since < Gap) {
    // poll ignores a descriptor of -1 and only waits.
    pollfd wake{WindowThreadWakeDescriptor(), POLLIN, 0};
    if (poll(&wake, 1, static_cast<int>(Gap - since)) > 0) return done();
  }
  if (!XWindowLoss::WaitReadable(WindowThreadWakeDescriptor(), static_cast<int>(milliseconds))) PauseMilliseconds(1);
  done();
}

void AskForWindowFramebuffer() {
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  // An alpha channel and sRGB writes let the GPU layer draw a frame straight into the window.
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_FRAMEBUFFER_SRGB_CAPABLE, 1);
  // The GPU layer keeps depth and stencil in targets of its own. A window without them also lets
  // the software rasteriser fill upright rectangles whole.
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
}

WindowSnapshot CurrentSnapshot() {
  SdlWindowBackend* b = g_active.load();
  return b ? b->snapshot() : WindowSnapshot{};
}

bool PostSdlAppEvent(std::uintptr_t payload) {
  if (!SDL_WasInit(SDL_INIT_EVENTS)) return false;
  const std::uint32_t type = appEventType();
  if (type == 0) return false;
  SDL_Event e{};
  e.type = type;
  e.user.data1 = reinterpret_cast<void*>(payload);
  if (SDL_PushEvent(&e) != 1) return false;
  WakeWindowThread();
  return true;
}

void CaptureMouse(bool capture) {
  if (!XWindowLoss::ConnectionLost()) SDL_CaptureMouse(capture ? SDL_TRUE : SDL_FALSE);
}

void SetQuitHandler(std::function<void()> handler) {
  std::lock_guard lock(g_quitMutex);
  g_quitHandler = std::move(handler);
}

void PumpNested() {
  runQueuedCallsAfterReads();
  Event event;
  for (int i = 0; i < 100 && Events().poll(event); ++i) {
    if (event.type == EventType::Quit) {
      std::function<void()> handler;
      {
        std::lock_guard lock(g_quitMutex);
        handler = g_quitHandler;
      }
      if (handler) handler();
    } else {
      Dispatch(event);
    }
  }
}

// The per-user key: an abstract socket named after the user and a hash of the path.
InstanceGuard::InstanceGuard(const String& key) {
  std::uint64_t hash = 1469598103934665603ull;
  for (const unsigned char c : ToUTF8(key)) hash = (hash ^ c) * 1099511628211ull;
  char name[96];
  const int length = std::snprintf(name, sizeof name, "tlv-instance-%u-%016llx", static_cast<unsigned>(getuid()),
                                   static_cast<unsigned long long>(hash));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path + 1, name, static_cast<std::size_t>(length));
  fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) return;
  const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + static_cast<std::size_t>(length));
  if (bind(fd_, reinterpret_cast<const sockaddr*>(&address), size) != 0) {
    another_ = errno == EADDRINUSE;
    close(fd_);
    fd_ = -1;
  }
}

InstanceGuard::~InstanceGuard() {
  if (fd_ >= 0) close(fd_);
}

} // namespace tlv::platform::window
