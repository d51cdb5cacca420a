// Presenting into a real window (X server, as under Xvfb): the window shows the frames, and
// PrintScreen writes a PNG of the presented image.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/TextConversion.hpp"
#include "image/Image.hpp"
#include "io/FileSystem.hpp"
#include "platform/gpu/Backend.hpp"

#include "graphics/WindowEngineFixture.hpp" // last: it brings the X headers

namespace tlv {
namespace {

namespace fs = std::filesystem;

class WindowPresent : public test::WindowEngine {
protected:
  // In the bottom-right corner of the 1280 x 1024 screen, away from other tests' windows.
  WindowPresent() : WindowEngine({"present", 960, 784, 320, 240, false}) {}
  void TearDown() override {
    D3D11SwapChain::SetCaptureKeySource(nullptr);
    WindowEngine::TearDown();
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

  bool clicked_ = false;
};

TEST_F(WindowPresent, TheWindowShowsFramesAndPrintScreenSavesOne) {
  SDL_RaiseWindow(window_);
  for (int i = 0; i < 5; ++i) frame();
  const std::vector<uint32> shown = windowPixels();
  ASSERT_EQ(shown.size(), 320u * 240u);
  for (auto [x, y] : {std::pair{100, 0}, {200, 120}, {319, 239}}) {
    const uint32 p = shown[static_cast<size_t>(y * 320 + x)];
    EXPECT_EQ(p >> 16, 11u);
    EXPECT_EQ((p >> 8) & 0xFF, 22u);
    EXPECT_EQ(p & 0xFF, 33u);
  }

  const fs::path folder = fs::path(ToUTF8(FileSystem::InitialPath())) / "Screenshot";
  if (fs::exists(folder))
    for (const auto& e : fs::directory_iterator(folder))
      if (e.path().extension() == ".png") fs::remove(e.path());
  D3D11SwapChain::SetCaptureKeySource([this] { return CaptureKeys{clicked_, false}; });
  const std::string command = "xdotool key --window " + std::to_string(xWindow_) + " Print";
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

// A device starts headless and moves onto the window its first swap chain names, which it can
// only do while it holds nothing made on the old context.
TEST(WindowOutput, ADeviceMovesOntoItsSwapChainsWindowOnlyWhileItHoldsNoObjects) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X server";
  gpu::Backend* gl = gpu::BackendNamed("gl");
  if (!gl) GTEST_SKIP() << "no OpenGL";
  ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
  SDL_Window* windows[2] = {SDL_CreateWindow("output a", 960, 0, 64, 48, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN),
                            SDL_CreateWindow("output b", 1040, 0, 64, 48, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN)};
  ASSERT_TRUE(windows[0] && windows[1]) << SDL_GetError();
  {
    gpu::Ref<gpu::Device> device;
    ASSERT_EQ(gl->createDevice(nullptr, gpu::DriverType::Warp, 0, nullptr, 0, &device, nullptr), gpu::Result::Ok);
    gpu::SwapChainDesc desc;
    desc.width = 64;
    desc.height = 48;
    desc.outputWindow = windows[0];
    gpu::Texture2DDesc td;
    td.width = td.height = 4;
    td.format = gpu::Format::R8G8B8A8_Unorm;
    gpu::Ref<gpu::Texture2D> texture;
    ASSERT_EQ(device->createTexture2D(td, nullptr, &texture), gpu::Result::Ok);
    gpu::Ref<gpu::SwapChain> chain;
    EXPECT_EQ(gl->createSwapChain(device, desc, &chain), gpu::Result::InvalidCall);
    texture.reset();
    ASSERT_EQ(gl->createSwapChain(device, desc, &chain), gpu::Result::Ok);
    // The device draws on the window's context now: a second swap chain for it is fine, one for
    // another window is not.
    gpu::Ref<gpu::SwapChain> again;
    EXPECT_EQ(gl->createSwapChain(device, desc, &again), gpu::Result::Ok);
    desc.outputWindow = windows[1];
    EXPECT_EQ(gl->createSwapChain(device, desc, &again), gpu::Result::InvalidArg);
    // And it still draws: a clear of the back buffer reads back.
    gpu::Ref<gpu::Texture2D> buffer;
    ASSERT_EQ(chain->getBuffer(0, &buffer), gpu::Result::Ok);
    gpu::Ref<gpu::RenderTargetView> view;
    ASSERT_EQ(device->createRenderTargetView(buffer, nullptr, &view), gpu::Result::Ok);
    const float colour[4] = {0, 1, 0, 1};
    device->immediateContext().clearRenderTargetView(view, colour);
    td.usage = gpu::Usage::Staging;
    td.bindFlags = 0;
    td.cpuAccessFlags = gpu::CpuAccess::Read;
    td.width = 64;
    td.height = 48;
    gpu::Ref<gpu::Texture2D> staging;
    ASSERT_EQ(device->createTexture2D(td, nullptr, &staging), gpu::Result::Ok);
    device->immediateContext().copyResource(staging.get(), buffer.get());
    gpu::MappedSubresource mapped;
    ASSERT_EQ(device->immediateContext().map(staging.get(), 0, gpu::MapType::Read, 0, &mapped), gpu::Result::Ok);
    const auto* p = static_cast<const uint8*>(mapped.data);
    EXPECT_EQ(p[0], 0);
    EXPECT_EQ(p[1], 255);
    device->immediateContext().unmap(staging.get(), 0);
    EXPECT_EQ(chain->present(0, 0), gpu::Result::Occluded); // hidden
  }
  for (SDL_Window* w : windows) SDL_DestroyWindow(w);
  SDL_Quit();
}

} // namespace
} // namespace tlv
