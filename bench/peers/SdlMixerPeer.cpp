// SDL_mixer as a peer of the engine's mixer: the voices of PcmTone as looping chunks (converted
// to the output format when loaded, as SDL_mixer keeps them), one second of output mixed per
// iteration by SDL_mixer's own mixing function. No device is opened: the open is caught here,
// which hands over the mixing function that SDL_mixer gives the device, and the benchmark calls
// it for each 10 ms pass.
#include <benchmark/benchmark.h>

#include <SDL.h>
#include <SDL_mixer.h>
#include <dlfcn.h>

#include <cstdlib>
#include <vector>

#include "bench/platform/MixerScene.hpp"

namespace {

namespace scene = bench::mixer;

constexpr SDL_AudioDeviceID CaughtDevice = 0x7000;
bool catching = false;
SDL_AudioSpec caught{};

} // namespace

// SDL_mixer opens its device through this: while catching, the device is not opened and its
// callback is kept; otherwise SDL's own function runs.
extern "C" SDL_AudioDeviceID SDL_OpenAudioDevice(const char* device, int iscapture, const SDL_AudioSpec* desired,
                                                 SDL_AudioSpec* obtained, int allowedChanges) {
  if (catching) {
    caught = *desired;
    if (obtained) *obtained = *desired;
    return CaughtDevice;
  }
  using Open = SDL_AudioDeviceID (*)(const char*, int, const SDL_AudioSpec*, SDL_AudioSpec*, int);
  static const auto real = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "SDL_OpenAudioDevice"));
  return real(device, iscapture, desired, obtained, allowedChanges);
}

extern "C" void SDL_CloseAudioDevice(SDL_AudioDeviceID device) {
  if (device == CaughtDevice) return;
  using Close = void (*)(SDL_AudioDeviceID);
  static const auto real = reinterpret_cast<Close>(dlsym(RTLD_NEXT, "SDL_CloseAudioDevice"));
  real(device);
}

namespace {

void SdlMixerPcm(benchmark::State& state) {
  const int voices = static_cast<int>(state.range(0));
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return state.SkipWithError("no SDL audio");
  catching = true;
  const int opened = Mix_OpenAudioDevice(static_cast<int>(scene::OutputRate), AUDIO_F32SYS, 2,
                                         static_cast<int>(scene::PassFrames), nullptr, 0);
  catching = false;
  if (opened != 0 || !caught.callback) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return state.SkipWithError("SDL_mixer did not open");
  }
  Mix_AllocateChannels(voices);
  // Each chunk as SDL_mixer loads a WAVE: converted once to the output format.
  std::vector<std::vector<float>> converted;
  std::vector<Mix_Chunk*> chunks;
  for (int v = 0; v < voices; ++v) {
    const std::vector<std::int16_t> pcm = scene::PcmTone(v);
    std::vector<float>& f = converted.emplace_back(pcm.size());
    for (std::size_t i = 0; i < pcm.size(); ++i) f[i] = pcm[i] * (1.0f / 32768.0f);
    chunks.push_back(Mix_QuickLoad_RAW(reinterpret_cast<Uint8*>(f.data()), static_cast<Uint32>(f.size() * 4)));
    Mix_PlayChannel(v, chunks.back(), -1);
  }
  std::vector<float> second(std::size_t{scene::OutputRate} * 2);
  const int passBytes = static_cast<int>(scene::PassFrames * 2 * sizeof(float));
  for (auto _ : state) {
    for (int p = 0; p < scene::PassesPerSecond; ++p)
      caught.callback(caught.userdata, reinterpret_cast<Uint8*>(second.data() + p * scene::PassFrames * 2), passBytes);
    benchmark::DoNotOptimize(second.data());
    benchmark::ClobberMemory();
  }
  Mix_HaltChannel(-1);
  for (Mix_Chunk* c : chunks) Mix_FreeChunk(c);
  Mix_CloseAudio();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}
BENCHMARK(SdlMixerPcm)->Arg(16)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond);

} // namespace
