#pragma once
// An engine whose graphics component (and with it the texture, shader, input-layout and 2D
// renderer components) runs on the recording fake or on OpenGL (llvmpipe, EGL surfaceless).
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "ScopedEnv.hpp"
#include "app/CProfiler.hpp"
#include "app/EngineFactories.hpp"
#include "graphics/CD3D11.hpp"
#include "graphics/CD3D11Renderer2D.hpp"
#include "platform/FakeGpu.hpp"
#include "services/TalvoEngine.hpp"

namespace tlv::test {

class Renderer2DEngine {
public:
  enum class Backend { Fake, GL };

  explicit Renderer2DEngine(Backend backend, Size size = {800, 600}) {
    if (backend == Backend::Fake) {
      fake_ = std::make_unique<ScopedFakeGpu>();
    } else {
      gl_ = std::make_unique<ScopedEnv>("TLV_GPU_BACKEND", "gl");
      unsetenv("DISPLAY");
    }
    engine_ = std::make_unique<TalvoEngine>(EngineFactories());
    ready = graphics().init(D3D11Device::Settings{}) && graphics().resizeBuffers(size);
  }
  ~Renderer2DEngine() { engine_.reset(); }

  CD3D11& graphics() { return *static_cast<CD3D11*>(TalvoEngine::GetGraphics()); }
  CD3D11Renderer2D& renderer() { return *static_cast<CD3D11Renderer2D*>(TalvoEngine::GetRenderer2D()); }
  gpu::FakeContext& fakeContext() {
    return static_cast<gpu::FakeDevice*>(graphics().getDevice()->getDevice())->fakeContext();
  }
  gpu::Device& device() { return *graphics().getDevice()->getDevice(); }
  // The 2D draw calls counted for the last flush.
  int32 drawCalls() {
    ITalvoProfiler& profiler = *TalvoEngine::GetProfiler();
    profiler.beginFrameCounters();
    return profiler.getPreviousCounters()[2];
  }

  bool ready = false;

private:
  std::unique_ptr<ScopedFakeGpu> fake_;
  std::unique_ptr<ScopedEnv> gl_;
  std::unique_ptr<TalvoEngine> engine_;
};

} // namespace tlv::test
