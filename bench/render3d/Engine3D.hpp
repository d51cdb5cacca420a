// The engine of the 3D benchmarks: its graphics component at 800 x 600 on the recording fake, on
// OpenGL (llvmpipe, EGL surfaceless, pacing off) or on OpenGL in a window of its own, and where
// the N cubes of a frame stand.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include <SDL.h>
#include <benchmark/benchmark.h>

#include "app/CProfiler.hpp"
#include "app/EngineFactories.hpp"
#include "bench/CountingAllocator.hpp"
#include "core/Mat4x4.hpp"
#include "graphics/CD3D11.hpp"
#include "platform/gpu/Backend.hpp"
#include "platform/gpu/fake/FakeBackend.hpp"
#include "platform/window/sdl/SdlWindow.hpp"
#include "render3d/CPrimitive.hpp"
#include "services/TalvoEngine.hpp"

namespace tlv::bench {

// The X display the benchmark started with: the headless rows take DISPLAY out of the
// environment, and the rows in a window and the peers' programs need it.
inline const std::string StartDisplay = [] {
  const char* display = std::getenv("DISPLAY");
  return std::string(display ? display : "");
}();

struct InAWindow {};

struct Engine3D {
  std::unique_ptr<TalvoEngine> engine;
  SDL_Window* window = nullptr;
  bool ready = false;

  // In an SDL window of 800 x 600 with the framebuffer the engine's windows ask for, as a game
  // presents its frames: the window's events are read after each frame (pump).
  explicit Engine3D(InAWindow) {
    setenv("TLV_GPU_BACKEND", "gl", 1);
    if (StartDisplay.empty() || setenv("DISPLAY", StartDisplay.c_str(), 1) != 0) return;
    gpu::PrepareDrivers();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return;
    platform::window::AskForWindowFramebuffer();
    window = SDL_CreateWindow("render3d", 0, 0, 800, 600, SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
    if (window) start(window, true);
  }
  void pump() {
    SDL_Event event;
    while (window && SDL_PollEvent(&event)) {}
  }

  explicit Engine3D(bool onFake = false) {
    if (onFake) {
      setenv("TLV_GPU_BACKEND", "fake", 1);
      gpu::FakeBackend::InUse();
    } else {
      setenv("TLV_GPU_BACKEND", "gl", 1);
      unsetenv("DISPLAY");
    }
    start(nullptr, !onFake);
  }
  ~Engine3D() {
    engine.reset();
    if (!window) return;
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
  Engine3D(const Engine3D&) = delete;
  Engine3D& operator=(const Engine3D&) = delete;

  CD3D11& graphics() { return *static_cast<CD3D11*>(TalvoEngine::GetGraphics()); }
  const Mesh& cube() { return TalvoEngine::GetPrimitive()->getMesh(1); }

private:
  // The engine and its graphics at 800 x 600, headless or on `on`; unpaced on a real device.
  void start(SDL_Window* on, bool unpaced) {
    engine = std::make_unique<TalvoEngine>(EngineFactories());
    ready = graphics().init(D3D11Device::Settings{}, on) && graphics().resizeBuffers({800, 600});
    if (ready && unpaced) graphics().getSwapChain()->getSwapChain()->setPacing(false);
  }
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
