/*
 * Computes a repeatable stereo wave, frame by frame, as sums of sines.
 */
#include "bench/SyntheticMusic.hpp"

#include <cmath>

namespace bench {

tlv::Wave SyntheticMusic(std::size_t frames) {
  tlv::Wave w(frames, 44100u);
  for (std::size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / 44100;
    const double l = 0.3 * std::sin(2 * M_PI * 220 * t) + 0.2 * std::sin(2 * M_PI * (440 + 200 * std::sin(t)) * t);
    const double r = 0.3 * std::sin(2 * M_PI * 330 * t) + 0.1 * std::sin(2 * M_PI * 1760 * t);
    // The amplitudes add up to 0.5 on the left and 0.4 on the right, so the conversion to int16
    // cannot overflow.
    w[i] = {static_cast<tlv::int16>(l * 32767), static_cast<tlv::int16>(r * 32767)};
  }
  return w;
}

} // namespace bench
