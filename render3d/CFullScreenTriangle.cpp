#include "render3d/CFullScreenTriangle.hpp"

#include <cstring>

#include "core/Format.hpp"
#include "graphics/CD3D11.hpp"
#include "graphics/CD3D11InputLayout.hpp"
#include "graphics/CD3D11Shader.hpp"
#include "graphics/RenderTexture.hpp"
#include "graphics/RenderTextureViews.hpp"
#include "render3d/CD3D11DeferredRenderer.hpp"
#include "render3d/CPostEffect.hpp"
#include "services/ITalvoProfiler.hpp"
#include "services/TalvoEngine.hpp"

namespace tlv {

namespace {

// The edge-marking pass writes every pixel's stencil from the program (always, replace); the
// smoothing pass runs where it holds the mark (equal, keep), tested before the program, so that
// the device skips a group of pixels without edges.
constexpr DepthStencilState kMarkEdges{DepthStencilState::DepthOff, 0x13813801};
constexpr DepthStencilState kOnMarkedEdges{DepthStencilState::DepthOff, 0x11311301};
constexpr uint8 kEdgeMark = 1;
// The copy of mode 0 over the forward draws' marks in the 3D stencil (equal, keep), tested before
// the program.
constexpr DepthStencilState kOnDrawnPixels{DepthStencilState::DepthOff, 0x11311301};
// SolidCullNone with the scissor test.
constexpr RasterizerState kScissored{RasterizerState::SolidCullNone.word0 | 32, 0};
// The lighting triangle lies at depth 0, the G-buffer depth's clear: equal where nothing was
// drawn, less where something was.
constexpr DepthStencilState kOnBackground{0x00030001, DepthStencilState::StencilOff};
constexpr DepthStencilState kOnDrawn{0x00020001, DepthStencilState::StencilOff};

} // namespace

CFullScreenTriangle::CFullScreenTriangle() { screenInfo_.init(sizeof screenSizeInv_); }

CFullScreenTriangle::~CFullScreenTriangle() = default;

bool CFullScreenTriangle::init() { return init(EngineRenderServices()); }

bool CFullScreenTriangle::init(const RenderServices& services) {
  services_ = services;
  // Made now: a device without the program's stencil export smooths in one pass.
  if (markEdges_.isEmpty()) markEdges_ = PixelShader(Format(u"/", MarkEdgesResource), true);
  const D3D11PixelShader* marking = markEdges_.getData();
  markEdgesReady_ = marking && marking->shader;
  if (copyLevels_.isEmpty()) copyLevels_ = PixelShader(Format(u"/", CopyLevelsResource), true);
  if (markEdgesLevels_.isEmpty()) markEdgesLevels_ = PixelShader(Format(u"/", MarkEdgesLevelsResource), true);
  const D3D11PixelShader* markingLevels = markEdgesLevels_.getData();
  markLevelsReady_ = markingLevels && markingLevels->shader;
  levelsAgree_ = checkLevels();
  backgroundReady_ = levelsAgree_ && probeBackground();
  return true;
}

bool CFullScreenTriangle::drawProbeRow(const gpu::Ref<gpu::ShaderResourceView>& source, uint32 width, bool throughGamma,
                                       const float* before, uint8* out) {
  gpu::Device* device = services_.device;
  gpu::Context* context = services_.context;
  ITalvoShader* shaders = services_.shaders;
  gpu::Texture2DDesc d;
  d.width = width;
  d.height = 1;
  d.format = gpu::Format::R8G8B8A8_Unorm;
  d.bindFlags = gpu::BindFlag::RenderTarget;
  gpu::Ref<gpu::Texture2D> target, staging;
  gpu::Ref<gpu::RenderTargetView> rtv;
  if (gpu::Failed(device->createTexture2D(d, nullptr, &target)) ||
      gpu::Failed(device->createRenderTargetView(target, nullptr, &rtv)))
    return false;
  d.bindFlags = 0;
  d.usage = gpu::Usage::Staging;
  d.cpuAccessFlags = gpu::CpuAccess::Read;
  if (gpu::Failed(device->createTexture2D(d, nullptr, &staging))) return false;
  if (before) context->clearRenderTargetView(rtv, before);
  // Made at the graphics component's start, before it sets the topology every pass draws with.
  context->iaSetPrimitiveTopology(gpu::Topology::TriangleList);
  context->omSetRenderTargets(1, &rtv, nullptr);
  context->psSetShaderResources(0, 1, &source);
  const gpu::Viewport viewport{0, 0, static_cast<float>(width), 1, 0, 1};
  context->rsSetViewports(1, &viewport);
  setFixedStates();
  setSamplers(SamplerState::ClampNearest);
  shaders->setBuiltinVS(BuiltinVS::FullScreenTriangle);
  if (throughGamma)
    shaders->setBuiltinPS(BuiltinPS::CopyToGamma);
  else
    shaders->setPS(copyLevels_.id());
  drawTriangle(false);
  context->copyResource(staging.get(), target.get());
  const gpu::Ref<gpu::ShaderResourceView> none;
  context->psSetShaderResources(0, 1, &none);
  context->omSetRenderTargets(0, nullptr, nullptr);
  if (D3D11RenderTarget* t = services_.targets) t->applyViewport();
  gpu::MappedSubresource mapped;
  if (gpu::Failed(context->map(staging.get(), 0, gpu::MapType::Read, 0, &mapped))) return false;
  std::memcpy(out, mapped.data, size_t{width} * 4);
  context->unmap(staging.get(), 0);
  return true;
}

bool CFullScreenTriangle::probeBackground() {
  gpu::Device* device = services_.device;
  const D3D11PixelShader* copy = copyLevels_.getData();
  if (!device || !services_.context || !services_.shaders || !copy || !copy->shader) return false;
  // A pixel of the 3D image's clear, made as the image's own clear makes it.
  const RenderTexture image(Size{1, 1}, TextureFormat::R8G8B8A8_Unorm_SRGB, D3D11MultiSample{1, 0});
  const gpu::Ref<gpu::ShaderResourceView>& decoded = detail::textureSRV(image.id());
  if (image.isEmpty() || !decoded) return false;
  image.clear(D3D11RenderTarget::CompositionBackground());
  gpu::ShaderResourceViewDesc unorm;
  unorm.format = gpu::Format::R8G8B8A8_Unorm;
  gpu::Ref<gpu::ShaderResourceView> stored;
  if (gpu::Failed(device->createShaderResourceView(decoded->resource(), &unorm, &stored))) return false;
  // The pass over a target of other content, twice: its result must not depend on it.
  uint8 shown[2][4] = {};
  for (int pass = 0; pass < 2; ++pass) {
    const float before[4] = {pass * 1.0f, 0.5f, 0.0f, 1.0f - pass};
    if (!drawProbeRow(stored, 1, false, before, shown[pass])) return false;
  }
  if (std::memcmp(shown[0], shown[1], sizeof shown[0]) != 0) return false;
  for (int c = 0; c < 4; ++c) background_[c] = static_cast<float>(shown[0][c]) / 255.0f;
  return true;
}

bool CFullScreenTriangle::checkLevels() {
  gpu::Device* device = services_.device;
  const D3D11PixelShader* copy = copyLevels_.getData();
  if (!device || !services_.context || !services_.shaders || !copy || !copy->shader) return false;
  constexpr uint32 kLevels = 256;
  uint8 texels[kLevels * 4];
  for (uint32 i = 0; i < kLevels; ++i) {
    texels[i * 4] = texels[i * 4 + 1] = texels[i * 4 + 2] = static_cast<uint8>(i);
    texels[i * 4 + 3] = 255;
  }
  gpu::Texture2DDesc d;
  d.width = kLevels;
  d.height = 1;
  d.format = gpu::Format::R8G8B8A8_Unorm_SRGB;
  d.bindFlags = gpu::BindFlag::ShaderResource;
  const gpu::SubresourceData data{texels, kLevels * 4, 0};
  gpu::Ref<gpu::Texture2D> image;
  if (gpu::Failed(device->createTexture2D(d, &data, &image))) return false;
  gpu::Ref<gpu::ShaderResourceView> decoded, stored;
  gpu::ShaderResourceViewDesc unorm;
  unorm.format = gpu::Format::R8G8B8A8_Unorm;
  if (gpu::Failed(device->createShaderResourceView(image, nullptr, &decoded)) ||
      gpu::Failed(device->createShaderResourceView(image, &unorm, &stored)))
    return false;
  // The decoded image through program 23, and its stored levels through the levels program.
  uint8 shown[2][kLevels * 4] = {};
  if (!drawProbeRow(decoded, kLevels, true, nullptr, shown[0]) ||
      !drawProbeRow(stored, kLevels, false, nullptr, shown[1]))
    return false;
  // A device that drew nothing (the recording fake) agrees on nothing.
  if (shown[0][255 * 4] != 255) return false;
  for (uint32 i = 0; i < kLevels; ++i)
    for (uint32 c = 0; c < 3; ++c)
      if (shown[0][i * 4 + c] != shown[1][i * 4 + c]) return false;
  return true;
}

const gpu::Ref<gpu::ShaderResourceView>& CFullScreenTriangle::levelsView() {
  const D3D11RenderTarget* t = services_.targets;
  const gpu::Ref<gpu::ShaderResourceView>& decoded =
      t ? detail::textureSRV(t->composition3DToRead().id()) : levelsView_;
  if (!t || !decoded || !services_.device) {
    levelsView_.reset();
    levelsOf_ = nullptr;
    return levelsView_;
  }
  const gpu::Ref<gpu::Resource> image = decoded->resource();
  if (image.get() == levelsOf_ && levelsView_) return levelsView_;
  levelsView_.reset();
  levelsOf_ = image.get();
  gpu::ShaderResourceViewDesc unorm;
  unorm.format = gpu::Format::R8G8B8A8_Unorm;
  if (gpu::Failed(services_.device->createShaderResourceView(image, &unorm, &levelsView_))) levelsView_.reset();
  return levelsView_;
}

int32 CFullScreenTriangle::antiAliasingMode() const {
  if (modeOverride_) return *modeOverride_;
  const IDeferredRenderer* deferred = TalvoEngine::GetDeferredRenderer();
  return deferred ? deferred->getAntiAliasing() : 1;
}

void CFullScreenTriangle::setFixedStates() {
  if (D3D11BlendState* b = services_.blend) b->set(BlendState::Opaque);
  if (D3D11RasterizerState* r = services_.rasterizer) r->set(RasterizerState::SolidCullNone);
  if (D3D11DepthStencilState* d = services_.depthStencil) d->set(DepthStencilState::Default2D);
}

void CFullScreenTriangle::setSamplers(const SamplerState& key) {
  D3D11SamplerState* s = services_.samplers;
  if (!s) return;
  s->setPS(0, key);
  s->setPS(1, key);
}

void CFullScreenTriangle::setResolveShaders(uint32 single) {
  const D3D11MultiSample* ms = services_.multiSample;
  const uint32 samples = ms ? ms->count : 1;
  ITalvoShader* s = services_.shaders;
  if (!s) return;
  s->setBuiltinVS(BuiltinVS::FullScreenTriangle);
  s->setBuiltinPS(samples >= 4 ? single + 2 : samples == 2 ? single + 1 : single);
}

SamplerState CFullScreenTriangle::scaledSampler() const {
  const D3D11RenderTarget* t = services_.targets;
  return !t || t->scalePercent() == 100 ? SamplerState::ClampNearest : SamplerState::ClampLinear;
}

void CFullScreenTriangle::drawTriangle(bool counted) {
  gpu::Context* context = services_.context;
  if (context) {
    const gpu::Ref<gpu::Buffer> none;
    const uint32 zero = 0;
    context->iaSetVertexBuffers(0, 1, &none, &zero, &zero);
    context->iaSetIndexBuffer(nullptr, gpu::Format::Unknown, 0);
  }
  if (ITalvoInputLayout* layouts = services_.layouts) layouts->bind(noLayout_);
  if (context) context->draw(3, 0);
  ITalvoProfiler* profiler = counted ? TalvoEngine::GetProfiler() : nullptr;
  if (profiler) profiler->addFullScreenPasses(1);
}

void CFullScreenTriangle::drawSceneToBackBuffer() {
  if (D3D11RenderTarget* t = services_.targets) t->bindSceneToBackBuffer();
  setFixedStates();
  setSamplers(SamplerState::ClampNearest);
  setResolveShaders(BuiltinPS::Copy);
  drawTriangle();
}

void CFullScreenTriangle::drawSceneToPostEffectSource() {
  if (D3D11RenderTarget* t = services_.targets) t->bindSceneToPostEffectSource();
  setFixedStates();
  setSamplers(SamplerState::ClampNearest);
  setResolveShaders(BuiltinPS::Copy);
  drawTriangle();
}

void CFullScreenTriangle::drawPostEffect() {
  if (D3D11RenderTarget* t = services_.targets) t->bindPostEffectToBackBuffer();
  setFixedStates();
  setSamplers(SamplerState::ClampNearest);
  ITalvoShader* s = services_.shaders;
  if (s) s->setBuiltinVS(BuiltinVS::FullScreenTriangle);
  // The post effect sets the application's pixel shader and its constant buffers.
  ITalvoPostEffect* effect = TalvoEngine::GetPostEffect();
  if (effect && s) effect->apply(*s);
  drawTriangle();
}

void CFullScreenTriangle::drawSceneTo3DTarget() {
  if (D3D11RenderTarget* t = services_.targets) t->bindSceneTo3DTarget();
  setFixedStates();
  setSamplers(SamplerState::ClampNearest);
  setResolveShaders(BuiltinPS::CopyToLinear);
  drawTriangle();
}

void CFullScreenTriangle::drawDeferredLighting() { drawDeferredLighting(LightingArea::Everywhere); }

void CFullScreenTriangle::drawDeferredLighting(LightingArea area) {
  D3D11RenderTarget* t = services_.targets;
  if (t) {
    if (area == LightingArea::Everywhere)
      t->bindLightAccumulation();
    else
      t->bindLightAccumulationOverDepth();
    t->applyScaledViewport();
  }
  setFixedStates();
  if (D3D11DepthStencilState* d = services_.depthStencil; d && area != LightingArea::Everywhere)
    d->set(area == LightingArea::Background ? kOnBackground : kOnDrawn);
  setSamplers(scaledSampler());
  if (D3D11SamplerState* s = services_.samplers) s->setPS(2, ShadowComparison);
  // The deferred renderer has set the shaders and their constant buffers.
  // The background's draw is the second of the pass.
  drawTriangle(area != LightingArea::Background);
  if (t) t->applyViewport();
}

void CFullScreenTriangle::drawDeferredComposition() {
  if (D3D11RenderTarget* t = services_.targets) t->bindDeferredComposition();
  setFixedStates();
  setSamplers(scaledSampler());
  if (ITalvoShader* s = services_.shaders) s->setBuiltinVS(BuiltinVS::FullScreenTriangle);
  drawTriangle();
}

DrawCoverage CFullScreenTriangle::drawCoverage() const {
  if (!backgroundReady_ || !levels_) return DrawCoverage::None;
  if (antiAliasingMode() == 0)
    return overMarks_ ? DrawCoverage::Marks : areas_ ? DrawCoverage::Areas : DrawCoverage::None;
  return areas_ && edgeStencil_ && markEdgesReady_ ? DrawCoverage::Areas : DrawCoverage::None;
}

void CFullScreenTriangle::drawInAreas(const Array<Rect>* rectangles) {
  // Inside the draws' areas where they are known: the device skips the rest without testing it.
  D3D11RasterizerState* r = services_.rasterizer;
  if (!r) rectangles = nullptr;
  if (rectangles) r->set(kScissored);
  const size_t count = rectangles ? rectangles->size() : 1;
  for (size_t i = 0; i < count; ++i) {
    if (rectangles) r->setScissorRect((*rectangles)[i]);
    if (i == 0)
      drawTriangle();
    else if (services_.context)
      services_.context->draw(3, 0);
  }
  if (rectangles) r->set(RasterizerState::SolidCullNone);
}

void CFullScreenTriangle::draw3DToScene() {
  D3D11RenderTarget* t = services_.targets;
  const int32 mode = antiAliasingMode();
  ITalvoShader* s = services_.shaders;
  // The stored levels through a unorm view, where the device agrees with program 23 on them.
  const bool levels = levels_ && levelsAgree_ && services_.context && levelsView();
  // Mode 0 of an image that holds its clear outside the forward draws' marks: the target takes
  // the copy of the clear by a clear, and the copy runs on the marked pixels alone.
  const bool overMarks =
      mode == 0 && overMarks_ && s && levels && backgroundReady_ && t && t->bind3DToSceneOverMarks(background_);
  // Else the copy inside the 3D draws' areas alone, with the target cleared the same way.
  const bool copyInAreas = mode == 0 && !overMarks && areas_ && s && levels && backgroundReady_ && t &&
                           t->bind3DToSceneInRegion(background_, false);
  // A smoothed image that holds its clear outside the forward draws' areas: the target takes the
  // colour of the clear by a clear, and both draws run inside the areas' rectangles alone.
  const bool inAreas = mode != 0 && areas_ && edgeStencil_ && markEdgesReady_ && backgroundReady_ && levels && t &&
                       t->bind3DToSceneInRegion(background_, true);
  const bool twoPasses =
      inAreas || (mode != 0 && edgeStencil_ && markEdgesReady_ && t && t->bind3DToSceneWithStencil());
  if (t && !twoPasses && !overMarks && !copyInAreas) t->bind3DToScene();
  drewInAreas_ = inAreas || copyInAreas;
  setFixedStates();
  if (D3D11SamplerState* samplers = services_.samplers)
    samplers->setPS(0, mode == 0 ? SamplerState::ClampNearest : SamplerState::ClampLinear);
  if (s) s->setBuiltinVS(BuiltinVS::FullScreenTriangle);
  drewOverMarks_ = overMarks;
  if (overMarks) {
    D3D11DepthStencilState* d = services_.depthStencil;
    const uint8 reference = d ? d->stencilRef() : 0;
    if (d) {
      d->set(kOnDrawnPixels);
      d->setStencilRef(D3D11RenderTarget::DrawnMark);
    }
    services_.context->psSetShaderResources(0, 1, &levelsView_);
    s->setPS(copyLevels_.id());
    drawInAreas(areas_ ? t->drawnRegion() : nullptr);
    if (d) d->setStencilRef(reference);
    return;
  }
  if (copyInAreas) {
    services_.context->psSetShaderResources(0, 1, &levelsView_);
    s->setPS(copyLevels_.id());
    drawInAreas(t->drawnRegion());
    return;
  }
  if (mode == 0) {
    if (s && levels) {
      services_.context->psSetShaderResources(0, 1, &levelsView_);
      s->setPS(copyLevels_.id());
    } else if (s) {
      s->setBuiltinPS(BuiltinPS::CopyToGamma);
    }
    drawTriangle();
    return;
  }
  const Size scene = t ? t->sceneSize() : Size{};
  screenSizeInv_[0] = scene.width > 0 ? 1.0f / static_cast<float>(scene.width) : 0.0f;
  screenSizeInv_[1] = scene.height > 0 ? 1.0f / static_cast<float>(scene.height) : 0.0f;
  screenSizeInv_[2] = screenSizeInv_[3] = 0.0f;
  screenInfo_.update(screenSizeInv_, sizeof screenSizeInv_);
  if (s) s->setConstantBuffer(ShaderStage::PS, 0, screenInfo_);
  const uint32 smoothing = mode == 1 ? BuiltinPS::AntiAliasLow : BuiltinPS::AntiAliasHigh;
  if (!twoPasses) {
    if (s) s->setBuiltinPS(smoothing);
    drawTriangle();
    return;
  }
  // One pass of two draws: the marking (with the colour of every pixel), then the smoothing; in
  // each of the areas' rectangles (whole pixel pairs: the marking's 2 x 2 groups stay whole).
  D3D11DepthStencilState* d = services_.depthStencil;
  D3D11RasterizerState* r = services_.rasterizer;
  const uint8 reference = d ? d->stencilRef() : 0;
  const bool markLevels = levels && markLevelsReady_;
  const gpu::Ref<gpu::ShaderResourceView>& decoded = detail::textureSRV(t->composition3DToRead().id());
  const Array<Rect>* rectangles = inAreas ? t->drawnRegion() : nullptr;
  if (rectangles && r) r->set(kScissored);
  const size_t count = rectangles ? rectangles->size() : 1;
  for (size_t i = 0; i < count; ++i) {
    if (rectangles && r) r->setScissorRect((*rectangles)[i]);
    if (d) {
      d->set(kMarkEdges);
      d->setStencilRef(reference);
    }
    if (markLevels) services_.context->psSetShaderResources(0, 1, &levelsView_);
    if (s) s->setPS(markLevels ? markEdgesLevels_.id() : markEdges_.id());
    drawTriangle(i == 0);
    if (markLevels) services_.context->psSetShaderResources(0, 1, &decoded);
    if (d) {
      d->set(kOnMarkedEdges);
      d->setStencilRef(kEdgeMark);
    }
    if (s) s->setBuiltinPS(smoothing);
    if (services_.context) services_.context->draw(3, 0);
  }
  if (d) d->setStencilRef(reference);
  if (rectangles && r) r->set(RasterizerState::SolidCullNone);
}

} // namespace tlv
