#pragma once
// The splash window component (engine slot 4): shows the embedded splash picture (FILE/101)
// centred on the screen, fading in, on a thread of its own while the engine starts.
#include <atomic>
#include <thread>
#include <vector>

#include "core/Types.hpp"

namespace tlv {

class Image;

class ITalvoSplash {
public:
  virtual ~ITalvoSplash() = default;
  virtual void start() = 0;
  virtual void stop() = 0;
};

class CSplash : public ITalvoSplash {
public:
  CSplash() = default;
  // Stops the splash as stop() does.
  ~CSplash() override;
  CSplash(const CSplash&) = delete;
  CSplash& operator=(const CSplash&) = delete;

  // Starts the splash thread; at most once.
  void start() override;
  // Ends the splash and waits until its window is gone; harmless when repeated.
  void stop() override;

  static void splashThread(std::atomic<bool>& stopRequested);

private:
  std::thread thread_;
  std::atomic<bool> stopRequested_{false};
};

namespace detail {

// The splash window's class.
inline constexpr const char* SplashClassName = "Talvo App Splash Window";

// Constant alpha of the first fade step, and the step.
inline constexpr int32 SplashFirstAlpha = 15;
inline constexpr int32 SplashAlphaStep = 20;

// The next constant alpha of the fade-in: 15, 35, 55 ... 235, 255, then 255.
constexpr int32 NextSplashAlpha(int32 alpha) {
  return alpha < 255 ? (alpha + SplashAlphaStep > 255 ? 255 : alpha + SplashAlphaStep) : 255;
}

// A colour channel multiplied by alpha / 255, truncated.
constexpr uint8 PremultiplyChannel(uint8 colour, uint8 alpha) { return static_cast<uint8>(colour * (alpha / 255.0)); }

struct SplashPosition {
  int32 x;
  int32 y;
};
// Centres a window on the screen (integer division).
constexpr SplashPosition CentreOnScreen(int32 screenWidth, int32 screenHeight, int32 width, int32 height) {
  return {(screenWidth - width) / 2, (screenHeight - height) / 2};
}

// The picture as blue, green, red, alpha bytes, colours premultiplied.
std::vector<uint8> PremultipliedBGRA(const Image& picture);

} // namespace detail

} // namespace tlv
