/*
 * Drives CSystem through start-up, frames, exit and shutdown with scripted components in place of
 * the real ones. The components note their calls in the shared Calls() record and return the
 * results set there beforehand, so a test can compare whole call sequences or make one chosen step
 * fail. The log, the exit event word and the notifier show the remaining effects. A test that
 * needs a fresh engine drops the old one, builds another from the factories and fetches the system
 * pointer again before calling init.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <unistd.h>

#include "ScriptedComponents.hpp"
#include "app/CNotifier.hpp"
#include "app/CSystem.hpp"
#include "app/EngineEntry.hpp"
#include "app/System.hpp"
#include "audio/CXAudio28.hpp"
#include "graphics/CD3D11Renderer2D.hpp"
#include "input/CInput.hpp"
#include "input/Cursor.hpp"
#include "platform/audio/Backend.hpp"
#include "platform/os/Clock.hpp"
#include "services/Logger.hpp"
#include "services/TalvoEngine.hpp"

namespace tlv {
namespace {

using test::Calls;
using Strings = std::vector<std::string>;

// Gives each test an engine built from scripted factories and its system, not yet initialised. The
// tests call init themselves, because many of them script a result first.
class SystemTest : public ::testing::Test {
protected:
  void SetUp() override {
    Calls().reset();
    engine_.emplace(test::ScriptedFactories());
    system_ = static_cast<CSystem*>(TalvoEngine::GetSystem());
  }
  // The engine ends here, while log_ still records.
  void TearDown() override { engine_.reset(); }

  Strings callsSince(std::size_t from) const {
    const Strings all = Calls().calls();
    return Strings(all.begin() + static_cast<std::ptrdiff_t>(from), all.end());
  }
  // Picks the exit lines out of the log by their common start, so that other entries do not
  // disturb the count.
  std::vector<String> exitLines() const {
    std::vector<String> lines;
    for (const auto& e : log_.entries())
      if (e.text.startsWith(u"System::Update() : ExitEvent")) lines.push_back(e.text);
    return lines;
  }
  bool initialise() {
    const bool ok = system_->init();
    // clear drops the recorded calls but keeps the results set with setResult, while reset drops
    // both. After this, the record starts with the first frame.
    Calls().clear();
    return ok;
  }

  // Declared before engine_ and so destroyed after it: the lines logged while the engine shuts
  // down are still caught.
  detail::LogRecorder log_;
  std::optional<TalvoEngine> engine_;
  // Comes from engine_ and is stale once that is reset; fetch it again after every emplace.
  CSystem* system_ = nullptr;
};

TEST_F(SystemTest, InitRunsTheStepsInOrderAndLogsTheStart) {
  ASSERT_TRUE(system_->init());
  EXPECT_EQ(Calls().calls(), test::StartupCalls());
  // The state is 0 before a successful init, 1 after it and 2 after the first update.
  EXPECT_EQ(system_->state(), 1);

  std::vector<String> infos;
  for (const auto& e : log_.entries())
    if (e.level == LogLevel::Info) infos.push_back(e.text);
  // The entry at index 1 is the timestamp, which changes from run to run and has a test of its
  // own.
  ASSERT_EQ(infos.size(), 5u);
  EXPECT_EQ(infos[0], u"アプリケーションを開始します。");
  EXPECT_EQ(infos[2], u"エンジンを初期化します。");
  EXPECT_EQ(infos[3], u"Talvo Engine version August 2016 v2 (x86)");
  EXPECT_EQ(infos[4], u"エンジンの初期化が完了しました。");
}

TEST(LogTimestamp, DropsLeadingZerosOfMonthAndDayOnly) {
  // Month 8 and day 5 stand without a zero, while 07:03:09 keeps its zeros. The last field, 120,
  // does not show in the text.
  EXPECT_EQ(detail::formatLogTimestamp({2016, 8, 5, 7, 3, 9, 120}), u"2016/8/5 07:03:09");
  EXPECT_EQ(detail::formatLogTimestamp({2026, 12, 15, 23, 59, 0, 0}), u"2026/12/15 23:59:00");
}

TEST_F(SystemTest, StartTimestampIsTheSecondLine) {
  ASSERT_TRUE(system_->init());
  const String stamp = log_.entries().at(1).text;
  // A four-digit year puts the first slash at index 4. The date varies in length, so the time is
  // measured from the blank to the end: one blank and eight characters.
  EXPECT_EQ(stamp.find(u'/'), 4u);
  EXPECT_EQ(stamp.size() - stamp.find(u' '), 9u); // " HH:mm:ss"
}

// One start-up step whose failure makes init return false. The level counts only when ownLine is
// set; for the other steps the table expects no particular line.
struct FatalStep {
  const char* call;
  const char16_t* ownLine; // logged by the system for this step, or null
  LogLevel level;
};

TEST_F(SystemTest, EachFatalStepEndsTheStartUpAtOnce) {
  const FatalStep steps[] = {
      {"fileMonitor.init", nullptr, LogLevel::Info},
      {"gdiplus.init", nullptr, LogLevel::Info},
      {"mf.init", u"Media Foundation に対応していないため AAC / WMA オーディオファイルを読み込めません。",
       LogLevel::Warning},
      {"window.init", u"ウィンドウの初期化でエラーが発生しました。", LogLevel::Error},
      {"sound.init", nullptr, LogLevel::Info},
      {"mediaPlayer.init", nullptr, LogLevel::Info},
      {"graphics.init", nullptr, LogLevel::Info},
      {"font.init", nullptr, LogLevel::Info},
      {"gui.init", nullptr, LogLevel::Info},
      {"effect.init", nullptr, LogLevel::Info},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.call);
    // The old engine has to go before the clearing, or its shutdown lines and calls would mix with
    // the new run. The reset below also lifts the failure set for the previous step, which would
    // otherwise stop this start-up too early.
    engine_.reset();
    log_.clear();
    Calls().reset();
    Calls().setResult(step.call, false);
    engine_.emplace(test::ScriptedFactories());
    system_ = static_cast<CSystem*>(TalvoEngine::GetSystem());

    EXPECT_FALSE(system_->init());
    EXPECT_EQ(system_->state(), 0);
    const auto& all = test::StartupCalls();
    const auto failing = std::find(all.begin(), all.end(), step.call);
    // The record must equal the start-up list up to and including the failing step, so a step run
    // after the failure shows up as an extra entry.
    EXPECT_EQ(Calls().calls(), Strings(all.begin(), failing + 1));
    EXPECT_FALSE(log_.hasText(u"エンジンの初期化が完了しました。"));
    if (step.ownLine) {
      const auto entries = log_.entries();
      ASSERT_FALSE(entries.empty());
      // Being the last entry shows that nothing was logged after the step gave up.
      EXPECT_EQ(entries.back().text, step.ownLine);
      EXPECT_EQ(entries.back().level, step.level);
    }
    // This warning belongs to an ignored sound failure. No switch ignores it here, so it must be
    // missing even when sound.init is the failing step.
    EXPECT_FALSE(log_.hasText(u"サウンドデバイスは使用できません。"));
  }
}

TEST_F(SystemTest, IgnoredStepsDoNotStopTheStartUp) {
  // All of these fail in the same run, and the call list must still be complete and in order.
  for (const char* call :
       {"config.init", "simd.init", "mp3.init", "fft.init", "clipboard.init", "dialog.init", "ime.init",
        "dragdrop.init", "cursor.init", "profiler.init", "input.init", "kinectV1.init", "kinectV2.init"})
    Calls().setResult(call, false);
  EXPECT_TRUE(system_->init());
  EXPECT_EQ(Calls().calls(), test::StartupCalls());
}

// Runs the start-up in a folder whose "Engine/config.ini" holds `ini` (no file when null).
class StartupSwitches : public SystemTest {
protected:
  // The configuration is found relative to the working directory, so the directory changes before
  // the engine is built. The process id in the folder name keeps test programs running side by
  // side apart.
  void SetUp() override {
    original_ = std::filesystem::current_path();
    dir_ = std::filesystem::temp_directory_path() / ("tlv-switches-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_ / "Engine");
    std::filesystem::current_path(dir_);
    SystemTest::SetUp();
  }
  // The order matters: the engine ends first, then the process leaves the folder, and only then is
  // the folder deleted.
  void TearDown() override {
    SystemTest::TearDown();
    std::filesystem::current_path(original_);
    std::filesystem::remove_all(dir_);
  }
  // Replaces the file, then the engine, and runs init. The record is cleared rather than reset, so
  // results that a test has scripted beforehand still hold for this start-up.
  bool startWith(const char* ini) {
    // Removing a file that is not there is no error, so a null ini means no file whatever the
    // previous case wrote.
    std::filesystem::remove(dir_ / "Engine" / "config.ini");
    // The temporary stream closes at the end of the statement, so the text is on disk before init
    // reads it.
    if (ini) std::ofstream(dir_ / "Engine" / "config.ini") << ini;
    engine_.reset();
    Calls().clear();
    log_.clear();
    engine_.emplace(test::ScriptedFactories());
    system_ = static_cast<CSystem*>(TalvoEngine::GetSystem());
    return system_->init();
  }
  bool called(const std::string& call) const {
    const Strings calls = Calls().calls();
    return std::find(calls.begin(), calls.end(), call) != calls.end();
  }
  std::filesystem::path original_, dir_;
};

TEST_F(StartupSwitches, TheSplashIsLeftOutOnlyWhenTheConfigurationSaysFalse) {
  // Only the word false turns the splash off. A missing file, a file without the key and the value
  // "no" all leave it on.
  const struct {
    const char* ini;
    bool splash;
  } cases[] = {
      {nullptr, true},
      {"[Window]\nbDisplaySplash=false\n", false},
      {"[Window]\nbDisplaySplash=true\n", true},
      {"[Window]\nbDisplaySplash=no\n", true},
      {"[Sound]\nbIgnoreError=true\n", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ini ? c.ini : "no file");
    ASSERT_TRUE(startWith(c.ini));
    EXPECT_EQ(called("splash.start"), c.splash);
  }
}

// An output whose device never opens.
class NoSoundDevice : public platform::audio::OutputBackend {
public:
  platform::audio::Result start(uint32, uint32, platform::audio::PassSource&, uint32&) override {
    return platform::audio::Result::NotStarted;
  }
  void stop() override {}
};

TEST_F(StartupSwitches, TheRealSoundComponentWithoutADeviceFailsUnlessIgnored) {
  NoSoundDevice none;
  // While this object lives, the sound component gets the output that never opens.
  platform::ScopedBackend<platform::audio::OutputBackend> closed(none);
  const String masterFailed =
      u"XAudio2: マスターボイスの作成に失敗しました。サウンドデバイスが有効か確認してください。";
  const struct {
    const char* ini;
    bool started;
  } cases[] = {{nullptr, false}, {"[Sound]\nbIgnoreError=false\n", false}, {"[Sound]\nbIgnoreError=true\n", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ini ? c.ini : "no file");
    // startWith cannot be used here, as it builds the engine from the scripted factories alone;
    // this case swaps in the real sound component.
    std::filesystem::remove(dir_ / "Engine" / "config.ini");
    if (c.ini) std::ofstream(dir_ / "Engine" / "config.ini") << c.ini;
    engine_.reset();
    Calls().clear();
    log_.clear();
    TalvoEngine::Factories factories = test::ScriptedFactories();
    factories.set<ITalvoSound>([]() -> ITalvoSound* { return new CXAudio28; });
    engine_.emplace(factories);
    system_ = static_cast<CSystem*>(TalvoEngine::GetSystem());
    EXPECT_EQ(system_->init(), c.started);
    // The component reports the failure in all three cases. The switch only decides whether the
    // system goes on, which the call of mediaPlayer.init, a later step, makes visible.
    EXPECT_TRUE(log_.hasText(masterFailed));
    EXPECT_EQ(called("mediaPlayer.init"), c.started);
    EXPECT_EQ(log_.hasText(u"サウンドデバイスは使用できません。"), c.started);
    // The component that failed answers without an engine behind it.
    EXPECT_EQ(TalvoEngine::GetSound()->create(Wave(10, 44100), SoundLoop(false), 2.0, false), 0u);
  }
}

TEST_F(StartupSwitches, AMissingSoundDeviceIsFatalUnlessIgnored) {
  // Set once for all three start-ups below, since startWith does not reset the scripted results.
  Calls().setResult("sound.init", false);
  EXPECT_FALSE(startWith(nullptr));
  EXPECT_FALSE(called("mediaPlayer.init"));
  EXPECT_FALSE(log_.hasText(u"サウンドデバイスは使用できません。"));

  // A value that is neither true nor false leaves this switch off, whereas the splash switch stays
  // on for one: each falls back to what holds without a file.
  EXPECT_FALSE(startWith("[Sound]\nbIgnoreError=maybe\n"));

  EXPECT_TRUE(startWith("[Sound]\nbIgnoreError=true\n"));
  EXPECT_TRUE(called("effect.init"));
  bool warned = false;
  for (const auto& e : log_.entries())
    warned = warned || (e.text == u"サウンドデバイスは使用できません。" && e.level == LogLevel::Warning);
  EXPECT_TRUE(warned);
}

TEST_F(SystemTest, FirstUpdateShowsTheWindowAndPresentsNothing) {
  ASSERT_TRUE(initialise());
  EXPECT_TRUE(system_->update());
  // The first update has no finished frame to show, so it skips the overlays, the flush and the
  // present. It shows the main window before it stops the splash, then begins the frame.
  EXPECT_EQ(Calls().calls(), (Strings{"window.show", "splash.stop", "profiler.tickFPS", "webcam.update",
                                      "fileMonitor.update", "asset.update", "window.update", "profiler.checkAssetChurn",
                                      "graphics.clear", "mediaPlayer.update", "kinectV1.update", "kinectV2.update",
                                      "tobii.update", "input.update", "addon.update"}));
  EXPECT_EQ(system_->state(), 2);
  EXPECT_EQ(system_->getFrameCount(), 1);
}

// The setter calls that write the whole render state once, in order: six single values, 2 stages
// of 8 sampler slots, then the depth value, 23 calls in all. A frame runs this list twice, before
// the overlays and after them.
Strings stateSets() {
  Strings calls{"r2d.setTransform",         "r2d.setBlendState",  "r2d.setRasterizerState",
                "r2d.setDepthStencilState", "r2d.setScissorRect", "r2d.setStencilRef"};
  for (int stage = 0; stage < 2; ++stage)
    for (int slot = 0; slot < 8; ++slot)
      calls.push_back("r2d.setSamplerState(" + std::to_string(stage) + "," + std::to_string(slot) + ")");
  calls.push_back("r2d.setDepthValue");
  return calls;
}

TEST_F(SystemTest, LaterUpdatesDrawTheOverlaysFlushAndPresent) {
  ASSERT_TRUE(initialise());
  // Overlays, flush and present start with the second update, so the first one is run out of the
  // way.
  ASSERT_TRUE(system_->update());
  const Mat3x2 game{2, 0, 0, 2, 10, 20};
  TalvoEngine::GetInput()->setTransform(game);
  Calls().clear();
  EXPECT_TRUE(system_->update());
  // The overlays are drawn with the identity as cursor transform; afterwards the cursor has the
  // input's transform again.
  EXPECT_EQ(Cursor::GetTransform(), game);

  // The expected frame: read the game's state, set the one for the overlays, draw them with the
  // cursor and debug text last, put the game's state back, flush and present. From
  // profiler.tickFPS on, it is the start of the next frame, the same calls as in the first update.
  Strings expected{"r2d.getTransform",         "r2d.getBlendState",  "r2d.getRasterizerState",
                   "r2d.getDepthStencilState", "r2d.getScissorRect", "r2d.getSamplerStates(0)",
                   "r2d.getSamplerStates(1)",  "r2d.getStencilRef",  "r2d.getDepthValue"};
  const Strings sets = stateSets();
  expected.insert(expected.end(), sets.begin(), sets.end());
  for (const char* call : {"cursor.setTransform(identity)", "gui.update", "gui.draw", "cursor.draw", "debugText.draw"})
    expected.push_back(call);
  expected.insert(expected.end(), sets.begin(), sets.end());
  for (const char* call :
       {"cursor.setTransform(game)", "graphics.flush", "profiler.beginFrameCounters", "mediaPlayer.isActive",
        "graphics.present", "profiler.tickFPS", "webcam.update", "fileMonitor.update", "asset.update", "window.update",
        "profiler.checkAssetChurn", "graphics.clear", "mediaPlayer.update", "kinectV1.update", "kinectV2.update",
        "tobii.update", "input.update", "addon.update"})
    expected.push_back(call);
  EXPECT_EQ(Calls().calls(), expected);
  EXPECT_EQ(system_->getFrameCount(), 2);
}

TEST_F(SystemTest, TheGamesRenderStateSurvivesTheOverlays) {
  ASSERT_TRUE(initialise());
  ASSERT_TRUE(system_->update());
  ITalvoRenderer2D& r = *TalvoEngine::GetRenderer2D();
  const Mat3x2 transform{0.5f, 0, 0, 0.5f, 3, 4};
  r.setTransform(transform);
  r.setBlendState(BlendState::Additive);
  r.setRasterizerState(RasterizerState::WireframeCullBack);
  r.setDepthStencilState(DepthStencilState::Default3D);
  r.setScissorRect({1, 2, 30, 40});
  r.setStencilRef(7);
  r.setSamplerState(0, 3, SamplerState::ClampNearest);
  r.setSamplerState(1, 7, SamplerState::MirrorAniso);
  r.setDepthValue(99);
  // This update draws the overlays and so overwrites each of the values set above before putting
  // them back.
  ASSERT_TRUE(system_->update());

  EXPECT_EQ(r.getTransform(), transform);
  EXPECT_EQ(r.getBlendState(), BlendState::Additive);
  EXPECT_EQ(r.getRasterizerState(), RasterizerState::WireframeCullBack);
  EXPECT_EQ(r.getDepthStencilState(), DepthStencilState::Default3D);
  EXPECT_EQ(r.getScissorRect(), (Rect{1, 2, 30, 40}));
  EXPECT_EQ(r.getStencilRef(), 7);
  EXPECT_EQ(r.getSamplerStates(0)[3], SamplerState::ClampNearest);
  // A slot the game did not touch still has its default, so slots are restored one by one and not
  // with a single value per stage.
  EXPECT_EQ(r.getSamplerStates(0)[2], SamplerState::RepeatLinear);
  EXPECT_EQ(r.getSamplerStates(1)[7], SamplerState::MirrorAniso);
  EXPECT_EQ(r.getDepthValue(), 99);
}

TEST_F(SystemTest, AnActiveVideoIsShownAfterTheFlushAndThePresentPacesTheFrame) {
  ASSERT_TRUE(initialise());
  ASSERT_TRUE(system_->update());
  platform::FakeClock clock;
  // Covers a video that starts, one that goes on and one that has ended. The present must come
  // exactly once in each.
  for (const bool active : {true, true, false}) {
    SCOPED_TRACE(active);
    // Drops the answer scripted for the previous round along with its calls.
    Calls().reset();
    Calls().setResult("mediaPlayer.isActive", active);
    EXPECT_TRUE(system_->update());
    Strings calls = Calls().calls();
    // Position of a call in the record; a missing call would give the size of the list, behind all
    // the others.
    const auto at = [&](const char* call) { return std::find(calls.begin(), calls.end(), call) - calls.begin(); };
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "graphics.present"), 1);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "mediaPlayer.showFrame"), active ? 1 : 0);
    if (active) {
      EXPECT_LT(at("graphics.flush"), at("mediaPlayer.showFrame"));
      EXPECT_LT(at("mediaPlayer.showFrame"), at("graphics.present"));
    }
  }
  EXPECT_EQ(clock.slept(), 0u) << "no sleep in place of the present";
}

TEST_F(SystemTest, AFailingFrameStepEndsTheFrameThere) {
  for (const char* call : {"graphics.flush", "graphics.present", "window.update", "profiler.checkAssetChurn",
                           "mediaPlayer.update", "addon.update"}) {
    SCOPED_TRACE(call);
    Calls().reset();
    engine_.reset();
    engine_.emplace(test::ScriptedFactories());
    system_ = static_cast<CSystem*>(TalvoEngine::GetSystem());
    ASSERT_TRUE(initialise());
    // Must succeed before the failure is scripted: graphics.flush and graphics.present are not
    // reached until the second update.
    ASSERT_TRUE(system_->update());
    Calls().setResult(call, false);
    // Clears the calls only; the failure set just before stays in force.
    Calls().clear();
    EXPECT_FALSE(system_->update());
    ASSERT_FALSE(Calls().calls().empty());
    // The failing call ends the record, so no later step of the frame ran.
    EXPECT_EQ(Calls().calls().back(), call);
  }
}

struct ExitCase {
  const char* name;
  int32 mask;     // -1: the default
  int32 events;   // added by the window thread during the frame
  bool exitCalls; // System::Exit called twice
  bool ends;
  const char16_t* line; // the one exit line, or null
};

TEST_F(SystemTest, ExitCheck) {
  // An event ends the program only if its bit is in the mask. By default Escape and the close
  // button pass, while letters and left clicks do not. When several match, one line is logged,
  // with CloseButton ahead of EscapeKey.
  const ExitCase cases[] = {
      {"escape", -1, ExitEvent::EscapeKey | ExitEvent::AnyKey, false, true, u"System::Update() : ExitEvent EscapeKey"},
      {"letter", -1, ExitEvent::AnyKey, false, false, nullptr},
      {"left click", -1, ExitEvent::LeftClick, false, false, nullptr},
      {"close and escape", -1, ExitEvent::CloseButton | ExitEvent::EscapeKey | ExitEvent::AnyKey, false, true,
       u"System::Update() : ExitEvent CloseButton"},
      {"exit twice", -1, 0, true, true, u"System::Update() : ExitEvent System::Exit() called"},
      {"unfocus with mask 0x10", ExitEvent::Unfocus, ExitEvent::Unfocus, false, true,
       u"System::Update() : ExitEvent Unfocus"},
      {"close with mask 0x10", ExitEvent::Unfocus, ExitEvent::CloseButton, false, false, nullptr},
      {"any key with its mask", ExitEvent::AnyKey, ExitEvent::AnyKey, false, true,
       u"System::Update() : ExitEvent AnyKey"},
      {"mask 0", 0, ExitEvent::CloseButton | ExitEvent::EscapeKey, false, false, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    engine_.reset();
    engine_.emplace(test::ScriptedFactories());
    system_ = static_cast<CSystem*>(TalvoEngine::GetSystem());
    ASSERT_TRUE(initialise());
    log_.clear();
    // -1 leaves the default mask alone. 0 is a real mask that lets neither the close button nor
    // Escape through.
    if (c.mask >= 0) System::SetExitEvent(c.mask);
    system_->addEvents(c.events);
    if (c.exitCalls) {
      System::Exit();
      System::Exit();
      // The second Exit changes nothing: the word is exactly ExitCalled, not a sum.
      EXPECT_EQ(detail::exitEventWord().load(), CSystem::ExitCalled);
    }
    // Read before the update, because a frame without a match clears the word; PreviousEvents must
    // still return this value.
    const int32 before = detail::exitEventWord().load();

    EXPECT_EQ(System::Update(), !c.ends);
    EXPECT_EQ(System::PreviousEvents(), before);
    const auto lines = exitLines();
    if (c.line) {
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_EQ(lines[0], c.line);
      EXPECT_EQ(log_.entries().back().level, LogLevel::Info);
      EXPECT_EQ(detail::exitEventWord().load(), before); // a match leaves the word as it was
    } else {
      EXPECT_TRUE(lines.empty());
      EXPECT_EQ(detail::exitEventWord().load(), 0); // every event of the frame is discarded
    }
  }
}

TEST_F(SystemTest, AfterExitNoEventIsAddedAndEveryUpdateEnds) {
  ASSERT_TRUE(initialise());
  System::Exit();
  // Comes too late: once Exit was called the word takes no further bits.
  system_->addEvents(ExitEvent::CloseButton);
  EXPECT_EQ(detail::exitEventWord().load(), CSystem::ExitCalled);
  EXPECT_FALSE(System::Update());
  // Ends again because the match in the update before left the word in place.
  EXPECT_FALSE(System::Update());
}

TEST_F(SystemTest, FrameCountCountsUpdatesUntilReset) {
  ASSERT_TRUE(initialise());
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(System::Update());
  EXPECT_EQ(System::FrameCount(), 3);
  System::ResetFrameCount();
  EXPECT_EQ(System::FrameCount(), 0);
}

TEST_F(SystemTest, DestroyWindowStopsTheSplashFirst) {
  // init has not run here, so stopping the splash and destroying the window must also work on a
  // system that never started.
  system_->destroyWindow();
  EXPECT_EQ(Calls().calls(), (Strings{"splash.stop", "window.destroy"}));
}

TEST_F(SystemTest, DestructionLogsTheEnd) {
  engine_.reset();
  const auto entries = log_.entries();
  ASSERT_GE(entries.size(), 2u);
  // The closing message is the second to last entry. One more Info line follows it, of which only
  // the level is compared.
  EXPECT_EQ(entries[entries.size() - 2].text, u"エンジンを終了しました。");
  EXPECT_EQ(entries.back().level, LogLevel::Info);
}

TEST(SystemSleep, NegativeTimesSleepNothing) {
  platform::FakeClock clock;
  System::Sleep(-5);
  EXPECT_EQ(clock.slept(), 0u);
  System::Sleep(7);
  // slept() is a running total, so 7 also confirms that the negative call added nothing.
  EXPECT_EQ(clock.slept(), 7u);
}

// A request kind, the component call it must lead to, and the result that poll then returns.
struct ServeCase {
  int32 kind;
  const char* call; // or null
  int32 result;
};

TEST_F(SystemTest, ServeOneRequestPerKind) {
  // Only the message box has a result other than 0 here. Kind 7 has no component, yet it is still
  // completed with 0, so that whoever polls for it does not wait for ever.
  const ServeCase cases[] = {
      {1, "messageBox.execute", 42},
      {2, "dialog.executeOpen", 0},
      {3, "dialog.executeSave", 0},
      {4, "dialog.executeColor", 0},
      {5, "dialog.executeFolder", 0},
      {6, "dialog.executeFont", 0},
      {7, nullptr, 0},
  };
  ITalvoNotifier* notifier = TalvoEngine::GetNotifier();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    Calls().clear();
    notifier->post(c.kind);
    // Until the request is served, poll has no value. Serving makes the call, stores the result
    // and sets the pending kind back to 0.
    EXPECT_FALSE(notifier->poll().has_value());
    detail::serveWindowThreadRequest();
    EXPECT_EQ(notifier->poll(), std::optional<int32>(c.result));
    EXPECT_EQ(notifier->getPendingKind(), 0);
    EXPECT_EQ(Calls().calls(), c.call ? Strings{c.call} : Strings{});
  }
}

TEST_F(SystemTest, ServeWithNothingPendingDoesNothing) {
  ITalvoNotifier* notifier = TalvoEngine::GetNotifier();
  notifier->post(2);
  detail::serveWindowThreadRequest();
  Calls().clear();
  detail::serveWindowThreadRequest(); // kind 0: not completed again
  EXPECT_TRUE(Calls().calls().empty());
  // The second serve left the result of the first request in place.
  EXPECT_EQ(notifier->poll(), std::optional<int32>(0));
}

} // namespace
} // namespace tlv
