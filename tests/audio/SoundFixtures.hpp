#pragma once
// A sound record on a mixer whose manual output the test pulls, pass by pass.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "AudioFixtures.hpp"
#include "audio/SoundData28.hpp"
#include "platform/audio/Backend.hpp"
#include "platform/audio/manual/ManualOutput.hpp"

namespace tlv::test {

// A test goes on only with `master` set.
struct SoundRig {
  explicit SoundRig(uint32 outputRate = 44100) : output(outputRate) {
    EXPECT_EQ(platform::audio::CreateEngine(engine), platform::audio::Result::Ok);
    if (engine) {
      EXPECT_EQ(engine->createMasteringVoice(&master), platform::audio::Result::Ok);
    }
  }
  std::shared_ptr<SoundData28> make(Wave wave, const SoundLoop& loop = SoundLoop(false), bool spatial = false,
                                    double maxSpeed = 2.0) {
    return SoundData28::Create(std::move(wave), engine.get(), loop, maxSpeed, spatial);
  }
  // The left channel of `passes` passes.
  std::vector<float> left(uint32 passes = 1) {
    const std::vector<float> frames = output.run(passes);
    std::vector<float> l(frames.size() / 2);
    for (std::size_t i = 0; i < l.size(); ++i) l[i] = frames[i * 2];
    return l;
  }

  platform::audio::ManualOutput output;
  platform::ScopedBackend<platform::audio::OutputBackend> scope{output};
  std::unique_ptr<platform::audio::Engine> engine;
  platform::audio::MasteringVoice* master = nullptr;
};

// Sample i holds i modulo 30000 in both channels: a position can be read back from the mix.
inline Wave rampWave(std::size_t n, uint32 rate = 44100) {
  Wave w(n, rate);
  for (std::size_t i = 0; i < n; ++i) w[i] = {static_cast<int16>(i % 30000), static_cast<int16>(i % 30000)};
  return w;
}

// The positions a mix of rampWave holds.
inline std::vector<int> positionsOf(const std::vector<float>& left) {
  std::vector<int> p;
  for (float s : left) p.push_back(static_cast<int>(std::lround(s * 32768)));
  return p;
}

} // namespace tlv::test
