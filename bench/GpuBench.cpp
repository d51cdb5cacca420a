// Frame cost of clear and present on OpenGL (llvmpipe, headless), and the state caches' cost
// per lookup.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "app/EngineFactories.hpp"
#include "graphics/CD3D11.hpp"
#include "graphics/StateCache.hpp"
#include "platform/gpu/gl/GLBackend.hpp"
#include "services/TalvoEngine.hpp"

namespace tlv {
namespace {

// Clear the scene and every target, draw the scene into the back buffer (resolving the
// samples), present and wait for the GPU: one frame of the engine with nothing drawn.
void ClearAndPresent(benchmark::State& state) {
  unsetenv("DISPLAY");
  const bool multisampled = state.range(0) == 4;
  gpu::SetSoftwareCountsAsHardware(multisampled);
  TalvoEngine engine{EngineFactories()};
  CD3D11& graphics = *static_cast<CD3D11*>(TalvoEngine::GetGraphics());
  if (!graphics.init(D3D11Device::Settings{}) || !graphics.resizeBuffers({800, 600})) {
    state.SkipWithError("no device");
    return;
  }
  graphics.getSwapChain()->getSwapChain()->setPacing(false);
  state.counters["samples"] = graphics.getMultiSample()->count;
  for (auto _ : state) {
    graphics.clear();
    graphics.flush();
    graphics.present();
    // A capture waits for the frame to be finished.
    graphics.getSwapChain()->captureScreen();
  }
  gpu::SetSoftwareCountsAsHardware(false);
}
BENCHMARK(ClearAndPresent)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

// The caches over the OpenGL context, whose setters only record what changed.
struct CacheFixture {
  D3D11Device device;
  D3D11BlendState blend;
  D3D11SamplerState sampler;
  CacheFixture() {
    unsetenv("DISPLAY");
    device.init({Optional<String>(), String(u"WARP")});
    blend.init(device);
    sampler.init(device);
  }
};

void BlendCacheSameKey(benchmark::State& state) {
  CacheFixture f;
  for (auto _ : state) f.blend.set(BlendState::Default);
}
BENCHMARK(BlendCacheSameKey);

void BlendCacheLookup(benchmark::State& state) {
  CacheFixture f;
  bool flip = false;
  for (auto _ : state) {
    f.blend.set(flip ? BlendState::Default : BlendState::Additive);
    flip = !flip;
  }
}
BENCHMARK(BlendCacheLookup);

void SamplerCacheLookup(benchmark::State& state) {
  CacheFixture f;
  bool flip = false;
  for (auto _ : state) {
    f.sampler.setPS(0, flip ? SamplerState::ClampLinear : SamplerState::RepeatLinear);
    flip = !flip;
  }
}
BENCHMARK(SamplerCacheLookup);

} // namespace
} // namespace tlv
