// Frames per second, draw counters and the asset-churn stop.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/CConfig.hpp"
#include "app/CProfiler.hpp"
#include "platform/os/Clock.hpp"
#include "services/Logger.hpp"

namespace tlv {
namespace {

constexpr const char16_t* ChurnText =
    u"アセットの生成と破棄を大量に繰り返しています。コードが間違っている可能性があります。この動作が意図的であり、"
    u"アプリを終了させたくない場合は Profiler::EnableWarning() に false を設定してください。";

// Frames described as one character each: 'b' both a creation and a release, 'c' a creation only,
// 'r' a release only, '-' neither. Returns the 1-based frame whose check stopped, or 0.
int runFrames(CProfiler& profiler, const std::string& frames) {
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const char f = frames[i];
    if (f == 'b' || f == 'c') profiler.onAssetCreated();
    if (f == 'b' || f == 'r') profiler.onAssetReleased();
    if (!profiler.checkAssetChurn()) return static_cast<int>(i) + 1;
  }
  return 0;
}

TEST(Profiler, AssetChurn) {
  const struct {
    const char* name;
    std::string frames;
    int stopsAt;
  } table[] = {
      {"churn every frame", std::string(40, 'b'), 30},
      {"creates only", std::string(100, 'c'), 0},
      {"releases only", std::string(100, 'r'), 0},
      {"gap resets the run", std::string(29, 'b') + "c" + std::string(40, 'b'), 60},
      {"idle frame resets the run", std::string(10, 'b') + "-" + std::string(29, 'b'), 0},
      {"several per frame count once", std::string(29, 'b') + "b", 30},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.name);
    CProfiler profiler;
    detail::LogRecorder recorder;
    EXPECT_EQ(runFrames(profiler, row.frames), row.stopsAt);
    const auto entries = recorder.entries();
    if (row.stopsAt) {
      ASSERT_EQ(entries.size(), 1u);
      EXPECT_EQ(entries[0].level, LogLevel::Error);
      EXPECT_EQ(entries[0].text, String(ChurnText));
    } else {
      EXPECT_TRUE(entries.empty());
    }
  }
}

TEST(Profiler, WarningSetting) {
  CConfig config;
  CProfiler profiler;
  profiler.registerSettings(config);
  EXPECT_TRUE(profiler.isWarningEnabled());
  EXPECT_FALSE(config.setString(u"Profiler.bWarning", u"yes"));
  EXPECT_TRUE(profiler.isWarningEnabled());
  EXPECT_EQ(config.get(u"Profiler.bWarning"), u"true");
  EXPECT_TRUE(config.setBool(u"Profiler.bWarning", false));
  EXPECT_EQ(runFrames(profiler, std::string(90, 'b')), 0);
  EXPECT_TRUE(config.setString(u"Profiler.bWarning", u" TRUE"));
  // The rings kept counting while the check was off.
  EXPECT_EQ(runFrames(profiler, "b"), 1);
}

TEST(Profiler, FramesPerSecondAcrossTheMillisecondWrap) {
  // 500 ms before the 32-bit millisecond counter wraps.
  platform::FakeClock clock((1ull << 32) - 500);
  CProfiler profiler;
  EXPECT_EQ(profiler.getFPS(), 0);
  profiler.tickFPS(); // opens a window with the initial count
  EXPECT_EQ(profiler.getFPS(), 1);
  for (int i = 0; i < 59; ++i) {
    clock.advance(16);
    profiler.tickFPS();
  }
  EXPECT_EQ(profiler.getFPS(), 1); // 944 ms into the window, past the wrap
  clock.advance(56);
  profiler.tickFPS(); // 1000 ms: the window closes with its 60 frames
  EXPECT_EQ(profiler.getFPS(), 60);
  for (int i = 0; i < 31; ++i) {
    clock.advance(33);
    profiler.tickFPS();
  }
  EXPECT_EQ(profiler.getFPS(), 31); // the 31st tick, 1023 ms on, closes a window of 31 frames
}

TEST(Profiler, DrawCounters) {
  CProfiler profiler;
  profiler.addDeferredDrawCalls(3);
  profiler.addForwardDrawCalls(4);
  profiler.add2DDrawCalls(5);
  profiler.add2DDrawCalls(6);
  profiler.addFullScreenPasses(2);
  EXPECT_EQ(profiler.getPreviousCounters(), (std::array<int32, 4>{0, 0, 0, 0}));
  profiler.beginFrameCounters();
  EXPECT_EQ(profiler.getPreviousCounters(), (std::array<int32, 4>{3, 4, 11, 2}));
  profiler.addForwardDrawCalls(1);
  profiler.beginFrameCounters();
  EXPECT_EQ(profiler.getPreviousCounters(), (std::array<int32, 4>{0, 1, 0, 0}));
}

} // namespace
} // namespace tlv
