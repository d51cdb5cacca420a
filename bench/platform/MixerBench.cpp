// The mixer on its manual sink. EnginePcm and EngineSpatial mix one second of output (100
// passes) of looping voices: their CPU time is the CPU per second of output, set beside the
// peers of bench/peers/ in the same run, and a heap allocation in any pass fails them.
// SourceStream is the floor under them: every source sample read once.
// MixerPass is one 10 ms pass of PCM16 stereo 44.1 kHz voices into 48 kHz against SDL2's own
// conversion and mixing of the same voices (an SDL_AudioStream per voice, SDL_MixAudioFormat).
#include <benchmark/benchmark.h>

#include <SDL.h>
#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "bench/CountingAllocator.hpp"
#include "bench/platform/MixerScene.hpp"
#include "platform/audio/Backend.hpp"
#include "platform/audio/MixKernels.hpp"
#include "platform/audio/Mixer.hpp"
#include "platform/audio/Spatial.hpp"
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

namespace scene = bench::mixer;

// An engine with its mastering voice on the manual sink, and one second of output to mix into.
struct EngineMix {
  EngineMix() {
    au::CreateEngine(engine);
    if (engine) engine->createMasteringVoice(&master);
  }
  au::SourceVoice* loopingVoice(const au::WaveFormat& format, tlv::uint32 flags, const void* data, std::size_t bytes) {
    au::SourceVoice* voice = nullptr;
    if (au::Failed(engine->createSourceVoice(&voice, format, flags))) return nullptr;
    au::Buffer b;
    b.audioBytes = static_cast<tlv::uint32>(bytes);
    b.audioData = data;
    b.loopCount = au::LoopInfinite;
    voice->submitSourceBuffer(b);
    return voice;
  }
  // Mixes one second per iteration; counts the allocations of the passes, from the first one.
  void run(benchmark::State& state) {
    long allocated = 0;
    for (auto _ : state) {
      const long before = allocations.load(std::memory_order_relaxed);
      output.run(second);
      allocated += allocations.load(std::memory_order_relaxed) - before;
      benchmark::DoNotOptimize(second.data());
      benchmark::ClobberMemory();
    }
    state.counters["allocs/pass"] =
        static_cast<double>(allocated) / static_cast<double>(std::max<int64_t>(state.iterations(), 1) * 100);
    if (allocated != 0) state.SkipWithError("heap allocation in a pass");
  }

  au::ManualOutput output{scene::OutputRate};
  tlv::platform::ScopedBackend<au::OutputBackend> scope{output};
  std::unique_ptr<au::Engine> engine;
  au::MasteringVoice* master = nullptr;
  std::vector<float> second = std::vector<float>(std::size_t{scene::OutputRate} * 2);
};

// Plain looping PCM16 stereo voices at the output rate.
void EnginePcm(benchmark::State& state) {
  const int voices = static_cast<int>(state.range(0));
  EngineMix mix;
  if (!mix.master) return state.SkipWithError("no mastering voice");
  std::vector<std::vector<tlv::int16>> data;
  for (int v = 0; v < voices; ++v) data.push_back(scene::PcmTone(v));
  for (int v = 0; v < voices; ++v) {
    au::SourceVoice* voice =
        mix.loopingVoice(au::PcmFormat(2, scene::OutputRate), 0, data[v].data(), data[v].size() * 2);
    if (!voice) return state.SkipWithError("no source voice");
    voice->start();
  }
  mix.run(state);
}
BENCHMARK(EnginePcm)->Arg(16)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond);

// Looping mono float voices at 44.1 kHz with their filter, each given what the 3D calculator
// gives its place (output matrix, Doppler ratio, direct low-pass), as the sound component does.
// EngineSpatialOpen leaves the filters open (frequency 1), the work of OpenAlSpatial.
void Spatial(benchmark::State& state, bool filtered) {
  const int voices = static_cast<int>(state.range(0));
  EngineMix mix;
  if (!mix.master) return state.SkipWithError("no mastering voice");
  au::Instance3D instance;
  au::Initialize3D(au::StereoChannelMask, 343.5f, instance);
  std::vector<std::vector<float>> data;
  for (int v = 0; v < voices; ++v) data.push_back(scene::MonoTone(v));
  for (int v = 0; v < voices; ++v) {
    au::SourceVoice* voice = mix.loopingVoice(au::FloatFormat(1, scene::SpatialRate), au::VoiceUseFilter,
                                              data[v].data(), data[v].size() * 4);
    if (!voice) return state.SkipWithError("no source voice");
    const scene::Position p = scene::EmitterPosition(v);
    au::Listener3D listener;
    au::Emitter3D emitter;
    emitter.position = {p.x, p.y, p.z};
    float matrix[2] = {}, delays[2] = {};
    au::DspSettings dsp;
    dsp.matrixCoefficients = matrix;
    dsp.delayTimes = delays;
    au::Calculate3D(instance, listener, emitter,
                    au::Calculate3DMatrix | au::Calculate3DDelay | au::Calculate3DLpfDirect | au::Calculate3DDoppler,
                    dsp);
    voice->setOutputMatrix(mix.master, 1, 2, matrix);
    voice->setFrequencyRatio(dsp.dopplerFactor);
    const float frequency = static_cast<float>(2.0 * std::sin(std::numbers::pi / 6.0 * dsp.lpfDirectCoefficient));
    voice->setFilterParameters({au::FilterType::LowPass, filtered ? std::min(frequency, 1.0f) : 1.0f, 1.0f});
    voice->start();
  }
  mix.run(state);
}
// The floor under any mixer of the 3D voices: each voice's second of samples read once and
// summed, no resampling, no filter, no mix.
void SourceStream(benchmark::State& state) {
  const int voices = static_cast<int>(state.range(0));
  std::vector<std::vector<float>> data;
  for (int v = 0; v < voices; ++v) data.push_back(scene::MonoTone(v));
  for (auto _ : state) {
    __m128 sum = _mm_setzero_ps();
    for (const auto& d : data)
      for (std::size_t i = 0; i + 4 <= d.size(); i += 4) sum = _mm_add_ps(sum, _mm_loadu_ps(d.data() + i));
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(SourceStream)->Arg(16)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond);

void EngineSpatial(benchmark::State& state) { Spatial(state, true); }
void EngineSpatialOpen(benchmark::State& state) { Spatial(state, false); }
BENCHMARK(EngineSpatial)->Arg(16)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond);
BENCHMARK(EngineSpatialOpen)->Arg(16)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond);

// EngineSpatial with the mixer's kernels kept to AVX2 (or SSE2), as on a processor without
// AVX-512 (or AVX).
void SpatialOn(benchmark::State& state, au::SimdPath path) {
  au::LimitSimdPath(path);
  Spatial(state, true);
  au::LimitSimdPath(au::SimdPath::Avx512);
}
void EngineSpatialAvx2(benchmark::State& state) { SpatialOn(state, au::SimdPath::Avx2); }
void EngineSpatialSse2(benchmark::State& state) { SpatialOn(state, au::SimdPath::Sse2); }
BENCHMARK(EngineSpatialAvx2)->Arg(16)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond);
BENCHMARK(EngineSpatialSse2)->Arg(16)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond);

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
