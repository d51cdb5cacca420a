#pragma once
// An engine whose graphics component presents into a real SDL window (an X server, as under
// Xvfb), and the window's pixels as the X server holds them. Include it last: the X headers
// define macros such as Always and None.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "app/EngineFactories.hpp"
#include "graphics/CD3D11.hpp"
#include "platform/window/sdl/SdlWindow.hpp"
#include "services/TalvoEngine.hpp"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace tlv::test {

// Where the window stands on the 1280 x 1024 screen (away from other tests' windows), and
// whether it asks for the framebuffer the engine's own windows ask for.
struct WindowPlace {
  const char* title;
  int x, y, width, height;
  bool engineFramebuffer;
};

class WindowEngine : public ::testing::Test {
protected:
  explicit WindowEngine(const WindowPlace& place) : place_(place) {}

  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X server";
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    if (place_.engineFramebuffer) platform::window::AskForWindowFramebuffer();
    window_ = SDL_CreateWindow(place_.title, place_.x, place_.y, place_.width, place_.height,
                               SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
    ASSERT_NE(window_, nullptr) << SDL_GetError();
    engine_ = std::make_unique<TalvoEngine>(EngineFactories());
    graphics_ = static_cast<CD3D11*>(TalvoEngine::GetGraphics());
    ASSERT_TRUE(graphics_->init(D3D11Device::Settings{}, window_));
    ASSERT_TRUE(graphics_->resizeBuffers({place_.width, place_.height}));
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    ASSERT_TRUE(SDL_GetWindowWMInfo(window_, &info));
    ASSERT_EQ(info.subsystem, SDL_SYSWM_X11);
    display_ = info.info.x11.display;
    xWindow_ = info.info.x11.window;
  }
  void TearDown() override {
    engine_.reset();
    if (window_) SDL_DestroyWindow(window_);
    SDL_Quit();
  }

  // The window's pixels as the X server holds them, row by row from the top (0xRRGGBB each);
  // empty when the server gives none.
  std::vector<std::uint32_t> windowPixels() {
    XSync(display_, False);
    XImage* image = XGetImage(display_, xWindow_, 0, 0, place_.width, place_.height, AllPlanes, ZPixmap);
    std::vector<std::uint32_t> out;
    if (!image) return out;
    for (int y = 0; y < place_.height; ++y)
      for (int x = 0; x < place_.width; ++x)
        out.push_back(static_cast<std::uint32_t>(XGetPixel(image, x, y) & 0xFFFFFF));
    XDestroyImage(image);
    return out;
  }

  WindowPlace place_;
  SDL_Window* window_ = nullptr;
  std::unique_ptr<TalvoEngine> engine_;
  CD3D11* graphics_ = nullptr;
  Display* display_ = nullptr;
  ::Window xWindow_ = 0;
};

} // namespace tlv::test
