// The engine of the 3D benchmarks: its graphics component at 800 x 600 on the recording fake or on
// OpenGL (llvmpipe, EGL surfaceless, pacing off), and where the N cubes of a frame stand.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "app/CProfiler.hpp"
#include "app/EngineFactories.hpp"
#include "bench/CountingAllocator.hpp"
#include "graphics/CD3D11.hpp"
#include "platform/gpu/fake/FakeBackend.hpp"
#include "render3d/CPrimitive.hpp"
#include "services/TalvoEngine.hpp"

namespace tlv::bench {

struct Engine3D {
  std::unique_ptr<TalvoEngine> engine;
  bool ready = false;

  explicit Engine3D(bool onFake = false) {
    if (onFake) {
      setenv("TLV_GPU_BACKEND", "fake", 1);
      gpu::FakeBackend::InUse();
    } else {
      setenv("TLV_GPU_BACKEND", "gl", 1);
      unsetenv("DISPLAY");
    }
    engine = std::make_unique<TalvoEngine>(EngineFactories());
    ready = graphics().init(D3D11Device::Settings{}) && graphics().resizeBuffers({800, 600});
    if (ready && !onFake) graphics().getSwapChain()->getSwapChain()->setPacing(false);
  }
  ~Engine3D() { engine.reset(); }
  Engine3D(const Engine3D&) = delete;
  Engine3D& operator=(const Engine3D&) = delete;

  CD3D11& graphics() { return *static_cast<CD3D11*>(TalvoEngine::GetGraphics()); }
  const Mesh& cube() { return TalvoEngine::GetPrimitive()->getMesh(1); }
};

// Times `frame` (after one warm-up frame) and reports per frame the profiler's draw counter at
// `drawCounter` under `drawLabel`, the full-screen passes, and the operator new calls.
inline void timeCountedFrames(benchmark::State& state, const std::function<void()>& frame, int drawCounter,
                              const std::string& drawLabel) {
  ITalvoProfiler& profiler = *TalvoEngine::GetProfiler();
  frame();
  profiler.beginFrameCounters();
  int64 draws = 0, passes = 0;
  const long allocatedBefore = allocations.load(std::memory_order_relaxed);
  for (auto _ : state) {
    frame();
    profiler.beginFrameCounters();
    draws += profiler.getPreviousCounters()[static_cast<std::size_t>(drawCounter)];
    passes += profiler.getPreviousCounters()[3];
  }
  // Read before the counters below, whose names and map nodes are allocated.
  const long allocated = allocations.load(std::memory_order_relaxed) - allocatedBefore;
  const double frames = static_cast<double>(std::max<int64>(1, state.iterations()));
  state.counters[drawLabel] = static_cast<double>(draws) / frames;
  state.counters["passes/frame"] = static_cast<double>(passes) / frames;
  state.counters["new/frame"] = static_cast<double>(allocated) / frames;
}

inline Mat4x4 translation(double x, double y, double z) {
  Mat4x4 m = Mat4x4::Identity();
  m.r[3] = {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z), 1};
  return m;
}

// Cube i of a frame: rows of 60 across, 40 rows, 2400 to a layer, seen from (0, 0, -60).
inline Mat4x4 cubeAt(int i) { return translation(i % 60 - 30, (i / 60) % 40 - 20, i / 2400); }

} // namespace tlv::bench
