#pragma once
// The main window's system side: the narrow contract of its back ends (sdl/ over SDL2 on the
// window thread, fake/ for tests) and the table they are chosen from. Operations may be called from any thread; the SDL
// back end runs them on the window thread (through the call queue) and answers state from the snapshot the window
// thread publishes after each pump.
#include <array>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "core/Geometry.hpp"
#include "core/String.hpp"
#include "platform/BackendChoice.hpp"

namespace tlv {
class Image;
}

namespace tlv::platform::window {

// The frame around the client area: left, top (caption included), right and bottom.
struct Borders {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;
};

struct WindowSnapshot {
  bool exists = false;
  bool visible = false;
  bool minimized = false;
  bool maximized = false;
  bool focused = false;
  Rect client{};                  // the client area on the screen
  Borders borders{};              // the frame around it (zero without a window manager)
  Point cursor{};                 // the cursor on the screen
  std::uint32_t mouseButtons = 0; // bit 0 left, 1 right, 2 middle, 3 X1, 4 X2
  // The last two positions the mouse moved through on the screen, newest first.
  std::array<Point, 2> motion{};
  std::int32_t motionCount = 0;
  bool touchDevices = false;    // a touch device is attached
  std::array<bool, 256> keys{}; // by virtual-key code, generic and side codes both
  Rect display{};               // the primary display
  Rect usable{};                // the part of it that panels leave free
  double dpi = 96.0;            // the primary display's horizontal dots per inch

  Rect windowRect() const {
    return {client.x - borders.left, client.y - borders.top, client.w + borders.left + borders.right,
            client.h + borders.top + borders.bottom};
  }
};

// What the system shows as the cursor over the client area.
enum class SystemCursor : std::int32_t { Arrow, Hand, Hidden };

// Window kinds by their frame: 1 no frame, 3 standard, 7 sizeable.
class WindowBackend {
public:
  virtual ~WindowBackend() = default;

  // Brings the window system up (display metrics become known); false when it cannot.
  virtual bool openDisplay() = 0;
  // Creates the hidden window with its client area at `client` (screen coordinates).
  virtual bool create(const String& title, const Rect& client, std::int32_t type) = 0;
  // The native window (an SDL_Window*), null while there is none.
  virtual void* handle() const = 0;
  // The window as the GPU layer's swap chain takes it (SwapChainDesc::outputWindow); null when
  // frames cannot be shown in it.
  virtual void* outputWindow() const = 0;
  virtual WindowSnapshot snapshot() const = 0;

  virtual void show() = 0;
  virtual void hide() = 0;
  virtual void setTitle(const String& title) = 0;
  // A 32 x 32 image of straight RGBA.
  virtual bool setIcon(const Image& icon) = 0;
  // Moves the window so that its frame's top-left corner is at `position`.
  virtual void setPosition(const Point& position) = 0;
  virtual void setClientSize(const Size& size) = 0;
  virtual void setType(std::int32_t type) = 0;
  virtual void minimize() = 0;
  virtual void maximize() = 0;
  virtual void restore() = 0;
  virtual void raise() = 0;
  virtual void setTopmost(bool topmost) = 0;
  // Confines the cursor to a client rectangle; nothing releases it.
  virtual void clipCursor(const std::optional<Rect>& client) = 0;
  virtual void setMinimumSize(const Size& client) = 0;
  virtual void setCapture(bool capture) = 0;
  // Switches the display to a resolution (full screen), or back to the desktop's.
  virtual bool changeDisplayMode(const std::optional<Size>& size) = 0;
  // Whether the window offers itself as a target of dropped files (it does after creation).
  virtual void acceptDrops(bool accept) = 0;
  // The system arrow and hand cursors, made once; they go with the back end.
  virtual void createSystemCursors() = 0;
  // The cursor over the client area; Hidden hides the system cursor there.
  virtual void setSystemCursor(SystemCursor cursor) = 0;
  // Moves the system cursor to a client position.
  virtual void warpCursor(const Point& client) = 0;
  // Whether text input, and with it the input method, is on.
  virtual bool textInputActive() const = 0;
  // Where the input method opens its composition window, in client coordinates.
  virtual void setCompositionPoint(const Point& client) = 0;
};

using BackendEntry = platform::BackendEntry<WindowBackend>;

// sdl, fake.
std::span<const BackendEntry> Backends();

// The installed double, else the back end TLV_WINDOW_BACKEND names, else the first entry that
// starts. Null for a name that no entry has or a back end that does not start, with `error`
// telling so.
BackendPtr<WindowBackend> CreateBackend(std::string& error);

// The per-user key of a program (its executable's full path): true when another running
// process holds it. The caller keeps the returned guard for as long as it runs.
class InstanceGuard {
public:
  explicit InstanceGuard(const String& key);
  ~InstanceGuard();
  InstanceGuard(const InstanceGuard&) = delete;
  InstanceGuard& operator=(const InstanceGuard&) = delete;
  bool anotherInstance() const { return another_; }

private:
  int fd_ = -1;
  bool another_ = false;
};

} // namespace tlv::platform::window
