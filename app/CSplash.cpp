/*
 * Shows the splash picture from a thread that owns the window for its whole life: it loads the
 * picture, opens the window, fades it in and pumps its messages until a stop is requested. start()
 * launches the thread; stop() raises the shared flag and joins, so the window is gone when stop()
 * returns.
 */
#include "app/CSplash.hpp"

#include <chrono>
#include <system_error>

#include "image/Image.hpp"
#include "io/FileSystem.hpp"
#include "platform/splash/SplashWindow.hpp"
#include "services/Logger.hpp"

namespace tlv {

namespace detail {

std::vector<uint8> PremultipliedBGRA(const Image& picture) {
  std::vector<uint8> bytes(picture.numPixels() * 4);
  const Color* pixel = picture.data();
  for (std::size_t i = 0; i < picture.numPixels(); ++i, ++pixel) {
    bytes[i * 4 + 0] = PremultiplyChannel(pixel->b, pixel->a);
    bytes[i * 4 + 1] = PremultiplyChannel(pixel->g, pixel->a);
    bytes[i * 4 + 2] = PremultiplyChannel(pixel->r, pixel->a);
    bytes[i * 4 + 3] = pixel->a;
  }
  return bytes;
}

} // namespace detail

namespace {

constexpr const char16_t* PicturePath = u"/101";

void fadeStep(platform::SplashWindow& window, int32 width, int32 height, int32 alpha) {
  const auto at = detail::CentreOnScreen(window.screenWidth(), window.screenHeight(), width, height);
  window.show(at.x, at.y, static_cast<uint8>(alpha));
  window.pump();
}

} // namespace

CSplash::~CSplash() { stop(); }

void CSplash::start() {
  if (thread_.joinable()) return;
  try {
    // The flag goes by reference so that the thread sees stop(); it must outlive the thread, which
    // the join in the destructor ensures.
    thread_ = std::thread(&CSplash::splashThread, std::ref(stopRequested_));
  } catch (const std::system_error&) {
    // Start-up goes on without a splash.
    Logger::Write(LogLevel::Error, String(u"スプラッシュスレッドの開始に失敗しました。"));
  }
}

void CSplash::stop() {
  // Raised before the join, which would otherwise wait on a loop that has no reason to end.
  stopRequested_.exchange(true);
  if (thread_.joinable()) thread_.join();
}

void CSplash::splashThread(std::atomic<bool>& stopRequested) {
  if (!FileSystem::Exists(PicturePath)) {
    stopRequested.exchange(true);
    return;
  }
  std::unique_ptr<platform::SplashWindow> window;
  int32 width = 0;
  int32 height = 0;
  {
    const Image picture{FilePath(PicturePath)};
    if (picture.isEmpty()) {
      Logger::Write(LogLevel::Fail, String(u"スプラッシュ画像のロードに失敗しました。"));
      return;
    }
    width = picture.width();
    height = picture.height();
    const std::vector<uint8> pixels = detail::PremultipliedBGRA(picture);
    window = platform::SplashWindow::Open(detail::SplashClassName, width, height, pixels);
  } // the picture's memory goes here
  if (!window) return;

  int32 alpha = detail::SplashFirstAlpha;
  fadeStep(*window, width, height, alpha);
  while (!stopRequested.load()) {
    // Alpha climbs from 15 to 255 in 12 steps, one per pass of about 10 ms; after that the loop
    // only pumps messages.
    if (alpha < 255) {
      alpha = detail::NextSplashAlpha(alpha);
      fadeStep(*window, width, height, alpha);
    }
    window->pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

} // namespace tlv
