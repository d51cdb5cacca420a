// Presenting into a real window (X server, as under Xvfb): the window shows the frames, and
// PrintScreen writes a PNG of the presented image.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/TextConversion.hpp"
#include "app/TalvoEngine.hpp"
#include "graphics/CD3D11.hpp"
#include "image/Image.hpp"
#include "io/FileSystem.hpp"

// Last: the X headers define macros such as Always and None.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace tlv {
namespace {

namespace fs = std::filesystem;

class WindowPresent : public ::testing::Test {
protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X server";
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    // In the bottom-right corner of the 1280 x 1024 screen, away from other tests' windows.
    window_ = SDL_CreateWindow("present", 960, 784, 320, 240, SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
    ASSERT_NE(window_, nullptr) << SDL_GetError();
    gpu::SetMainWindow(window_);
    engine_ = std::make_unique<TalvoEngine>();
    graphics_ = static_cast<CD3D11*>(TalvoEngine::GetGraphics());
    ASSERT_TRUE(graphics_->init(D3D11Device::Settings{}));
    ASSERT_TRUE(graphics_->resizeBuffers({320, 240}));
  }
  void TearDown() override {
    D3D11SwapChain::SetCaptureKeySource(nullptr);
    engine_.reset();
    gpu::SetMainWindow(nullptr);
    if (window_) SDL_DestroyWindow(window_);
    SDL_Quit();
  }

  // One frame as the engine runs it; true when PrintScreen went down during the pump.
  bool frame() {
    bool printScreen = false;
    SDL_Event e;
    while (SDL_PollEvent(&e))
      if (e.type == SDL_KEYDOWN && e.key.keysym.scancode == SDL_SCANCODE_PRINTSCREEN) printScreen = true;
    clicked_ = printScreen;
    EXPECT_TRUE(graphics_->clear() && graphics_->flush() && graphics_->present());
    return printScreen;
  }

  SDL_Window* window_ = nullptr;
  std::unique_ptr<TalvoEngine> engine_;
  CD3D11* graphics_ = nullptr;
  bool clicked_ = false;
};

TEST_F(WindowPresent, TheWindowShowsFramesAndPrintScreenSavesOne) {
  SDL_RaiseWindow(window_);
  for (int i = 0; i < 5; ++i) frame();
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  ASSERT_TRUE(SDL_GetWindowWMInfo(window_, &info));
  ASSERT_EQ(info.subsystem, SDL_SYSWM_X11);
  Display* display = info.info.x11.display;
  XSync(display, False);
  XImage* image = XGetImage(display, info.info.x11.window, 0, 0, 320, 240, AllPlanes, ZPixmap);
  ASSERT_NE(image, nullptr);
  for (auto [x, y] : {std::pair{100, 0}, {200, 120}, {319, 239}}) {
    const unsigned long p = XGetPixel(image, x, y);
    EXPECT_EQ((p & image->red_mask) >> 16, 11u);
    EXPECT_EQ((p & image->green_mask) >> 8, 22u);
    EXPECT_EQ(p & image->blue_mask, 33u);
  }
  XDestroyImage(image);

  const fs::path folder = fs::path(ToUTF8(FileSystem::InitialPath())) / "Screenshot";
  if (fs::exists(folder))
    for (const auto& e : fs::directory_iterator(folder))
      if (e.path().extension() == ".png") fs::remove(e.path());
  D3D11SwapChain::SetCaptureKeySource([this] { return CaptureKeys{clicked_, false}; });
  const std::string command = "xdotool key --window " + std::to_string(info.info.x11.window) + " Print";
  ASSERT_EQ(std::system(command.c_str()), 0);
  bool seen = false;
  for (int i = 0; i < 120 && !seen; ++i) seen = frame();
  ASSERT_TRUE(seen) << "PrintScreen did not arrive";
  size_t written = 0;
  for (const auto& e : fs::directory_iterator(folder)) {
    if (e.path().extension() != ".png") continue;
    ++written;
    const Image shot(FromUTF8(e.path().string()));
    ASSERT_EQ(shot.width(), 320);
    EXPECT_EQ(shot[100][100].r, 11);
    EXPECT_EQ(shot[100][100].g, 22);
    EXPECT_EQ(shot[100][100].b, 33);
    fs::remove(e.path());
  }
  EXPECT_EQ(written, 1u);
}

} // namespace
} // namespace tlv
