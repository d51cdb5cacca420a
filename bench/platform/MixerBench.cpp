// One 10 ms pass of the mixer (PCM16 stereo 44.1 kHz voices into 48 kHz stereo float) against
// SDL2's own conversion and mixing of the same voices: an SDL_AudioStream per voice and
// SDL_MixAudioFormat into one pass buffer.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "platform/audio/Backend.hpp"
#include "platform/audio/Mixer.hpp"
#include "platform/audio/manual/ManualOutput.hpp"

namespace {

namespace au = tlv::platform::audio;

std::vector<tlv::int16> voiceData(int voice) {
  std::vector<tlv::int16> s(44100 * 2);
  const double hz = 220.0 + 37.0 * voice;
  for (std::size_t i = 0; i < s.size() / 2; ++i)
    s[i * 2] = s[i * 2 + 1] = static_cast<tlv::int16>(1000 * std::sin(2 * std::numbers::pi * hz * i / 44100));
  return s;
}

void MixerPass(benchmark::State& state) {
  const int voices = static_cast<int>(state.range(0));
  au::ManualOutput output(48000);
  tlv::platform::ScopedBackend<au::OutputBackend> scope(output);
  std::unique_ptr<au::Engine> engine;
  au::CreateEngine(engine);
  au::MasteringVoice* master = nullptr;
  if (au::Failed(engine->createMasteringVoice(&master))) return state.SkipWithError("no mastering voice");
  std::vector<std::vector<tlv::int16>> data;
  for (int v = 0; v < voices; ++v) data.push_back(voiceData(v));
  for (int v = 0; v < voices; ++v) {
    au::SourceVoice* voice = nullptr;
    engine->createSourceVoice(&voice, au::PcmFormat(2, 44100));
    au::Buffer b;
    b.audioBytes = static_cast<tlv::uint32>(data[v].size() * 2);
    b.audioData = data[v].data();
    b.loopCount = au::LoopInfinite;
    voice->submitSourceBuffer(b);
    voice->start();
  }
  for (auto _ : state) benchmark::DoNotOptimize(output.run(1));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(MixerPass)->Arg(16)->Arg(64)->Unit(benchmark::kMicrosecond);

void SdlStreamMixPass(benchmark::State& state) {
  const int voices = static_cast<int>(state.range(0));
  std::vector<std::vector<tlv::int16>> data;
  std::vector<SDL_AudioStream*> streams;
  for (int v = 0; v < voices; ++v) {
    data.push_back(voiceData(v));
    streams.push_back(SDL_NewAudioStream(AUDIO_S16SYS, 2, 44100, AUDIO_F32SYS, 2, 48000));
    if (!streams.back()) return state.SkipWithError("no SDL audio stream");
  }
  std::vector<float> pass(480 * 2), converted(480 * 2);
  std::size_t at = 0;
  for (auto _ : state) {
    std::fill(pass.begin(), pass.end(), 0.0f);
    for (int v = 0; v < voices; ++v) {
      SDL_AudioStreamPut(streams[v], data[v].data() + at * 2, 441 * 4);
      const int got = SDL_AudioStreamGet(streams[v], converted.data(), static_cast<int>(converted.size() * 4));
      if (got > 0)
        SDL_MixAudioFormat(reinterpret_cast<Uint8*>(pass.data()), reinterpret_cast<const Uint8*>(converted.data()),
                           AUDIO_F32SYS, static_cast<Uint32>(got), SDL_MIX_MAXVOLUME);
    }
    at = (at + 441) % (44100 - 441);
    benchmark::DoNotOptimize(pass.data());
  }
  for (SDL_AudioStream* s : streams) SDL_FreeAudioStream(s);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(SdlStreamMixPass)->Arg(16)->Arg(64)->Unit(benchmark::kMicrosecond);

} // namespace
