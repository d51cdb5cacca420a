/*
 * Turns constructor arguments into one call on the texture component and keeps the returned id in
 * a shared holder. The creating constructors go through make(), which fetches the component, runs
 * the given creation on it and wraps the id. Size and format are not stored here but asked from
 * the component by id on each call. The region operators divide pixels by that size to get texture
 * coordinates, and the draw methods pass a pixel rectangle to the 2D renderer.
 */
#include "graphics/Texture.hpp"

#include "graphics/CD3D11Renderer2D.hpp"
#include "graphics/CTextureD3D11.hpp"
#include "graphics/TextureRegion.hpp"
#include "image/Image.hpp"
#include "services/ITalvoProfiler.hpp"
#include "services/TalvoEngine.hpp"

namespace tlv {

namespace {

using Holder = TalvoHandle<Texture::Handle>;

ITalvoTexture* component() { return TalvoEngine::GetTexture(); }

// Called by the path and dynamic constructors once their handle is made, whatever id came back;
// without a profiler it does nothing.
void countCreated() {
  if (ITalvoProfiler* profiler = TalvoEngine::GetProfiler()) profiler->onAssetCreated();
}

// Without a component `create` is not run and the id is 0, so work inside the callback, such as
// loading an image file, is skipped too.
template <class F>
std::shared_ptr<Holder> make(F&& create) {
  ITalvoTexture* textures = component();
  return Holder::Make(textures ? create(*textures) : 0u);
}

} // namespace

Texture::Texture() : handle_(Holder::Make(0)) {}

Texture::Texture(const FilePath& path, TextureDesc desc)
    : handle_(make([&](ITalvoTexture& t) {
        const Image image(path);
        return t.createFromImage(image, desc);
      })) {
  countCreated();
}

Texture::Texture(const Array<Image>& mipImages, TextureDesc desc)
    : handle_(make([&](ITalvoTexture& t) { return t.createFromMipImages(mipImages, desc); })) {}

Texture::Texture(DynamicBase, int32 width, int32 height, const void* src, uint32 size, uint32 stride,
                 TextureFormat format)
    : handle_(make([&](ITalvoTexture& t) { return t.createDynamic(width, height, src, size, stride, format); })) {
  countCreated();
}

Texture::Texture(SwapChainBase) : handle_(make([](ITalvoTexture& t) { return t.createSwapChainTexture(); })) {}

Texture::Texture(RenderTargetBase, const Size& size, TextureFormat format, const D3D11MultiSample& sampleDesc)
    : handle_(make([&](ITalvoTexture& t) { return t.createRenderTexture(size, format, sampleDesc); })) {}

Texture::Texture(DepthStencilBase, const Size& size, TextureFormat format, const D3D11MultiSample& sampleDesc)
    : handle_(make([&](ITalvoTexture& t) { return t.createDepthStencil(size, format, sampleDesc); })) {}

Texture::Texture(ShadowDepthBase, const Size& size, TextureFormat textureFormat, TextureFormat dsvFormat,
                 TextureFormat srvFormat)
    : handle_(make([&](ITalvoTexture& t) { return t.createShadowDepth(size, textureFormat, dsvFormat, srvFormat); })) {}

Texture::~Texture() = default;

// A moved-from texture has a null holder and reads as id 0, just like an empty one.
uint32 Texture::id() const noexcept { return handle_ ? handle_->id() : 0; }

Size Texture::size() const {
  ITalvoTexture* textures = component();
  return textures ? textures->getSize(id()) : Size{};
}

TextureFormat Texture::format() const {
  ITalvoTexture* textures = component();
  return textures ? textures->getFormat(id()) : TextureFormat::Unknown;
}

// On a 64 x 32 texture, (16, 8, 32, 16) gives the coordinates 0.25, 0.25, 0.75, 0.75 and a drawn
// size of 32 x 16. The division runs in double and is narrowed last.
TextureRegion Texture::operator()(double x, double y, double w, double h) const {
  const Size s = size();
  const double W = s.width, H = s.height;
  return {*this,
          {static_cast<float>(x / W), static_cast<float>(y / H), static_cast<float>((x + w) / W),
           static_cast<float>((y + h) / H)},
          {w, h}};
}

TextureRegion Texture::operator()(const RectF& rect) const { return (*this)(rect.x, rect.y, rect.w, rect.h); }

// Sizes past the texture give coordinates above 1: 160 pixels of a 64 pixel width end at 2.5.
TextureRegion Texture::regionAtOrigin(double w, double h) const {
  const Size s = size();
  return {*this,
          {0.0f, 0.0f, static_cast<float>(w / static_cast<double>(s.width)),
           static_cast<float>(h / static_cast<double>(s.height))},
          {w, h}};
}

TextureRegion Texture::regionAtOrigin(const Vec2& size) const { return regionAtOrigin(size.x, size.y); }

TextureRegion Texture::resized(const Vec2& size) const { return {*this, {0.0f, 0.0f, 1.0f, 1.0f}, size}; }

// The covered rectangle is returned even when there is no renderer and nothing is drawn.
RectF Texture::draw(double x, double y, const Color& color) const {
  const Size s = size();
  const double W = s.width, H = s.height;
  if (ITalvoRenderer2D* renderer = TalvoEngine::GetRenderer2D())
    renderer->addTexturedRect(
        *this, {static_cast<float>(x), static_cast<float>(y), static_cast<float>(x + W), static_cast<float>(y + H)},
        {0.0f, 0.0f, 1.0f, 1.0f}, color);
  return {x, y, W, H};
}

RectF Texture::draw(const Vec2& pos, const Color& color) const { return draw(pos.x, pos.y, color); }

RectF Texture::draw(const Color& color) const { return draw(0.0, 0.0, color); }

// A 64 x 32 texture centred on (100, 100) spans 68 to 132 and 84 to 116. An odd size centred on a
// whole pixel gets edges on half pixels.
RectF Texture::drawAt(const Vec2& center, const Color& color) const {
  const Size s = size();
  const double W = s.width, H = s.height;
  const double left = center.x - W * 0.5, top = center.y - H * 0.5;
  if (ITalvoRenderer2D* renderer = TalvoEngine::GetRenderer2D())
    renderer->addTexturedRect(*this,
                              {static_cast<float>(left), static_cast<float>(top),
                               static_cast<float>(center.x + W * 0.5), static_cast<float>(center.y + H * 0.5)},
                              {0.0f, 0.0f, 1.0f, 1.0f}, color);
  return {left, top, W, H};
}

// Only this object moves to a fresh id 0 holder; copies made earlier keep the old id alive.
void Texture::release() { handle_ = Holder::Make(0); }

} // namespace tlv
