#pragma once
// The millisecond timer and sleeping, with a fake clock that tests install.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

namespace tlv::platform {

// Milliseconds of the monotonic clock (or of the installed fake clock).
std::uint64_t NowMilliseconds();
// Sleeps the thread (with a fake clock installed: advances it and returns at once).
void SleepMilliseconds(std::uint32_t milliseconds);
// Nanoseconds of the monotonic clock (with a fake clock installed: its milliseconds x 10^6).
std::uint64_t NowNanoseconds();
// Waits on `cv` until `done` holds or `milliseconds` have passed; true when `done` holds. With a
// fake clock installed the wait ends when the fake's time reaches the deadline (or `done`).
bool WaitMilliseconds(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, std::uint32_t milliseconds,
                      const std::function<bool()>& done);

// Test back end: time stands still until a sleep or advance() moves it. While a FakeClock lives
// it replaces the real one for the whole process.
class FakeClock {
public:
  explicit FakeClock(std::uint64_t start = 1000000);
  ~FakeClock();
  FakeClock(const FakeClock&) = delete;
  FakeClock& operator=(const FakeClock&) = delete;

  std::uint64_t now() const { return now_.load(); }
  void advance(std::uint64_t milliseconds) { now_ += milliseconds; }
  // Sum of every sleep requested while installed.
  std::uint64_t slept() const { return slept_.load(); }

private:
  friend void SleepMilliseconds(std::uint32_t);
  std::atomic<std::uint64_t> now_;
  std::atomic<std::uint64_t> slept_{0};
  FakeClock* previous_;
};

} // namespace tlv::platform
