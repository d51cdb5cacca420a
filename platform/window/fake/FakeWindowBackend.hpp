#pragma once
// Test back end of the main window: keeps the window's state in memory and records each call.
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "image/Image.hpp"
#include "platform/window/Backend.hpp"

namespace tlv::platform::window {

class FakeWindowBackend final : public WindowBackend {
public:
  // A 1920 x 1080 display with all of it usable, no frame.
  FakeWindowBackend();

  bool openDisplay() override;
  bool create(const String& title, const Rect& client, std::int32_t type) override;
  void* handle() const override;
  // No GPU layer shows frames in a fake window.
  void* outputWindow() const override { return nullptr; }
  WindowSnapshot snapshot() const override;
  void show() override;
  void hide() override;
  void setTitle(const String& title) override;
  bool setIcon(const Image& icon) override;
  void setPosition(const Point& position) override;
  void setClientSize(const Size& size) override;
  void setType(std::int32_t type) override;
  void minimize() override;
  void maximize() override;
  void restore() override;
  void raise() override;
  void setTopmost(bool topmost) override;
  void clipCursor(const std::optional<Rect>& client) override;
  void setMinimumSize(const Size& client) override;
  void setCapture(bool capture) override;
  bool changeDisplayMode(const std::optional<Size>& size) override;
  void acceptDrops(bool accept) override;
  void createSystemCursors() override;
  void setSystemCursor(SystemCursor cursor) override;
  void warpCursor(const Point& client) override;
  bool textInputActive() const override;
  void setCompositionPoint(const Point& client) override;

  // Test side.
  std::vector<std::string> calls() const;
  void clearCalls();
  void setState(const WindowSnapshot& state);
  // The frame that framed types get (none for type 1).
  void setFrame(const Borders& borders);
  // As a window manager does: the frame comes when the window is first shown, around the
  // client's old place.
  void setFrameWhenShown(const Borders& borders);
  bool acceptingDrops() const;
  void failCreate(bool fail) { failCreate_ = fail; }
  void failOpen(bool fail) { failOpen_ = fail; }
  void setTextInputActive(bool active);
  const Image& icon() const { return icon_; }
  String title() const;

private:
  void note(std::string call);

  mutable std::mutex mutex_;
  WindowSnapshot state_;
  Borders frame_{};
  std::optional<Borders> frameWhenShown_;
  bool acceptingDrops_ = true;
  std::int32_t type_ = 3;
  std::vector<std::string> calls_;
  String title_;
  Image icon_;
  bool failCreate_ = false;
  bool failOpen_ = false;
  bool created_ = false;
  bool textInput_ = true;
};

} // namespace tlv::platform::window
