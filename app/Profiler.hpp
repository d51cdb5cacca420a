#pragma once
// The profiler as the game reads it: tlv::Profiler.
#include "core/Types.hpp"

namespace tlv {

namespace Profiler {

// Frames per second over the last completed second.
int32 FPS();
// The asset-churn stop; on by default.
void EnableWarning(bool enabled);

} // namespace Profiler

} // namespace tlv
