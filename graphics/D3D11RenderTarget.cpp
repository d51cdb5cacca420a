#include "graphics/D3D11RenderTarget.hpp"

#include <cmath>

namespace tlv {

namespace {

using F = uint32;
constexpr F kRGBA8 = gpu::Format::R8G8B8A8_Unorm;
constexpr F kSRGB8 = gpu::Format::R8G8B8A8_Unorm_SRGB;
constexpr F kR32F = gpu::Format::R32_Float;
constexpr F kRGBA16F = gpu::Format::R16G16B16A16_Float;
constexpr F kD32S8 = gpu::Format::D32_Float_S8X24_Uint;
constexpr D3D11MultiSample kSingle{1, 0};

} // namespace

Size D3D11RenderTarget::scaledSize() const {
  if (ScalePercent == 100) return sceneSize_;
  const double f = std::sqrt(ScalePercent / 100.0);
  return {std::max(static_cast<int32>(sceneSize_.width * f), 4), std::max(static_cast<int32>(sceneSize_.height * f), 4)};
}

bool D3D11RenderTarget::init(const D3D11Device& device, gpu::SwapChain& swapChain, const D3D11MultiSample& samples,
                             const Size& size) {
  device_ = device.getDevice();
  context_ = device.getContext();
  swapChain_ = &swapChain;
  if (!device_) return false;
  gpu::Device& d = *device_;
  sceneSize_ = size;
  samples_ = samples;
  if ((backBuffer_ = SwapChainTexture(d, swapChain)).isEmpty()) return false;
  if ((sceneTexture_ = RenderTexture(d, size, kRGBA8, samples)).isEmpty()) return false;
  if ((sceneDepth_ = DepthStencilTexture(d, size, kD32S8, samples)).isEmpty()) return false;
  if ((gbuffer0_ = RenderTexture(d, size, kSRGB8, kSingle)).isEmpty()) return false;
  if ((gbuffer1_ = RenderTexture(d, size, kR32F, kSingle)).isEmpty()) return false;
  if ((gbuffer2_ = RenderTexture(d, size, kRGBA16F, kSingle)).isEmpty()) return false;
  if ((lightTexture_ = RenderTexture(d, scaledSize(), kRGBA16F, kSingle)).isEmpty()) return false;
  if ((composition3D_ = RenderTexture(d, size, kSRGB8, kSingle)).isEmpty()) return false;
  if ((depth3D_ = DepthStencilTexture(d, size, kD32S8, kSingle)).isEmpty()) return false;
  if ((shadowTexture_ = ShadowTexture(d, ShadowSize, gpu::Format::R24G8_Typeless, gpu::Format::D24_Unorm_S8_Uint,
                                      gpu::Format::R24_Unorm_X8_Typeless))
          .isEmpty())
    return false;
  setViewport({0, 0}, {static_cast<double>(size.width), static_cast<double>(size.height)});
  return true;
}

bool D3D11RenderTarget::resize(const Size& size) {
  sceneSize_ = size;
  if (!swapChain_ || !backBuffer_.recreate(*swapChain_)) return false;
  if (!sceneTexture_.resize(size, kRGBA8, samples_)) return false;
  if (!sceneDepth_.resize(size, kD32S8, samples_)) return false;
  if (!gbuffer0_.resize(size, kSRGB8, kSingle)) return false;
  if (!gbuffer1_.resize(size, kR32F, kSingle)) return false;
  if (!gbuffer2_.resize(size, kRGBA16F, kSingle)) return false;
  if (!lightTexture_.resize(scaledSize(), kRGBA16F, kSingle)) return false;
  if (!composition3D_.resize(size, kSRGB8, kSingle)) return false;
  if (!depth3D_.resize(size, kD32S8, kSingle)) return false;
  setViewport({0, 0}, {static_cast<double>(size.width), static_cast<double>(size.height)});
  return true;
}

void D3D11RenderTarget::releaseTargets() {
  depth3D_.release();
  composition3D_.release();
  lightTexture_.release();
  gbuffer2_.release();
  gbuffer1_.release();
  gbuffer0_.release();
  backBuffer_.release();
  sceneTexture_.release();
  sceneDepth_.release();
  // Shader inputs and targets still bound would keep the swap chain's buffer alive.
  if (context_) {
    const gpu::Ref<gpu::ShaderResourceView> none[8];
    context_->vsSetShaderResources(0, 8, none);
    context_->psSetShaderResources(0, 8, none);
    context_->omSetRenderTargets(0, nullptr, nullptr);
  }
}

void D3D11RenderTarget::clear() {
  shadowTexture_.clear(1.0f, {});
  depth3D_.clear(0.0f, uint8{0});
  const ColorF& bg = BackgroundColor;
  composition3D_.clear(ColorF(bg.r, bg.g, bg.b, std::sqrt(0.299 * bg.r + 0.587 * bg.g + 0.114 * bg.b)));
  const ColorF zero(0, 0, 0, 0);
  lightTexture_.clear(zero);
  gbuffer2_.clear(zero);
  gbuffer1_.clear(zero);
  gbuffer0_.clear(zero);
  clearScene();
}

void D3D11RenderTarget::clearScene() {
  sceneTexture_.clear(BackgroundColor);
  sceneDepth_.clear(0.0f, uint8{0});
}

void D3D11RenderTarget::setViewport(const Vec2& position, const Vec2& size) {
  viewport_ = {static_cast<float>(position.x), static_cast<float>(position.y), static_cast<float>(size.x),
               static_cast<float>(size.y), 0.0f, 1.0f};
  applyViewport();
}

void D3D11RenderTarget::applyViewport() {
  if (context_) context_->rsSetViewports(1, &viewport_);
}

void D3D11RenderTarget::applyScaledViewport() {
  const Size s = scaledSize();
  const gpu::Viewport v{0, 0, static_cast<float>(s.width), static_cast<float>(s.height), 0.0f, 1.0f};
  if (context_) context_->rsSetViewports(1, &v);
}

void D3D11RenderTarget::bind(std::initializer_list<const TargetTexture*> targets, const TargetTexture* depth,
                             std::initializer_list<const TargetTexture*> inputs, const Size& viewportSize) {
  if (!context_) return;
  // No texture about to become a target stays bound as an input.
  const gpu::Ref<gpu::ShaderResourceView> none[8];
  context_->vsSetShaderResources(0, 8, none);
  context_->psSetShaderResources(0, 8, none);
  gpu::Ref<gpu::RenderTargetView> rtvs[3];
  size_t i = 0;
  for (const TargetTexture* t : targets) rtvs[i++] = t ? t->getRTV() : nullptr;
  context_->omSetRenderTargets(3, rtvs, depth ? depth->getDSV() : nullptr);
  if (inputs.size() > 0) {
    gpu::Ref<gpu::ShaderResourceView> srvs[3];
    size_t n = 0;
    for (const TargetTexture* t : inputs) srvs[n++] = t->getSRV();
    context_->psSetShaderResources(0, static_cast<uint32>(n), srvs);
  }
  setViewport({0, 0}, {static_cast<double>(viewportSize.width), static_cast<double>(viewportSize.height)});
}

void D3D11RenderTarget::bind2D() { bind({&sceneTexture_}, &sceneDepth_, {}, sceneTexture_.size()); }

void D3D11RenderTarget::bindTexture2D(const gpu::Ref<gpu::RenderTargetView>& view, const Size& size) {
  if (!context_) return;
  const gpu::Ref<gpu::ShaderResourceView> none[8];
  context_->vsSetShaderResources(0, 8, none);
  context_->psSetShaderResources(0, 8, none);
  const gpu::Ref<gpu::RenderTargetView> rtvs[3] = {view, nullptr, nullptr};
  context_->omSetRenderTargets(3, rtvs, nullptr);
  setViewport({0, 0}, {static_cast<double>(size.width), static_cast<double>(size.height)});
}

void D3D11RenderTarget::bindGBuffer() {
  bind({&gbuffer0_, &gbuffer1_, &gbuffer2_}, &depth3D_, {}, sceneTexture_.size());
}
void D3D11RenderTarget::bindForwardTarget() { bind({&composition3D_}, &depth3D_, {}, composition3D_.size()); }
void D3D11RenderTarget::bindShadowTarget() { bind({}, &shadowTexture_, {}, shadowTexture_.size()); }
void D3D11RenderTarget::bindLightAccumulation() {
  bind({&lightTexture_}, nullptr, {&gbuffer1_, &gbuffer2_, &shadowTexture_}, lightTexture_.size());
}
void D3D11RenderTarget::bindDeferredComposition() {
  bind({&composition3D_}, nullptr, {&gbuffer0_, &lightTexture_}, composition3D_.size());
}
void D3D11RenderTarget::bind3DToScene() { bind({&sceneTexture_}, nullptr, {&composition3D_}, sceneTexture_.size()); }
void D3D11RenderTarget::bindSceneTo3DTarget() {
  bind({&composition3D_}, nullptr, {&sceneTexture_}, composition3D_.size());
}
void D3D11RenderTarget::bindSceneToBackBuffer() { bind({&backBuffer_}, nullptr, {&sceneTexture_}, backBuffer_.size()); }

void D3D11RenderTarget::bindSceneToPostEffectSource() {
  if (device_) {
    if (postEffectSource_.data() == nullptr || !postEffectSource_.data()->device) {
      postEffectSource_ = RenderTexture(*device_, backBuffer_.size(), kRGBA8, kSingle);
    } else if (postEffectSource_.size() != backBuffer_.size()) {
      postEffectSource_.release();
      postEffectSource_.resize(backBuffer_.size(), kRGBA8, kSingle);
    }
  }
  bind({&postEffectSource_}, nullptr, {&sceneTexture_}, postEffectSource_.size());
}

void D3D11RenderTarget::bindPostEffectToBackBuffer() {
  bind({&backBuffer_}, nullptr, {&postEffectSource_}, backBuffer_.size());
}

} // namespace tlv
