#include "platform/os/Clock.hpp"

#include <chrono>
#include <thread>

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

} // namespace tlv::platform
