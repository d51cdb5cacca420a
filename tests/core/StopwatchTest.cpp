/*
 * Checks Stopwatch on a fake clock that the test moves by hand, so readings are exact and nothing
 * waits. The clock is created before the stopwatch that reads it. A last test checks that deriving
 * from Uncopyable rules out copying.
 */
#include <gtest/gtest.h>

#include "core/Stopwatch.hpp"
#include "core/Uncopyable.hpp"
#include "platform/os/Clock.hpp"

#include <type_traits>

using tlv::Stopwatch;

TEST(Stopwatch, Readings) {
  tlv::platform::FakeClock clock(5000);
  Stopwatch w;
  EXPECT_EQ(w.ms(), 0);
  EXPECT_FALSE(w.isRunning());
  clock.advance(100);
  EXPECT_EQ(w.ms(), 0); // stopped

  w.start();
  clock.advance(40);
  EXPECT_EQ(w.ms(), 40);
  w.start(); // already running: keeps its start
  clock.advance(10);
  EXPECT_EQ(w.ms(), 50);

  w.pause();
  EXPECT_TRUE(w.isPaused());
  clock.advance(1000);
  EXPECT_EQ(w.ms(), 50);
  // The 1000 ms spent paused are left out: 50 before the pause plus 5 after it.
  w.resume();
  clock.advance(5);
  EXPECT_EQ(w.ms(), 55);

  w.reset();
  EXPECT_EQ(w.ms(), 0);
  clock.advance(30);
  EXPECT_EQ(w.ms(), 0); // reads 0 until restarted

  w.restart();
  clock.advance(7);
  EXPECT_EQ(w.ms(), 7);
  w.restart();
  EXPECT_EQ(w.ms(), 0);
}

TEST(Stopwatch, AcrossTheTimerWrap) {
  // Starts 20 below the top of a 32-bit counter, so advancing by 50 crosses the wrap and the
  // difference must still be 50.
  tlv::platform::FakeClock clock(0xFFFFFFFFull - 20);
  Stopwatch w;
  w.start();
  clock.advance(50);
  EXPECT_EQ(w.ms(), 50);
}

TEST(Uncopyable, CopyIsUnavailable) {
  struct Owner : tlv::Uncopyable {};
  EXPECT_FALSE(std::is_copy_constructible_v<Owner>);
  EXPECT_FALSE(std::is_copy_assignable_v<Owner>);
  EXPECT_TRUE(std::is_default_constructible_v<Owner>);
}
