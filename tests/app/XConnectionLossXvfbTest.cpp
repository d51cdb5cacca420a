// The program's X connection killed by another client (xdotool windowkill, as a window manager
// kills a client): the window thread goes on without the display, and a loss it cannot go on
// from ends the process with its log closed. Each suite kills the connection of its process.
#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "ScopedEnv.hpp"
#include "ScriptedComponents.hpp"
#include "TestBinary.hpp"
#include "XProperties.hpp"
#include "XvfbSupport.hpp"
#include "app/CWindow.hpp"
#include "app/EngineEntry.hpp"
#include "app/System.hpp"
#include "core/TextConversion.hpp"
#include "image/Image.hpp"
#include "io/TempFolder.hpp"
#include "platform/gpu/Backend.hpp"
#include "platform/window/CallQueue.hpp"
#include "platform/window/Events.hpp"
#include "platform/window/sdl/SdlWindow.hpp"
#include "platform/window/sdl/XServer.hpp"
#include "services/Logger.hpp"

namespace tlv {
namespace {

using Clock = std::chrono::steady_clock;
using platform::window::XWindowLoss;

bool haveDisplay() { return std::getenv("DISPLAY") != nullptr; }

SDL_Window* sdlWindowOf(const ITalvoWindow& window) { return static_cast<SDL_Window*>(window.getHandle()); }

bool killClientOf(const ITalvoWindow& window) {
  return test::Xdotool("windowkill " + std::to_string(test::XWindowOf(sdlWindowOf(window)))) == 0;
}

// Pumps as the window thread does until `done` or `limit` has passed, noting a quit; whether
// `done` holds.
bool pumpUntil(const std::function<bool()>& done, bool* quit = nullptr,
               std::chrono::milliseconds limit = std::chrono::seconds(5)) {
  return test::FramesUntil(
      [quit] {
        platform::window::Event e;
        while (platform::window::Events().poll(e)) {
          if (e.type == platform::window::EventType::Quit && quit) *quit = true;
          platform::window::Dispatch(e);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      },
      done, limit);
}

// The window thread meets the loss while no other thread sends requests: the window is gone,
// the program is asked to end, and neither the window component nor the GL device on the window
// sends the display anything again, through the game's calls and the teardown.
TEST(XConnectionLossOnTheWindowThread, TheWindowIsGoneAndNothingSendsTheDisplayARequestAgain) {
  if (!haveDisplay()) GTEST_SKIP() << "no X server";
  gpu::Backend* gl = gpu::BackendNamed("gl");
  if (!gl) GTEST_SKIP() << "no OpenGL";
  int noticed = 0;
  // Stderr is captured when the loss comes: the end of a loss not survived says so on stdout.
  platform::window::SetConnectionLossHandlers({[&] { ++noticed; },
                                               [] {
                                                 std::fputs("the loss was not survived\n", stdout);
                                                 std::fflush(stdout);
                                                 return 3;
                                               }});
  auto window = std::make_unique<CWindow>();
  ASSERT_TRUE(window->init());
  window->show();
  SDL_Window* sdl = sdlWindowOf(*window);
  ASSERT_TRUE(pumpUntil([&] { return (SDL_GetWindowFlags(sdl) & SDL_WINDOW_SHOWN) != 0; }));

  // A device drawing into the window, current on this thread as during start-up; two frames.
  gpu::Ref<gpu::Device> device;
  ASSERT_EQ(gl->createDevice(nullptr, gpu::DriverType::Warp, 0, nullptr, 0, &device, nullptr), gpu::Result::Ok);
  gpu::SwapChainDesc desc;
  desc.width = 640;
  desc.height = 480;
  desc.outputWindow = window->getOutputWindow();
  gpu::Ref<gpu::SwapChain> chain;
  ASSERT_EQ(gl->createSwapChain(device, desc, &chain), gpu::Result::Ok);
  gpu::Ref<gpu::Texture2D> back;
  gpu::Ref<gpu::RenderTargetView> target;
  ASSERT_EQ(chain->getBuffer(0, &back), gpu::Result::Ok);
  ASSERT_EQ(device->createRenderTargetView(back, nullptr, &target), gpu::Result::Ok);
  gpu::Context& context = device->immediateContext();
  const float grey[4] = {0.5f, 0.5f, 0.5f, 1};
  for (int frame = 0; frame < 2; ++frame) {
    context.clearRenderTargetView(target, grey);
    ASSERT_EQ(chain->present(0, 0), gpu::Result::Ok);
  }

  // An event SDL answers with a request waits in front of the loss: SDL must not get to it.
  ASSERT_TRUE(test::ChangeRootProperty("TLV_CONNECTION_LOSS_TEST"));
  testing::internal::CaptureStderr();
  ASSERT_TRUE(killClientOf(*window));
  bool quit = false;
  EXPECT_TRUE(pumpUntil([] { return XWindowLoss::ConnectionLost(); }, &quit));
  EXPECT_EQ(noticed, 1);
  void* display = test::XDisplayOf(sdl);
  ASSERT_NE(display, nullptr);
  const unsigned long sent = test::RequestsSent(display);

  pumpUntil([&] { return quit; }, &quit);
  EXPECT_TRUE(quit) << "a lost window asks the program to end";
  EXPECT_FALSE(window->inputSnapshot().exists);
  EXPECT_FALSE(window->update());

  // What a frame of the game and the engine's end still ask of them.
  window->setTitle(u"gone");
  window->setPos({10, 20});
  window->resize({320, 240}, true);
  window->minimize();
  window->acceptDrops(false);
  window->setTopmost();
  EXPECT_FALSE(window->setIcon(Image(8, 8, Color{255, 0, 0, 255})));
  context.clearRenderTargetView(target, grey);
  context.omSetRenderTargets(1, &target, nullptr);
  context.draw(3, 0);
  EXPECT_EQ(chain->present(0, 0), gpu::Result::DeviceRemoved);
  gpu::Ref<gpu::Texture2D> late;
  gpu::Texture2DDesc lateDesc;
  lateDesc.width = lateDesc.height = 4;
  lateDesc.format = gpu::Format::R8G8B8A8_Unorm;
  lateDesc.bindFlags = gpu::BindFlag::ShaderResource;
  EXPECT_EQ(device->createTexture2D(lateDesc, nullptr, &late), gpu::Result::DeviceRemoved);
  device->releaseCurrent();
  EXPECT_FALSE(device->makeCurrent());
  target.reset();
  back.reset();
  chain.reset();
  device.reset();
  window->destroy();
  const auto aWhile = std::chrono::milliseconds(200);
  pumpUntil([] { return false; }, nullptr, aWhile);
  window.reset();
  pumpUntil([] { return false; }, nullptr, aWhile);

  EXPECT_EQ(test::RequestsSent(display), sent) << "requests were made on the lost connection";
  const std::string printed = testing::internal::GetCapturedStderr();
  EXPECT_EQ(printed.find("X connection"), std::string::npos) << printed;
  EXPECT_EQ(printed.find("XIO"), std::string::npos) << printed;
  EXPECT_EQ(printed.find("Xlib"), std::string::npos) << printed;
  platform::window::SetConnectionLossHandlers({});
}

// The engine over the real window, on a graphics component that sends nothing: the window thread
// survives the loss, the game's loop ends, and the program ends as a run ends, with status 0. The
// kill runs on the window thread, between its reads, as it does when the game draws nothing. A
// loss not survived ends the process with status 0 too, so the run is a child's that says how it
// ended.
TEST(XConnectionLossInARun, TheRunEndsWithTheEnginesEndLinesAndStatusZero) {
  if (!haveDisplay()) GTEST_SKIP() << "no X server";
  const auto run = [] {
    test::ScopedEnv uiBackend("TLV_UI_BACKEND", "fake");
    detail::LogRecorder log;
    detail::EntryOptions o;
    o.factories = test::RealWindowFactories();
    bool killed = false, endedByUpdate = false;
    o.main = [&] {
      const auto end = Clock::now() + std::chrono::seconds(10);
      while (Clock::now() < end) {
        if (!System::Update()) {
          endedByUpdate = true;
          break;
        }
        if (!killed && (SDL_GetWindowFlags(sdlWindowOf(*TalvoEngine::GetWindow())) & SDL_WINDOW_SHOWN)) {
          platform::window::Call([&] { killed = killClientOf(*TalvoEngine::GetWindow()); });
          if (!killed) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    };
    const int status = detail::runEngine(o);
    std::string wrong;
    if (status != 0) wrong += " status " + std::to_string(status) + ";";
    if (!killed) wrong += " xdotool failed;";
    if (!endedByUpdate) wrong += " System::Update went on;";
    for (const char16_t* line :
         {u"X サーバーとの接続が切れました。", u"メインスレッドを終了しました。", u"ウィンドウ表示を終了しました。",
          u"ウィンドウクラスの登録を解除しました。", u"エンジンを終了しました。"})
      if (!log.hasText(line)) wrong += " missing " + ToUTF8(line) + ";";
    std::fprintf(stderr, "%s\n", wrong.empty() ? "the run ended as runs end" : ("wrong:" + wrong).c_str());
    std::_Exit(wrong.empty() ? 0 : 1);
  };
  EXPECT_EXIT(run(), testing::ExitedWithCode(0), "the run ended as runs end");
}

// The GL driver's own connection to the window's server, its client killed while the driver
// waits for the server's answer, as it does in the middle of a swap.
void killTheDriversConnection() {
  const auto driver = platform::window::DriverConnectionOf(sdlWindowOf(*TalvoEngine::GetWindow()));
  if (!driver || !test::KillClientOfConnection(driver->display)) return;
  test::Sync(driver->display);
}

// Graphics whose start, after the window's, meets the loss.
struct KilledDuringStartUp : test::AnySizeGraphics {
  bool init() override {
    killTheDriversConnection();
    return false;
  }
};

// The GL driver's connection lost in the middle of its request cannot be survived: the program
// ends at once, with the line and the log's closing block on the disk, and the status the run
// gives: 255 while the engine starts, 0 once the game runs.
TEST(XConnectionLossOfTheDriver, TheProgramEndsAtOnceWithItsLogClosedAndTheRunsStatus) {
  if (!haveDisplay()) GTEST_SKIP() << "no X server";
  const struct {
    const char* when;
    bool duringStartUp;
    int status;
  } table[] = {{"during start-up", true, 255}, {"in the run", false, 0}};
  for (const auto& row : table) {
    SCOPED_TRACE(row.when);
    test::TempFolder folder;
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(folder.native());
    const auto run = [&] {
      test::ScopedEnv uiBackend("TLV_UI_BACKEND", "fake");
      detail::EntryOptions o;
      o.factories = test::RealWindowFactories();
      if (row.duringStartUp)
        o.factories.set<ITalvoGraphics>([]() -> ITalvoGraphics* { return new KilledDuringStartUp; });
      o.main = [] {
        System::Update();
        killTheDriversConnection();
      };
      detail::runEngine(o);
    };
    EXPECT_EXIT(run(), testing::ExitedWithCode(row.status),
                "X サーバーとの接続が切れたため、アプリケーションを終了します。");
    const std::string written = folder.contents(test::BinaryName() + "_log.html");
    std::filesystem::current_path(previous);
    EXPECT_NE(written.find("<p class=\"error\">X サーバーとの接続が切れたため、アプリケーションを終了します。</p>"),
              std::string::npos);
    EXPECT_TRUE(written.ends_with("</body>\n</html>"))
        << written.substr(written.size() > 200 ? written.size() - 200 : 0);
    EXPECT_EQ(written.find("メインスレッドを終了しました。"), std::string::npos);
  }
}

} // namespace
} // namespace tlv
