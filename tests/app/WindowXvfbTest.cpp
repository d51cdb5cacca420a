// The main window, its clipboard and a whole engine run on a real X server (Xvfb).
#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <unistd.h>

#include "ScopedEnv.hpp"
#include "ScriptedComponents.hpp"
#include "XProperties.hpp"
#include "XvfbSupport.hpp"
#include "app/CClipboard.hpp"
#include "app/CDialog.hpp"
#include "app/CDragdrop.hpp"
#include "app/CMessageBox.hpp"
#include "app/CWindow.hpp"
#include "app/EngineEntry.hpp"
#include "app/System.hpp"
#include "app/WindowProcedure.hpp"
#include "core/TextConversion.hpp"
#include "graphics/CD3D11.hpp"
#include "platform/gpu/Backend.hpp"
#include "platform/ui/MessageBox.hpp"
#include "platform/ui/fake/FakeBackend.hpp"
#include "platform/window/AppEvents.hpp"
#include "platform/window/CallQueue.hpp"
#include "platform/window/Events.hpp"
#include "platform/window/sdl/SdlWindow.hpp"
#include "platform/window/sdl/XServer.hpp"
#include "services/Logger.hpp"

namespace tlv {
namespace {

using Clock = std::chrono::steady_clock;

// Each test asks this first and skips without a display, so the suite can also run on machines
// with no X server.
bool haveDisplay() { return std::getenv("DISPLAY") != nullptr; }

// Asks SDL for the flags at the moment of the call, so tests see the real window and not the state
// the component keeps. The handle is the SDL_Window itself.
Uint32 flagsOf(const ITalvoWindow& window) { return SDL_GetWindowFlags(static_cast<SDL_Window*>(window.getHandle())); }

// Pumps the window thread (this thread) until `done` or two seconds have passed.
bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::milliseconds(2000)) {
  // Returns whether the condition came true within the limit. A condition that is never true turns
  // this into a plain wait that keeps the events flowing, which several tests use to let the
  // server settle. The short sleep keeps the loop from spinning.
  return test::FramesUntil(
      [] {
        test::PumpWindowEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      },
      done, limit);
}

// Drop-target component fed by the pump, as the engine's procedure would feed it.
struct DropTarget final : test::IdleWindowProcedure {
  // Keeps only a reference, so the component has to outlive this target; the tests declare it
  // first.
  explicit DropTarget(CDragdrop& d) : dragdrop(d) {}
  CDragdrop& dragdrop;
  void onDropFiles(const Array<String>& paths, const Point& p) override { dragdrop.onDropFiles(paths, p); }
};

// Imitates one drop as SDL reports it: a begin, one event for each file and a completion.
// Ownership of each copied path passes to the queue only when the push returns 1; otherwise it is
// freed here.
void pushDrop(const std::vector<const char*>& files) {
  SDL_Event e{};
  e.type = SDL_DROPBEGIN;
  SDL_PushEvent(&e);
  for (const char* f : files) {
    e.type = SDL_DROPFILE;
    e.drop.file = SDL_strdup(f);                       // the pump frees it, as it does SDL's own
    if (SDL_PushEvent(&e) != 1) SDL_free(e.drop.file); // refused while drops are off
  }
  e.type = SDL_DROPCOMPLETE;
  // The same event object is reused, so the last path must be cleared. Left in place, a pointer
  // already given away or freed would be sent a second time.
  e.drop.file = nullptr;
  SDL_PushEvent(&e);
}

TEST(WindowOnXvfb, HiddenAtStartShownByTheFirstFrameAndResizedFromOutside) {
  if (!haveDisplay()) GTEST_SKIP() << "no X server";
  CWindow window;
  std::vector<Size> buffers;
  window.setBufferResizer([&](const Size& s) {
    buffers.push_back(s);
    return true;
  });
  ASSERT_TRUE(window.init());
  test::WindowCallsOnly target(window);
  // The handler is shared by the whole program and refers to the local target, so it is taken out
  // again at the end of the test.
  platform::window::SetEventHandler([&](const platform::window::Event& e) { detail::handleWindowEvent(e, target); });
  ASSERT_NE(window.getHandle(), nullptr);
  EXPECT_TRUE(flagsOf(window) & SDL_WINDOW_HIDDEN);
  // The window is created for OpenGL from the start, while it is still hidden.
  EXPECT_TRUE(flagsOf(window) & SDL_WINDOW_OPENGL);
  EXPECT_EQ(window.getState().clientWidth, 640);

  window.show();
  EXPECT_TRUE(pumpUntil([&] { return (flagsOf(window) & SDL_WINDOW_SHOWN) != 0; }));
  ASSERT_TRUE(window.update());

  // A title of its own, so that xdotool finds this window among those of other tests.
  const std::string title = "window-test-" + std::to_string(getpid());
  window.setTitle(FromUTF8(title));
  // The condition never holds, so this pumps for 100 ms and gives the new title time to reach the
  // server before the search.
  pumpUntil([] { return false; }, std::chrono::milliseconds(100));
  // The process id and the anchors ^ and $ make the title match this window alone. --sync waits
  // until a match exists, and %@ applies the resize to the windows found.
  ASSERT_EQ(test::Xdotool("search --sync --name '^" + title + "$' windowsize %@ 500 400"), 0);

  // The component's size changes only in update(), so each round must pump the event in and then
  // update.
  EXPECT_TRUE(pumpUntil([&] {
    window.update();
    return window.getState().clientWidth == 500;
  }));
  EXPECT_EQ(window.getState().clientHeight, 400);
  ASSERT_FALSE(buffers.empty());
  // Only the last size is compared, since the server may report sizes in between.
  EXPECT_EQ(buffers.back(), (Size{500, 400}));
  platform::window::SetEventHandler(nullptr);
}

TEST(WindowOnXvfb, DroppedFilesReachTheDragAndDropComponentThroughThePump) {
  if (!haveDisplay()) GTEST_SKIP() << "no X server";
  CWindow window;
  ASSERT_TRUE(window.init());
  CDragdrop dragdrop;
  DropTarget target(dragdrop);
  platform::window::SetEventHandler([&](const platform::window::Event& e) { detail::handleWindowEvent(e, target); });

  // The space and the Japanese name check that paths arrive unsplit and correctly decoded; both
  // files must come as one batch, in order.
  pushDrop({"/tmp/a b/ファイル.png", "/tmp/second.txt"});

  EXPECT_TRUE(pumpUntil([&] { return dragdrop.hasNewFilePaths(); }));
  EXPECT_EQ(dragdrop.takeFilePaths(), (Array<FilePath>{u"/tmp/a b/ファイル.png", u"/tmp/second.txt"}));
  platform::window::SetEventHandler(nullptr);
}

// Whether the window announces itself to dragging programs.
bool announcesDropTarget(const ITalvoWindow& window) {
  // XdndAware is the property that dragging programs look for on X11 before they offer a drop to a
  // window.
  return test::HasWindowProperty(static_cast<SDL_Window*>(window.getHandle()), "XdndAware");
}

TEST(WindowOnXvfb, AWindowThatRefusesFilesIsNoDropTargetUntilItAcceptsThemAgain) {
  if (!haveDisplay()) GTEST_SKIP() << "no X server";
  CWindow window;
  ASSERT_TRUE(window.init());
  CDragdrop dragdrop;
  DropTarget target(dragdrop);
  platform::window::SetEventHandler([&](const platform::window::Event& e) { detail::handleWindowEvent(e, target); });
  // The starting state is confirmed first, so that the refusal in the first step is a real change.
  EXPECT_TRUE(pumpUntil([&] { return announcesDropTarget(window); }));

  // Off, on, off again: the property follows, and only drops while on arrive.
  const struct {
    bool accept;
    const char* file;
  } steps[] = {{false, "/tmp/refused-1.png"}, {true, "/tmp/taken.png"}, {false, "/tmp/refused-2.png"}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.file);
    // The component and the window are told separately: one governs which paths are kept, the
    // other whether the window announces itself.
    dragdrop.setAccepting(step.accept);
    window.acceptDrops(step.accept);
    EXPECT_TRUE(pumpUntil([&] { return announcesDropTarget(window) == step.accept; }));
    pushDrop({step.file});
    // An accepted drop ends the wait as soon as it arrives, so its long limit costs nothing. A
    // refused one must use up the whole wait, so that is kept to 200 ms.
    pumpUntil([&] { return dragdrop.hasNewFilePaths(); }, std::chrono::milliseconds(step.accept ? 2000 : 200));
    const Array<FilePath> taken = dragdrop.takeFilePaths();
    // A refused step expects an empty list, which also shows that its file does not turn up late
    // in the following step.
    const Array<FilePath> expected = step.accept ? Array<FilePath>{FilePath(FromUTF8(step.file))} : Array<FilePath>{};
    EXPECT_EQ(taken, expected);
  }
  // Drops are switched back on because SDL refuses the pushed events while they are off, and that
  // would carry over to later tests in the process. The short pump lets the change take effect.
  window.acceptDrops(true);
  pumpUntil([] { return false; }, std::chrono::milliseconds(50));
  platform::window::SetEventHandler(nullptr);
}

// The pointer moved by synthetic input (as a test tool or a remote desktop moves it): each drop
// lands where the pointer is at its completion, in client coordinates.
TEST(WindowOnXvfb, ADropLandsWhereThePointerIsWhenItCompletes) {
  if (!haveDisplay()) GTEST_SKIP() << "no X server";
  CWindow window;
  ASSERT_TRUE(window.init());
  // Puts the window in the corner of the display, so that the targets, all within 640 x 480, stay
  // on the screen.
  window.setPos({0, 0});
  window.show();
  CDragdrop dragdrop;
  DropTarget target(dragdrop);
  platform::window::SetEventHandler([&](const platform::window::Event& e) { detail::handleWindowEvent(e, target); });
  ASSERT_TRUE(pumpUntil([&] { return (flagsOf(window) & SDL_WINDOW_SHOWN) != 0; }));
  pumpUntil([] { return false; }, std::chrono::milliseconds(100));
  int cx = 0, cy = 0;
  // SDL reports the corner of the client area, so adding a target to it gives the screen position
  // for the pointer: 37,21 becomes cx + 37, cy + 21.
  SDL_GetWindowPosition(static_cast<SDL_Window*>(window.getHandle()), &cx, &cy);

  const Point targets[] = {{37, 21}, {200, 150}, {5, 300}};
  for (const Point& p : targets) {
    SCOPED_TRACE(p.x);
    const std::string move = "xdotool mousemove " + std::to_string(cx + p.x) + " " + std::to_string(cy + p.y);
    ASSERT_EQ(std::system(move.c_str()), 0);
    // Gives the motion time to arrive before the drop completes.
    pumpUntil([] { return false; }, std::chrono::milliseconds(30));
    pushDrop({"/tmp/dropped.txt"});
    ASSERT_TRUE(pumpUntil([&] { return dragdrop.hasNewFilePaths(); }));
    // Taking the paths clears the new-paths mark, so the next round waits for its own drop. The
    // position stays readable afterwards.
    dragdrop.takeFilePaths();
    EXPECT_EQ(dragdrop.getDropPosition(), p);
  }
  platform::window::SetEventHandler(nullptr);
}

// The window thread's wait between passes lasts its time while nothing comes, and ends early for
// what another thread hands it (a call, an application event) and for the server's input.
TEST(WindowOnXvfb, TheWindowThreadsWaitLastsWhileNothingComesAndEndsForCallsEventsAndInput) {
  if (!haveDisplay()) GTEST_SKIP() << "no X server";
  CWindow window;
  ASSERT_TRUE(window.init());
  window.show();
  test::WindowPointer pointer(window);
  ASSERT_TRUE(pointer.focus());
  auto& events = platform::window::Events();
  // Measures how long the wait really took with a steady clock, which changes of the system time
  // cannot disturb.
  const auto waited = [&](std::uint32_t ms) {
    const auto start = Clock::now();
    events.wait(ms);
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
  };
  // Nothing comes: the wait blocks (a pass that found something returns early; the next waits).
  bool lasted = false;
  // Late events from showing and focusing the window may end a wait early, so up to five tries are
  // made and one full wait is enough. Asking for 250 of the 300 ms leaves room for timer
  // inaccuracy.
  for (int i = 0; i < 5 && !lasted; ++i) {
    test::PumpWindowEvents();
    lasted = waited(300) >= std::chrono::milliseconds(250);
  }
  EXPECT_TRUE(lasted) << "the wait returned early every time";

  const struct {
    const char* what;
    std::function<void()> send; // from another thread, 50 ms into the wait
  } cases[] = {
      {"a posted call", [] { platform::window::Post([] {}); }},
      {"an application event", [] { platform::window::PostAppEvent(7); }},
      {"pointer motion over the window",
       [&] {
         // The snapshot gives the client area's place on the screen, so the pointer lands 20
         // pixels inside it wherever the window was put.
         const platform::window::WindowSnapshot s = platform::window::CurrentSnapshot();
         pointer.input().moveTo({s.client.x + 20, s.client.y + 20});
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Empties the queue first, so that an older event cannot end the wait in place of the one
    // under test.
    test::PumpWindowEvents();
    std::thread sender([&] {
      // The delay lets the main thread enter its wait first, so the case tests waking and not an
      // event that was already there.
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      c.send();
    });
    // The distance between the two limits decides the result: a missed wake lasts the full 10
    // seconds and fails, while a slow machine still has nearly 3 seconds to answer.
    EXPECT_LT(waited(10000), std::chrono::seconds(3));
    // The thread refers to the current case, so it must end before the loop moves on.
    sender.join();
  }
  // Handles whatever the last wake-ups left in the queue before the window goes.
  test::PumpWindowEvents();
}

// The game draws frames into the window on its own thread: the driver's requests and the
// server's replies do not wake the window thread, whose wait lasts its time while they go on.
TEST(WindowOnXvfb, TheWindowThreadsWaitLastsWhileAnotherThreadDrawsFramesIntoTheWindow) {
  if (!haveDisplay()) GTEST_SKIP() << "no X server";
  if (!gpu::BackendNamed("gl")) GTEST_SKIP() << "no OpenGL";
  CWindow window;
  ASSERT_TRUE(window.init());
  window.show();
  ASSERT_TRUE(pumpUntil([&] { return window.inputSnapshot().visible; }));
  test::FramesIntoWindow game(window);
  // Waits for five frames so that drawing is well under way. A refusal or a failed start ends the
  // wait too, instead of using up the 10 seconds.
  ASSERT_TRUE(pumpUntil([&] { return game.presented() >= 5 || game.refused() > 0 || game.failedToStart(); },
                        std::chrono::seconds(10)));
  ASSERT_FALSE(game.failedToStart()) << "no GL device on the window";
  auto& events = platform::window::Events();
  bool lasted = false;
  int framesMeanwhile = 0;
  // As in the test above, one full wait out of five is enough; a refused frame ends the tries,
  // since drawing has then failed.
  for (int i = 0; i < 5 && !lasted && game.refused() == 0; ++i) {
    test::PumpWindowEvents();
    const int before = game.presented();
    const auto start = Clock::now();
    events.wait(300);
    // Counting the frames shown during the wait proves that drawing went on. A wait that lasted
    // while the other thread stood still would show nothing, so at least five are required.
    framesMeanwhile = game.presented() - before;
    lasted = Clock::now() - start >= std::chrono::milliseconds(250) && framesMeanwhile >= 5;
  }
  EXPECT_EQ(game.refused(), 0) << "the frames could not be drawn into the window";
  EXPECT_TRUE(lasted) << "the wait returned early every time (" << framesMeanwhile << " frames in the last)";
}

// A refused request during window creation (as a GL driver that cannot serve the display makes)
// is counted by the trap instead of ending the process; the next trap starts from none.
TEST(WindowOnXvfb, AnXErrorInsideATrapIsCountedAndTheProcessGoesOn) {
  if (!haveDisplay()) GTEST_SKIP() << "no X server";
  CWindow window;
  ASSERT_TRUE(window.init());
  auto* sdl = static_cast<SDL_Window*>(window.getHandle());
  {
    // Xlib's default error handler ends the process. While the trap lives, the refused request is
    // recorded and can be asked for.
    platform::window::XErrorTrap trap;
    test::SendRefusedRequest(sdl);
    EXPECT_TRUE(trap.failed(sdl));
  }
  {
    // A second trap in its own scope, after the first has gone, must not report the earlier error.
    platform::window::XErrorTrap trap;
    EXPECT_FALSE(trap.failed(sdl));
  }
  EXPECT_TRUE(announcesDropTarget(window)); // the connection still serves
}

TEST(WindowOnXvfb, JapaneseTextRoundTripsThroughTheDesktopClipboard) {
  if (!haveDisplay()) GTEST_SKIP() << "no X server";
  CClipboard clipboard;
  ASSERT_TRUE(clipboard.init());
  clipboard.setText(u"ヌモリの日本語テキスト、コピーと貼り付け");
  // The first question reports the change and uses it up, so the second answers false until the
  // content changes again.
  EXPECT_TRUE(clipboard.hasChanged());
  EXPECT_FALSE(clipboard.hasChanged());
  EXPECT_EQ(clipboard.getContentKind(), ClipboardContent::Text);
  EXPECT_EQ(clipboard.getText(), String(u"ヌモリの日本語テキスト、コピーと貼り付け"));

  // Width and height differ, so swapped dimensions would be noticed, and the alpha of 77 is chosen
  // to be visibly lost.
  Image image(4, 3, Color(10, 200, 30, 77));
  clipboard.setImage(image);
  // The image takes the place of the text set before.
  EXPECT_EQ(clipboard.getContentKind(), ClipboardContent::Image);
  const Image back = clipboard.getImage();
  ASSERT_EQ(back.size(), (Size{4, 3}));
  // The index is row, then column, so this is the last pixel of the 4 x 3 image. The colour
  // survives the round trip, but the alpha comes back as 255.
  EXPECT_EQ(back[2][3], Color(10, 200, 30, 255));

  clipboard.clear();
  EXPECT_EQ(clipboard.getContentKind(), ClipboardContent::Empty);
  EXPECT_TRUE(clipboard.getText().empty());
}

TEST(EngineOnXvfb, EscapeAndTheCloseButtonEndARunWithTheirLogLines) {
  if (!haveDisplay()) GTEST_SKIP() << "no X server";
  const struct {
    const char* name;
    const char16_t* line;
  } cases[] = {
      {"Escape", u"System::Update() : ExitEvent EscapeKey"},
      {"close button", u"System::Update() : ExitEvent CloseButton"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Compares pointers and not texts. That works because c refers to the array's own entry, so
    // only the first case matches.
    const bool escape = c.line == cases[0].line;
    // With the fake interface back end, message boxes and dialogs are answered at once instead of
    // waiting for a user.
    test::ScopedEnv uiBackend("TLV_UI_BACKEND", "fake");
    platform::ui::FakeBackend& ui = platform::ui::FakeBackend::Fresh();
    // The answer for the file dialog has to be queued before the engine runs, since main asks for
    // it before the first frame.
    ui.queuePath(String(u"/tmp/選んだ.png"));
    detail::LogRecorder log;

    detail::EntryOptions o;
    // Starts from the set with the real window and adds the real components that the script uses
    // or that the run should include.
    o.factories = test::RealWindowFactories();
    o.factories.set<ITalvoMessageBox>([]() -> ITalvoMessageBox* { return new CMessageBox; });
    o.factories.set<ITalvoDialog>([]() -> ITalvoDialog* { return new CDialog; });
    o.factories.set<ITalvoClipboard>([]() -> ITalvoClipboard* { return new CClipboard; });
    o.factories.set<ITalvoDragdrop>([]() -> ITalvoDragdrop* { return new CDragdrop; });

    bool sized = false, shown = false;
    int32 boxResult = 0;
    Optional<FilePath> opened;
    int frames = 0;
    // The engine calls this as the game's main. It refers to locals of the test, which are read
    // after runEngine has returned.
    o.main = [&] {
      // In the top-left corner, clear of the windows of other tests on the same server.
      TalvoEngine::GetWindow()->setPos({0, 0});
      Window::Resize(800, 600, false);
      Window::SetTitle(u"ヌモリ");
      boxResult = MessageBox::Show(u"開始します。", u"ヌモリ", 0);
      opened = Dialog::GetOpenFileName(u"PNG\n*.png", u"開く");
      // Ends the loop if the exit event has no effect. The expected log line is then missing, so
      // the test fails instead of hanging.
      const auto end = Clock::now() + std::chrono::seconds(3);
      bool pushed = false;
      while (System::Update()) {
        ++frames;
        // Both values are rewritten each frame, so after the run they tell how the window stood in
        // the last one.
        sized = Window::Width() == 800 && Window::Height() == 600;
        shown = (SDL_GetWindowFlags(static_cast<SDL_Window*>(TalvoEngine::GetWindow()->getHandle())) &
                 SDL_WINDOW_SHOWN) != 0;
        // The event is sent once, and only when the window has its new size and is visible, so
        // that both are established before the run ends.
        if (!pushed && sized && shown) {
          SDL_Event e{};
          if (escape) {
            e.type = SDL_KEYDOWN;
            e.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
          } else {
            e.type = SDL_WINDOWEVENT;
            e.window.event = SDL_WINDOWEVENT_CLOSE;
          }
          SDL_PushEvent(&e);
          pushed = true;
        }
        if (Clock::now() > end) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    };
    EXPECT_EQ(detail::runEngine(o), 0);
    EXPECT_TRUE(sized);
    EXPECT_TRUE(shown);
    EXPECT_EQ(boxResult, platform::ui::IDOK);
    ASSERT_TRUE(opened.has_value());
    EXPECT_EQ(*opened, String(u"/tmp/選んだ.png"));
    // The line names the cause of the exit, which tells the two cases apart; the return value is 0
    // in both.
    EXPECT_TRUE(log.hasText(c.line));
    EXPECT_TRUE(log.hasText(u"ウィンドウクラスを登録しました。"));
    // Registering and releasing are both logged within runEngine, and the recorder outlives that
    // call.
    EXPECT_TRUE(log.hasText(u"ウィンドウクラスの登録を解除しました。"));
    EXPECT_GT(frames, 0);
  }
}

// Another client destroys the shown window (as xdotool's windowclose or a window manager does):
// the next frames end the game's loop, and the program ends with its end lines and status 0.
TEST(EngineOnXvfb, AWindowDestroyedByAnotherClientEndsTheRunWithItsEndLines) {
  if (!haveDisplay()) GTEST_SKIP() << "no X server";
  test::ScopedEnv uiBackend("TLV_UI_BACKEND", "fake");
  detail::LogRecorder log;
  detail::EntryOptions o;
  o.factories = test::RealWindowFactories();
  bool destroyed = false, endedByUpdate = false;
  int framesAfter = 0;
  o.main = [&] {
    TalvoEngine::GetWindow()->setPos({0, 0});
    auto* sdl = static_cast<SDL_Window*>(TalvoEngine::GetWindow()->getHandle());
    const auto end = Clock::now() + std::chrono::seconds(10);
    // An upper limit of 10 seconds, in case update never notices the loss; endedByUpdate then
    // stays false.
    while (Clock::now() < end) {
      if (!System::Update()) {
        endedByUpdate = true;
        break;
      }
      // Adds 1 for each frame that still ran after the window was destroyed; the number is only
      // used in the failure message.
      framesAfter += destroyed;
      // Testing destroyed first keeps SDL from being asked about the window once it is gone.
      if (!destroyed && (SDL_GetWindowFlags(sdl) & SDL_WINDOW_SHOWN)) {
        destroyed = test::Xdotool("windowclose " + std::to_string(test::XWindowOf(sdl))) == 0;
        // Inside the lambda an ASSERT leaves only the lambda, so the same condition is asserted
        // again after the run.
        ASSERT_TRUE(destroyed);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  };
  EXPECT_EQ(detail::runEngine(o), 0);
  ASSERT_TRUE(destroyed);
  EXPECT_TRUE(endedByUpdate) << "the game's loop went on for " << framesAfter << " frames";
  // The loss is logged as a call of System::Exit(). The line about failing to destroy the window
  // is expected here, because the other client has already done it; the remaining shutdown steps
  // must follow all the same.
  for (const char16_t* line : {u"System::Update() : ExitEvent System::Exit() called", u"メインスレッドを終了しました。",
                               u"ウィンドウの破棄に失敗しました。", u"ウィンドウ表示を終了しました。",
                               u"ウィンドウクラスの登録を解除しました。", u"エンジンを終了しました。"})
    EXPECT_TRUE(log.hasText(line)) << ToUTF8(line);
}

} // namespace
} // namespace tlv
