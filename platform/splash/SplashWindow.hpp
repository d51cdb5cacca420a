#pragma once
// A borderless splash window on a display connection of its own (Xlib). Where a compositor
// runs, the picture's per-pixel alpha shows through and the window fades; elsewhere the
// picture is laid over dark grey.
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace tlv::platform {

class SplashWindow {
public:
  // Blue, green, red, alpha bytes per pixel, colours premultiplied by alpha, top row first.
  // Null when there is no display or the window cannot be made.
  static std::unique_ptr<SplashWindow> Open(const std::string& className, int width, int height,
                                            std::span<const std::uint8_t> pixels);
  class Connection;
  explicit SplashWindow(std::unique_ptr<Connection> connection);
  ~SplashWindow();
  SplashWindow(const SplashWindow&) = delete;
  SplashWindow& operator=(const SplashWindow&) = delete;

  int screenWidth() const;
  int screenHeight() const;
  // Places the window and sets its constant alpha (255 is opaque); maps it the first time.
  void show(int x, int y, std::uint8_t alpha);
  // Handles the events queued for the window, without waiting.
  void pump();

private:
  std::unique_ptr<Connection> connection_;
};

} // namespace tlv::platform
