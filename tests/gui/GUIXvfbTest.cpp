// GUI windows on a real X server (Xvfb) under real pointer input: a button clicked through
// xdotool is pushed once, a button follows the pointer moved with no button held, and a window
// dragged by its title bar with the button held follows the pointer frame by frame.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "GUIFixture.hpp"
#include "XvfbSupport.hpp"
#include "app/EngineFactories.hpp"
#include "app/WindowProcedure.hpp"
#include "gui/GUI.hpp"
#include "input/Key.hpp"
#include "platform/window/Events.hpp"
#include "services/Window.hpp"

namespace tlv::test {
namespace {

class GUIOnXvfb : public ::testing::Test {
protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X server";
    FakeFonts::faces.clear();
    FakeFonts::faces[u"M+ 1p medium"] = {20, 20, 10};
    TalvoEngine::Factories f = EngineFactories();
    f.set<ITalvoWindow>([]() -> ITalvoWindow* { return new CWindow; });
    f.set<ITalvoInput>([]() -> ITalvoInput* {
      ScopedEnv fake("TLV_DEVICES_BACKEND", "fake");
      return new CInput;
    });
    f.set<ITalvoFont>([]() -> ITalvoFont* { return new FakeFonts; });
    engine_ = std::make_unique<TalvoEngine>(f);
    window_ = static_cast<CWindow*>(TalvoEngine::GetWindow());
    window_->setBufferResizer([](const Size&) { return true; });
    ASSERT_TRUE(window_->init());
    platform::window::SetEventHandler(detail::MainWindowProc);
    ASSERT_TRUE(TalvoEngine::GetCursor()->init());
    ASSERT_TRUE(TalvoEngine::GetInput()->init());
    graphics_ = static_cast<CD3D11*>(TalvoEngine::GetGraphics());
    ASSERT_TRUE(graphics_->init(D3D11Device::Settings{}) && graphics_->resizeBuffers({640, 480}));
    ASSERT_TRUE(TalvoEngine::GetFont()->init() && TalvoEngine::GetGUI()->init());
    title_ = ShowUnderOwnTitle(*window_, "gui-test");
    pointer_ = std::make_unique<WindowPointer>(*window_);
    ASSERT_TRUE(pointer_->focus());
  }
  void TearDown() override {
    platform::window::SetEventHandler(nullptr);
    engine_.reset();
    FakeFonts::faces.clear();
  }

  // One frame as the system closes it: the pump, the window's and the input's updates, then
  // the GUI's update and draw and the flush.
  void frame() {
    PumpWindowEvents();
    window_->update();
    TalvoEngine::GetInput()->update();
    graphics_->clear();
    TalvoEngine::GetGUI()->update();
    TalvoEngine::GetGUI()->draw();
    TalvoEngine::GetCursor()->draw();
    graphics_->flush();
    if (onFrame) onFrame();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  bool framesUntil(const std::function<bool()>& done) {
    return FramesUntil([&] { frame(); }, done);
  }

  ScopedEnv gpu_{"TLV_GPU_BACKEND", "fake"};
  std::unique_ptr<TalvoEngine> engine_;
  CWindow* window_ = nullptr;
  CD3D11* graphics_ = nullptr;
  std::unique_ptr<WindowPointer> pointer_;
  std::string title_;
  std::function<void()> onFrame;
};

TEST_F(GUIOnXvfb, AClickedButtonIsPushedInExactlyOneFrame) {
  // The face of the button is (115, 115) to (184, 138).
  GUI gui{GUIStyle()};
  gui.setPos({100, 100});
  gui.add(u"ok", std::make_shared<GUIButton>(u"OK"));
  const WidgetHandle<GUIButton> ok = gui.widget<GUIButton>(u"ok");
  int pushedFrames = 0;
  onFrame = [&] { pushedFrames += ok.pushed(); };

  ASSERT_EQ(Xdotool("search --sync --name '^" + title_ + "$' mousemove --window %1 130 120"), 0);
  ASSERT_TRUE(framesUntil([] { return TalvoEngine::GetInput()->getCursorState().client == Point{130, 120}; }));
  EXPECT_EQ(pushedFrames, 0);
  ASSERT_EQ(Xdotool("mousedown 1"), 0);
  EXPECT_TRUE(framesUntil([&] { return ok->pressed(); })) << TalvoEngine::GetInput()->getCursorState().client.x << ","
                                                          << TalvoEngine::GetInput()->getCursorState().client.y;
  ASSERT_EQ(Xdotool("mouseup 1"), 0);
  EXPECT_TRUE(framesUntil([] { return MouseL.released(); }));
  for (int i = 0; i < 30; ++i) frame();
  EXPECT_EQ(pushedFrames, 1);
  EXPECT_FALSE(ok->pressed());
}

// The pointer moved onto the face and off it again, no button held: the button is under the
// pointer exactly while the pointer is on its face.
TEST_F(GUIOnXvfb, AButtonIsUnderThePointerOnlyWhileThePointerIsOnItsFace) {
  GUI gui{GUIStyle()};
  gui.setPos({100, 100});
  gui.add(u"ok", std::make_shared<GUIButton>(u"OK"));
  const WidgetHandle<GUIButton> ok = gui.widget<GUIButton>(u"ok");
  const struct {
    Point at;
    bool over;
  } moves[] = {{{50, 50}, false},   {{130, 120}, true}, {{184, 138}, true},
               {{185, 138}, false}, {{115, 115}, true}, {{300, 300}, false}};
  for (const auto& m : moves) {
    SCOPED_TRACE(std::to_string(m.at.x) + "," + std::to_string(m.at.y));
    ASSERT_TRUE(pointer_->set(m.at, false));
    frame();
    frame();
    EXPECT_EQ(ok->mouseOver(), m.over);
    EXPECT_FALSE(ok->pressed());
  }
}

// Pressed on the title bar and moved with the button held, the window follows the pointer from
// the next frame on, one step after another; after the release it stays where it was let go.
TEST_F(GUIOnXvfb, AWindowDraggedByItsTitleBarFollowsThePointerWhileTheButtonIsHeld) {
  GUI gui{GUIStyle()};
  gui.setTitle(u"設定");
  gui.setPos({100, 100});
  gui.add(u"ok", std::make_shared<GUIButton>(u"OK"));
  frame();
  const Point grip{110, 105}; // on the title bar
  ASSERT_TRUE(pointer_->set(grip, false));
  frame();
  ASSERT_TRUE(pointer_->set(grip, true));
  frame();
  const Point steps[] = {{130, 120}, {180, 160}, {260, 230}, {240, 300}};
  for (const Point& p : steps) {
    SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
    ASSERT_TRUE(pointer_->set(p, true));
    frame();
    EXPECT_EQ(gui.pos(), (Point{100, 100} + p - grip));
    frame();
    EXPECT_EQ(gui.pos(), (Point{100, 100} + p - grip)) << "held still";
  }
  ASSERT_TRUE(pointer_->set(steps[3], false));
  frame();
  const Point dropped = gui.pos();
  EXPECT_EQ(dropped, (Point{100, 100} + steps[3] - grip));
  ASSERT_TRUE(pointer_->set({400, 400}, false));
  frame();
  frame();
  EXPECT_EQ(gui.pos(), dropped) << "released";
}

} // namespace
} // namespace tlv::test
