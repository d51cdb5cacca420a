/*
 * Forwards the operations of render, swap-chain, depth-stencil and shadow textures to the engine's
 * texture component, by id. The component is looked up afresh at each call; without it a clear or
 * release does nothing and a resize returns false. The detail functions read views and the sample
 * count from the same component.
 */
#include "graphics/RenderTexture.hpp"

#include "graphics/CTextureD3D11.hpp"
#include "graphics/D3D11Device.hpp"
#include "graphics/RenderTextureViews.hpp"
#include "services/TalvoEngine.hpp"

namespace tlv {

namespace {

ITalvoTexture* textures() { return TalvoEngine::GetTexture(); }

// getData is reached through the concrete CTextureD3D11; the cast gives null for a missing
// component or another implementation, and callers then see no record.
std::shared_ptr<TextureData11> record(uint32 id) {
  auto* component = dynamic_cast<CTextureD3D11*>(textures());
  return component ? component->getData(id) : nullptr;
}

} // namespace

namespace detail {

namespace {
// Empty refs of static lifetime, so the getters below can return a reference even when there is no
// record.
const gpu::Ref<gpu::RenderTargetView> kNoRTV;
const gpu::Ref<gpu::DepthStencilView> kNoDSV;
const gpu::Ref<gpu::ShaderResourceView> kNoSRV;
} // namespace

const gpu::Ref<gpu::RenderTargetView>& textureRTV(uint32 id) {
  // The record lives in the component's table while a handle holds the id.
  const auto r = record(id);
  return r ? r->rtv : kNoRTV;
}

// The reference points into the record itself, so whoever needs the view after the texture's
// handle is gone must copy the Ref.
const gpu::Ref<gpu::DepthStencilView>& textureDSV(uint32 id) {
  const auto r = record(id);
  return r ? r->dsv : kNoDSV;
}

const gpu::Ref<gpu::ShaderResourceView>& textureSRV(uint32 id) {
  const auto r = record(id);
  return r ? r->srv : kNoSRV;
}

uint32 textureSampleCount(uint32 id) {
  ITalvoTexture* t = textures();
  const gpu::Texture2D* texture = t ? t->getTexture2D(id) : nullptr;
  // 0 means no texture; an existing single-sampled one reports 1.
  return texture ? texture->desc().sampleDesc.count : 0;
}

} // namespace detail

RenderTexture::RenderTexture(const Size& size, TextureFormat format, const D3D11MultiSample& sampleDesc)
    : Texture(RenderTargetBase{}, size, format, sampleDesc) {}

void RenderTexture::clear(const ColorF& color) const {
  if (ITalvoTexture* t = textures()) t->clearRenderTarget(id(), color);
}

bool RenderTexture::resize(const Size& size, TextureFormat format, const D3D11MultiSample& sampleDesc) {
  ITalvoTexture* t = textures();
  // An empty texture is refused before the component is asked; otherwise the resize works on the
  // present id and no new handle is made.
  return t && !isEmpty() && t->resizeRenderTexture(id(), size, format, sampleDesc);
}

void RenderTexture::release() {
  // Unlike InputLayout::release, this leaves the object's own handle alone and only tells the
  // component to release the resources.
  if (ITalvoTexture* t = textures()) t->releaseResources(id());
}

SwapChainTexture::SwapChainTexture() : RenderTexture(SwapChainBase{}) {}

bool SwapChainTexture::recreate() {
  ITalvoTexture* t = textures();
  return t && !isEmpty() && t->recreateSwapChainTexture(id());
}

DepthStencilTexture::DepthStencilTexture(const Size& size, TextureFormat format, const D3D11MultiSample& sampleDesc)
    : Texture(DepthStencilBase{}, size, format, sampleDesc) {}

bool DepthStencilTexture::resize(const Size& size, TextureFormat format, const D3D11MultiSample& sampleDesc) {
  ITalvoTexture* t = textures();
  return t && !isEmpty() && t->resizeDepthStencil(id(), size, format, sampleDesc);
}

void DepthStencilTexture::release() {
  if (ITalvoTexture* t = textures()) t->releaseResources(id());
}

void DepthStencilTexture::clear(const Optional<float>& depth, const Optional<uint8>& stencil) const {
  if (ITalvoTexture* t = textures()) t->clearDepthStencil(id(), depth, stencil);
}

// Three formats because one depth buffer is both written through a depth view and sampled by
// shaders: D3D takes a typeless texture format with a typed one for each view.
ShadowTexture::ShadowTexture(const Size& size, TextureFormat textureFormat, TextureFormat dsvFormat,
                             TextureFormat srvFormat)
    : Texture(ShadowDepthBase{}, size, textureFormat, dsvFormat, srvFormat) {}

bool ShadowTexture::resize(const Size& size, TextureFormat textureFormat, TextureFormat dsvFormat,
                           TextureFormat srvFormat) {
  ITalvoTexture* t = textures();
  return t && !isEmpty() && t->resizeShadowDepth(id(), size, textureFormat, dsvFormat, srvFormat);
}

void ShadowTexture::release() {
  if (ITalvoTexture* t = textures()) t->releaseResources(id());
}

void ShadowTexture::clear(const Optional<float>& depth, const Optional<uint8>& stencil) const {
  if (ITalvoTexture* t = textures()) t->clearDepthStencil(id(), depth, stencil);
}

} // namespace tlv
