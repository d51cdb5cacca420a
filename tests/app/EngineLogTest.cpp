// The log file of whole engine runs: the start-up lines, how the run ended, and the end of the engine.
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ScopedEnv.hpp"
#include "ScriptedComponents.hpp"
#include "TestBinary.hpp"
#include "app/CAddon.hpp"
#include "app/CConfig.hpp"
#include "app/CMessageBox.hpp"
#include "app/CProfiler.hpp"
#include "app/CSIMD.hpp"
#include "app/CSystem.hpp"
#include "app/EngineEntry.hpp"
#include "app/System.hpp"
#include "core/TextConversion.hpp"
#include "io/TempFolder.hpp"
#include "platform/ui/MessageBox.hpp"
#include "platform/ui/fake/FakeBackend.hpp"
#include "platform/window/Events.hpp"
#include "services/Logger.hpp"

namespace tlv {
namespace {

// A relative name: the fixture's change of directory is what puts the log into the test's own
// folder.
const std::string LogName = test::BinaryName() + "_log.html";
// A regular expression, since the time of a run cannot be known beforehand; entries that use it
// set `pattern`.
constexpr const char* Timestamp = R"(\d{4}/\d{1,2}/\d{1,2} \d{2}:\d{2}:\d{2})";
constexpr const char* ChurnText =
    "アセットの生成と破棄を大量に繰り返しています。コードが間違っている可能性があります。この動作が意図的であり、"
    "アプリを終了させたくない場合は Profiler::EnableWarning() に false を設定してください。";

// One entry of the log body: a paragraph of a class, or a raw line (class empty).
struct Line {
  std::string cls;
  std::string text; // a regular expression for the timestamps
  // Whether `text` is matched as an expression or compared exactly. Plain entries need the exact
  // comparison, as they contain characters such as "." and "(".
  bool pattern = false;
};

// The body between the head and the closing block, entry by entry.
std::vector<Line> parseBody(const std::string& log) {
  const std::string start = " Log</h2>\n";
  const auto from = log.find(start);
  // If the head is missing, `from` is npos and this search fails too; the check below then returns
  // no entries.
  const auto to = log.find("\n<br>\n", from);
  std::vector<Line> lines;
  if (from == std::string::npos || to == std::string::npos) return lines;
  std::string body = log.substr(from + start.size(), to - from - start.size());
  static const std::regex paragraph(R"re(^<p class="([a-z]+)">(.*)</p>$)re");
  for (std::size_t pos = 0; pos < body.size();) {
    auto end = body.find('\n', pos);
    // A last line without a newline runs to the end of the body; `pos` then lies past the end and
    // the loop stops.
    if (end == std::string::npos) end = body.size();
    std::string line = body.substr(pos, end - pos);
    pos = end + 1;
    std::smatch m;
    // A paragraph is split into class and text. Any other line should end in a carriage return,
    // which is removed; one without it gets "(no CR)" appended, so the later comparison fails
    // visibly.
    if (std::regex_match(line, m, paragraph))
      lines.push_back({m[1], m[2]});
    else
      lines.push_back({"", line.ends_with('\r') ? line.substr(0, line.size() - 1) : line + "(no CR)"});
  }
  return lines;
}

class EngineLog : public ::testing::Test {
protected:
  void SetUp() override {
    // The engine writes its log to the current directory, so each test runs inside its own folder
    // and returns afterwards.
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(folder_.native());
    // The scripted components share one record of calls, which must not carry over from the test
    // before.
    test::Calls().reset();
  }
  void TearDown() override { std::filesystem::current_path(previous_); }

  // Runs the engine with the real configuration, CPU features, profiler, message box and add-ons.
  std::vector<Line> run(std::function<void()> main) {
    detail::EntryOptions o;
    // Every component starts as a scripted one; the lines below replace just those whose log
    // output or settings these tests check.
    o.factories = test::ScriptedFactories();
    o.factories.set<ITalvoConfig>([]() -> ITalvoConfig* { return new CConfig; });
    // Fixed CPU words instead of the host's, so the SSE and AVX lines of the log and the SIMD
    // settings are the same on any machine.
    o.factories.set<ITalvoSIMD>([]() -> ITalvoSIMD* {
      return new CSIMD(
          platform::CpuIdWords{13, (1u << 0) | (1u << 19) | (1u << 20) | (1u << 27) | (1u << 28), 1u << 5, 0x7});
    });
    o.factories.set<ITalvoProfiler>([]() -> ITalvoProfiler* { return new CProfiler; });
    o.factories.set<ITalvoMessageBox>([]() -> ITalvoMessageBox* { return new CMessageBox; });
    o.factories.set<ITalvoAddon>([]() -> ITalvoAddon* { return new CAddon; });
    o.main = std::move(main);
    // The exit code is 0 however the main function ended, even after the churn error.
    EXPECT_EQ(detail::runEngine(o), 0);
    // Read after the engine has ended, so the closing lines are in the file.
    return parseBody(folder_.contents(LogName));
  }

  test::TempFolder folder_;
  std::filesystem::path previous_;
  platform::window::PushedEventSource events_;
  // Declared after events_, which it refers to, and so destroyed before it.
  platform::ScopedBackend<platform::window::EventSource> eventScope_{events_};
  test::ScopedEnv uiBackend_{"TLV_UI_BACKEND", "fake"};
  platform::ui::FakeBackend& ui_ = platform::ui::FakeBackend::Fresh();
};

// Compares a whole log body with the fixed start and end lines of a run, and with `ending`, the
// one entry expected between the two rules.
void expectRun(const std::vector<Line>& actual, const Line& ending) {
  const std::string hr = "<hr width=\"76%\">";
  const std::vector<Line> before = {
      {"info", "アプリケーションを開始します。"},
      {"info", Timestamp, true},
      {"info", "エンジンを初期化します。"},
      {"info", "Talvo Engine version August 2016 v2 (x86)"},
      {"info", "SSE3/SSE4.1/SSE4.2 をサポート"},
      {"info", "AVX2 をサポート"},
      {"info", "エンジンの初期化が完了しました。"},
      {"info", "メインスレッドを開始しました。"},
      {"", hr},
      ending,
      {"", hr},
      {"info", "メインスレッドを終了しました。"},
      {"info", "ウィンドウメッセージの終了を待機中です。"},
  };
  const std::vector<Line> after = {
      {"info", "ウィンドウ表示を終了しました。"},
      {"info", "エンジンを終了しました。"},
      {"info", Timestamp, true},
  };
  // Between the two: the drain's "." lines, at most 16 (none when the window's end came first).
  ASSERT_GE(actual.size(), before.size() + after.size());
  // The assertion above keeps this unsigned subtraction from wrapping. There are 13 entries before
  // and 3 after, so a log of 20 entries has 4 dots.
  const std::size_t dots = actual.size() - before.size() - after.size();
  EXPECT_LE(dots, 16u);
  std::vector<Line> expected = before;
  // The dots vary from run to run, so as many are expected as there is room for; any other entry
  // in their place fails the comparison.
  for (std::size_t i = 0; i < dots; ++i) expected.push_back({"info", "."});
  expected.insert(expected.end(), after.begin(), after.end());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE("entry " + std::to_string(i));
    EXPECT_EQ(actual[i].cls, expected[i].cls);
    if (expected[i].pattern)
      EXPECT_TRUE(std::regex_match(actual[i].text, std::regex(expected[i].text))) << actual[i].text;
    else
      EXPECT_EQ(actual[i].text, expected[i].text);
  }
}

TEST_F(EngineLog, ExitEvents) {
  // Rows with two events at once show which one is logged: EscapeKey over AnyKey, and CloseButton
  // over EscapeKey. The last row adds no event and ends through System::Exit().
  const struct {
    int32 events;
    bool exitCall;
    const char* line;
  } table[] = {
      {ExitEvent::EscapeKey | ExitEvent::AnyKey, false, "System::Update() : ExitEvent EscapeKey"},
      {ExitEvent::CloseButton | ExitEvent::EscapeKey, false, "System::Update() : ExitEvent CloseButton"},
      {0, true, "System::Update() : ExitEvent System::Exit() called"},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.line);
    const auto lines = run([&] {
      // One update must succeed before the events are added, so the end that is logged comes from
      // them.
      if (!System::Update()) return;
      TalvoEngine::GetSystem()->addEvents(row.events);
      if (row.exitCall) System::Exit();
      // Loops until an update reports the end; the main function then returns and the engine shuts
      // down.
      while (System::Update()) {}
    });
    expectRun(lines, {"info", row.line});
  }
}

TEST_F(EngineLog, SettingsRegisteredAtStartUpFilterTheLog) {
  std::vector<String> values;
  const auto lines = run([&] {
    ITalvoConfig* config = TalvoEngine::GetConfig();
    for (const char16_t* key : {u"Logger.MaxImageSize", u"Logger.ImageQuality", u"Logger.OutputLevel",
                                u"Logger.bAsciiArt", u"SIMD.CurrentSSE", u"SIMD.CurrentAVX", u"Profiler.bWarning"})
      values.push_back(config->get(key));
    // The level starts at 1, which drops debug entries; after it is set to 2 the next one gets
    // through. The log must therefore hold "shown" alone.
    Logger::Write(LogLevel::Debug, u"hidden");
    EXPECT_TRUE(config->setInt(u"Logger.OutputLevel", 2));
    Logger::Write(LogLevel::Debug, u"shown");
  });
  // Read in the order of the keys above, before the level is changed, so these are the values
  // given at registration.
  EXPECT_EQ(values, (std::vector<String>{u"256", u"75", u"1", u"true", u"42", u"20", u"true"}));
  expectRun(lines, {"debug", "shown"});
}

TEST_F(EngineLog, AssetChurnStopsTheRunWithABox) {
  int frames = 0;
  const auto lines = run([&] {
    for (;;) {
      // One asset is made and released in each frame, so nothing piles up: it is the steady
      // turnover that must trip the profiler.
      TalvoEngine::GetProfiler()->onAssetCreated();
      TalvoEngine::GetProfiler()->onAssetReleased();
      ++frames;
      // The frame is counted before the update, so the failing one is included. The limit of 100
      // ends the run if the profiler never objects.
      if (!System::Update() || frames > 100) return;
    }
  });
  // The 30th update is the first to answer false.
  EXPECT_EQ(frames, 30);
  expectRun(lines, {"error", ChurnText});
  const auto boxes = ui_.requests();
  // The user sees the error once, with the same text as the log entry.
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, u"Talvo アセットエラー");
  EXPECT_EQ(boxes[0].text, FromUTF8(ChurnText));
  EXPECT_EQ(boxes[0].style, platform::ui::MB_OK);
}

} // namespace
} // namespace tlv
