// Typed keys and mouse buttons on a real X server (Xvfb) reach the input component's frames.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include <unistd.h>

#include "app/CWindow.hpp"
#include "app/Window.hpp"
#include "app/TalvoEngine.hpp"
#include "app/WindowProcedure.hpp"
#include "core/TextConversion.hpp"
#include "input/CInput.hpp"
#include "input/Key.hpp"
#include "platform/devices/fake/FakeDevices.hpp"
#include "platform/window/Events.hpp"

namespace tlv {
namespace {

using Clock = std::chrono::steady_clock;

int xdotool(const std::string& arguments) {
  // The search reads every top-level window; one of another test closing meanwhile fails it.
  int status = -1;
  for (int attempt = 0; attempt < 5 && status != 0; ++attempt) status = std::system(("xdotool " + arguments).c_str());
  return status;
}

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
    platform::window::Event e;
    while (platform::window::Events().poll(e)) platform::window::Dispatch(e);
    window.update();
    input.update();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  };
  const auto framesUntil = [&](auto done) {
    const auto end = Clock::now() + std::chrono::seconds(3);
    while (Clock::now() < end) {
      frame();
      if (done()) return true;
    }
    return false;
  };

  window.show();
  const std::string title = "input-test-" + std::to_string(getpid());
  window.setTitle(FromUTF8(title));
  framesUntil([] { return false; });
  const std::string find = "search --sync --name '^" + title + "$' ";
  ASSERT_EQ(xdotool(find + "windowfocus --sync %1 mousemove --window %1 40 30"), 0);
  ASSERT_TRUE(framesUntil([] { return Window::IsActive(); }));

  ASSERT_EQ(xdotool("keydown a"), 0);
  String text;
  bool clicked = false;
  EXPECT_TRUE(framesUntil([&] {
    text += input.getTextInput();
    clicked |= Key{0, 0, 0x41}.clicked();
    return clicked && !text.empty();
  }));
  EXPECT_EQ(text, u"a");
  xdotool("keyup a");

  ASSERT_EQ(xdotool("mousedown 1"), 0);
  EXPECT_TRUE(framesUntil([] { return MouseL.clicked(); }));
  EXPECT_EQ(input.getCursorState().client, (Point{40, 30}));
  xdotool("mouseup 1");
  EXPECT_TRUE(framesUntil([] { return MouseL.released(); }));
  platform::window::SetEventHandler(nullptr);
}

} // namespace
} // namespace tlv
