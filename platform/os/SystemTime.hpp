#pragma once
// The system's clocks: a monotonic counter and the local calendar time.
#include "core/Types.hpp"

namespace tlv::platform {

// Nanoseconds of the monotonic clock.
uint64 MonotonicNanosec() noexcept;

struct LocalTime {
  int32 year, month, day, hour, minute, second, milliseconds;
};
// The local date and time now.
LocalTime LocalNow() noexcept;

} // namespace tlv::platform
