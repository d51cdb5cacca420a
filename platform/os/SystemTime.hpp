#pragma once
// The system's clocks: a monotonic counter and the local calendar time.
#include <atomic>
#include <cstdint>

namespace tlv::platform {

// Nanoseconds of the monotonic clock (or of the installed fake).
std::uint64_t MonotonicNanosec() noexcept;

// Test back end: while one lives, the monotonic clock reads its value, which moves only by
// advance(); it replaces the real clock for the whole process.
class FakeMonotonicClock {
public:
  explicit FakeMonotonicClock(std::uint64_t startNanosec = 1000000000000u);
  ~FakeMonotonicClock();
  FakeMonotonicClock(const FakeMonotonicClock&) = delete;
  FakeMonotonicClock& operator=(const FakeMonotonicClock&) = delete;

  std::uint64_t nanosec() const noexcept { return now_.load(); }
  void advanceMicrosec(std::uint64_t microseconds) noexcept { now_ += microseconds * 1000u; }

private:
  std::atomic<std::uint64_t> now_;
  FakeMonotonicClock* previous_;
};

struct LocalTime {
  std::int32_t year, month, day, hour, minute, second, milliseconds;
};
// The local date and time now.
LocalTime LocalNow() noexcept;

} // namespace tlv::platform
