#pragma once
// The floating-point control state of the calling thread.
namespace tlv::platform {

// Clears flush-to-zero and denormals-are-zero. Some system libraries set both when they are
// loaded (built with fast math), which would change every later result on denormals.
void KeepDenormals();

} // namespace tlv::platform
