/*
 * Builds a complete engine for tests on a chosen graphics backend and hands out its texture and
 * shader components as their concrete types. The constructor resets the shared records, makes the
 * device, swaps in the two recording services and only then creates the engine. Tests drive the
 * components and read the results from the static records or from the fake's call log.
 */
#pragma once
// An engine whose texture and shader components run on a device of the GPU layer: the recording
// fake, or OpenGL on llvmpipe. The profiler counts assets; the 2D renderer records textured rects.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "app/CProfiler.hpp"
#include "app/EngineFactories.hpp"
#include "graphics/CD3D11Renderer2D.hpp"
#include "graphics/CD3D11Shader.hpp"
#include "graphics/CTextureD3D11.hpp"
#include "graphics/TextureRegion.hpp"
#include "platform/GpuTestShaders.hpp"
#include "platform/gpu/fake/FakeBackend.hpp"
#include "platform/gpu/gl/GLBackend.hpp"
#include "services/TalvoEngine.hpp"

namespace tlv::testing {

// The engine creates its profiler through a factory, so tests hold no pointer to it. Static
// counters can be read without one.
class CountingProfiler : public CProfiler {
public:
  static inline int created = 0;
  static inline int released = 0;
  void onAssetCreated() override { ++created; }
  void onAssetReleased() override { ++released; }
};

// Stores each textured rectangle in a static list in place of drawing it. The texture is noted by
// id, so a record stays valid after the texture is gone.
class RecordingRenderer2D : public CD3D11Renderer2D {
public:
  struct Rect {
    uint32 texture;
    FloatRect rect;
    FloatRect uv;
    Color color;
  };
  static inline std::vector<Rect> rects;
  void addTexturedRect(const Texture& texture, const FloatRect& rect, const FloatRect& uv,
                       const Color& color) override {
    rects.push_back({texture.id(), rect, uv, color});
  }
};

class TextureShaderFixture {
public:
  enum class Backend { Fake, GL };

  // `customise` may replace further factories before the engine is made.
  explicit TextureShaderFixture(Backend backend, const std::function<void(TalvoEngine::Factories&)>& customise = {}) {
    // Static records outlive a fixture, so they are cleared before the engine can add to them.
    CountingProfiler::created = CountingProfiler::released = 0;
    RecordingRenderer2D::rects.clear();
    if (backend == Backend::Fake) {
      fake = std::make_unique<gpu::FakeBackend>();
      device = gputest::MakeDevice(*fake);
    } else {
      device = gputest::MakeDevice(*gpu::BackendNamed("gl"));
    }
    TalvoEngine::Factories factories = EngineFactories();
    factories.set<ITalvoProfiler>([]() -> ITalvoProfiler* { return new CountingProfiler; });
    factories.set<ITalvoRenderer2D>([]() -> ITalvoRenderer2D* { return new RecordingRenderer2D; });
    // Runs after the two replacements above, so a test can override those as well.
    if (customise) customise(factories);
    engine = std::make_unique<TalvoEngine>(factories);
  }
  // The engine goes first, while the device and the backend still exist.
  ~TextureShaderFixture() { engine.reset(); }

  CTextureD3D11& textures() { return *static_cast<CTextureD3D11*>(TalvoEngine::GetTexture()); }
  CD3D11Shader& shaders() { return *static_cast<CD3D11Shader*>(TalvoEngine::GetShader()); }
  // The cast is valid only for a fixture made with Backend::Fake, and fakeContext() depends on it
  // too.
  gpu::FakeDevice& fakeDevice() { return *static_cast<gpu::FakeDevice*>(device.get()); }
  gpu::FakeContext& fakeContext() { return fakeDevice().fakeContext(); }
  gpu::Context& context() { return device->immediateContext(); }

  std::unique_ptr<gpu::FakeBackend> fake;
  gpu::Ref<gpu::Device> device;
  std::unique_ptr<TalvoEngine> engine;
};

} // namespace tlv::testing
