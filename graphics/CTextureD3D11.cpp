/*
 * Keeps GPU textures as shared records in a handle table and turns requests by integer id into
 * calls on the record or on the immediate context. Creation goes through file(), which stores a
 * finished record and returns its id, or logs and returns 0. The resize and recreate methods go
 * through rebuild(), which changes a record in place so that its id stays good. One of the two
 * init() overloads must succeed first: without a device nothing is created, and without a context
 * nothing is cleared, bound or written. Look-ups of an id the table lacks end in null, false or an
 * empty value.
 */
#include "graphics/CTextureD3D11.hpp"

#include "graphics/CD3D11.hpp"
#include "graphics/D3D11Device.hpp"
#include "image/Image.hpp"
#include "services/ITalvoProfiler.hpp"
#include "services/Logger.hpp"
#include "services/TalvoEngine.hpp"

namespace tlv {

namespace {

// These messages go to the log at run time, so they are program output and not notes to the
// reader.
constexpr char16_t kEmptyImage[] = u"CTextureD3D11: 空の Image から Texture を作成することはできません。";
constexpr char16_t kEmptySrc[] = u"CTextureD3D11: 空の src から Texture を作成することはできません。";
constexpr char16_t kCreateFailed[] = u"CTextureD3D11: Texture の作成に失敗しました。";
constexpr char16_t kUsageNotDynamic[] = u"failed: CTextureD3D11::mapFont() Texture usage が Dyanmic ではありません。";

// Wraps the literal in a String and logs it at Fail level; it neither throws nor stops, so each
// caller must still return its own failure value.
void fail(const char16_t* text) { Logger::Write(LogLevel::Fail, String(text)); }

// A plain numeric cast, with no table between the two enumerations: it holds only while
// TextureFormat and gpu::Format give the same number to the same format. getFormat() and
// getTraits() cast back on the same ground.
gpu::Format raw(TextureFormat format) { return static_cast<gpu::Format>(format); }

// Walks from the engine to the graphics component, to its swap chain wrapper, to the GPU object,
// and gives null as soon as one of them is absent.
gpu::SwapChain* engineSwapChain() {
  ITalvoGraphics* graphics = TalvoEngine::GetGraphics();
  D3D11SwapChain* swapChain = graphics ? graphics->getSwapChain() : nullptr;
  return swapChain ? swapChain->getSwapChain() : nullptr;
}

} // namespace

// Only names the table. The device and context stay null until init(), and until then the create
// methods return 0.
CTextureD3D11::CTextureD3D11() : textures_(u"Texture") {}

// Empties the table in the destructor body, while the other members of the component still exist.
CTextureD3D11::~CTextureD3D11() { textures_.clear(); }

// Needs the graphics component to have its device already, so that component has to be initialised
// first.
bool CTextureD3D11::init() {
  ITalvoGraphics* graphics = TalvoEngine::GetGraphics();
  D3D11Device* device = graphics ? graphics->getDevice() : nullptr;
  if (!device || !device->getDevice()) {
    fail(u"CTextureD3D11: Null Texture(Yellow) の作成に失敗しました。");
    return false;
  }
  // The null swap chain is deliberate input: swapChain_ stays null, and the back buffer methods
  // then look up the engine's swap chain at each call.
  return init(*device->getDevice(), nullptr);
}

// Stores the device and its immediate context, then builds the texture for id 0. The table gets
// its null record only if that texture was made; otherwise the result is false.
bool CTextureD3D11::init(gpu::Device& device, gpu::SwapChain* swapChain) {
  device_ = &device;
  context_ = &device.immediateContext();
  swapChain_ = swapChain;
  const Image yellow(16, 16, Color(255, 255, 0, 255));
  TextureData11 null = TextureData11::FromImage(device, yellow, TextureDesc::Unmipped);
  if (!null.initialized) {
    fail(u"CTextureD3D11: Null Texture(Yellow) の作成に失敗しました。");
    return false;
  }
  // The record moves into shared ownership here, so the local `null` must not be read afterwards.
  textures_.setNullData(std::make_shared<TextureData11>(std::move(null)));
  return true;
}

// Takes the record by value so that it can be moved into the table. A record that did not
// initialise never gets an id: the caller receives 0, which is the null texture, and can go on
// using it.
uint32 CTextureD3D11::file(TextureData11 record) {
  if (!record.initialized) {
    fail(kCreateFailed);
    return 0;
  }
  return textures_.add(std::make_shared<TextureData11>(std::move(record)));
}

// Id 0 is refused because its record is shared by everything that failed to load. An unknown id
// also gives false, and the new record is then simply dropped.
bool CTextureD3D11::rebuild(uint32 id, TextureData11 record) {
  if (id == 0) return false;
  const std::shared_ptr<TextureData11> stored = textures_.get(id);
  if (!stored) return false;
  // The assignment goes into the existing object instead of putting a new pointer in the table, so
  // holders of the shared record, and addresses from getSRVPointer(), see the new texture. A
  // failed build empties the record: the old texture does not survive it.
  if (record.initialized)
    *stored = std::move(record);
  else
    *stored = TextureData11();
  return stored->initialized;
}

uint32 CTextureD3D11::createSwapChainTexture() {
  // A swap chain given to init() wins over the engine's.
  gpu::SwapChain* swapChain = swapChain_ ? swapChain_ : engineSwapChain();
  if (!device_ || !swapChain) {
    fail(u"スワップチェーンからのバックバッファ取得に失敗しました。");
    fail(kCreateFailed);
    return 0;
  }
  return file(TextureData11::FromSwapChain(*device_, *swapChain));
}

uint32 CTextureD3D11::createRenderTexture(const Size& size, TextureFormat format, const D3D11MultiSample& sampleDesc) {
  if (!device_) return 0;
  return file(TextureData11::RenderTexture(*device_, size, raw(format), sampleDesc));
}

uint32 CTextureD3D11::createDepthStencil(const Size& size, TextureFormat format, const D3D11MultiSample& sampleDesc) {
  if (!device_) return 0;
  return file(TextureData11::DepthStencil(*device_, size, raw(format), sampleDesc));
}

// One texture takes three formats because it is written through a depth view and sampled through a
// shader view. In Direct3D 11 that calls for a typeless texture format, for example R32 typeless
// with D32 float for depth and R32 float for sampling.
uint32 CTextureD3D11::createShadowDepth(const Size& size, TextureFormat textureFormat, TextureFormat dsvFormat,
                                        TextureFormat srvFormat) {
  if (!device_) return 0;
  return file(TextureData11::ShadowDepth(*device_, size, raw(textureFormat), raw(dsvFormat), raw(srvFormat)));
}

uint32 CTextureD3D11::createFromData(int32 width, int32 height, const void* src, uint32 size, uint32 stride,
                                     TextureFormat format) {
  // Null data is an error only when a size is claimed: null with size 1024 is logged and gives 0,
  // while null with size 0 passes on to FromData().
  if (!src && size != 0) {
    fail(kEmptySrc);
    return 0;
  }
  if (!device_) return 0;
  return file(TextureData11::FromData(*device_, width, height, src, size, stride, raw(format)));
}

uint32 CTextureD3D11::createFromMipImages(const Array<Image>& images, TextureDesc desc) {
  // Checked ahead of the device, so an empty list is logged even before init(), whereas a missing
  // device gives 0 silently.
  if (images.empty()) {
    fail(kEmptyImage);
    return 0;
  }
  if (!device_) return 0;
  return file(TextureData11::FromMipImages(*device_, images, desc));
}

uint32 CTextureD3D11::createFromImage(const Image& image, TextureDesc desc) {
  if (image.isEmpty()) {
    fail(kEmptyImage);
    return 0;
  }
  if (!device_) return 0;
  return file(TextureData11::FromImage(*device_, image, desc));
}

uint32 CTextureD3D11::createDynamic(int32 width, int32 height, const void* src, uint32 size, uint32 stride,
                                    TextureFormat format) {
  // The same rule as in createFromData(): null with size 0 is let through, so a dynamic texture
  // can be asked for without first contents.
  if (!src && size != 0) {
    fail(kEmptySrc);
    return 0;
  }
  if (!device_) return 0;
  return file(TextureData11::Dynamic(*device_, width, height, src, size, stride, raw(format)));
}

void CTextureD3D11::release(uint32 id) {
  // The look-up comes before the erase so that the profiler hears only of ids that were really in
  // the table; releasing an id twice reports it once.
  if (id == 0 || !textures_.get(id)) return;
  // This drops the table's share of the record. A caller still holding the pointer from getData()
  // keeps the record alive.
  textures_.erase(id);
  if (ITalvoProfiler* profiler = TalvoEngine::GetProfiler()) profiler->onAssetReleased();
}

Size CTextureD3D11::getSize(uint32 id) {
  const auto r = textures_.get(id);
  return r ? Size{static_cast<int32>(r->desc.width), static_cast<int32>(r->desc.height)} : Size{};
}

bool CTextureD3D11::hasMipmaps(uint32 id) {
  const auto r = textures_.get(id);
  // One level is the full-size image alone, so mipLevels 1 gives false and 5 gives true.
  return r && r->desc.mipLevels > 1;
}

TextureFormat CTextureD3D11::getFormat(uint32 id) {
  const auto r = textures_.get(id);
  return r ? static_cast<TextureFormat>(r->desc.format) : TextureFormat::Unknown;
}

TextureTraits CTextureD3D11::getTraits(uint32 id) {
  const auto r = textures_.get(id);
  // The empty braces use the defaults of TextureTraits: format Unknown, not mipped and, for
  // blending, not opaque.
  if (!r) return {};
  return {{static_cast<int32>(r->desc.width), static_cast<int32>(r->desc.height)},
          static_cast<TextureFormat>(r->desc.format),
          r->desc.mipLevels > 1,
          r->opaque};
}

namespace {

// The sRGB view encodes on write, so the cleared pixels show the requested colour.
void clearValues(const TextureData11& r, const ColorF& color, float values[4]) {
  const ColorF c = r.isSRGB() ? color.gamma(1.0 / 2.2) : color;
  values[0] = static_cast<float>(c.r);
  values[1] = static_cast<float>(c.g);
  values[2] = static_cast<float>(c.b);
  values[3] = static_cast<float>(c.a);
}

} // namespace

void CTextureD3D11::clearRenderTarget(uint32 id, const ColorF& color) {
  const auto r = textures_.get(id);
  // A texture without a render target view, such as an emptied one, is passed over silently.
  if (!r || !r->rtv || !context_) return;
  float values[4];
  clearValues(*r, color, values);
  context_->clearRenderTargetView(r->rtv, values);
}

bool CTextureD3D11::clearRenderTargetRects(uint32 id, const ColorF& color, const gpu::ScissorRect* rects,
                                           uint32 count) {
  const auto r = textures_.get(id);
  if (!r || !r->rtv || !context_) return false;
  float values[4];
  clearValues(*r, color, values);
  // Hands back the device's answer; on false the caller has to clear the area some other way.
  return context_->clearRenderTargetViewRects(r->rtv, values, rects, count);
}

bool CTextureD3D11::clearDepthStencilRects(uint32 id, float depth, uint8 stencil, const gpu::ScissorRect* rects,
                                           uint32 count) {
  const auto r = textures_.get(id);
  if (!r || !r->dsv || !context_) return false;
  // Both flags are fixed here, so depth and stencil are cleared together; clearDepthStencil() is
  // the one that can clear just one of them.
  return context_->clearDepthStencilViewRects(r->dsv, gpu::ClearFlag::Depth | gpu::ClearFlag::Stencil, depth, stencil,
                                              rects, count);
}

void CTextureD3D11::clearDepthStencil(uint32 id, const Optional<float>& depth, const Optional<uint8>& stencil) {
  // Each value present adds its flag. With depth 1.0 and no stencil, flags holds Depth alone and
  // the stencil argument is a filler 0. With neither value the method returns before any look-up.
  uint32 flags = 0;
  if (depth) flags |= gpu::ClearFlag::Depth;
  if (stencil) flags |= gpu::ClearFlag::Stencil;
  if (flags == 0) return;
  const auto r = textures_.get(id);
  if (!r || !r->dsv || !context_) return;
  context_->clearDepthStencilView(r->dsv, flags, depth ? *depth : 0.0f, stencil ? *stencil : uint8{0});
}

void CTextureD3D11::releaseResources(uint32 id) {
  // The null texture stands in for every failed creation: it is never emptied.
  if (id == 0) return;
  // Drops the texture and its views but keeps the record in the table, so the id can be filled
  // again by a resize or by recreateSwapChainTexture(). Direct3D needs this before a swap chain
  // resizes, since references to its buffers must be gone by then.
  if (const auto r = textures_.get(id)) *r = TextureData11();
}

bool CTextureD3D11::recreateSwapChainTexture(uint32 id) {
  gpu::SwapChain* swapChain = swapChain_ ? swapChain_ : engineSwapChain();
  // With no device or swap chain an empty record is passed, so the old back buffer is let go and
  // the result is false. The resize methods differ: without a device they leave the record as it
  // was.
  if (!device_ || !swapChain) return rebuild(id, TextureData11());
  return rebuild(id, TextureData11::FromSwapChain(*device_, *swapChain));
}

bool CTextureD3D11::resizeRenderTexture(uint32 id, const Size& size, TextureFormat format,
                                        const D3D11MultiSample& sampleDesc) {
  if (!device_) return false;
  // The argument is built before rebuild() runs, so the new texture exists beside the old one
  // until the assignment; the two resize methods below work the same way.
  return rebuild(id, TextureData11::RenderTexture(*device_, size, raw(format), sampleDesc));
}

bool CTextureD3D11::resizeDepthStencil(uint32 id, const Size& size, TextureFormat format,
                                       const D3D11MultiSample& sampleDesc) {
  if (!device_) return false;
  return rebuild(id, TextureData11::DepthStencil(*device_, size, raw(format), sampleDesc));
}

bool CTextureD3D11::resizeShadowDepth(uint32 id, const Size& size, TextureFormat textureFormat, TextureFormat dsvFormat,
                                      TextureFormat srvFormat) {
  if (!device_) return false;
  return rebuild(id, TextureData11::ShadowDepth(*device_, size, raw(textureFormat), raw(dsvFormat), raw(srvFormat)));
}

gpu::Texture2D* CTextureD3D11::getTexture2D(uint32 id) {
  const auto r = textures_.get(id);
  // The pointer carries no reference of its own: it lasts only while the record, or another owner,
  // holds the texture.
  return r ? r->texture.get() : nullptr;
}

gpu::RenderTargetView* CTextureD3D11::getRTV(uint32 id) {
  const auto r = textures_.get(id);
  return r ? r->rtv.get() : nullptr;
}

gpu::DepthStencilView* CTextureD3D11::getDSV(uint32 id) {
  const auto r = textures_.get(id);
  return r ? r->dsv.get() : nullptr;
}

gpu::ShaderResourceView* CTextureD3D11::getSRV(uint32 id) {
  const auto r = textures_.get(id);
  return r ? r->srv.get() : nullptr;
}

const gpu::Ref<gpu::ShaderResourceView>* CTextureD3D11::getSRVPointer(uint32 id) {
  const auto r = textures_.get(id);
  // This is the address of a member inside the record, so it outlives the local r only because the
  // table also owns the record; release() ends that.
  return r ? &r->srv : nullptr;
}

void CTextureD3D11::setPS(uint32 slot, uint32 id) {
  const auto r = textures_.get(id);
  // An unknown id leaves the slot with its earlier binding, while a record without a shader view
  // binds null to it.
  if (r && context_) context_->psSetShaderResources(slot, 1, &r->srv);
}

void CTextureD3D11::setVS(uint32 slot, uint32 id) {
  const auto r = textures_.get(id);
  if (r && context_) context_->vsSetShaderResources(slot, 1, &r->srv);
}

bool CTextureD3D11::fill(uint32 id, const void* src, uint32 size, uint32 stride, TextureFormat format, bool wait) {
  const auto r = textures_.get(id);
  // The checks run left to right, so the record is touched only when both it and the context
  // exist; false covers a missing id as well as a failed write.
  return r && context_ && r->fill(*context_, src, size, stride, raw(format), wait);
}

bool CTextureD3D11::fillColor(uint32 id, const void* pixel, uint32 bytesPerPixel, bool wait) {
  const auto r = textures_.get(id);
  return r && context_ && r->fillColor(*context_, pixel, bytesPerPixel, wait);
}

bool CTextureD3D11::fillRegion(uint32 id, const void* src, uint32 size, uint32 bytesPerPixel, uint32 stride,
                               const Rect& rect, bool wait) {
  const auto r = textures_.get(id);
  return r && context_ && r->fillRegion(*context_, src, size, bytesPerPixel, stride, rect, wait);
}

bool CTextureD3D11::fillRegionColor(uint32 id, const void* pixel, uint32 bytesPerPixel, const Rect& rect, bool wait) {
  const auto r = textures_.get(id);
  return r && context_ && r->fillRegionColor(*context_, pixel, bytesPerPixel, rect, wait);
}

std::shared_ptr<TextureData11> CTextureD3D11::glyphAtlas(const Texture& atlas, gpu::Format format,
                                                         const char16_t* formatText) {
  // Tests usage first and format second, logging one message for the first that fails. The caller
  // supplies the format text, since each kind of glyph needs its own format.
  auto r = textures_.get(atlas.id());
  // Only textures with a staging twin (this engine's dynamic textures) can take glyphs.
  if (!r || r->desc.usage != gpu::Usage::Default || !r->staging || !context_) {
    fail(kUsageNotDynamic);
    return nullptr;
  }
  if (r->desc.format != format) {
    fail(formatText);
    return nullptr;
  }
  return r;
}

bool CTextureD3D11::mapFont(const Texture& atlas, const Rect& region, const uint8* bitmap, uint32 pitch,
                            int32 glyphFormat) {
  const auto r = glyphAtlas(atlas, gpu::Format::A8_Unorm,
                            u"failed: CTextureD3D11::mapFont() TextureFormat が A8_Unorm ではありません。");
  if (!r) return false;
  // Format 1 packs one bit per pixel and has its own writer. Other values go to the grey writer,
  // which needs glyphFormat to know the range of levels, for example 0..16 for format 5.
  if (glyphFormat == 1) return r->writeGlyphBits(*context_, region, bitmap, pitch);
  return r->writeGlyphGrey(*context_, region, bitmap, pitch, glyphFormat);
}

bool CTextureD3D11::mapOutlineFont(const Texture& atlas, const Rect& region, const Image& image) {
  // Outline glyphs carry colour, so the atlas must be R8G8B8A8_Unorm and not the A8 that mapFont()
  // asks for.
  const auto r =
      glyphAtlas(atlas, gpu::Format::R8G8B8A8_Unorm,
                 u"failed: CTextureD3D11::mapOutlineFont() TextureFormat が R8G8B8A8_Unorm ではありません。");
  if (!r) return false;
  return r->writeGlyphImage(*context_, region, image);
}

bool CTextureD3D11::saveDDS(uint32 id, const FilePath& path) {
  const auto r = textures_.get(id);
  // Takes the device as well as the context, unlike the fill methods, which need the context
  // alone.
  return r && device_ && context_ && r->saveDDS(*device_, *context_, path);
}

} // namespace tlv
