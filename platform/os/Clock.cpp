#include "platform/os/Clock.hpp"

#include <chrono>
#include <thread>

#include "platform/os/SystemTime.hpp"

namespace tlv::platform {

namespace {
std::atomic<FakeClock*> fake{nullptr};
}

FakeClock::FakeClock(std::uint64_t start) : now_(start), previous_(fake.exchange(this)) {}

FakeClock::~FakeClock() { fake.store(previous_); }

std::uint64_t NowMilliseconds() {
  if (const FakeClock* f = fake.load()) return f->now();
  const auto t = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(t).count());
}

void SleepMilliseconds(std::uint32_t milliseconds) {
  if (FakeClock* f = fake.load()) {
    f->slept_ += milliseconds;
    f->now_ += milliseconds;
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

std::uint64_t NowNanoseconds() {
  if (const FakeClock* f = fake.load()) return f->now() * 1000000u;
  return MonotonicNanosec();
}

bool WaitMilliseconds(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, std::uint32_t milliseconds,
                      const std::function<bool()>& done) {
  if (const FakeClock* f = fake.load()) {
    const std::uint64_t deadline = f->now() + milliseconds;
    // The fake moves from another thread without a signal: look again every real millisecond.
    while (!done()) {
      if (f->now() >= deadline) return false;
      cv.wait_for(lock, std::chrono::milliseconds(1));
    }
    return true;
  }
  return cv.wait_for(lock, std::chrono::milliseconds(milliseconds), done);
}

} // namespace tlv::platform
