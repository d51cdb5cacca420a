/*
 * Reads the monotonic and calendar clocks, with a process-wide pointer that can divert the
 * monotonic one to a fake. Fakes nest: each remembers the one it replaced and puts it back when
 * destroyed, so they must be destroyed in reverse order of creation.
 */
#include "platform/os/SystemTime.hpp"

#include <ctime>

namespace tlv::platform {

namespace {
std::atomic<FakeMonotonicClock*> fakeMonotonic{nullptr};
}

FakeMonotonicClock::FakeMonotonicClock(std::uint64_t startNanosec)
    : now_(startNanosec), previous_(fakeMonotonic.exchange(this)) {}

FakeMonotonicClock::~FakeMonotonicClock() { fakeMonotonic.store(previous_); }

std::uint64_t MonotonicNanosec() noexcept {
  if (const FakeMonotonicClock* f = fakeMonotonic.load()) return f->nanosec();
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // Seconds are widened before multiplying: 2 s and 5 ns give 2000000005.
  return static_cast<std::uint64_t>(ts.tv_sec) * 1000000000u + static_cast<std::uint64_t>(ts.tv_nsec);
}

LocalTime LocalNow() noexcept {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  const time_t seconds = ts.tv_sec;
  tm local{};
  localtime_r(&seconds, &local);
  // tm counts years from 1900 and months from 0, hence the two corrections.
  return {local.tm_year + 1900,
          local.tm_mon + 1,
          local.tm_mday,
          local.tm_hour,
          local.tm_min,
          local.tm_sec,
          static_cast<std::int32_t>(ts.tv_nsec / 1000000)};
}

} // namespace tlv::platform
