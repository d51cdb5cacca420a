// Typed keys and mouse buttons on a real X server (Xvfb) reach the input component's frames.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include <unistd.h>

#include "XvfbSupport.hpp"
#include "app/CWindow.hpp"
#include "app/TalvoEngine.hpp"
#include "app/Window.hpp"
#include "app/WindowProcedure.hpp"
#include "core/TextConversion.hpp"
#include "input/CInput.hpp"
#include "input/Key.hpp"
#include "platform/devices/fake/FakeDevices.hpp"
#include "platform/window/Events.hpp"

namespace tlv {
namespace {

using test::FramesUntil;
using test::PumpWindowEvents;
using test::Xdotool;

TEST(InputOnXvfb, ATypedLetterAndALeftClickArriveInTheFrames) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X server";
  TalvoEngine::Factories f;
  f.set<ITalvoWindow>([]() -> ITalvoWindow* { return new CWindow; });
  f.set<ITalvoInput>([]() -> ITalvoInput* { return new CInput(std::make_unique<platform::devices::FakeDevices>()); });
  TalvoEngine engine(f);
  auto& window = *static_cast<CWindow*>(TalvoEngine::GetWindow());
  window.setBufferResizer([](const Size&) { return true; });
  ASSERT_TRUE(window.init());
  platform::window::SetEventHandler(detail::MainWindowProc);
  ITalvoInput& input = *TalvoEngine::GetInput();
  ASSERT_TRUE(input.init());

  // One frame: the window thread's pump, the window's and the input's updates.
  const auto frame = [&] {
    PumpWindowEvents();
    window.update();
    input.update();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  };
  const auto framesUntil = [&](const std::function<bool()>& done) { return FramesUntil(frame, done); };

  window.show();
  const std::string title = "input-test-" + std::to_string(getpid());
  window.setTitle(FromUTF8(title));
  framesUntil([] { return false; });
  const std::string find = "search --sync --name '^" + title + "$' ";
  ASSERT_EQ(Xdotool(find + "windowfocus --sync %1 mousemove --window %1 40 30"), 0);
  ASSERT_TRUE(framesUntil([] { return Window::IsActive(); }));

  ASSERT_EQ(Xdotool("keydown a"), 0);
  String text;
  bool clicked = false;
  EXPECT_TRUE(framesUntil([&] {
    text += input.getTextInput();
    clicked |= Key{0, 0, 0x41}.clicked();
    return clicked && !text.empty();
  }));
  EXPECT_EQ(text, u"a");
  Xdotool("keyup a");

  ASSERT_EQ(Xdotool("mousedown 1"), 0);
  EXPECT_TRUE(framesUntil([] { return MouseL.clicked(); }));
  EXPECT_EQ(input.getCursorState().client, (Point{40, 30}));
  Xdotool("mouseup 1");
  EXPECT_TRUE(framesUntil([] { return MouseL.released(); }));
  platform::window::SetEventHandler(nullptr);
}

} // namespace
} // namespace tlv
