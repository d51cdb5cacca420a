#pragma once
// tlv::TextureData11: one texture of the texture component with its views and descriptions, the
// recipes that make it, and the CPU updates of dynamic textures (through a staging twin).
#include "core/Array.hpp"
#include "core/Geometry.hpp"
#include "core/Types.hpp"
#include "io/FileSystem.hpp"
#include "platform/gpu/Device.hpp"

namespace tlv {

class Image;
enum class TextureDesc : int32;
struct D3D11MultiSample;

struct TextureData11 {
  gpu::Ref<gpu::Texture2D> texture;
  gpu::Ref<gpu::Texture2D> staging; // CPU-writable twin; dynamic textures only
  gpu::Ref<gpu::RenderTargetView> rtv;
  gpu::Ref<gpu::DepthStencilView> dsv;
  gpu::Ref<gpu::ShaderResourceView> srv;
  gpu::Texture2DDesc desc;
  gpu::RenderTargetViewDesc rtvDesc;
  gpu::DepthStencilViewDesc dsvDesc;
  gpu::ShaderResourceViewDesc srvDesc;
  bool initialized = false;
  // Every texel's alpha is 1: known for textures made from images or data of 8-bit RGBA/BGRA
  // texels, which no later write changes (never for dynamic textures and targets).
  bool opaque = false;

  // All zero, not initialized.
  TextureData11();
  ~TextureData11();
  TextureData11(TextureData11&& other) noexcept;
  TextureData11& operator=(TextureData11&& other) noexcept;
  TextureData11(const TextureData11&) = delete;
  TextureData11& operator=(const TextureData11&) = delete;

  // The recipes. Each returns a record that is initialized only when every step succeeded; a
  // failed step logs its text.
  static TextureData11 FromSwapChain(gpu::Device& device, gpu::SwapChain& swapChain);
  static TextureData11 RenderTexture(gpu::Device& device, const Size& size, gpu::Format format,
                                     const D3D11MultiSample& sampleDesc);
  static TextureData11 DepthStencil(gpu::Device& device, const Size& size, gpu::Format format,
                                    const D3D11MultiSample& sampleDesc);
  static TextureData11 ShadowDepth(gpu::Device& device, const Size& size, gpu::Format textureFormat,
                                   gpu::Format dsvFormat, gpu::Format srvFormat);
  static TextureData11 FromData(gpu::Device& device, int32 width, int32 height, const void* src, uint32 size,
                                uint32 stride, gpu::Format format);
  static TextureData11 FromImage(gpu::Device& device, const Image& image, TextureDesc desc);
  static TextureData11 FromMipImages(gpu::Device& device, const Array<Image>& images, TextureDesc desc);
  static TextureData11 Dynamic(gpu::Device& device, int32 width, int32 height, const void* src, uint32 size,
                               uint32 stride, gpu::Format format);

  // CPU updates of a dynamic texture: write the staging twin, then copy it on the GPU. With
  // wait false an update of a busy twin fails at once. False on refusal (nothing written).
  bool fill(gpu::Context& context, const void* src, uint32 size, uint32 stride, gpu::Format format, bool wait);
  bool fillColor(gpu::Context& context, const void* pixel, uint32 bytesPerPixel, bool wait);
  bool fillRegion(gpu::Context& context, const void* src, uint32 size, uint32 bytesPerPixel, uint32 stride,
                  const Rect& rect, bool wait);
  bool fillRegionColor(gpu::Context& context, const void* pixel, uint32 bytesPerPixel, const Rect& rect, bool wait);

  // Glyph writes into an atlas (always waiting); the region is clipped to the texture.
  // One bit per pixel, most significant bit leftmost, into A8.
  bool writeGlyphBits(gpu::Context& context, const Rect& region, const uint8* bitmap, uint32 pitch);
  // Grey levels (glyphFormat 4: 0..4, 5: 0..16, else 0..64) into A8.
  bool writeGlyphGrey(gpu::Context& context, const Rect& region, const uint8* bitmap, uint32 pitch, int32 glyphFormat);
  // The image's top-left pixels into R8G8B8A8.
  bool writeGlyphImage(gpu::Context& context, const Rect& region, const Image& image);

  // Reads the texture back and writes it as DDS (TextureDDS.cpp).
  bool saveDDS(gpu::Device& device, gpu::Context& context, const FilePath& path) const;

  bool isSRGB() const;
};

namespace detail {

// Levels of a full mip chain: halves until the shorter side reaches 1.
int32 mipLevelCount(int32 width, int32 height);

// A description with every field 0 (what a released record shows).
gpu::Texture2DDesc ZeroTextureDesc();

// Whether every texel of `height` rows of `width` 4-byte texels, `stride` bytes apart, has an
// alpha byte (the fourth) of 255.
bool AlphaIsOpaque(const void* texels, int32 width, int32 height, uint32 stride);

} // namespace detail

} // namespace tlv
