#pragma once
// The system's clocks: a monotonic counter and the local calendar time.
#include <atomic>

#include "core/Types.hpp"

namespace tlv::platform {

// Nanoseconds of the monotonic clock (or of the installed fake).
uint64 MonotonicNanosec() noexcept;

// Test back end: while one lives, the monotonic clock reads its value, which moves only by
// advance(); it replaces the real clock for the whole process.
class FakeMonotonicClock {
public:
  explicit FakeMonotonicClock(uint64 startNanosec = 1000000000000u);
  ~FakeMonotonicClock();
  FakeMonotonicClock(const FakeMonotonicClock&) = delete;
  FakeMonotonicClock& operator=(const FakeMonotonicClock&) = delete;

  uint64 nanosec() const noexcept { return now_.load(); }
  void advanceMicrosec(uint64 microseconds) noexcept { now_ += microseconds * 1000u; }

private:
  std::atomic<uint64> now_;
  FakeMonotonicClock* previous_;
};

struct LocalTime {
  int32 year, month, day, hour, minute, second, milliseconds;
};
// The local date and time now.
LocalTime LocalNow() noexcept;

} // namespace tlv::platform
