#pragma once
// Something like music for the encoders and decoders of the benchmarks: a few tones with a slow
// sweep, 16-bit stereo at 44.1 kHz; link bench/SyntheticMusic.cpp into the benchmark binary.
#include <cstddef>

#include "audio/Wave.hpp"

namespace bench {
tlv::Wave SyntheticMusic(std::size_t frames);
} // namespace bench
