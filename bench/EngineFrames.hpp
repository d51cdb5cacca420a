#pragma once
// The engine's frames as the benchmarks run them from Main: the window sized with pacing off,
// then frames counted with the heap allocations they make.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>

#include "app/System.hpp"
#include "bench/CountingAllocator.hpp"
#include "graphics/CD3D11.hpp"
#include "services/TalvoEngine.hpp"
#include "services/Window.hpp"

namespace bench {

// Once per process: the window at its size, presents unpaced, ten frames to show and warm up.
inline void EngineReady(int width, int height) {
  static bool done = false;
  if (done) return;
  done = true;
  tlv::Window::Resize(width, height, false);
  tlv::ITalvoGraphics* graphics = tlv::TalvoEngine::GetGraphics();
  if (graphics && graphics->getSwapChain() && graphics->getSwapChain()->getSwapChain())
    graphics->getSwapChain()->getSwapChain()->setPacing(false);
  for (int i = 0; i < 10; ++i) tlv::System::Update();
}

// Runs `frame` (false when the engine ends) once per iteration; sets "allocs/frame" and returns
// the allocations of every iteration together.
template <class Frame>
long EngineFrames(benchmark::State& state, Frame&& frame) {
  long allocated = 0;
  for (auto _ : state) {
    const long before = allocations.load(std::memory_order_relaxed);
    if (!frame()) {
      state.SkipWithError("the engine ended");
      break;
    }
    allocated += allocations.load(std::memory_order_relaxed) - before;
  }
  state.counters["allocs/frame"] =
      static_cast<double>(allocated) / static_cast<double>(std::max<int64_t>(state.iterations(), 1));
  return allocated;
}

} // namespace bench
