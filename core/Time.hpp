#pragma once
// High-resolution clocks; only differences between two readings mean anything.
#include "core/Types.hpp"

namespace tlv::Time {

uint64 GetMicrosec();
uint64 GetNanosec();

} // namespace tlv::Time
