/*
 * Drives the main window component against a fake back end and checks what it asks of the system,
 * what it logs and which state it shows the game. Most tests share a fixture: they call a window
 * method or alter the fake's snapshot, then read the recorded call strings, the log and
 * getState(). A change from outside takes two steps: setState replaces the snapshot, then update()
 * takes it over, or updateTaskbar() for the usable area. A new client size also needs onResized()
 * before the update. The calls made by init are recorded too, so tests that compare the whole call
 * list clear it first.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "ScopedEnv.hpp"
#include "app/CSystem.hpp"
#include "app/CWindow.hpp"
#include "image/Image.hpp"
#include "platform/window/Events.hpp"
#include "platform/window/fake/FakeWindowBackend.hpp"
#include "services/LogOnceID.hpp"
#include "services/Logger.hpp"

namespace tlv {
namespace {

using platform::window::FakeWindowBackend;

// The free area is the display minus the taskbar, and its origin is added back. With the bar on
// the left, x = 40 + (1920 - 40 - 800) / 2 = 580; with a 30 high bar on top, y = 30 + (1080 - 30 -
// 600) / 2 = 255. Odd remainders are cut, so 1121 / 2 gives 560. A window larger than the free
// area would get a negative offset and is held at 0 instead.
TEST(WindowCentering, TheWindowSitsInTheMiddleOfTheFreeDisplayArea) {
  const struct {
    const char* name;
    // The position codes are 0 for bottom, 1 for left, 2 for top and 3 for right. They decide
    // which of the bar's two sizes is subtracted, and whether the origin moves.
    int32 taskbarPosition, taskbarWidth, taskbarHeight, displayWidth, displayHeight, windowWidth, windowHeight;
    Point expected;
  } cases[] = {
      {"taskbar left, 40 wide", 1, 40, 1080, 1920, 1080, 800, 600, {580, 240}},
      {"taskbar right", 3, 40, 1080, 1920, 1080, 800, 600, {540, 240}},
      {"taskbar top", 2, 1920, 30, 1920, 1080, 800, 600, {560, 255}},
      {"taskbar bottom", 0, 1920, 40, 1920, 1080, 800, 600, {560, 220}},
      {"odd sizes divide down", 0, 1920, 0, 1921, 1081, 800, 600, {560, 240}},
      {"window larger than the display", 0, 1280, 40, 1280, 720, 1600, 900, {0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WindowState s;
    s.taskbarPosition = c.taskbarPosition;
    s.taskbarWidth = c.taskbarWidth;
    s.taskbarHeight = c.taskbarHeight;
    s.displayWidth = c.displayWidth;
    s.displayHeight = c.displayHeight;
    s.windowWidth = c.windowWidth;
    s.windowHeight = c.windowHeight;
    EXPECT_EQ(detail::centeringPosition(s), c.expected);
  }
}

// Gives each test a window on the fake back end, with the log and the event queue captured. A test
// that needs a frame, or a fresh window for each case, calls make() again.
class WindowTest : public ::testing::Test {
protected:
  void SetUp() override { make(); }

  // The variable is set only until make() returns, which is enough because the window picks its
  // back end while it is constructed. The frame has to be set before init, which computes the
  // outer size from it. The ASSERT leaves only make(), so tests wrap their own calls in
  // ASSERT_NO_FATAL_FAILURE.
  void make(platform::window::Borders frame = {}) {
    test::ScopedEnv fake("TLV_WINDOW_BACKEND", "fake");
    window_ = std::make_unique<CWindow>();
    fake_ = dynamic_cast<FakeWindowBackend*>(window_->backend());
    ASSERT_NE(fake_, nullptr);
    fake_->setFrame(frame);
    // Records the size passed in and the size getState() reports at that same moment, so a test
    // can tell whether the state was updated before the buffers. The result is read at call time,
    // so a test may change resizeResult_ after make().
    window_->setBufferResizer([this](const Size& size) {
      resized_.push_back(size);
      seenByGameAtResize_.push_back({window_->getState().clientWidth, window_->getState().clientHeight});
      return resizeResult_;
    });
  }

  // Resizes the fake window from outside, as a user dragging its edge would.
  void dragTo(const Size& client) {
    // Starts from the current snapshot so that position, focus and the rest stay as they are. The
    // window learns nothing from this alone; the test must call onResized() and then update().
    auto s = fake_->snapshot();
    s.client.w = client.width;
    s.client.h = client.height;
    fake_->setState(s);
  }

  // Points into the back end that window_ owns, so it is valid only while that window lives;
  // make() renews both together.
  FakeWindowBackend* fake_ = nullptr;
  std::unique_ptr<CWindow> window_;
  std::vector<Size> resized_;
  std::vector<Size> seenByGameAtResize_;
  bool resizeResult_ = true;
  // Members are destroyed in reverse order, so this recorder goes before window_. A test that
  // wants the lines logged by the window's destructor must reset window_ itself.
  detail::LogRecorder log_;
  platform::window::PushedEventSource events_;
  // Built from a reference to events_, so it must be declared after it; it is then also destroyed
  // first.
  platform::ScopedBackend<platform::window::EventSource> eventScope_{events_};
};

TEST_F(WindowTest, InitCreatesAHiddenCentredWindowTitledTalvoApp) {
  ASSERT_TRUE(window_->init());
  EXPECT_TRUE(log_.hasText(u"ウィンドウクラスを登録しました。"));
  const auto calls = fake_->calls();
  // Guards the two index accesses below; further calls after the creation are allowed.
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls[0], "openDisplay");
  // The position is the centred one: (1920 - 640) / 2 = 640 and (1080 - 480) / 2 = 300. The last
  // number is the window type.
  EXPECT_EQ(calls[1], "create Talvo App 640,300,640,480 3");
  EXPECT_FALSE(fake_->snapshot().visible);
  const WindowState& s = window_->getState();
  EXPECT_EQ(s.clientWidth, 640);
  EXPECT_EQ(s.clientHeight, 480);
  EXPECT_EQ(s.displayWidth, 1920);
  EXPECT_EQ(s.windowType, 3);
  EXPECT_EQ(s.posX, 640);
  EXPECT_EQ(s.posY, 300);
  EXPECT_EQ(window_->style(), 0x06CA0000u);
  EXPECT_NE(window_->getHandle(), nullptr);

  window_->show();
  EXPECT_TRUE(fake_->snapshot().visible);
}

TEST(WindowBackends, TheVariableSelectsByNameAndAnUnknownNameFailsInitWithAMessage) {
  std::vector<std::string> names;
  for (const platform::window::BackendEntry& e : platform::window::Backends()) names.push_back(e.name);
  // The order matters as well, because the message for an unknown name lists the back ends in this
  // order.
  EXPECT_EQ(names, (std::vector<std::string>{"sdl", "fake"}));
  {
    test::ScopedEnv fake("TLV_WINDOW_BACKEND", "fake");
    CWindow window;
    EXPECT_NE(dynamic_cast<FakeWindowBackend*>(window.backend()), nullptr);
  }
  // Created before the window, so lines from the constructor and from init are both caught.
  detail::LogRecorder log;
  test::ScopedEnv unknown("TLV_WINDOW_BACKEND", "wayland");
  CWindow window;
  // An unknown name leaves the window without a back end rather than falling back to another one.
  // Init then fails with two lines, one naming the variable and one with the general failure.
  EXPECT_EQ(window.backend(), nullptr);
  EXPECT_FALSE(window.init());
  EXPECT_EQ(window.getHandle(), nullptr);
  EXPECT_TRUE(log.hasText(u"TLV_WINDOW_BACKEND=wayland: no such back end (known: sdl, fake)"));
  EXPECT_TRUE(log.hasText(u"ウィンドウクラスの登録に失敗しました。"));
}

TEST_F(WindowTest, InitFailuresAreLogged) {
  const struct {
    bool failOpen, failCreate;
    const char16_t* line;
  } cases[] = {
      {true, false, u"ウィンドウクラスの登録に失敗しました。"},
      {false, true, u"ウィンドウの作成時にエラーが発生しました。"},
  };
  for (const auto& c : cases) {
    // A new window for each case keeps the failure switches of one case out of the next.
    ASSERT_NO_FATAL_FAILURE(make());
    fake_->failOpen(c.failOpen);
    fake_->failCreate(c.failCreate);
    // Without this, a line left by the previous case could satisfy the check.
    log_.clear();
    EXPECT_FALSE(window_->init());
    EXPECT_TRUE(log_.hasText(c.line));
  }
}

TEST_F(WindowTest, AFramedWindowIsSizedAndPlacedWithItsFrame) {
  // The borders are left 4, top 30, right 4 and bottom 4. The outer size is therefore 640 + 4 + 4
  // = 648 by 480 + 30 + 4 = 514, and it is this outer rectangle that is centred, at 636,283.
  ASSERT_NO_FATAL_FAILURE(make({4, 30, 4, 4}));
  ASSERT_TRUE(window_->init());
  const WindowState& s = window_->getState();
  EXPECT_EQ(s.frameThicknessX, 4);
  EXPECT_EQ(s.frameThicknessY, 4);
  EXPECT_EQ(s.titleBarHeight, 30);
  EXPECT_EQ(s.windowWidth, 648);
  EXPECT_EQ(s.windowHeight, 514);
  EXPECT_EQ(s.posX, (1920 - 648) / 2);
  EXPECT_EQ(s.posY, (1080 - 514) / 2);
  // The client area lies inside the frame.
  EXPECT_EQ(fake_->snapshot().client.x, s.posX + 4);
  EXPECT_EQ(fake_->snapshot().client.y, s.posY + 30);
  // Dragging an edge stops at an outer size of 20 x 80.
  const auto calls = fake_->calls();
  // The back end takes the minimum as a client size, so the frame is subtracted: 20 - 8 = 12 and
  // 80 - 34 = 46.
  EXPECT_NE(std::find(calls.begin(), calls.end(), "setMinimumSize 12x46"), calls.end());
}

// A window manager frames the window only once it is shown: the frames after the show read the
// frame, and centre the framed window once unless the game placed it itself.
TEST_F(WindowTest, AFrameThatComesWithTheFirstShowIsReadAndTheWindowCentredOnce) {
  for (const bool gameMovesIt : {false, true}) {
    SCOPED_TRACE(gameMovesIt);
    ASSERT_NO_FATAL_FAILURE(make());
    fake_->setFrameWhenShown({4, 30, 4, 4});
    ASSERT_TRUE(window_->init());
    // Before the show there is no frame to read, so the window is centred by its bare 640 x 480.
    EXPECT_EQ(window_->getState().titleBarHeight, 0);
    EXPECT_EQ(window_->getState().posX, (1920 - 640) / 2);
    // Done before clearCalls, so the game's own move is not counted among the positions set
    // afterwards.
    if (gameMovesIt) window_->setPos({10, 20});
    fake_->clearCalls();
    window_->show();
    const Point outer = gameMovesIt ? Point{10, 20} : Point{(1920 - 648) / 2, (1080 - 514) / 2};
    // Several frames show that the correction is made once and is not repeated or undone by later
    // updates.
    for (int frame = 0; frame < 3; ++frame) {
      SCOPED_TRACE(frame);
      ASSERT_TRUE(window_->update());
      const WindowState& s = window_->getState();
      EXPECT_EQ(s.frameThicknessX, 4);
      EXPECT_EQ(s.frameThicknessY, 4);
      EXPECT_EQ(s.titleBarHeight, 30);
      EXPECT_EQ(s.windowWidth, 648);
      EXPECT_EQ(s.windowHeight, 514);
      EXPECT_EQ(s.clientWidth, 640);
      // The outer corner is what stays put. For the window moved to 10,20 the client area ends up
      // at 14,50.
      EXPECT_EQ(fake_->snapshot().client.x, outer.x + 4);
      EXPECT_EQ(fake_->snapshot().client.y, outer.y + 30);
      EXPECT_EQ(s.posX, outer.x);
      EXPECT_EQ(s.posY, outer.y);
    }
    const auto calls = fake_->calls();
    // rfind with start 0 matches only at the beginning, so this counts the calls whose text starts
    // with the name, whatever the coordinates.
    EXPECT_EQ(
        std::count_if(calls.begin(), calls.end(), [](const std::string& c) { return c.rfind("setPosition", 0) == 0; }),
        gameMovesIt ? 0 : 1);
  }
}

TEST_F(WindowTest, RefusingDropsReachesTheWindowOnlyOnceItExists) {
  // Before init there is no window to tell, so the fake still accepts drops; the refusal has to be
  // given again afterwards.
  window_->acceptDrops(false);
  EXPECT_TRUE(fake_->acceptingDrops());
  ASSERT_TRUE(window_->init());
  window_->acceptDrops(false);
  EXPECT_FALSE(fake_->acceptingDrops());
  window_->acceptDrops(true);
  EXPECT_TRUE(fake_->acceptingDrops());
}

TEST_F(WindowTest, ResizesToTheCurrentSizeOrBelowOnePixelDoNothing) {
  ASSERT_TRUE(window_->init());
  fake_->clearCalls();
  // The three calls cover the current size, a zero width and a zero height; none may reach the
  // back end.
  window_->resize({640, 480}, true);
  window_->resize({0, 100}, true);
  window_->resize({100, 0}, false);
  EXPECT_TRUE(fake_->calls().empty());
  window_->resize({800, 600}, true);
  const auto calls = fake_->calls();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls[0], "setClientSize 800x600");
  EXPECT_EQ(window_->getState().clientWidth, 800);
  // The flag true also centres the window at its new size: (1920 - 800) / 2 = 560.
  EXPECT_EQ(window_->getState().posX, (1920 - 800) / 2);
}

TEST_F(WindowTest, AnEqualTitleMakesNoCall) {
  ASSERT_TRUE(window_->init());
  fake_->clearCalls();
  // This is the title the window was created with, so it already counts as the current one.
  window_->setTitle(u"Talvo App");
  EXPECT_TRUE(fake_->calls().empty());
  window_->setTitle(u"ヌモリ");
  window_->setTitle(u"ヌモリ");
  EXPECT_EQ(fake_->calls(), (std::vector<std::string>{"setTitle ヌモリ"}));
  EXPECT_EQ(fake_->title(), String(u"ヌモリ"));
}

TEST_F(WindowTest, ASizeChangeResizesTheBuffersBeforeTheGameSeesTheNewSize) {
  ASSERT_NO_FATAL_FAILURE(make({4, 30, 4, 4}));
  ASSERT_TRUE(window_->init());
  dragTo({1000, 700});
  // Without the window procedure's notice nothing changes.
  ASSERT_TRUE(window_->update());
  EXPECT_TRUE(resized_.empty());
  EXPECT_EQ(window_->getState().clientWidth, 640);

  // Marks the size as changed; the next update reads the new client size and calls the resizer.
  window_->onResized();
  ASSERT_TRUE(window_->update());
  ASSERT_EQ(resized_.size(), 1u);
  EXPECT_EQ(resized_[0], (Size{1000, 700}));
  // The state already holds the new size while the resizer runs, so code called from there sees
  // 1000 x 700 and not 640 x 480.
  EXPECT_EQ(seenByGameAtResize_[0], (Size{1000, 700}));
  const WindowState& s = window_->getState();
  EXPECT_EQ(s.clientWidth, 1000);
  EXPECT_EQ(s.clientHeight, 700);
  // The outer size is recomputed with the frame: 1000 + 8 and 700 + 34.
  EXPECT_EQ(s.windowWidth, 1008);
  EXPECT_EQ(s.windowHeight, 734);
  EXPECT_FALSE(s.sizeChanged);

  // The flag is taken once.
  ASSERT_TRUE(window_->update());
  EXPECT_EQ(resized_.size(), 1u);
}

TEST_F(WindowTest, AFailingBufferResizeEndsTheFrameLoop) {
  ASSERT_TRUE(window_->init());
  // The resizer now reports failure. Init does not call it, so the first call comes from the
  // update below.
  resizeResult_ = false;
  dragTo({700, 500});
  window_->onResized();
  EXPECT_FALSE(window_->update());
  EXPECT_TRUE(log_.hasText(u"TalvoEngine::GetGraphics()->resizeBuffers"));
}

// The quit a lost window posts may come frames later than the snapshot that shows it gone: the
// frame loop that ends on the snapshot has the program's end asked for already.
TEST_F(WindowTest, AWindowGoneEndsTheFrameLoopAsAnExitRequest) {
  ASSERT_TRUE(window_->init());
  auto& word = detail::exitEventWord();
  // The exit word outlives the window, so it is emptied here and put back at the end. The checks
  // in between are EXPECTs, which do not return early, so the restoring line is reached.
  const int32 before = word.exchange(0);
  for (int frame = 0; frame < 3; ++frame) EXPECT_TRUE(window_->update()) << "frame " << frame;
  EXPECT_EQ(word.load() & CSystem::ExitCalled, 0);
  auto s = fake_->snapshot();
  s.exists = false;
  fake_->setState(s);
  // The loop's end and the exit bit must come from the same update, without a quit event having
  // been delivered.
  EXPECT_FALSE(window_->update());
  EXPECT_NE(word.load() & CSystem::ExitCalled, 0);
  word.store(before);
}

TEST_F(WindowTest, MaximisingNeedsASizeableWindowAndWarnsOnce) {
  ASSERT_TRUE(window_->init());
  fake_->clearCalls();
  // The window still has type 3 here, so the request stops at a log entry.
  window_->maximize();
  window_->maximize();
  EXPECT_TRUE(fake_->calls().empty());
  std::size_t warnings = 0;
  for (const auto& e : log_.entries())
    if (e.onceId == LogOnceID::WindowMaximizeNotSizeable) {
      ++warnings;
      EXPECT_EQ(e.level, LogLevel::Fail);
      EXPECT_EQ(e.text,
                String(u"ウィンドウを最大化するには、ウィドウタイプが WindowType::Sizeable でなければいけません。"));
    }
  EXPECT_GE(warnings, 1u); // the log writes the first of them only

  window_->setStyle(WindowType::Sizeable);
  EXPECT_EQ(window_->getState().windowType, 7);
  EXPECT_EQ(window_->style(), 0x16CF0000u);
  // Drops whatever calls the style change made, leaving the maximise call alone in the list.
  fake_->clearCalls();
  window_->maximize();
  EXPECT_EQ(fake_->calls(), (std::vector<std::string>{"maximize"}));
}

TEST_F(WindowTest, IconsArePremultipliedAndEmptyImagesRefused) {
  ASSERT_TRUE(window_->init());
  EXPECT_FALSE(window_->setIcon(Image{}));

  // Fully transparent and twice the icon size: the image is scaled to 32 x 32 and each colour
  // channel becomes 0, since premultiplying by alpha 0 leaves nothing.
  ASSERT_TRUE(window_->setIcon(Image(64, 64, Color(200, 100, 50, 0))));
  const Image& transparent = fake_->icon();
  ASSERT_EQ(transparent.size(), (Size{32, 32}));
  for (int32 i = 0; i < 32 * 32; ++i) ASSERT_EQ(transparent.data()[i], Color(0, 0, 0, 0));

  // Already 32 x 32, so scaling cannot disturb the values. Each channel is multiplied by 128 and
  // divided by 255 with the fraction cut: 200 gives 100, 100 gives 50, and 51 gives 25 although
  // 25.6 would round to 26.
  ASSERT_TRUE(window_->setIcon(Image(32, 32, Color(200, 100, 51, 128))));
  ASSERT_EQ(fake_->icon().size(), (Size{32, 32}));
  EXPECT_EQ(fake_->icon()[5][5], Color(200 * 128 / 255, 100 * 128 / 255, 51 * 128 / 255, 128));
}

TEST_F(WindowTest, PositionsAreKeptInFullScreenExceptTheOrigin) {
  ASSERT_TRUE(window_->init());
  window_->setFullScreen(true);
  fake_->clearCalls();
  window_->setPos({10, 10});
  EXPECT_TRUE(fake_->calls().empty());
  window_->setPos({0, 0});
  EXPECT_EQ(fake_->calls(), (std::vector<std::string>{"setPosition 0,0"}));
  window_->setPos({0, 0});
  EXPECT_EQ(fake_->calls().size(), 1u); // already there
  // Full screen confines the cursor to the client area every frame.
  fake_->clearCalls();
  window_->update();
  // The confined rectangle is the client area at its new origin, still 640 x 480.
  EXPECT_EQ(fake_->calls(), (std::vector<std::string>{"clipCursor 0,0,640,480"}));
}

TEST_F(WindowTest, TheTaskbarIsWhatTheUsableAreaLeavesOut) {
  ASSERT_TRUE(window_->init());
  const struct {
    Rect usable;
    // The side follows from where the usable area falls short of the 1920 x 1080 display. A usable
    // area starting at x 48 leaves a bar on the left, 48 wide; one that is 1880 wide from 0 leaves
    // 40 on the right. When nothing is left out, the result is a bottom bar of height 0 at y 1080.
    int32 position;
    Rect bar;
  } cases[] = {
      {{0, 0, 1920, 1040}, 0, {0, 1040, 1920, 40}}, {{48, 0, 1872, 1080}, 1, {0, 0, 48, 1080}},
      {{0, 32, 1920, 1048}, 2, {0, 0, 1920, 32}},   {{0, 0, 1880, 1080}, 3, {1880, 0, 40, 1080}},
      {{0, 0, 1920, 1080}, 0, {0, 1080, 1920, 0}},
  };
  for (const auto& c : cases) {
    auto s = fake_->snapshot();
    s.usable = c.usable;
    fake_->setState(s);
    EXPECT_EQ(window_->updateTaskbar(), c.position);
    const WindowState& w = window_->getState();
    EXPECT_EQ((Rect{w.taskbarX, w.taskbarY, w.taskbarWidth, w.taskbarHeight}), c.bar);
  }
}

TEST_F(WindowTest, StateFollowsTheSnapshot) {
  ASSERT_TRUE(window_->init());
  auto s = fake_->snapshot();
  s.focused = true;
  s.maximized = true;
  // Cursor positions are in screen coordinates; this is the last pixel inside the 640 x 480 client
  // area.
  s.cursor = {s.client.x + 639, s.client.y + 479};
  fake_->setState(s);
  ASSERT_TRUE(window_->update());
  EXPECT_TRUE(window_->getState().focused);
  EXPECT_TRUE(window_->getState().maximized);
  EXPECT_TRUE(window_->getState().cursorOnClient);
  EXPECT_EQ(window_->screenToClient(s.cursor), (Point{639, 479}));
  s.cursor = {s.client.x + 640, s.client.y};
  fake_->setState(s);
  window_->update();
  EXPECT_FALSE(window_->getState().cursorOnClient); // half-open
}

TEST_F(WindowTest, DestroyHidesTheWindowAndEndsTheDrain) {
  ASSERT_TRUE(window_->init());
  window_->show();
  window_->destroy();
  EXPECT_FALSE(fake_->snapshot().visible);
  // Destroy posts a Quit event, which is how the loop that drains events learns that it should
  // stop.
  platform::window::Event e;
  ASSERT_TRUE(events_.poll(e));
  EXPECT_EQ(e.type, platform::window::EventType::Quit);
  EXPECT_NE(window_->getHandle(), nullptr); // freed only with the component
  // Reset here while log_ still exists, so that the line written on destruction can be checked.
  window_.reset();
  EXPECT_TRUE(log_.hasText(u"ウィンドウクラスの登録を解除しました。"));
}

} // namespace
} // namespace tlv
