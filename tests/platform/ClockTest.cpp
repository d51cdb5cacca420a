#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/os/Clock.hpp"

namespace tlv {
namespace {

using std::uint64_t;

// Polls `done` in real time for up to ten seconds; a test that waits on another thread's step.
bool Eventually(const std::function<bool()>& done) {
  for (int i = 0; i < 10000 && !done(); ++i) platform::PauseMilliseconds(1);
  return done();
}

// The two ways a worker rests on the clock: a sleep, and a wait on its own condition that nobody signals.
struct Rest {
  const char* name;
  void (*rest)(std::uint32_t milliseconds);
};
void RestBySleep(std::uint32_t ms) { platform::SleepMilliseconds(ms); }
void RestByWait(std::uint32_t ms) {
  std::mutex m;
  std::condition_variable cv;
  std::unique_lock lock(m);
  platform::WaitMilliseconds(cv, lock, ms, [] { return false; });
}
const Rest Rests[] = {{"sleep", RestBySleep}, {"wait", RestByWait}};

// The ways the test thread, which installed the clock, moves it.
struct Move {
  const char* name;
  void (*move)(platform::FakeClock& clock, std::uint32_t milliseconds);
};
const Move Moves[] = {
    {"its own sleep", [](platform::FakeClock&, std::uint32_t ms) { platform::SleepMilliseconds(ms); }},
    {"advance", [](platform::FakeClock& clock, std::uint32_t ms) { clock.advance(ms); }},
    {"its own wait timing out",
     [](platform::FakeClock&, std::uint32_t ms) {
       std::mutex m;
       std::condition_variable cv;
       std::unique_lock lock(m);
       EXPECT_FALSE(platform::WaitMilliseconds(cv, lock, ms, [] { return false; }));
     }},
};

TEST(FakeClock, AWorkerLoopNeverMovesTheClockTheTestStepsFrameByFrame) {
  constexpr uint64_t Start = 1000;
  constexpr int Frames = 30;
  platform::FakeClock clock(Start);
  std::atomic<bool> running{true};
  std::mutex seenMutex;
  std::vector<uint64_t> seen;
  // A worker as the engine's own threads run: read the time, do its pass, poll, rest.
  std::thread worker([&] {
    while (running) {
      {
        std::lock_guard lock(seenMutex);
        seen.push_back(platform::NowMilliseconds());
      }
      platform::PauseMilliseconds(1);
      platform::SleepMilliseconds(20);
    }
  });
  for (int frame = 0; frame < Frames; ++frame) {
    platform::SleepMilliseconds(16); // the test's frame pacing
    platform::PauseMilliseconds(2);  // and a poll of its own, which moves nothing
  }
  running = false;
  worker.join();

  EXPECT_EQ(platform::NowMilliseconds(), Start + Frames * 16);
  EXPECT_EQ(clock.slept(), uint64_t{Frames * 16});
  ASSERT_FALSE(seen.empty());
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  EXPECT_GE(seen.front(), Start);
  EXPECT_LE(seen.back(), Start + Frames * 16);
}

TEST(FakeClock, AWorkerRestingALongTimeWakesWhenTheTestMovesTheClockPastItsDeadline) {
  constexpr uint64_t Start = 5000;
  constexpr std::uint32_t Step = 100000; // far longer than the test may take in real time
  constexpr int Passes = 4;
  for (const Rest& rest : Rests) {
    for (const Move& move : Moves) {
      SCOPED_TRACE(std::string(rest.name) + " / " + move.name);
      platform::FakeClock clock(Start);
      std::atomic<int> passes{0};
      std::vector<uint64_t> woke(Passes);
      std::thread worker([&] {
        for (int pass = 0; pass < Passes; ++pass) {
          rest.rest(Step);
          woke[pass] = platform::NowMilliseconds();
          ++passes;
        }
      });
      for (int pass = 0; pass < Passes; ++pass) {
        if (!Eventually([&] { return clock.sleepers() == 1; })) {
          ADD_FAILURE() << "the worker never rested, pass " << pass;
          break;
        }
        move.move(clock, Step);
        if (!Eventually([&] { return passes > pass; })) {
          ADD_FAILURE() << "the worker slept on, pass " << pass;
          break;
        }
      }
      // A failed step leaves the worker resting; the clock's end wakes it.
      if (passes < Passes) {
        clock.advance(Step * uint64_t{Passes});
        Eventually([&] { return passes == Passes; });
      }
      worker.join();
      for (int pass = 0; pass < Passes; ++pass) EXPECT_EQ(woke[pass], Start + Step * uint64_t(pass + 1)) << pass;
      EXPECT_EQ(clock.now(), Start + Step * uint64_t{Passes});
    }
  }
}

TEST(FakeClock, AClockThatLeavesWakesTheWorkersRestingOnItAndTheyReadTheRealTime) {
  constexpr uint64_t Start = 7;
  for (const Rest& rest : Rests) {
    SCOPED_TRACE(rest.name);
    auto clock = std::make_unique<platform::FakeClock>(Start);
    std::atomic<uint64_t> after{0};
    std::thread worker([&] {
      rest.rest(600000); // ten minutes: only the clock's end can cut it short
      after = platform::NowMilliseconds();
    });
    ASSERT_TRUE(Eventually([&] { return clock->sleepers() == 1; }));
    clock.reset(); // returns once the worker has left the clock
    worker.join();
    EXPECT_NE(after.load(), Start);
    EXPECT_GE(platform::NowMilliseconds(), after.load());
  }
}

TEST(FakeClock, TheInstallingThreadsWaitEndsOnItsConditionOrMovesTheClockByItsTime) {
  const struct {
    const char* name;
    bool signalled;
  } cases[] = {{"signalled by another thread", true}, {"never signalled", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform::FakeClock clock(100);
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    if (c.signalled) {
      std::thread([&] {
        std::lock_guard lock(m);
        done = true;
      }).join();
    }
    std::unique_lock lock(m);
    // Ten minutes of fake time, gone at once when nothing signals.
    EXPECT_EQ(platform::WaitMilliseconds(cv, lock, 600000, [&] { return done; }), c.signalled);
    EXPECT_EQ(clock.now(), c.signalled ? 100u : 100u + 600000u);
  }
}

} // namespace
} // namespace tlv
