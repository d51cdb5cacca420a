// A GUI button on a real X server (Xvfb), clicked through xdotool: the frames see it pushed once.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include <unistd.h>

#include "GUIFixture.hpp"
#include "XvfbSupport.hpp"
#include "app/Window.hpp"
#include "app/WindowProcedure.hpp"
#include "core/TextConversion.hpp"
#include "gui/GUI.hpp"
#include "input/Key.hpp"
#include "platform/window/Events.hpp"

namespace tlv::test {
namespace {

TEST(GUIOnXvfb, AClickedButtonIsPushedInExactlyOneFrame) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X server";
  FakeFonts::faces.clear();
  FakeFonts::faces[u"M+ 1p medium"] = {20, 20, 10};
  test::ScopedEnv gpu("TLV_GPU_BACKEND", "fake");
  TalvoEngine::Factories f;
  f.set<ITalvoWindow>([]() -> ITalvoWindow* { return new CWindow; });
  f.set<ITalvoInput>([]() -> ITalvoInput* { return new CInput(std::make_unique<platform::devices::FakeDevices>()); });
  f.set<ITalvoFont>([]() -> ITalvoFont* { return new FakeFonts; });
  TalvoEngine engine(f);
  auto& window = *static_cast<CWindow*>(TalvoEngine::GetWindow());
  window.setBufferResizer([](const Size&) { return true; });
  ASSERT_TRUE(window.init());
  platform::window::SetEventHandler(detail::MainWindowProc);
  ASSERT_TRUE(TalvoEngine::GetCursor()->init());
  ASSERT_TRUE(TalvoEngine::GetInput()->init());
  auto& graphics = *static_cast<CD3D11*>(TalvoEngine::GetGraphics());
  ASSERT_TRUE(graphics.init(D3D11Device::Settings{}) && graphics.resizeBuffers({640, 480}));
  ASSERT_TRUE(TalvoEngine::GetFont()->init() && TalvoEngine::GetGUI()->init());

  // The face of the button is (115, 115) to (184, 138).
  GUI gui{GUIStyle()};
  gui.setPos({100, 100});
  gui.add(u"ok", std::make_shared<GUIButton>(u"OK"));
  const WidgetHandle<GUIButton> ok = gui.widget<GUIButton>(u"ok");

  int pushedFrames = 0;
  const auto frame = [&] {
    PumpWindowEvents();
    window.update();
    TalvoEngine::GetInput()->update();
    graphics.clear();
    TalvoEngine::GetGUI()->update();
    TalvoEngine::GetGUI()->draw();
    TalvoEngine::GetCursor()->draw();
    graphics.flush();
    pushedFrames += ok.pushed();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  };
  const auto framesUntil = [&](const std::function<bool()>& done) { return FramesUntil(frame, done); };

  window.show();
  const std::string title = "gui-test-" + std::to_string(getpid());
  window.setTitle(FromUTF8(title));
  framesUntil([] { return false; });
  const std::string find = "search --sync --name '^" + title + "$' ";
  ASSERT_EQ(Xdotool(find + "windowfocus --sync %1 mousemove --window %1 130 120"), 0);
  ASSERT_TRUE(framesUntil([&] { return Window::IsActive(); }));
  EXPECT_EQ(pushedFrames, 0);

  ASSERT_EQ(Xdotool("mousedown 1"), 0);
  EXPECT_TRUE(framesUntil([&] { return ok->pressed(); })) << TalvoEngine::GetInput()->getCursorState().client.x << ","
                                                          << TalvoEngine::GetInput()->getCursorState().client.y;
  ASSERT_EQ(Xdotool("mouseup 1"), 0);
  EXPECT_TRUE(framesUntil([] { return MouseL.released(); }));
  for (int i = 0; i < 30; ++i) frame();
  EXPECT_EQ(pushedFrames, 1);
  EXPECT_FALSE(ok->pressed());
  platform::window::SetEventHandler(nullptr);
  FakeFonts::faces.clear();
}

} // namespace
} // namespace tlv::test
