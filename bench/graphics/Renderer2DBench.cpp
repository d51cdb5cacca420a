// The 2D renderer: nanoseconds per recorded shape on the recording fake (with a check that a
// warmed-up frame allocates nothing), and whole frames of textured sprites on OpenGL (llvmpipe).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>

#include "app/EngineFactories.hpp"
#include "core/RoundRect.hpp"
#include "graphics/CD3D11.hpp"
#include "graphics/CD3D11Renderer2D.hpp"
#include "image/Image.hpp"
#include "platform/gpu/fake/FakeBackend.hpp"
#include "services/TalvoEngine.hpp"

#include "bench/CountingAllocator.hpp"

namespace tlv {
namespace {

// An engine on the fake device or on OpenGL, with the graphics component up at 800 x 600.
struct Engine {
  std::unique_ptr<TalvoEngine> engine;
  bool ready = false;

  explicit Engine(bool onFake) {
    setenv("TLV_GPU_BACKEND", onFake ? "fake" : "gl", 1);
    if (onFake)
      gpu::FakeBackend::InUse();
    else
      unsetenv("DISPLAY");
    engine = std::make_unique<TalvoEngine>(EngineFactories());
    ready = graphics().init(D3D11Device::Settings{}) && graphics().resizeBuffers({800, 600});
  }
  ~Engine() { engine.reset(); }
  CD3D11& graphics() { return *static_cast<CD3D11*>(TalvoEngine::GetGraphics()); }
  CD3D11Renderer2D& renderer() { return *static_cast<CD3D11Renderer2D*>(TalvoEngine::GetRenderer2D()); }
};

Texture makeTexture(Color c) { return Texture(Array<Image>{Image(32, 32, c)}, TextureDesc::Unmipped); }

enum Shape {
  TexturedRect,
  AlternatingTextures,
  SmallCircle,
  LargeCircle,
  LineString,
  SmallRoundRect,
  LargeRoundRect,
  RoundRectFrame
};

// Records the frame's shapes; the flush is outside the timing. Frames after the first must not
// allocate while recording.
void Record(benchmark::State& state) {
  Engine e(true);
  if (!e.ready) {
    state.SkipWithError("no device");
    return;
  }
  const Shape shape = static_cast<Shape>(state.range(0));
  const int shapes = 1000;
  const Texture a = makeTexture(Color(255, 0, 0)), b = makeTexture(Color(0, 255, 0));
  Vec2 points[100];
  for (int i = 0; i < 100; ++i) points[i] = {i * 7.0, (i % 2) * 20.0 + i};
  CD3D11Renderer2D& r = e.renderer();
  const auto frame = [&] {
    for (int i = 0; i < shapes; ++i) {
      const float x = static_cast<float>(i % 800);
      switch (shape) {
      case TexturedRect: r.addTexturedRect(a, {x, 10, x + 32, 42}, {0, 0, 1, 1}, Color(255, 255, 255)); break;
      case AlternatingTextures:
        r.addTexturedRect(i % 2 ? a : b, {x, 10, x + 32, 42}, {0, 0, 1, 1}, Color(255, 255, 255));
        break;
      case SmallCircle: r.addCircle({x, 100}, 10, 0, Color(255, 255, 255)); break;
      case LargeCircle: r.addCircle({x, 100}, 200, 0, Color(255, 255, 255)); break;
      case LineString: r.addLineString(points, 100, none, 3, Color(255, 255, 255), false); break;
      case SmallRoundRect: RoundRect{x, 10, 60, 40, 8}.draw(Color(255, 255, 255)); break;
      case LargeRoundRect: RoundRect{x, 10, 400, 300, 120}.draw(Color(255, 255, 255)); break;
      case RoundRectFrame: RoundRect{x, 10, 60, 40, 8}.drawFrame(1, 2, Color(255, 255, 255)); break;
      }
    }
  };
  frame(); // warm-up: the arrays reach their size
  r.flush();
  long allocated = 0;
  for (auto _ : state) {
    const long before = allocations.load(std::memory_order_relaxed);
    frame();
    allocated += allocations.load(std::memory_order_relaxed) - before;
    state.PauseTiming();
    r.flush();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * shapes);
  state.counters["ns/shape"] = benchmark::Counter(static_cast<double>(state.iterations() * shapes),
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  // The start of the next frame allocates nothing either.
  const long beforeReset = allocations.load(std::memory_order_relaxed);
  for (int i = 0; i < 10; ++i) r.resetCommands();
  const long allocatedByReset = allocations.load(std::memory_order_relaxed) - beforeReset;
  if (allocated != 0) state.SkipWithError("heap allocation while recording a warmed-up frame");
  if (allocatedByReset != 0) state.SkipWithError("heap allocation in the command list's reset");
}
BENCHMARK(Record)
    ->ArgName("shape")
    ->Arg(TexturedRect)
    ->Arg(AlternatingTextures)
    ->Arg(SmallCircle)
    ->Arg(LargeCircle)
    ->Arg(LineString)
    ->Arg(SmallRoundRect)
    ->Arg(LargeRoundRect)
    ->Arg(RoundRectFrame);

// One whole frame on llvmpipe: clear, record the sprites, the graphics flush (2D replay and
// composition), present, and a capture that waits for the GPU.
void SpriteFrame(benchmark::State& state) {
  Engine e(false);
  if (!e.ready) {
    state.SkipWithError("no device");
    return;
  }
  e.graphics().getSwapChain()->getSwapChain()->setPacing(false);
  const Texture t = makeTexture(Color(200, 100, 50));
  const int64 sprites = state.range(0);
  CD3D11Renderer2D& r = e.renderer();
  for (auto _ : state) {
    e.graphics().clear();
    for (int64 i = 0; i < sprites; ++i) {
      const float x = static_cast<float>((i * 37) % 768), y = static_cast<float>((i * 53) % 568);
      r.addTexturedRect(t, {x, y, x + 32, y + 32}, {0, 0, 1, 1}, Color(255, 255, 255));
    }
    e.graphics().flush();
    e.graphics().present();
    e.graphics().getSwapChain()->captureScreen();
  }
  state.SetItemsProcessed(state.iterations() * sprites);
}
BENCHMARK(SpriteFrame)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace tlv
