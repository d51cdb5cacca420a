// The graphics component on OpenGL (llvmpipe through EGL surfaceless): clear, flush, present,
// capture, screenshots, resizing, multisampling and the context's move to another thread.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

#include "app/EngineFactories.hpp"
#include "core/TextConversion.hpp"
#include "graphics/CD3D11.hpp"
#include "image/Image.hpp"
#include "io/FileSystem.hpp"
#include "platform/gpu/gl/GLBackend.hpp"
#include "services/Logger.hpp"
#include "services/TalvoEngine.hpp"

namespace tlv {
namespace {

namespace fs = std::filesystem;

// Compares exactly, alpha included, since a cleared frame involves no blending or filtering. Wrong
// pixels are counted and reported once instead of one failure per pixel. The size is asserted
// first so that the loops stay inside the image.
void expectBackground(const Image& image, int32 width, int32 height) {
  ASSERT_EQ(image.width(), width);
  ASSERT_EQ(image.height(), height);
  size_t wrong = 0;
  for (int32 y = 0; y < height; ++y)
    for (int32 x = 0; x < width; ++x) {
      const Color c = image[y][x];
      wrong += c.r != 11 || c.g != 22 || c.b != 33 || c.a != 255;
    }
  EXPECT_EQ(wrong, 0u);
}

class PresentOnGL : public ::testing::Test {
protected:
  // Runs once before the first test, ahead of any engine the fixture builds, so the environment is
  // already without a display when the graphics start.
  static void SetUpTestSuite() { unsetenv("DISPLAY"); }
  void SetUp() override { ASSERT_TRUE(graphics_.init(D3D11Device::Settings{})); }
  // The key source is static and outlives the test, while the lambda set in one test refers to its
  // local variables. It has to be cleared before another frame could call it.
  void TearDown() override { D3D11SwapChain::SetCaptureKeySource(nullptr); }
  // Stops at the first step that fails, so true means that all three succeeded in this order.
  bool frame() { return graphics_.clear() && graphics_.flush() && graphics_.present(); }

  // Declared before the engine so that messages from its start-up are recorded. The members after
  // it depend on the order too: graphics_ is fetched from the engine just built.
  detail::LogRecorder log_;
  TalvoEngine engine_{EngineFactories()};
  CD3D11& graphics_ = *static_cast<CD3D11*>(TalvoEngine::GetGraphics());
};

TEST_F(PresentOnGL, TheSoftwareRasteriserCountsAsTheSoftwareDevice) {
  bool warp = false;
  for (const auto& e : log_.entries()) warp = warp || e.text == u"Direct3D 11 driver type: WARP (feature level: 11_0)";
  EXPECT_TRUE(warp);
  // Multisampling is off for the software device, which is why the count stays at 1 here.
  EXPECT_FALSE(graphics_.getDevice()->msaaAllowed());
  EXPECT_EQ(graphics_.getMultiSample()->count, 1u);
  EXPECT_EQ(graphics_.getMultiSample()->quality, 0u);
}

TEST_F(PresentOnGL, ClearPresentAndCaptureGiveTheBackgroundEverywhere) {
  ASSERT_TRUE(frame());
  ASSERT_TRUE(graphics_.getSwapChain()->captureScreen());
  expectBackground(graphics_.getSwapChain()->capturedImage(), 640, 480);
}

TEST_F(PresentOnGL, TwoScreenshotRequestsWriteOneFile) {
  // The process id keeps runs that go on at the same time out of each other's directory.
  const fs::path dir = fs::temp_directory_path() / ("tlv-shots-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const String first = FromUTF8((dir / "first.png").string());
  const String second = FromUTF8((dir / "second.png").string());
  graphics_.getSwapChain()->requestScreenshot(first);
  // Asked for while the first request is still pending. The first path is kept, and the frame that
  // serves it leaves nothing pending.
  graphics_.getSwapChain()->requestScreenshot(second);
  ASSERT_TRUE(frame());
  EXPECT_FALSE(graphics_.getSwapChain()->pendingScreenshot());
  EXPECT_TRUE(fs::exists(dir / "first.png"));
  EXPECT_FALSE(fs::exists(dir / "second.png"));
  expectBackground(Image(first), 640, 480);
  fs::remove_all(dir);
}

TEST_F(PresentOnGL, PrintScreenSavesUnderScreenshot) {
  const fs::path folder = fs::path(ToUTF8(FileSystem::InitialPath())) / "Screenshot";
  const auto pngs = [&] {
    size_t n = 0;
    // A missing folder counts as no files, since the first screenshot may be what creates it.
    if (fs::exists(folder))
      for (const auto& e : fs::directory_iterator(folder)) n += e.path().extension() == ".png";
    return n;
  };
  const size_t before = pngs();
  bool once = true;
  // Reports the key as clicked on the first query only. Two frames follow, so a click that was
  // remembered would show as a second file.
  D3D11SwapChain::SetCaptureKeySource([&] {
    CaptureKeys k;
    k.printScreenClicked = once;
    once = false;
    return k;
  });
  ASSERT_TRUE(frame());
  ASSERT_TRUE(frame());
  EXPECT_EQ(pngs(), before + 1);
  for (const auto& e : fs::directory_iterator(folder)) {
    const std::string name = e.path().stem().string();
    // yyyyMMdd-HHmmss-SSS
    ASSERT_EQ(name.size(), 19u);
    // Eight digits, a dash, six digits, a dash and three digits make the 19 characters, with the
    // dashes at 8 and 15.
    EXPECT_EQ(name[8], '-');
    EXPECT_EQ(name[15], '-');
    expectBackground(Image(FromUTF8(e.path().string())), 640, 480);
    fs::remove(e.path());
  }
}

TEST_F(PresentOnGL, ResizeThenCapture) {
  ASSERT_TRUE(graphics_.resizeBuffers({800, 600}));
  // A new frame is drawn after the resize, so the capture shows the background across the whole
  // new size.
  ASSERT_TRUE(frame());
  ASSERT_TRUE(graphics_.getSwapChain()->captureScreen());
  expectBackground(graphics_.getSwapChain()->capturedImage(), 800, 600);
}

TEST_F(PresentOnGL, TheContextMovesToAnotherThreadAndBack) {
  D3D11Device& device = *graphics_.getDevice();
  // An OpenGL context can be current on only one thread at a time, so this thread gives it up
  // before the other takes it, and the other does the same before it ends.
  device.releaseCurrent();
  bool ok = false;
  std::thread user([&] {
    // Leaves ok false, so the failure is reported on the main thread.
    if (!device.makeCurrent()) return;
    ok = frame() && graphics_.getSwapChain()->captureScreen();
    device.releaseCurrent();
  });
  // The join comes before ok is read and before the context is taken back, so neither is touched
  // by two threads at once.
  user.join();
  ASSERT_TRUE(device.makeCurrent());
  EXPECT_TRUE(ok);
  expectBackground(graphics_.getSwapChain()->capturedImage(), 640, 480);
}

// Does not use the fixture, whose SetUp() would initialise the graphics before the software device
// is made to count as hardware.
TEST(PresentOnGLMultisampled, FourSamplesResolveIntoTheBackBuffer) {
  unsetenv("DISPLAY");
  gpu::SetSoftwareCountsAsHardware(true);
  {
    // The inner block destroys the engine before the setting is put back, so it holds for the
    // engine's whole life.
    TalvoEngine engine{EngineFactories()};
    CD3D11& graphics = *static_cast<CD3D11*>(TalvoEngine::GetGraphics());
    ASSERT_TRUE(graphics.init(D3D11Device::Settings{}));
    EXPECT_EQ(graphics.getMultiSample()->count, 4u);
    // The scene texture itself has four samples, so the exact background in the capture shows that
    // they were resolved on the way to the back buffer.
    EXPECT_EQ(detail::textureSampleCount(graphics.getRenderTarget()->sceneTexture().id()), 4u);
    ASSERT_TRUE(graphics.clear() && graphics.flush() && graphics.present());
    ASSERT_TRUE(graphics.getSwapChain()->captureScreen());
    expectBackground(graphics.getSwapChain()->capturedImage(), 640, 480);
  }
  gpu::SetSoftwareCountsAsHardware(false);
}

} // namespace
} // namespace tlv
