#include "render3d/CFullScreenTriangle.hpp"

#include "core/Format.hpp"
#include "graphics/CD3D11.hpp"
#include "graphics/CD3D11InputLayout.hpp"
#include "graphics/CD3D11Shader.hpp"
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
  return true;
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

void CFullScreenTriangle::draw3DToScene() {
  D3D11RenderTarget* t = services_.targets;
  const int32 mode = antiAliasingMode();
  const bool twoPasses = mode != 0 && edgeStencil_ && markEdgesReady_ && t && t->bind3DToSceneWithStencil();
  if (t && !twoPasses) t->bind3DToScene();
  setFixedStates();
  if (D3D11SamplerState* s = services_.samplers)
    s->setPS(0, mode == 0 ? SamplerState::ClampNearest : SamplerState::ClampLinear);
  ITalvoShader* s = services_.shaders;
  if (s) s->setBuiltinVS(BuiltinVS::FullScreenTriangle);
  if (mode == 0) {
    if (s) s->setBuiltinPS(BuiltinPS::CopyToGamma);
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
  // One pass of two draws: the marking (with the colour of every pixel), then the smoothing.
  D3D11DepthStencilState* d = services_.depthStencil;
  const uint8 reference = d ? d->stencilRef() : 0;
  if (d) d->set(kMarkEdges);
  if (s) s->setPS(markEdges_.id());
  drawTriangle();
  if (d) {
    d->set(kOnMarkedEdges);
    d->setStencilRef(kEdgeMark);
  }
  if (s) s->setBuiltinPS(smoothing);
  if (services_.context) services_.context->draw(3, 0);
  if (d) d->setStencilRef(reference);
}

} // namespace tlv
