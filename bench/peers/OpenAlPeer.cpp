// OpenAL Soft as a peer of the engine's mixer: the voices of MonoTone as looping 3D mono sources
// at EmitterPosition, rendered through the loopback device (ALC_SOFT_loopback) into stereo
// float at the output rate, without HRTF, output limiter or source filters, with the linear
// resampler where the library lets one choose; one second of output per iteration.
#include <benchmark/benchmark.h>

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <cstring>
#include <vector>

#include "bench/platform/MixerScene.hpp"

namespace {

namespace scene = bench::mixer;

template <class F>
F alcFunction(ALCdevice* device, const char* name) {
  return reinterpret_cast<F>(alcGetProcAddress(device, name));
}

// The index of the linear resampler, or -1.
ALint linearResampler() {
  if (!alIsExtensionPresent("AL_SOFT_source_resampler")) return -1;
  const auto getStringi = reinterpret_cast<LPALGETSTRINGISOFT>(alGetProcAddress("alGetStringiSOFT"));
  const ALint count = alGetInteger(AL_NUM_RESAMPLERS_SOFT);
  for (ALint i = 0; getStringi && i < count; ++i)
    if (std::strcmp(getStringi(AL_RESAMPLER_NAME_SOFT, i), "Linear") == 0) return i;
  return -1;
}

void OpenAlSpatial(benchmark::State& state) {
  const int voices = static_cast<int>(state.range(0));
  if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback")) return state.SkipWithError("no ALC_SOFT_loopback");
  const auto openLoopback = alcFunction<LPALCLOOPBACKOPENDEVICESOFT>(nullptr, "alcLoopbackOpenDeviceSOFT");
  ALCdevice* device = openLoopback(nullptr);
  if (!device) return state.SkipWithError("no loopback device");
  const auto render = alcFunction<LPALCRENDERSAMPLESSOFT>(device, "alcRenderSamplesSOFT");
  const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT,
                               ALC_STEREO_SOFT,
                               ALC_FORMAT_TYPE_SOFT,
                               ALC_FLOAT_SOFT,
                               ALC_FREQUENCY,
                               static_cast<ALCint>(scene::OutputRate),
                               ALC_HRTF_SOFT,
                               ALC_FALSE,
                               ALC_OUTPUT_LIMITER_SOFT,
                               ALC_FALSE,
                               ALC_MONO_SOURCES,
                               voices,
                               ALC_STEREO_SOURCES,
                               0,
                               0};
  ALCcontext* context = alcCreateContext(device, attributes);
  if (!context || !alcMakeContextCurrent(context)) {
    if (context) alcDestroyContext(context);
    alcCloseDevice(device);
    return state.SkipWithError("no OpenAL context");
  }
  const ALint resampler = linearResampler();
  std::vector<ALuint> buffers(static_cast<std::size_t>(voices)), sources(static_cast<std::size_t>(voices));
  alGenBuffers(voices, buffers.data());
  alGenSources(voices, sources.data());
  bool made = alGetError() == AL_NO_ERROR;
  for (int v = 0; made && v < voices; ++v) {
    const std::vector<float> tone = scene::MonoTone(v);
    alBufferData(buffers[v], AL_FORMAT_MONO_FLOAT32, tone.data(), static_cast<ALsizei>(tone.size() * 4),
                 static_cast<ALsizei>(scene::SpatialRate));
    const scene::Position p = scene::EmitterPosition(v);
    // OpenAL is right-handed and its listener faces -Z: the engine's z is mirrored.
    alSource3f(sources[v], AL_POSITION, p.x, p.y, -p.z);
    alSourcei(sources[v], AL_LOOPING, AL_TRUE);
    alSourcei(sources[v], AL_BUFFER, static_cast<ALint>(buffers[v]));
    if (resampler >= 0) alSourcei(sources[v], AL_SOURCE_RESAMPLER_SOFT, resampler);
    alSourcePlay(sources[v]);
    made = alGetError() == AL_NO_ERROR;
  }
  std::vector<float> second(std::size_t{scene::OutputRate} * 2);
  if (!made) state.SkipWithError("OpenAL refused a source");
  for (auto _ : state) {
    for (int p = 0; p < scene::PassesPerSecond; ++p)
      render(device, second.data() + p * scene::PassFrames * 2, static_cast<ALCsizei>(scene::PassFrames));
    benchmark::DoNotOptimize(second.data());
    benchmark::ClobberMemory();
  }
  state.counters["linear"] = resampler >= 0 ? 1 : 0;
  alDeleteSources(voices, sources.data());
  alDeleteBuffers(voices, buffers.data());
  alcMakeContextCurrent(nullptr);
  alcDestroyContext(context);
  alcCloseDevice(device);
}
BENCHMARK(OpenAlSpatial)->Arg(16)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond);

} // namespace
