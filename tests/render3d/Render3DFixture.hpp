#pragma once
// An engine whose graphics component and 3D components run on the recording fake or on OpenGL
// (llvmpipe, EGL surfaceless), with a profiler that counts asset creations and releases.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "ScopedEnv.hpp"
#include "app/CProfiler.hpp"
#include "app/CWindow.hpp"
#include "app/EngineFactories.hpp"
#include "graphics/CD3D11.hpp"
#include "graphics/TextureShaderFixture.hpp"
#include "platform/FakeGpu.hpp"
#include "platform/window/fake/FakeWindowBackend.hpp"
#include "render3d/CFullScreenTriangle.hpp"
#include "render3d/CMeshD3D11.hpp"
#include "render3d/CPrimitive.hpp"
#include "services/TalvoEngine.hpp"

namespace tlv::test {

using testing::CountingProfiler;

class Render3DEngine {
public:
  enum class Backend { Fake, GL };
  struct Options {
    Size size{800, 600};
    // Fake only: the largest sample count the device offers (1, 2 or 4).
    uint32 samples = 4;
    // The scene scale percent the render targets are made with.
    uint32 scalePercent = D3D11RenderTarget::ScalePercent;
    // A main window on the window's test back end whose client area has the scene size (the
    // renderers that read the window's aspect ratio need one).
    bool window = false;
  };

  explicit Render3DEngine(Backend backend) : Render3DEngine(backend, Options{}) {}
  Render3DEngine(Backend backend, const Options& options) {
    CountingProfiler::created = CountingProfiler::released = 0;
    if (backend == Backend::Fake) {
      fake_ = std::make_unique<test::ScopedFakeGpu>();
      const uint32 most = options.samples;
      fake_->backend.qualityLevels = [most](gpu::Format, uint32 count) { return count <= most ? 1u : 0u; };
    } else {
      gl_ = std::make_unique<test::ScopedEnv>("TLV_GPU_BACKEND", "gl");
      unsetenv("DISPLAY");
    }
    TalvoEngine::Factories factories = EngineFactories();
    factories.set<ITalvoProfiler>([]() -> ITalvoProfiler* { return new CountingProfiler; });
    platform::window::FakeWindowBackend* window = nullptr;
    if (options.window)
      factories.set<ITalvoWindow>([&window]() -> ITalvoWindow* {
        test::ScopedEnv fake("TLV_WINDOW_BACKEND", "fake");
        auto* w = new CWindow();
        window = dynamic_cast<platform::window::FakeWindowBackend*>(w->backend());
        return w;
      });
    engine_ = std::make_unique<TalvoEngine>(factories);
    if (window) {
      platform::window::WindowSnapshot s;
      s.exists = true;
      s.client = {0, 0, options.size.width, options.size.height};
      s.display = {0, 0, 1920, 1080};
      window->setState(s);
      TalvoEngine::GetWindow()->init();
      window->setState(s);
    }
    D3D11RenderTarget::setInitialScalePercent(options.scalePercent);
    ready = graphics().init(D3D11Device::Settings{}) && graphics().resizeBuffers(options.size);
    D3D11RenderTarget::setInitialScalePercent(D3D11RenderTarget::ScalePercent);
  }
  ~Render3DEngine() { engine_.reset(); }

  CD3D11& graphics() { return *static_cast<CD3D11*>(TalvoEngine::GetGraphics()); }
  D3D11RenderTarget& targets() { return *graphics().getRenderTarget(); }
  CMeshD3D11& meshes() { return *static_cast<CMeshD3D11*>(TalvoEngine::GetMesh()); }
  CPrimitive& primitives() { return *static_cast<CPrimitive*>(TalvoEngine::GetPrimitive()); }
  CFullScreenTriangle& triangle() { return *static_cast<CFullScreenTriangle*>(TalvoEngine::GetFullScreenTriangle()); }
  gpu::FakeContext& fakeContext() { return static_cast<gpu::FakeDevice*>(&device())->fakeContext(); }
  gpu::Device& device() { return *graphics().getDevice()->getDevice(); }
  gpu::Context& context() { return *graphics().getDevice()->getContext(); }
  // The counters of the frame just ended: deferred, forward, 2D draw calls, full-screen passes.
  std::array<int32, 4> endFrame() {
    ITalvoProfiler& profiler = *TalvoEngine::GetProfiler();
    profiler.beginFrameCounters();
    return profiler.getPreviousCounters();
  }

  bool ready = false;

private:
  std::unique_ptr<test::ScopedFakeGpu> fake_;
  std::unique_ptr<test::ScopedEnv> gl_;
  std::unique_ptr<TalvoEngine> engine_;
};

// The bytes of a GPU buffer, copied into a staging buffer and mapped for reading.
inline std::vector<uint8> readBuffer(gpu::Device& device, gpu::Context& context, const gpu::Ref<gpu::Buffer>& buffer) {
  gpu::BufferDesc desc = buffer->desc();
  desc.usage = gpu::Usage::Staging;
  desc.bindFlags = 0;
  desc.cpuAccessFlags = gpu::CpuAccess::Read;
  gpu::Ref<gpu::Buffer> staging;
  if (gpu::Failed(device.createBuffer(desc, nullptr, &staging))) return {};
  context.copyResource(staging.get(), buffer.get());
  gpu::MappedSubresource mapped;
  if (gpu::Failed(context.map(staging.get(), 0, gpu::MapType::Read, 0, &mapped))) return {};
  const auto* bytes = static_cast<const uint8*>(mapped.data);
  std::vector<uint8> out(bytes, bytes + desc.byteWidth);
  context.unmap(staging.get(), 0);
  return out;
}

} // namespace tlv::test
