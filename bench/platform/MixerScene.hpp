#pragma once
// The voices every mixer of the mixer benchmark plays, engine and peers alike: looping tones
// of one second, PCM16 stereo at the output rate for the plain voices, mono float at 44.1 kHz
// placed around the listener for the 3D ones.
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace bench::mixer {

constexpr std::uint32_t OutputRate = 48000;
constexpr std::uint32_t SpatialRate = 44100;
constexpr int PassesPerSecond = 100; // one benchmark iteration mixes one second in 10 ms passes
constexpr std::uint32_t PassFrames = OutputRate / PassesPerSecond;

inline double ToneHz(int voice) { return 110.0 + 23.0 * voice; }

// Interleaved left and right, one second at the output rate, at 1/64 of full scale.
inline std::vector<std::int16_t> PcmTone(int voice) {
  std::vector<std::int16_t> s(std::size_t{OutputRate} * 2);
  for (std::size_t i = 0; i < OutputRate; ++i) {
    const double t = static_cast<double>(i) / OutputRate;
    s[i * 2] = static_cast<std::int16_t>(512 * std::sin(2 * std::numbers::pi * ToneHz(voice) * t));
    s[i * 2 + 1] = static_cast<std::int16_t>(512 * std::sin(2 * std::numbers::pi * ToneHz(voice + 1) * t));
  }
  return s;
}

// One second of mono float at SpatialRate.
inline std::vector<float> MonoTone(int voice) {
  std::vector<float> s(SpatialRate);
  for (std::size_t i = 0; i < s.size(); ++i)
    s[i] = static_cast<float>(0.02 * std::sin(2 * std::numbers::pi * ToneHz(voice) * i / SpatialRate));
  return s;
}

struct Position {
  float x, y, z;
};

// On rings of 1 to 16 units around the listener, in front and behind, left and right.
inline Position EmitterPosition(int voice) {
  const double angle = voice * 2.399963; // the golden angle spreads them around
  const double distance = 1.0 + voice % 16;
  return {static_cast<float>(distance * std::sin(angle)), 0.5f, static_cast<float>(distance * std::cos(angle))};
}

} // namespace bench::mixer
