// The forward renderer: nanoseconds per recorded drawMesh on the recording fake (with a check
// that a warmed-up frame allocates nothing), and whole frames of N unit cubes on OpenGL
// (llvmpipe) at 800 x 600, pacing off, with the forward draw calls per frame.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <memory>

#include "app/CProfiler.hpp"
#include "app/TalvoEngine.hpp"
#include "graphics/CD3D11.hpp"
#include "platform/gpu/fake/FakeBackend.hpp"
#include "render3d/CD3D11ForwardRenderer.hpp"
#include "render3d/CPrimitive.hpp"

#include "bench/CountingAllocator.hpp"

namespace tlv {
namespace {

struct Engine {
  std::unique_ptr<TalvoEngine> engine;
  bool ready = false;

  explicit Engine(bool onFake) {
    if (onFake) {
      setenv("TLV_GPU_BACKEND", "fake", 1);
      gpu::FakeBackend::InUse();
    } else {
      setenv("TLV_GPU_BACKEND", "gl", 1);
      unsetenv("DISPLAY");
    }
    engine = std::make_unique<TalvoEngine>();
    ready = graphics().init(D3D11Device::Settings{}) && graphics().resizeBuffers({800, 600});
  }
  ~Engine() { engine.reset(); }
  CD3D11& graphics() { return *static_cast<CD3D11*>(TalvoEngine::GetGraphics()); }
  CD3D11ForwardRenderer& forward() { return *static_cast<CD3D11ForwardRenderer*>(TalvoEngine::GetForwardRenderer()); }
  const Mesh& cube() { return TalvoEngine::GetPrimitive()->getMesh(1); }
};

Mat4x4 at(double x, double y, double z) {
  Mat4x4 m = Mat4x4::Identity();
  m.r[3] = {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z), 1};
  return m;
}

// Records N drawMesh calls of one mesh (merged) or of two meshes alternating; the flush is
// outside the timing. Frames after the first must not allocate while recording.
void RecordDrawMesh(benchmark::State& state) {
  Engine e(true);
  if (!e.ready) {
    state.SkipWithError("no device");
    return;
  }
  const bool alternating = state.range(0) != 0;
  const int draws = 1000;
  const Mesh& a = e.cube();
  const Mesh& b = TalvoEngine::GetPrimitive()->getMesh(2);
  CD3D11ForwardRenderer& r = e.forward();
  const ColorF colour(0.8, 0.4, 0.2, 1);
  const auto frame = [&] {
    for (int i = 0; i < draws; ++i) {
      const Mesh& m = alternating && i % 2 ? b : a;
      r.drawMesh(m, 0, m.indexCount(), none, at(i % 40, i / 40, 10), colour);
    }
  };
  frame();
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
  state.counters["ns/drawMesh"] = benchmark::Counter(static_cast<double>(state.iterations() * draws),
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  if (allocated != 0) state.SkipWithError("heap allocation while recording a warmed-up frame");
}
BENCHMARK(RecordDrawMesh)->ArgName("alternating")->Arg(0)->Arg(1);

// A frame: clear, N drawMesh of the unit cube in view, the graphics flush (the forward replay and
// the composition), present and a waiting capture.
void CubeFrames(benchmark::State& state) {
  Engine e(false);
  if (!e.ready) {
    state.SkipWithError("no OpenGL device");
    return;
  }
  e.graphics().getSwapChain()->getSwapChain()->setPacing(false);
  const int n = static_cast<int>(state.range(0));
  CD3D11ForwardRenderer& r = e.forward();
  r.setCamera(Camera::Perspective({0, 0, -60}, {0, 0, 0}, {0, 1, 0}, 60, 0.1, 1000));
  const Mesh& cube = e.cube();
  const ColorF colour(0.8, 0.4, 0.2, 1);
  ITalvoProfiler& profiler = *TalvoEngine::GetProfiler();
  const auto frame = [&] {
    e.graphics().clear();
    for (int i = 0; i < n; ++i) r.drawMesh(cube, 0, cube.indexCount(), none, at(i % 60 - 30, (i / 60) % 40 - 20, i / 2400), colour);
    e.graphics().flush();
    e.graphics().present();
    e.graphics().getSwapChain()->captureScreen();
  };
  frame();
  profiler.beginFrameCounters();
  int64 forwardDraws = 0;
  for (auto _ : state) {
    frame();
    profiler.beginFrameCounters();
    forwardDraws += profiler.getPreviousCounters()[1];
  }
  // The time column is the frame time in milliseconds.
  state.counters["forward draws/frame"] =
      static_cast<double>(forwardDraws) / static_cast<double>(std::max<int64>(1, state.iterations()));
}
BENCHMARK(CubeFrames)->ArgName("N")->Arg(1000)->Arg(70000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace tlv
