#pragma once
// What every decoded Wave must satisfy, whatever the input.
#include <cstdlib>

#include "audio/Wave.hpp"

namespace tlv::fuzz {

inline void CheckWave(const Wave& wave) {
  if (wave.samplingRate() < Wave::MinSamplingRate || wave.samplingRate() > Wave::MaxSamplingRate) std::abort();
  if (wave.isEmpty()) return;
  // Touch the last sample so that a short buffer shows under AddressSanitizer.
  volatile int16 last = wave[wave.size() - 1].right;
  (void)last;
}

} // namespace tlv::fuzz
