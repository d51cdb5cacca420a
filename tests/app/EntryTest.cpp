/*
 * Runs detail::runEngine from start to finish on scripted components and checks its return value,
 * log order, message boxes and working directory. The options carry the component factories, the
 * user's main and, in one test, a replacement for starting its thread. A normal run returns 0
 * after main has come back and the engine is destroyed; a failed start returns -1 without running
 * main. The scripted call list and the mainRan flag outlive a single test, so SetUp resets them
 * before anything runs.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

#include "ScopedEnv.hpp"
#include "ScriptedComponents.hpp"
#include "app/CApplicationUtility.hpp"
#include "app/CCommandLine.hpp"
#include "app/CLogger.hpp"
#include "app/EngineEntry.hpp"
#include "app/System.hpp"
#include "core/TextConversion.hpp"
#include "io/FileSystem.hpp"
#include "platform/os/Process.hpp"
#include "platform/ui/MessageBox.hpp"
#include "platform/ui/fake/FakeBackend.hpp"
#include "platform/window/Events.hpp"
#include "services/Logger.hpp"

namespace tlv {
namespace {

namespace fs = std::filesystem;
using test::Calls;

// Title expected on both failure boxes, in English "Talvo initialization error".
constexpr const char16_t* Caption = u"Talvo 初期化エラー";

// Works on a local copy, so both iterators belong to the same list. Only exact matches count.
std::ptrdiff_t timesCalled(const std::string& call) {
  const auto calls = Calls().calls();
  return std::count(calls.begin(), calls.end(), call);
}

// Fixture that swaps the event source and UI backend for fakes and records the log of a run.
class EntryTest : public ::testing::Test {
protected:
  void SetUp() override {
    Calls().reset();
    mainRan = false;
  }

  // The default argument list holds just the program name, which is the case without any user
  // argument.
  detail::EntryOptions options(Array<String> arguments = {u"numori"}) {
    detail::EntryOptions o;
    o.factories = test::ScriptedFactories();
    // Captured by value, because the factory runs long after this function has returned.
    o.factories.set<ITalvoCommandLine>([arguments]() -> ITalvoCommandLine* { return new CCommandLine(arguments); });
    o.main = [] { mainRan = true; };
    return o;
  }

  std::vector<String> texts() const {
    std::vector<String> t;
    // Numbered messages become "#" plus their number, so message 2 reads "#2" and tests need not
    // repeat its text; other entries keep their text.
    for (const auto& e : log_.entries()) t.push_back(e.message ? Format(u"#", *e.message) : e.text);
    return t;
  }

  // Atomic because main may run on a thread of its own, and static so that the captureless lambda
  // in options() can set it.
  static inline std::atomic<bool> mainRan{false};
  platform::window::PushedEventSource events_;
  // Declaration order matters here: the scope needs events_ to exist, and the environment variable
  // must be set before the fake backend is fetched.
  platform::ScopedBackend<platform::window::EventSource> eventScope_{events_};
  test::ScopedEnv uiBackend_{"TLV_UI_BACKEND", "fake"};
  platform::ui::FakeBackend& ui_ = platform::ui::FakeBackend::Fresh();
  detail::LogRecorder log_;
};

TEST_F(EntryTest, AMainThatReturnsAtOnceEndsNormally) {
  EXPECT_EQ(detail::runEngine(options()), 0);
  EXPECT_TRUE(mainRan);
  EXPECT_TRUE(ui_.requests().empty());
  EXPECT_EQ(TalvoEngine::Instance(), nullptr);

  // Start message, end message, the drain and then the components' shutdown.
  const auto t = texts();
  // Position of the first match, or t.size() when the text is absent.
  const auto at = [&](const String& s) { return std::find(t.begin(), t.end(), s) - t.begin(); };
  const auto started = at(u"#2"), ended = at(u"#3"), waiting = at(u"ウィンドウメッセージの終了を待機中です。"),
             closed = at(u"ウィンドウ表示を終了しました。"), engineEnd = at(u"エンジンを終了しました。");
  // With the strict ordering below, one bound is enough: if the last text was found, every earlier
  // one was found too.
  ASSERT_LT(engineEnd, static_cast<std::ptrdiff_t>(t.size()));
  EXPECT_LT(at(u"エンジンの初期化が完了しました。"), started);
  EXPECT_LT(started, ended);
  EXPECT_LT(ended, waiting);
  EXPECT_LT(waiting, closed);
  EXPECT_LT(closed, engineEnd);
  // The drain may log at most 16 entries. With waiting at 10 and closed at 14, entries 11 to 13
  // must be the three dots.
  EXPECT_LE(closed - waiting - 1, 16);
  for (auto i = waiting + 1; i < closed; ++i) EXPECT_EQ(t[static_cast<std::size_t>(i)], u".");
  EXPECT_EQ(timesCalled("window.destroy"), 1);
}

// Deleted first of all components: tells whether Main had returned by then.
struct ShutdownWitness : CApplicationUtility {
  ~ShutdownWitness() override { mainReturnedBeforeShutdown = mainReturned.load(); }
  // Atomic, as main writes it while the shutdown may read it from another thread.
  static inline std::atomic<bool> mainReturned{false};
  static inline bool mainReturnedBeforeShutdown = false;
};

TEST_F(EntryTest, AQuitRequestDuringMainWaitsForMainToReturn) {
  for (const bool bySignal : {false, true}) {
    SCOPED_TRACE(bySignal ? "SIGINT" : "quit event");
    // Both flags still hold true from the previous pass and would hide a failure in this one.
    ShutdownWitness::mainReturned = false;
    ShutdownWitness::mainReturnedBeforeShutdown = false;
    auto o = options();
    o.factories.set<ITalvoApplicationUtility>([]() -> ITalvoApplicationUtility* { return new ShutdownWitness; });
    int frames = 0;
    o.main = [&] {
      // The signal is raised from inside main, whereas the quit event is already queued before the
      // engine starts.
      if (bySignal) std::raise(SIGINT);
      while (System::Update()) ++frames;
      std::this_thread::sleep_for(std::chrono::milliseconds(30)); // the game still winds down
      ShutdownWitness::mainReturned = true;
    };
    if (!bySignal) events_.postQuit();
    // Without this, the exit text of the first pass would satisfy the check of the second.
    log_.clear();

    EXPECT_EQ(detail::runEngine(o), 0);
    EXPECT_TRUE(ShutdownWitness::mainReturnedBeforeShutdown);
    EXPECT_TRUE(log_.hasText(u"System::Update() : ExitEvent System::Exit() called"));
  }
}

TEST_F(EntryTest, AFailingSystemInitShowsTheFailureBox) {
  // Makes the scripted component report failure for this one call; the rest behaves as usual.
  Calls().setResult("gdiplus.init", false);
  EXPECT_EQ(detail::runEngine(options()), -1);
  EXPECT_FALSE(mainRan);
  EXPECT_EQ(TalvoEngine::Instance(), nullptr);

  const auto boxes = ui_.requests();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, u"エンジンの初期化に失敗しました。詳細は生成されたログファイルを確認してください。");
  EXPECT_EQ(boxes[0].caption, Caption);
  EXPECT_EQ(boxes[0].style, platform::ui::MB_OK);
  EXPECT_EQ(boxes[0].owner, nullptr); // the placeholder window has no native window

  const auto calls = Calls().calls();
  // The order is pinned: the splash is stopped directly after the window is made topmost.
  const auto topmost = std::find(calls.begin(), calls.end(), "window.setTopmost");
  ASSERT_NE(topmost, calls.end());
  EXPECT_EQ(*(topmost + 1), "splash.stop");
  // Guarantees that the loop below meets the entry at least once and really checks its level.
  ASSERT_TRUE(log_.hasText(u"エンジンの初期化に失敗したため、アプリケーションを終了します。"));
  for (const auto& e : log_.entries()) {
    if (e.text == u"エンジンの初期化に失敗したため、アプリケーションを終了します。") {
      EXPECT_EQ(e.level, LogLevel::Error);
    }
  }
}

TEST_F(EntryTest, AUserThreadThatCannotStartShowsItsBox) {
  auto o = options();
  // Throws what std::thread itself throws when the system cannot supply another thread.
  o.startThread = [](std::function<void()>) -> std::thread {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  };
  EXPECT_EQ(detail::runEngine(o), -1);
  EXPECT_FALSE(mainRan);
  const auto boxes = ui_.requests();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, u"メインスレッドの作成に失敗したため、アプリケーションを終了します。");
  EXPECT_EQ(boxes[0].caption, Caption);
  EXPECT_EQ(boxes[0].owner, nullptr);
  EXPECT_TRUE(log_.hasText(u"メインスレッドの作成に失敗したため、アプリケーションを終了します。"));
  ASSERT_FALSE(Calls().calls().empty());
  // The splash stop must be the last scripted call of the whole run.
  EXPECT_EQ(Calls().calls().back(), "splash.stop");
}

struct FailingLogger : CLogger {
  bool init() override { return false; }
};

TEST_F(EntryTest, AFailingLoggerEndsWithoutABox) {
  auto o = options();
  o.factories.set<ITalvoLogger>([]() -> ITalvoLogger* { return new FailingLogger; });
  EXPECT_EQ(detail::runEngine(o), -1);
  EXPECT_FALSE(mainRan);
  EXPECT_TRUE(ui_.requests().empty());
  // Startup stops at the logger, so the file monitor is never initialised.
  EXPECT_EQ(timesCalled("fileMonitor.init"), 0);
}

class WorkingDirectory : public EntryTest {
protected:
  // The base SetUp is hidden by this override and has to be called by hand to reset the shared
  // state.
  void SetUp() override {
    EntryTest::SetUp();
    original_ = fs::current_path();
    // The process id keeps test processes running side by side out of each other's folder.
    dir_ = fs::temp_directory_path() / ("tlv-cwd-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    std::ofstream(dir_ / "dropped.txt") << "x";
    fs::current_path(dir_);
  }
  void TearDown() override {
    // Leaves the folder before deleting it, so that the process does not remain in a removed
    // directory.
    fs::current_path(original_);
    fs::remove_all(dir_);
  }
  fs::path original_;
  fs::path dir_;
};

TEST_F(WorkingDirectory, OnlyOneExistingArgumentMovesToTheExecutableFolder) {
  const String existing = FromUTF8((dir_ / "dropped.txt").string());
  const String missing = FromUTF8((dir_ / "missing.txt").string());
  const fs::path exeFolder = fs::path(ToUTF8(FileSystem::ParentPath(FileSystem::ModulePath())));
  // If both folders were the same, a move could not be told from staying put.
  ASSERT_FALSE(fs::equivalent(exeFolder, dir_));

  // The first argument is the program name, so a move needs exactly two elements, the second
  // naming an existing file or folder.
  const struct {
    const char* name;
    Array<String> arguments;
    bool moves;
  } cases[] = {
      {"no argument", {u"numori"}, false},
      {"one existing path", {u"numori", existing}, true},
      {"one existing folder", {u"numori", FromUTF8(dir_.string())}, true},
      {"one missing path", {u"numori", missing}, false},
      {"two arguments", {u"numori", existing, existing}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The previous case may have moved the process, so each one starts from the same folder.
    fs::current_path(dir_);
    EXPECT_EQ(detail::usesExecutableFolder(c.arguments), c.moves);
    EXPECT_EQ(detail::runEngine(options(c.arguments)), 0);
    EXPECT_TRUE(fs::equivalent(fs::current_path(), c.moves ? exeFolder : dir_));
  }
}

TEST(CommandLine, ReadsTheProcessArgumentsAsUTF16) {
  // The blank inside the second argument must survive, as arguments are converted and not split
  // again.
  const char* argv[] = {"numori", "データ/a b.txt", "-x"};
  platform::SetProcessArguments(3, argv);
  CCommandLine commandLine;
  EXPECT_EQ(commandLine.getArguments(), (Array<String>{u"numori", u"データ/a b.txt", u"-x"}));
}

} // namespace
} // namespace tlv
