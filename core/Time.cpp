#include "core/Time.hpp"

#include "platform/os/SystemTime.hpp"

namespace tlv::Time {

uint64 GetMicrosec() { return platform::MonotonicNanosec() / 1000u; }

uint64 GetNanosec() { return platform::MonotonicNanosec(); }

} // namespace tlv::Time
