#pragma once
// The main-window component (engine slot 17): the one top-level window, created hidden at
// start-up and shown by the first frame, with the state block the engine and the game read.
#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "core/Optional.hpp"
#include "platform/BackendChoice.hpp"
#include "services/ITalvoWindow.hpp"

namespace tlv {

namespace platform::window {
class InstanceGuard;
} // namespace platform::window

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
  platform::window::WindowBackend* backend() const override { return backend_.get(); }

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
