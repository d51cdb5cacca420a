#pragma once
// Texture handles of the frame-sized targets: render textures, the swap chain's back buffer,
// depth-stencil buffers and the shadow map. They are texture ids of the texture component;
// `release` frees the GPU objects but keeps the id, so that `resize` rebuilds under the same id.
#include "core/Color.hpp"
#include "core/Geometry.hpp"
#include "core/Optional.hpp"
#include "graphics/Texture.hpp"

namespace tlv {

struct D3D11MultiSample;

class RenderTexture : public Texture {
public:
  RenderTexture() = default;
  RenderTexture(const Size& size, TextureFormat format, const D3D11MultiSample& sampleDesc);

  void clear(const ColorF& color) const;
  bool resize(const Size& size, TextureFormat format, const D3D11MultiSample& sampleDesc);
  void release();

protected:
  explicit RenderTexture(SwapChainBase base) : Texture(base) {}
};

// Buffer 0 of the swap chain.
class SwapChainTexture : public RenderTexture {
public:
  SwapChainTexture();
  // Takes buffer 0 again after the swap chain's resize.
  bool recreate();
};

class DepthStencilTexture : public Texture {
public:
  DepthStencilTexture() = default;
  DepthStencilTexture(const Size& size, TextureFormat format, const D3D11MultiSample& sampleDesc);

  bool resize(const Size& size, TextureFormat format, const D3D11MultiSample& sampleDesc);
  void release();
  void clear(const Optional<float>& depth, const Optional<uint8>& stencil) const;
};

// A depth buffer shaders can read.
class ShadowTexture : public Texture {
public:
  ShadowTexture() = default;
  ShadowTexture(const Size& size, TextureFormat textureFormat, TextureFormat dsvFormat, TextureFormat srvFormat);

  bool resize(const Size& size, TextureFormat textureFormat, TextureFormat dsvFormat, TextureFormat srvFormat);
  void release();
  void clear(const Optional<float>& depth, const Optional<uint8>& stencil) const;
};

namespace detail {

// The sample count of a texture id of the texture component; 0 when it has none.
uint32 textureSampleCount(uint32 id);

} // namespace detail

} // namespace tlv
