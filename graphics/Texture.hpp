#pragma once
// tlv::Texture: the value handle of a GPU texture of the texture component. Copies share one
// id; the last copy gives it back. Id 0 is the component's null texture (16 x 16, opaque
// yellow), which every failed creation yields.
#include <memory>

#include "core/Array.hpp"
#include "core/Color.hpp"
#include "core/Geometry.hpp"
#include "io/FileSystem.hpp"
#include "services/TalvoHandle.hpp"

namespace tlv {

class Image;
class ITalvoTexture;
struct TextureRegion;
struct D3D11MultiSample;

// Creation mode of textures made from images.
enum class TextureDesc : int32 {
  Unmipped = 0,     // one level, R8G8B8A8_Unorm
  UnmippedSRGB = 1, // one level, R8G8B8A8_Unorm_SRGB
  Mipped = 2,       // full chain, R8G8B8A8_Unorm
  MippedSRGB = 3,   // full chain, R8G8B8A8_Unorm_SRGB
};

// A texture format number; the values the texture operations name.
enum class TextureFormat : int32 {
  Unknown = 0,
  R32G32B32A32_Float = 2,
  R16G16B16A16_Float = 10,
  R32G32_Float = 16,
  R8G8B8A8_Unorm = 28,
  R8G8B8A8_Unorm_SRGB = 29,
  R16G16_Float = 34,
  R32_Float = 41,
  R16_Float = 54,
  A8_Unorm = 65,
};

class Texture {
public:
  struct Handle {
    using Component = ITalvoTexture;
  };

  // Empty: id 0.
  Texture();
  // Loads the image (a file or "/<id>") and makes an immutable texture of it.
  Texture(const FilePath& path, TextureDesc desc = TextureDesc::Unmipped);
  // Element 0 is level 0, each next element the next smaller level.
  Texture(const Array<Image>& mipImages, TextureDesc desc);
  virtual ~Texture();

  Texture(const Texture&) = default;
  Texture& operator=(const Texture&) = default;
  Texture(Texture&&) noexcept = default;
  Texture& operator=(Texture&&) noexcept = default;

  uint32 id() const noexcept;
  bool isEmpty() const noexcept { return id() == 0; }
  Size size() const;
  int32 width() const { return size().width; }
  int32 height() const { return size().height; }
  TextureFormat format() const;

  // Regions: texture coordinates in units of the texture's size.
  TextureRegion operator()(double x, double y, double w, double h) const;
  TextureRegion operator()(const RectF& rect) const;
  // w x h pixels from the top-left corner (repeating past the edge under a wrapping sampler).
  TextureRegion regionAtOrigin(double w, double h) const;
  TextureRegion regionAtOrigin(const Vec2& size) const;
  // The whole texture drawn at the given size.
  TextureRegion resized(const Vec2& size) const;

  // Hand the rectangle to the 2D renderer; the colour multiplies the texture.
  RectF draw(double x, double y, const Color& color = Color(255, 255, 255)) const;
  RectF draw(const Vec2& pos, const Color& color = Color(255, 255, 255)) const;
  RectF draw(const Color& color = Color(255, 255, 255)) const;
  RectF drawAt(const Vec2& center, const Color& color = Color(255, 255, 255)) const;

  // Drops this holder's share and becomes empty.
  void release();

protected:
  struct DynamicBase {};
  struct SwapChainBase {};
  struct RenderTargetBase {};
  struct DepthStencilBase {};
  struct ShadowDepthBase {};

  Texture(DynamicBase, int32 width, int32 height, const void* src, uint32 size, uint32 stride, TextureFormat format);
  explicit Texture(SwapChainBase);
  Texture(RenderTargetBase, const Size& size, TextureFormat format, const D3D11MultiSample& sampleDesc);
  Texture(DepthStencilBase, const Size& size, TextureFormat format, const D3D11MultiSample& sampleDesc);
  Texture(ShadowDepthBase, const Size& size, TextureFormat textureFormat, TextureFormat dsvFormat,
          TextureFormat srvFormat);

  std::shared_ptr<TalvoHandle<Handle>> handle_;
};

} // namespace tlv
