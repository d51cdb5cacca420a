/*
 * Both readings come from one nanosecond platform clock; microseconds are truncated, not rounded.
 */
#include "core/Time.hpp"

#include "platform/os/Clock.hpp"

namespace tlv::Time {

uint64 GetMicrosec() { return platform::NowNanoseconds() / 1000u; }

uint64 GetNanosec() { return platform::NowNanoseconds(); }

} // namespace tlv::Time
