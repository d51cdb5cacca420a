#pragma once
// The main-window component (engine slot 17): the one top-level window, created hidden at
// start-up and shown by the first frame, with the state block the engine and the game read.
#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "app/Window.hpp"
#include "core/Optional.hpp"
#include "platform/BackendChoice.hpp"

namespace tlv {

class Image;

namespace platform::window {
class WindowBackend;
class InstanceGuard;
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
};

class CWindow : public ITalvoWindow {
public:
  // Over the back end that TLV_WINDOW_BACKEND names, else the first that starts.
  CWindow();
  ~CWindow() override;

  bool init() override;
  void show() override;
  bool update() override;
  int32 updateTaskbar() override;
  const WindowState& getState() const override { return state_; }
  void setTitle(const String& title) override;
  bool setIcon(const Image& image) override;
  void setPos(const Point& pos) override;
  void* getHandle() const override;
  void* getOutputWindow() const override;
  Point screenToClient(const Point& pos) const override;
  platform::window::WindowSnapshot inputSnapshot() const override;
  void minimize() override;
  void restore() override;
  void maximize() override;
  void setStyle(WindowType type) override;
  void resize(const Size& size, bool centering) override;
  void onResized() override { resizedFlag_.store(true); }
  void onDisplayChanged() override { displayChangedFlag_.store(true); }
  void destroy() override;
  bool changeDisplayMode(const Optional<Size>& size) override;
  void setFullScreen(bool fullScreen) override { state_.fullScreen = fullScreen; }
  void setBaseSize(const Size& size) override { baseSize_ = size; }
  Size getBaseSize() const override { return baseSize_; }
  void setTopmost() override;
  void acceptDrops(bool accept) override;

  // The step that resizes the graphics buffers after a size change (default: the graphics
  // component); false ends the frame loop.
  void setBufferResizer(std::function<bool(const Size&)> resizer) { bufferResizer_ = std::move(resizer); }
  // The window style word of the current type.
  uint32 style() const { return style_; }
  const String& title() const { return title_; }
  // The window's back end; null when none could be chosen (init then fails).
  platform::window::WindowBackend* backend() const { return backend_.get(); }

private:
  bool refreshState();
  void readFrame();
  Size windowSizeFor(const Size& client) const;
  void place(const Point& pos);
  void centreOnceFramed();

  std::string backendError_;
  platform::BackendPtr<platform::window::WindowBackend> backend_;
  std::unique_ptr<platform::window::InstanceGuard> instance_;
  std::function<bool(const Size&)> bufferResizer_;
  String className_;
  WindowState state_;
  String title_;
  Size baseSize_{640, 480};
  std::atomic<bool> resizedFlag_{false};
  std::atomic<bool> displayChangedFlag_{false};
  bool displayModeChanged_ = false;
  bool created_ = false;
  // Created before a window manager framed the window: the frame is read once it is known, and
  // the window centred again unless the game placed it.
  bool frameUnread_ = false;
  bool centreWhenFramed_ = false;
  uint32 style_ = 0;
};

} // namespace tlv
