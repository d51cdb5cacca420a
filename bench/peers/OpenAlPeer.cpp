// OpenAL Soft as a peer of the engine's mixer: the voices of MonoTone as looping 3D mono sources
// at EmitterPosition, rendered through the loopback device (ALC_SOFT_loopback) into stereo
// float at the output rate, without HRTF or output limiter, with the linear resampler where
// the library lets one choose; one second of output per iteration. OpenAlSpatial runs the
// sources without filters; OpenAlSpatialFiltered gives each the EFX low-pass of its distance,
// the work the engine's 3D voices do with their filter.
#include <benchmark/benchmark.h>

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <AL/efx.h>

#include <cmath>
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

// The EFX filter functions, when the device has them.
struct Efx {
  explicit Efx(ALCdevice* device) {
    if (!alcIsExtensionPresent(device, "ALC_EXT_EFX")) return;
    gen = reinterpret_cast<LPALGENFILTERS>(alGetProcAddress("alGenFilters"));
    remove = reinterpret_cast<LPALDELETEFILTERS>(alGetProcAddress("alDeleteFilters"));
    seti = reinterpret_cast<LPALFILTERI>(alGetProcAddress("alFilteri"));
    setf = reinterpret_cast<LPALFILTERF>(alGetProcAddress("alFilterf"));
  }
  bool present() const { return gen && remove && seti && setf; }
  LPALGENFILTERS gen = nullptr;
  LPALDELETEFILTERS remove = nullptr;
  LPALFILTERI seti = nullptr;
  LPALFILTERF setf = nullptr;
};

void OpenAl(benchmark::State& state, bool filtered) {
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
  const Efx efx(device);
  std::vector<ALuint> buffers(static_cast<std::size_t>(voices)), sources(static_cast<std::size_t>(voices)),
      filters(static_cast<std::size_t>(voices));
  alGenBuffers(voices, buffers.data());
  alGenSources(voices, sources.data());
  if (filtered && efx.present()) efx.gen(voices, filters.data());
  bool made = alGetError() == AL_NO_ERROR && (!filtered || efx.present());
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
    if (filtered) {
      // The engine's direct low-pass of the distance, 1 / (1 + d / 4), as the high-frequency gain.
      const float distance = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
      efx.seti(filters[v], AL_FILTER_TYPE, AL_FILTER_LOWPASS);
      efx.setf(filters[v], AL_LOWPASS_GAIN, 1.0f);
      efx.setf(filters[v], AL_LOWPASS_GAINHF, 1.0f / (1.0f + distance / 4.0f));
      alSourcei(sources[v], AL_DIRECT_FILTER, static_cast<ALint>(filters[v]));
    }
    alSourcePlay(sources[v]);
    made = alGetError() == AL_NO_ERROR;
  }
  std::vector<float> second(std::size_t{scene::OutputRate} * 2);
  if (!made) state.SkipWithError(filtered && !efx.present() ? "no ALC_EXT_EFX" : "OpenAL refused a source");
  for (auto _ : state) {
    for (int p = 0; p < scene::PassesPerSecond; ++p)
      render(device, second.data() + p * scene::PassFrames * 2, static_cast<ALCsizei>(scene::PassFrames));
    benchmark::DoNotOptimize(second.data());
    benchmark::ClobberMemory();
  }
  state.counters["linear"] = resampler >= 0 ? 1 : 0;
  alDeleteSources(voices, sources.data());
  alDeleteBuffers(voices, buffers.data());
  if (filtered && efx.present()) efx.remove(voices, filters.data());
  alcMakeContextCurrent(nullptr);
  alcDestroyContext(context);
  alcCloseDevice(device);
}
void OpenAlSpatial(benchmark::State& state) { OpenAl(state, false); }
void OpenAlSpatialFiltered(benchmark::State& state) { OpenAl(state, true); }
BENCHMARK(OpenAlSpatial)->Arg(16)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond);
BENCHMARK(OpenAlSpatialFiltered)->Arg(16)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond);

} // namespace
