#pragma once
// The main-window component's interface (engine slot 17): the one top-level window and the state
// block the engine and the game read.
#include "core/Geometry.hpp"
#include "core/Optional.hpp"
#include "core/String.hpp"
#include "services/Window.hpp"

namespace tlv {

class Image;

namespace platform::window {
class WindowBackend;
struct WindowSnapshot;
} // namespace platform::window

class ITalvoWindow {
public:
  virtual ~ITalvoWindow() = default;
  virtual bool init() = 0;
  virtual void show() = 0;
  // Per frame; false ends the game's loop.
  virtual bool update() = 0;
  virtual int32 updateTaskbar() = 0;
  virtual const WindowState& getState() const = 0;
  virtual void setTitle(const String& title) = 0;
  virtual bool setIcon(const Image& image) = 0;
  virtual void setPos(const Point& pos) = 0;
  // The native window (an SDL_Window*), null while there is none.
  virtual void* getHandle() const = 0;
  // The window as the graphics' swap chain shows frames in it; null: frames stay offscreen.
  virtual void* getOutputWindow() const = 0;
  virtual Point screenToClient(const Point& pos) const = 0;
  // What the window thread last published: cursor, buttons, keys, motion (the input's source).
  virtual platform::window::WindowSnapshot inputSnapshot() const = 0;
  virtual void minimize() = 0;
  virtual void restore() = 0;
  virtual void maximize() = 0;
  virtual void setStyle(WindowType type) = 0;
  virtual void resize(const Size& size, bool centering) = 0;
  // Window thread.
  virtual void onResized() = 0;
  virtual void onDisplayChanged() = 0;
  // Hides the window; the window thread then receives a quit event.
  virtual void destroy() = 0;
  virtual bool changeDisplayMode(const Optional<Size>& size) = 0;
  virtual void setFullScreen(bool fullScreen) = 0;
  virtual void setBaseSize(const Size& size) = 0;
  virtual Size getBaseSize() const = 0;
  // Puts the window above all others (before a start-up failure box).
  virtual void setTopmost() = 0;
  // Whether the window takes part in drag and drop as a target of files.
  virtual void acceptDrops(bool accept) = 0;
  // The window's back end (its cursor, text input and events); null when none could be chosen.
  virtual platform::window::WindowBackend* backend() const = 0;
};

} // namespace tlv
