/*
 * Declares an interface to GPU textures addressed by integer id, and the class that implements it
 * over a handle table. A caller creates a texture, keeps the returned id, and passes it back to
 * query, clear, bind, write, resize or release; the GPU objects stay inside the table's records.
 * Creation reports failure as id 0, which is itself a usable texture, so callers that care must
 * compare with 0. An init() overload has to run before textures can be created.
 */
#pragma once
// The texture component (engine slot 33): every GPU texture of the program in the "Texture"
// handle table, id 0 the null texture (16 x 16, opaque yellow).
#include <memory>

#include "core/Array.hpp"
#include "core/Color.hpp"
#include "core/Geometry.hpp"
#include "core/Optional.hpp"
#include "graphics/Texture.hpp"
#include "graphics/TextureData11.hpp"
#include "io/FileSystem.hpp"
#include "platform/gpu/Device.hpp"
#include "services/HandleManager.hpp"

namespace tlv {

// Both types are used here only by reference, so a forward declaration is enough; code that makes
// or reads one needs its full header.
class Image;
struct D3D11MultiSample;

// opaque: every texel's alpha is known to be 1 (made from images or data whose pixels all are).
struct TextureTraits {
  // Width and height in texels, taken from the texture's description.
  Size size;
  TextureFormat format = TextureFormat::Unknown;
  // True when the texture has more than one mip level.
  bool mipped = false;
  // False also stands for not known, so a false value must not be read as proof that the texture
  // has transparent texels.
  bool opaque = false;
};

// Code that holds only this interface works with ids and gpu types, and does not depend on how
// records are stored.
class ITalvoTexture {
public:
  virtual ~ITalvoTexture() = default;
  virtual bool init() = 0;
  // Wraps the swap chain's back buffer as a texture with an id of its own; returns 0 when there is
  // no device or no swap chain.
  virtual uint32 createSwapChainTexture() = 0;
  virtual uint32 createRenderTexture(const Size& size, TextureFormat format, const D3D11MultiSample& sampleDesc) = 0;
  virtual uint32 createDepthStencil(const Size& size, TextureFormat format, const D3D11MultiSample& sampleDesc) = 0;
  // Takes separate formats for the texture, its depth view and its shader view, so that depth
  // written in one pass can be sampled in another.
  virtual uint32 createShadowDepth(const Size& size, TextureFormat textureFormat, TextureFormat dsvFormat,
                                   TextureFormat srvFormat) = 0;
  // `stride` is the distance in bytes between rows of `src`. A null `src` is refused if `size` is
  // not 0.
  virtual uint32 createFromData(int32 width, int32 height, const void* src, uint32 size, uint32 stride,
                                TextureFormat format) = 0;
  // The images are the mip levels of one texture, not several textures; an empty array gives 0.
  virtual uint32 createFromMipImages(const Array<Image>& images, TextureDesc desc) = 0;
  virtual uint32 createFromImage(const Image& image, TextureDesc desc) = 0;
  // Makes a texture meant for later writes through the fill methods. The glyph methods also depend
  // on it, because they need the staging twin that such a texture has.
  virtual uint32 createDynamic(int32 width, int32 height, const void* src, uint32 size, uint32 stride,
                               TextureFormat format) = 0;
  // Removes the id from the table; id 0 and unknown ids are ignored. To drop only the GPU objects
  // and keep the id, use releaseResources().
  virtual void release(uint32 id) = 0;
  virtual Size getSize(uint32 id) = 0;
  virtual bool hasMipmaps(uint32 id) = 0;
  virtual TextureFormat getFormat(uint32 id) = 0;
  // What a draw needs to know of a texture, in one look-up; all zero for an unknown id.
  virtual TextureTraits getTraits(uint32 id) = 0;
  virtual void clearRenderTarget(uint32 id, const ColorF& color) = 0;
  // An empty optional leaves that part of the buffer untouched; when both are empty nothing
  // happens.
  virtual void clearDepthStencil(uint32 id, const Optional<float>& depth, const Optional<uint8>& stencil) = 0;
  // The same clears inside rectangles alone (gpu::Context's rectangle clears); false, and nothing
  // cleared, where the device refuses them.
  virtual bool clearRenderTargetRects(uint32 id, const ColorF& color, const gpu::ScissorRect* rects, uint32 count) = 0;
  virtual bool clearDepthStencilRects(uint32 id, float depth, uint8 stencil, const gpu::ScissorRect* rects,
                                      uint32 count) = 0;
  // Empties the record behind the id without freeing the id. The null texture is left alone.
  virtual void releaseResources(uint32 id) = 0;
  // Wraps the current back buffer again under the same id, for use after the swap chain has
  // changed its buffers. False means that the id no longer has a usable texture, or never had one.
  virtual bool recreateSwapChainTexture(uint32 id) = 0;
  // Puts a new texture under an existing id, so ids held elsewhere stay correct. The old pixels
  // are not carried over, and if the new texture cannot be made the record is left empty.
  virtual bool resizeRenderTexture(uint32 id, const Size& size, TextureFormat format,
                                   const D3D11MultiSample& sampleDesc) = 0;
  virtual bool resizeDepthStencil(uint32 id, const Size& size, TextureFormat format,
                                  const D3D11MultiSample& sampleDesc) = 0;
  virtual bool resizeShadowDepth(uint32 id, const Size& size, TextureFormat textureFormat, TextureFormat dsvFormat,
                                 TextureFormat srvFormat) = 0;
  // This getter and the view getters below return null both for an unknown id and for a texture
  // that lacks the object, such as a depth view on a colour texture. The pointers are borrowed,
  // and a resize or release can end them.
  virtual gpu::Texture2D* getTexture2D(uint32 id) = 0;
  virtual gpu::RenderTargetView* getRTV(uint32 id) = 0;
  virtual gpu::DepthStencilView* getDSV(uint32 id) = 0;
  virtual gpu::ShaderResourceView* getSRV(uint32 id) = 0;
  // The view stored in the record, for the renderers' set-resources calls; valid while it lives.
  virtual const gpu::Ref<gpu::ShaderResourceView>* getSRVPointer(uint32 id) = 0;
  // Binds the texture's shader view to a pixel shader slot; setVS() does the same for the vertex
  // shader. The slot comes first and the id second, and as both are uint32 the compiler cannot
  // catch a swap.
  virtual void setPS(uint32 slot, uint32 id) = 0;
  virtual void setVS(uint32 slot, uint32 id) = 0;
  virtual bool fill(uint32 id, const void* src, uint32 size, uint32 stride, TextureFormat format, bool wait) = 0;
  // `pixel` points to a single texel of `bytesPerPixel` bytes, not to a whole image.
  virtual bool fillColor(uint32 id, const void* pixel, uint32 bytesPerPixel, bool wait) = 0;
  // Writes only inside `rect`. It takes the texel size in place of a format, unlike fill().
  virtual bool fillRegion(uint32 id, const void* src, uint32 size, uint32 bytesPerPixel, uint32 stride,
                          const Rect& rect, bool wait) = 0;
  virtual bool fillRegionColor(uint32 id, const void* pixel, uint32 bytesPerPixel, const Rect& rect, bool wait) = 0;
  // glyphFormat: 1 one bit per pixel; 4, 5, 6 grey levels 0..4, 0..16, 0..64.
  virtual bool mapFont(const Texture& atlas, const Rect& region, const uint8* bitmap, uint32 pitch,
                       int32 glyphFormat) = 0;
  // Copies a colour glyph into an R8G8B8A8_Unorm atlas; an atlas of another format is logged and
  // refused.
  virtual bool mapOutlineFont(const Texture& atlas, const Rect& region, const Image& image) = 0;
  // Writes the texture to a DDS file; false when the id is unknown or the save fails.
  virtual bool saveDDS(uint32 id, const FilePath& path) = 0;
};

// Adds to the interface an init() that takes its device directly, so that it can run without the
// engine's graphics component, and access to the records.
class CTextureD3D11 : public ITalvoTexture {
public:
  CTextureD3D11();
  ~CTextureD3D11() override;

  // Takes the device of the graphics component.
  bool init() override;
  // Takes the given device and swap chain (null: no back buffer to wrap).
  bool init(gpu::Device& device, gpu::SwapChain* swapChain);

  uint32 createSwapChainTexture() override;
  uint32 createRenderTexture(const Size& size, TextureFormat format, const D3D11MultiSample& sampleDesc) override;
  uint32 createDepthStencil(const Size& size, TextureFormat format, const D3D11MultiSample& sampleDesc) override;
  uint32 createShadowDepth(const Size& size, TextureFormat textureFormat, TextureFormat dsvFormat,
                           TextureFormat srvFormat) override;
  uint32 createFromData(int32 width, int32 height, const void* src, uint32 size, uint32 stride,
                        TextureFormat format) override;
  uint32 createFromMipImages(const Array<Image>& images, TextureDesc desc) override;
  uint32 createFromImage(const Image& image, TextureDesc desc) override;
  uint32 createDynamic(int32 width, int32 height, const void* src, uint32 size, uint32 stride,
                       TextureFormat format) override;
  void release(uint32 id) override;
  Size getSize(uint32 id) override;
  bool hasMipmaps(uint32 id) override;
  TextureFormat getFormat(uint32 id) override;
  TextureTraits getTraits(uint32 id) override;
  void clearRenderTarget(uint32 id, const ColorF& color) override;
  void clearDepthStencil(uint32 id, const Optional<float>& depth, const Optional<uint8>& stencil) override;
  bool clearRenderTargetRects(uint32 id, const ColorF& color, const gpu::ScissorRect* rects, uint32 count) override;
  bool clearDepthStencilRects(uint32 id, float depth, uint8 stencil, const gpu::ScissorRect* rects,
                              uint32 count) override;
  void releaseResources(uint32 id) override;
  bool recreateSwapChainTexture(uint32 id) override;
  bool resizeRenderTexture(uint32 id, const Size& size, TextureFormat format,
                           const D3D11MultiSample& sampleDesc) override;
  bool resizeDepthStencil(uint32 id, const Size& size, TextureFormat format,
                          const D3D11MultiSample& sampleDesc) override;
  bool resizeShadowDepth(uint32 id, const Size& size, TextureFormat textureFormat, TextureFormat dsvFormat,
                         TextureFormat srvFormat) override;
  gpu::Texture2D* getTexture2D(uint32 id) override;
  gpu::RenderTargetView* getRTV(uint32 id) override;
  gpu::DepthStencilView* getDSV(uint32 id) override;
  gpu::ShaderResourceView* getSRV(uint32 id) override;
  const gpu::Ref<gpu::ShaderResourceView>* getSRVPointer(uint32 id) override;
  void setPS(uint32 slot, uint32 id) override;
  void setVS(uint32 slot, uint32 id) override;
  bool fill(uint32 id, const void* src, uint32 size, uint32 stride, TextureFormat format, bool wait) override;
  bool fillColor(uint32 id, const void* pixel, uint32 bytesPerPixel, bool wait) override;
  bool fillRegion(uint32 id, const void* src, uint32 size, uint32 bytesPerPixel, uint32 stride, const Rect& rect,
                  bool wait) override;
  bool fillRegionColor(uint32 id, const void* pixel, uint32 bytesPerPixel, const Rect& rect, bool wait) override;
  bool mapFont(const Texture& atlas, const Rect& region, const uint8* bitmap, uint32 pitch, int32 glyphFormat) override;
  bool mapOutlineFont(const Texture& atlas, const Rect& region, const Image& image) override;
  bool saveDDS(uint32 id, const FilePath& path) override;

  // The record of an id (tests and the renderers' internals); null when the table lacks it.
  std::shared_ptr<TextureData11> getData(uint32 id) const { return textures_.get(id); }

private:
  // Stores a finished record and returns its new id, or logs and returns 0 if the record is not
  // initialised. The create methods end here, which keeps failed textures out of the table.
  uint32 file(TextureData11 record);
  // Replaces the contents of an existing record and reports whether it now holds a texture; it
  // refuses id 0.
  bool rebuild(uint32 id, TextureData11 record);
  // The record that a glyph write may change, or null after logging why not.
  std::shared_ptr<TextureData11> glyphAtlas(const Texture& atlas, gpu::Format format, const char16_t* formatText);

  // The three pointers are borrowed from whoever called init(), and nothing here releases them, so
  // their owners must outlive this component's use of them.
  gpu::Device* device_ = nullptr;
  // The immediate context of device_, set together with it; clears, binds and writes go through
  // it.
  gpu::Context* context_ = nullptr;
  // Null does not rule out back buffer textures: the swap chain methods then ask the graphics
  // component each time, so a swap chain made after init() is still found.
  gpu::SwapChain* swapChain_ = nullptr;
  // Owns the records through shared pointers, so a record got from getData() stays alive after its
  // id is released.
  HandleManager<TextureData11> textures_;
};

} // namespace tlv
