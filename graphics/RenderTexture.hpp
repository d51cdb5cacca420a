#pragma once
// Handles of the frame-sized targets: render textures, the swap chain's back buffer, depth
// buffers and the shadow map. Copies share one target; the GPU objects go with the last copy,
// and `release` frees them while keeping the handle, so that `resize` can rebuild it in place.
#include <memory>

#include "core/Color.hpp"
#include "core/Geometry.hpp"
#include "core/Optional.hpp"
#include "graphics/D3D11Device.hpp"
#include "platform/gpu/Device.hpp"

namespace tlv {

namespace detail {

// A target's texture with its views and description; all empty once released.
struct TargetTextureData {
  gpu::Device* device = nullptr;
  gpu::Ref<gpu::Texture2D> texture;
  gpu::Ref<gpu::RenderTargetView> rtv;
  gpu::Ref<gpu::DepthStencilView> dsv;
  gpu::Ref<gpu::ShaderResourceView> srv;
  gpu::Texture2DDesc desc{};

  void releaseResources();
};

// The creation recipes; false (with the log line of the failing step) leaves `out` empty.
bool makeRenderTexture(gpu::Device& device, const Size& size, uint32 format, const D3D11MultiSample& samples,
                       TargetTextureData& out);
bool makeDepthStencil(gpu::Device& device, const Size& size, uint32 format, const D3D11MultiSample& samples,
                      TargetTextureData& out);
bool makeShadowDepth(gpu::Device& device, const Size& size, uint32 textureFormat, uint32 dsvFormat, uint32 srvFormat,
                     TargetTextureData& out);
bool makeSwapChainTexture(gpu::Device& device, gpu::SwapChain& swapChain, TargetTextureData& out);

// The graphics component's device, or null without one.
gpu::Device* engineDevice();

} // namespace detail

class TargetTexture {
public:
  virtual ~TargetTexture() = default;

  bool isEmpty() const { return !data_ || !data_->texture; }
  Size size() const;
  uint32 format() const { return data_ ? data_->desc.format : 0; }
  uint32 sampleCount() const { return data_ ? data_->desc.sampleDesc.count : 0; }
  const detail::TargetTextureData* data() const { return data_.get(); }
  const gpu::Ref<gpu::RenderTargetView>& getRTV() const;
  const gpu::Ref<gpu::DepthStencilView>& getDSV() const;
  const gpu::Ref<gpu::ShaderResourceView>& getSRV() const;
  const gpu::Ref<gpu::Texture2D>& getTexture2D() const;
  // Frees the GPU objects; the handle stays and can be resized.
  void release();

protected:
  std::shared_ptr<detail::TargetTextureData> data_;
};

class RenderTexture : public TargetTexture {
public:
  RenderTexture() = default;
  RenderTexture(const Size& size, uint32 format, const D3D11MultiSample& samples);
  RenderTexture(gpu::Device& device, const Size& size, uint32 format, const D3D11MultiSample& samples);

  void clear(const ColorF& color);
  bool resize(const Size& size, uint32 format, const D3D11MultiSample& samples);
};

class SwapChainTexture : public RenderTexture {
public:
  SwapChainTexture() = default;
  SwapChainTexture(gpu::Device& device, gpu::SwapChain& swapChain);
  // Takes buffer 0 of the swap chain again (after the swap chain's resize).
  bool recreate(gpu::SwapChain& swapChain);
};

class DepthStencilTexture : public TargetTexture {
public:
  DepthStencilTexture() = default;
  DepthStencilTexture(const Size& size, uint32 format, const D3D11MultiSample& samples);
  DepthStencilTexture(gpu::Device& device, const Size& size, uint32 format, const D3D11MultiSample& samples);

  bool resize(const Size& size, uint32 format, const D3D11MultiSample& samples);
  // Clears the depth, the stencil, or both.
  void clear(Optional<float> depth, Optional<uint8> stencil);
};

class ShadowTexture : public DepthStencilTexture {
public:
  ShadowTexture() = default;
  ShadowTexture(gpu::Device& device, const Size& size, uint32 textureFormat, uint32 dsvFormat, uint32 srvFormat);
  bool resize(const Size& size, uint32 textureFormat, uint32 dsvFormat, uint32 srvFormat);
};

} // namespace tlv
