// Typed keys, mouse buttons and pointer motion on a real X server (Xvfb) reach the input
// component's frames: the test thread pumps the window's events and runs the updates.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "ScopedEnv.hpp"
#include "XvfbSupport.hpp"
#include "app/CWindow.hpp"
#include "app/EngineFactories.hpp"
#include "app/WindowProcedure.hpp"
#include "graphics/D3D11SwapChain.hpp"
#include "input/CInput.hpp"
#include "input/Cursor.hpp"
#include "input/Key.hpp"
#include "platform/gpu/Backend.hpp"
#include "platform/window/Backend.hpp"
#include "platform/window/Events.hpp"
#include "services/TalvoEngine.hpp"
#include "services/Window.hpp"

namespace tlv {
namespace {

using test::FramesUntil;
using test::PumpWindowEvents;
using test::Xdotool;

class InputOnXvfb : public ::testing::Test {
protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X server";
    TalvoEngine::Factories f = EngineFactories();
    f.set<ITalvoWindow>([]() -> ITalvoWindow* { return new CWindow; });
    f.set<ITalvoInput>([]() -> ITalvoInput* {
      test::ScopedEnv fake("TLV_DEVICES_BACKEND", "fake");
      return new CInput;
    });
    engine_ = std::make_unique<TalvoEngine>(f);
    window_ = static_cast<CWindow*>(TalvoEngine::GetWindow());
    window_->setBufferResizer([](const Size&) { return true; });
    ASSERT_TRUE(window_->init());
    platform::window::SetEventHandler(detail::MainWindowProc);
    ASSERT_TRUE(input().init());
    title_ = test::ShowUnderOwnTitle(*window_, "input-test");
    pointer_ = std::make_unique<test::WindowPointer>(*window_);
    ASSERT_TRUE(pointer_->focus());
  }
  void TearDown() override {
    platform::window::SetEventHandler(nullptr);
    engine_.reset();
  }

  ITalvoInput& input() { return *TalvoEngine::GetInput(); }
  const CursorState& cursor() { return input().getCursorState(); }
  Point clientOrigin() const { return {window_->inputSnapshot().client.x, window_->inputSnapshot().client.y}; }

  // One frame: the window thread's pump, the window's and the input's updates.
  void frame() {
    PumpWindowEvents();
    window_->update();
    input().update();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  bool framesUntil(const std::function<bool()>& done) {
    return FramesUntil([&] { frame(); }, done);
  }

  std::unique_ptr<TalvoEngine> engine_;
  CWindow* window_ = nullptr;
  std::unique_ptr<test::WindowPointer> pointer_;
  std::string title_;
};

TEST_F(InputOnXvfb, ATypedLetterAndALeftClickArriveInTheFrames) {
  ASSERT_EQ(Xdotool("search --sync --name '^" + title_ + "$' mousemove --window %1 40 30"), 0);
  ASSERT_EQ(Xdotool("keydown a"), 0);
  String text;
  bool clicked = false;
  EXPECT_TRUE(framesUntil([&] {
    text += input().getTextInput();
    clicked |= Key{0, 0, 0x41}.clicked();
    return clicked && !text.empty();
  }));
  EXPECT_EQ(text, u"a");
  Xdotool("keyup a");

  ASSERT_EQ(Xdotool("mousedown 1"), 0);
  EXPECT_TRUE(framesUntil([] { return MouseL.clicked(); }));
  EXPECT_EQ(cursor().client, (Point{40, 30}));
  Xdotool("mouseup 1");
  EXPECT_TRUE(framesUntil([] { return MouseL.released(); }));
}

// Each move with no button held, by the pointer device and by warps: the next frames show the
// cursor there, in client and screen coordinates, over the rectangle it is in, and on or off the
// client area.
TEST_F(InputOnXvfb, PointerMotionWithoutAButtonMovesTheCursorFrameByFrame) {
  const Rect box{100, 80, 120, 60};
  const Point moves[] = {{40, 30}, {150, 100}, {219, 139}, {220, 139}, {600, 450}, {-30, 200}, {60, 470}};
  test::XTestInput& pointer = pointer_->input();
  for (const bool warp : {false, true}) {
    SCOPED_TRACE(warp ? "warped" : "moved by the device");
    Point before = cursor().client;
    for (const Point& p : moves) {
      SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
      if (warp)
        pointer.warpTo(clientOrigin() + p);
      else
        pointer.moveTo(clientOrigin() + p);
      ASSERT_TRUE(framesUntil([&] { return cursor().client == p; }))
          << "the cursor stayed at " << cursor().client.x << "," << cursor().client.y;
      EXPECT_EQ(cursor().previousClient, before);
      EXPECT_EQ(cursor().screen, clientOrigin() + p);
      EXPECT_EQ(Cursor::Pos(), p);
      EXPECT_EQ(box.mouseOver(), box.contains(p));
      const bool onClient = Window::ClientRect().contains(p);
      EXPECT_EQ(cursor().onClientRect, onClient);
      EXPECT_EQ(Window::GetState().cursorOnClient, onClient);
      EXPECT_FALSE(MouseL.pressed());
      before = p;
    }
  }
}

// Two moves between two updates: the frame's cursor is at the second, and the point passed on
// the way is the first (the motion's history), not the midpoint.
TEST_F(InputOnXvfb, ThePointPassedBetweenTwoFramesIsTheOneTheMotionWentThrough) {
  pointer_->moveOnScreen(clientOrigin() + Point{20, 20});
  ASSERT_TRUE(framesUntil([&] { return cursor().client == Point{20, 20}; }));
  const struct { Point via, to; } paths[] = {{{300, 40}, {60, 60}}, {{100, 400}, {500, 200}}};
  for (const auto& path : paths) {
    const Point from = cursor().client;
    pointer_->moveOnScreen(clientOrigin() + path.via);
    pointer_->moveOnScreen(clientOrigin() + path.to);
    ASSERT_TRUE(pointer_->waitFor(clientOrigin() + path.to));
    frame();
    EXPECT_EQ(cursor().client, path.to);
    EXPECT_EQ(cursor().previousClient, from);
    EXPECT_EQ(cursor().betweenClient, path.via);
  }
}

// A game's thread draws frames into the window through the GL device, on an X connection of its
// own, while a person moves the pointer with no button, presses, drags with the button held and
// lets go: every frame's cursor and left button are as the server had them, the press and the
// release each come in exactly one frame, and a frame is drawn between each input and the frame
// that sees it. Then another client
// destroys the window: the frames see it gone, and the game's presents keep returning.
// Its own suite, so its own process: the window it destroys takes no later test's with it.
class InputOnXvfbUntilTheWindowGoes : public InputOnXvfb {};

TEST_F(InputOnXvfbUntilTheWindowGoes, WhileAGameThreadDrawsIntoTheWindowMotionAHeldDragAndTheWindowsEndReachTheFrames) {
  if (!gpu::BackendNamed("gl")) GTEST_SKIP() << "no OpenGL";
  test::FramesIntoWindow game(*window_);
  ASSERT_TRUE(framesUntil([&] { return game.presented() >= 5 || game.refused() > 0 || game.failedToStart(); }));
  ASSERT_FALSE(game.failedToStart()) << "no GL device on the window";

  const struct {
    Point at;
    bool held;
  } steps[] = {{{40, 30}, false},  {{200, 120}, false}, {{200, 120}, true}, {{260, 150}, true},
               {{330, 200}, true}, {{330, 200}, false}, {{100, 400}, false}};
  test::XTestInput& pointer = pointer_->input();
  bool held = false;
  int clicks = 0, releases = 0;
  for (const auto& step : steps) {
    SCOPED_TRACE(std::to_string(step.at.x) + "," + std::to_string(step.at.y) + (step.held ? " held" : ""));
    if (step.at != cursor().client) pointer.moveTo(clientOrigin() + step.at);
    if (step.held != held) pointer.button(1, held = step.held);
    const int drawn = game.presented();
    ASSERT_TRUE(framesUntil([&] {
      clicks += MouseL.clicked();
      releases += MouseL.released();
      return cursor().client == step.at && MouseL.pressed() == step.held && game.presented() > drawn;
    })) << "the frame saw "
        << cursor().client.x << "," << cursor().client.y << (MouseL.pressed() ? " held" : "");
  }
  for (int i = 0; i < 5; ++i) {
    frame();
    clicks += MouseL.clicked();
    releases += MouseL.released();
  }
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(releases, 1);
  EXPECT_EQ(game.refused(), 0);

  ASSERT_EQ(Xdotool("search --sync --name '^" + title_ + "$' windowclose"), 0);
  EXPECT_TRUE(framesUntil([&] { return !window_->inputSnapshot().exists; })) << "the frames did not see the window go";
  EXPECT_FALSE(window_->update());
  const int calls = game.presented() + game.refused();
  EXPECT_TRUE(framesUntil([&] { return game.presented() + game.refused() >= calls + 5; }))
      << "the game's presents stopped returning after the window went";
}

// Ctrl+PrintScreen and PrintScreen pressed for 50 ms and released between two updates, six
// times: the frame capture sees each press, one a frame, with Ctrl as it was held for it.
TEST_F(InputOnXvfb, QuickCaptureShortcutsEachCountWithTheirCtrl) {
  auto& keys = pointer_->input();
  const bool ctrls[] = {true, true, false, true, false, true};
  for (const bool ctrl : ctrls) {
    if (ctrl) keys.key("Control_L", true);
    keys.key("Print", true);
    keys.key("Print", false, 50);
    if (ctrl) keys.key("Control_L", false);
  }
  // A key held after them: once the window has it, it has had every press before it.
  keys.key("b", true);
  ASSERT_TRUE(FramesUntil(PumpWindowEvents, [&] { return window_->inputSnapshot().keys[0x42]; }));
  keys.key("b", false);
  for (std::size_t i = 0; i < std::size(ctrls); ++i) {
    frame();
    const CaptureKeys k = D3D11SwapChain::ReadCaptureKeys();
    EXPECT_TRUE(k.printScreenClicked) << "press " << i;
    EXPECT_EQ(k.ctrlPressed, ctrls[i]) << "press " << i;
  }
  frame();
  EXPECT_FALSE(D3D11SwapChain::ReadCaptureKeys().printScreenClicked);
}

} // namespace
} // namespace tlv
