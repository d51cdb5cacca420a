#pragma once
// The millisecond timer, sleeping and timed waits, with a fake clock that tests install. Only the
// thread that installed the fake moves it; other threads' sleeps and waits follow it.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace tlv::platform {

// Milliseconds of the monotonic clock (or of the installed fake clock).
std::uint64_t NowMilliseconds();
// Nanoseconds of the monotonic clock (with a fake clock installed: its milliseconds x 10^6).
std::uint64_t NowNanoseconds();
// Sleeps the thread. With a fake clock installed, on the thread that installed it: advances the
// fake and returns at once. On any other thread: never moves the fake; returns when the fake
// reaches the deadline, when it is removed, or after `milliseconds` of real time, whichever is first.
void SleepMilliseconds(std::uint32_t milliseconds);
// A real pause between polls of work that another thread or process does: it neither reads nor
// moves the fake clock, so how often the poll runs never changes the time a test sees.
void PauseMilliseconds(std::uint32_t milliseconds);
// Waits on `cv` until `done` holds or `milliseconds` have passed; true when `done` holds. With a
// fake clock installed, on another thread than the one that installed it: the time is the fake's
// (the wait ends when the fake reaches the deadline or is removed, however long that takes in real
// time). On the installing thread, as its sleep: unless `done` holds after a real wait of at most
// 1 ms, the fake moves by `milliseconds` and the result is `done` then.
bool WaitMilliseconds(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, std::uint32_t milliseconds,
                      const std::function<bool()>& done);

// Test back end: time stands still until its own thread sleeps or advance() moves it. While a
// FakeClock lives it replaces the real one for the whole process.
class FakeClock {
public:
  explicit FakeClock(std::uint64_t start = 1000000);
  ~FakeClock();
  FakeClock(const FakeClock&) = delete;
  FakeClock& operator=(const FakeClock&) = delete;

  std::uint64_t now() const { return now_.load(); }
  // Moves the clock (from any thread) and wakes the threads that sleep on it.
  void advance(std::uint64_t milliseconds);
  // Sum of every sleep the installing thread requested while installed.
  std::uint64_t slept() const { return slept_.load(); }
  // Threads of other than the installing one that rest on this clock now (sleeping or waiting),
  // so a test can move the clock while a worker rests. The clock leaves once they have left.
  std::size_t sleepers() const;

private:
  friend void SleepMilliseconds(std::uint32_t);
  friend bool WaitMilliseconds(std::condition_variable&, std::unique_lock<std::mutex>&, std::uint32_t,
                               const std::function<bool()>&);
  std::atomic<std::uint64_t> now_;
  std::atomic<std::uint64_t> slept_{0};
  std::thread::id owner_;
  std::size_t sleepers_ = 0;
  FakeClock* previous_;
};

} // namespace tlv::platform
