#include "graphics/RenderTexture.hpp"

#include "app/Logger.hpp"
#include "app/TalvoEngine.hpp"
#include "graphics/CD3D11.hpp"

namespace tlv {

namespace detail {

void TargetTextureData::releaseResources() {
  srv.reset();
  dsv.reset();
  rtv.reset();
  texture.reset();
  desc = {};
}

namespace {

bool fail(TargetTextureData& out, const char16_t* text) {
  Logger::Write(LogLevel::Fail, text);
  out.releaseResources();
  return false;
}

gpu::Texture2DDesc baseDesc(const Size& size, uint32 format, uint32 count, uint32 quality, uint32 bind) {
  gpu::Texture2DDesc d;
  d.width = static_cast<uint32>(std::max(size.width, 0));
  d.height = static_cast<uint32>(std::max(size.height, 0));
  d.mipLevels = 1;
  d.format = format;
  d.sampleDesc = {count, quality};
  d.usage = gpu::Usage::Default;
  d.bindFlags = bind;
  return d;
}

} // namespace

bool makeRenderTexture(gpu::Device& device, const Size& size, uint32 format, const D3D11MultiSample& samples,
                       TargetTextureData& out) {
  out.releaseResources();
  out.device = &device;
  out.desc = baseDesc(size, format, samples.count, samples.quality,
                      gpu::BindFlag::RenderTarget | gpu::BindFlag::ShaderResource);
  const bool ms = samples.count > 1;
  if (gpu::Failed(device.createTexture2D(out.desc, nullptr, &out.texture)))
    return fail(out, u"レンダーテクスチャの作成に失敗しました。");
  const gpu::RenderTargetViewDesc rtv{format, ms ? gpu::ViewDimension::RtvTexture2DMS : gpu::ViewDimension::RtvTexture2D, 0};
  if (gpu::Failed(device.createRenderTargetView(out.texture, &rtv, &out.rtv)))
    return fail(out, u"レンダリングターゲットビューの作成に失敗しました。");
  const gpu::ShaderResourceViewDesc srv{format, ms ? gpu::ViewDimension::SrvTexture2DMS : gpu::ViewDimension::SrvTexture2D,
                                        0, 1};
  if (gpu::Failed(device.createShaderResourceView(out.texture, &srv, &out.srv)))
    return fail(out, u"failed: CreateShaderResourceView");
  return true;
}

bool makeDepthStencil(gpu::Device& device, const Size& size, uint32 format, const D3D11MultiSample& samples,
                      TargetTextureData& out) {
  out.releaseResources();
  out.device = &device;
  out.desc = baseDesc(size, format, samples.count, samples.quality, gpu::BindFlag::DepthStencil);
  if (gpu::Failed(device.createTexture2D(out.desc, nullptr, &out.texture)))
    return fail(out, u"深度ステンシルテクスチャの作成に失敗しました。");
  const gpu::DepthStencilViewDesc dsv{
      format, samples.count < 2 ? gpu::ViewDimension::DsvTexture2D : gpu::ViewDimension::DsvTexture2DMS, 0, 0};
  if (gpu::Failed(device.createDepthStencilView(out.texture, &dsv, &out.dsv)))
    return fail(out, u"深度ステンシルビューの作成に失敗しました。");
  return true;
}

bool makeShadowDepth(gpu::Device& device, const Size& size, uint32 textureFormat, uint32 dsvFormat, uint32 srvFormat,
                     TargetTextureData& out) {
  out.releaseResources();
  out.device = &device;
  out.desc = baseDesc(size, textureFormat, 1, 0, gpu::BindFlag::DepthStencil | gpu::BindFlag::ShaderResource);
  if (gpu::Failed(device.createTexture2D(out.desc, nullptr, &out.texture)))
    return fail(out, u"深度ステンシルテクスチャの作成に失敗しました。");
  const gpu::DepthStencilViewDesc dsv{dsvFormat, gpu::ViewDimension::DsvTexture2D, 0, 0};
  if (gpu::Failed(device.createDepthStencilView(out.texture, &dsv, &out.dsv)))
    return fail(out, u"深度ステンシルビューの作成に失敗しました。");
  const gpu::ShaderResourceViewDesc srv{srvFormat, gpu::ViewDimension::SrvTexture2D, 0, 1};
  if (gpu::Failed(device.createShaderResourceView(out.texture, &srv, &out.srv)))
    return fail(out, u"failed: CreateShaderResourceView");
  return true;
}

bool makeSwapChainTexture(gpu::Device& device, gpu::SwapChain& swapChain, TargetTextureData& out) {
  out.releaseResources();
  out.device = &device;
  if (gpu::Failed(swapChain.getBuffer(0, &out.texture)) || !out.texture)
    return fail(out, u"スワップチェーンからのバックバッファ取得に失敗しました。");
  out.desc = out.texture->desc();
  if (gpu::Failed(device.createRenderTargetView(out.texture, nullptr, &out.rtv)))
    return fail(out, u"レンダリングターゲットビューの作成に失敗しました。");
  if (gpu::Failed(device.createShaderResourceView(out.texture, nullptr, &out.srv)))
    return fail(out, u"シェーダリソースビューの作成に失敗しました。");
  return true;
}

gpu::Device* engineDevice() {
  ITalvoGraphics* graphics = TalvoEngine::GetGraphics();
  D3D11Device* device = graphics ? graphics->getDevice() : nullptr;
  return device ? device->getDevice() : nullptr;
}

} // namespace detail

namespace {
const gpu::Ref<gpu::RenderTargetView> kNoRTV;
const gpu::Ref<gpu::DepthStencilView> kNoDSV;
const gpu::Ref<gpu::ShaderResourceView> kNoSRV;
const gpu::Ref<gpu::Texture2D> kNoTexture;
} // namespace

Size TargetTexture::size() const {
  if (!data_) return {};
  return {static_cast<int32>(data_->desc.width), static_cast<int32>(data_->desc.height)};
}
const gpu::Ref<gpu::RenderTargetView>& TargetTexture::getRTV() const { return data_ ? data_->rtv : kNoRTV; }
const gpu::Ref<gpu::DepthStencilView>& TargetTexture::getDSV() const { return data_ ? data_->dsv : kNoDSV; }
const gpu::Ref<gpu::ShaderResourceView>& TargetTexture::getSRV() const { return data_ ? data_->srv : kNoSRV; }
const gpu::Ref<gpu::Texture2D>& TargetTexture::getTexture2D() const { return data_ ? data_->texture : kNoTexture; }

void TargetTexture::release() {
  if (data_) data_->releaseResources();
}

RenderTexture::RenderTexture(const Size& size, uint32 format, const D3D11MultiSample& samples) {
  if (gpu::Device* device = detail::engineDevice()) *this = RenderTexture(*device, size, format, samples);
}

RenderTexture::RenderTexture(gpu::Device& device, const Size& size, uint32 format, const D3D11MultiSample& samples) {
  auto data = std::make_shared<detail::TargetTextureData>();
  if (detail::makeRenderTexture(device, size, format, samples, *data)) data_ = std::move(data);
}

void RenderTexture::clear(const ColorF& color) {
  if (isEmpty() || !data_->rtv) return;
  const float c[4] = {static_cast<float>(color.r), static_cast<float>(color.g), static_cast<float>(color.b),
                      static_cast<float>(color.a)};
  data_->device->immediateContext().clearRenderTargetView(data_->rtv, c);
}

bool RenderTexture::resize(const Size& size, uint32 format, const D3D11MultiSample& samples) {
  if (!data_ || !data_->device) return false;
  return detail::makeRenderTexture(*data_->device, size, format, samples, *data_);
}

SwapChainTexture::SwapChainTexture(gpu::Device& device, gpu::SwapChain& swapChain) {
  auto data = std::make_shared<detail::TargetTextureData>();
  if (detail::makeSwapChainTexture(device, swapChain, *data)) data_ = std::move(data);
}

bool SwapChainTexture::recreate(gpu::SwapChain& swapChain) {
  if (!data_ || !data_->device) return false;
  return detail::makeSwapChainTexture(*data_->device, swapChain, *data_);
}

DepthStencilTexture::DepthStencilTexture(const Size& size, uint32 format, const D3D11MultiSample& samples) {
  if (gpu::Device* device = detail::engineDevice()) *this = DepthStencilTexture(*device, size, format, samples);
}

DepthStencilTexture::DepthStencilTexture(gpu::Device& device, const Size& size, uint32 format,
                                         const D3D11MultiSample& samples) {
  auto data = std::make_shared<detail::TargetTextureData>();
  if (detail::makeDepthStencil(device, size, format, samples, *data)) data_ = std::move(data);
}

bool DepthStencilTexture::resize(const Size& size, uint32 format, const D3D11MultiSample& samples) {
  if (!data_ || !data_->device) return false;
  return detail::makeDepthStencil(*data_->device, size, format, samples, *data_);
}

void DepthStencilTexture::clear(Optional<float> depth, Optional<uint8> stencil) {
  if (isEmpty() || !data_->dsv) return;
  const uint32 flags = (depth ? gpu::ClearFlag::Depth : 0u) | (stencil ? gpu::ClearFlag::Stencil : 0u);
  if (flags == 0) return;
  data_->device->immediateContext().clearDepthStencilView(data_->dsv, flags, depth ? *depth : 0.0f,
                                                          stencil ? *stencil : uint8{0});
}

ShadowTexture::ShadowTexture(gpu::Device& device, const Size& size, uint32 textureFormat, uint32 dsvFormat,
                             uint32 srvFormat) {
  auto data = std::make_shared<detail::TargetTextureData>();
  if (detail::makeShadowDepth(device, size, textureFormat, dsvFormat, srvFormat, *data)) data_ = std::move(data);
}

bool ShadowTexture::resize(const Size& size, uint32 textureFormat, uint32 dsvFormat, uint32 srvFormat) {
  if (!data_ || !data_->device) return false;
  return detail::makeShadowDepth(*data_->device, size, textureFormat, dsvFormat, srvFormat, *data_);
}

} // namespace tlv
