/*
 * Creates the GPU textures and views behind each kind of texture and updates the contents of
 * dynamic ones. The static creators fill a TextureData11 step by step and set `initialized` last,
 * so a failed step returns an object with that flag not set by them. A dynamic texture is a pair:
 * the CPU writes to a mapped staging twin, then the whole twin or the changed box is copied to the
 * texture the shaders sample. The write methods need that twin and return false without it.
 * Rectangles are clipped to the texture before anything is mapped.
 */
#include "graphics/TextureData11.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "graphics/D3D11Device.hpp"
#include "graphics/Texture.hpp"
#include "image/Image.hpp"
#include "platform/gpu/Formats.hpp"
#include "services/Logger.hpp"

namespace tlv {

namespace {

void fail(const char16_t* text) { Logger::Write(LogLevel::Fail, String(text)); }

// The digits are plain ASCII, so widening each char gives the right UTF-16 unit. There is no 0x
// prefix, and a 32-bit code needs at most 8 digits plus the terminator.
String hexCode(gpu::Result r) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%x", gpu::Code(r));
  String out;
  for (const char* p = buffer; *p; ++p) out.push_back(static_cast<char16_t>(*p));
  return out;
}

// One array slice and one sample by default. Callers still have to set usage and bind flags, and
// the multisampled kinds replace sampleDesc afterwards.
gpu::Texture2DDesc baseDesc(uint32 width, uint32 height, uint32 levels, gpu::Format format) {
  gpu::Texture2DDesc d = detail::ZeroTextureDesc();
  d.width = width;
  d.height = height;
  d.mipLevels = levels;
  d.arraySize = 1;
  d.format = format;
  d.sampleDesc = {1, 0};
  return d;
}

// The texel bytes are the same for both; the sRGB format makes the sampler decode colour to linear
// values while alpha stays linear.
gpu::Format imageFormat(TextureDesc desc) {
  return desc == TextureDesc::UnmippedSRGB || desc == TextureDesc::MippedSRGB ? gpu::Format::R8G8B8A8_Unorm_SRGB
                                                                              : gpu::Format::R8G8B8A8_Unorm;
}

bool mipped(TextureDesc desc) { return desc == TextureDesc::Mipped || desc == TextureDesc::MippedSRGB; }

// Formats of four bytes a texel whose fourth byte is alpha.
bool hasAlphaByte(gpu::Format f) {
  // In these layouts alpha is byte 3 of the texel, red-first or blue-first, which is the byte
  // AlphaIsOpaque reads.
  return f == gpu::Format::R8G8B8A8_Unorm || f == gpu::Format::R8G8B8A8_Unorm_SRGB || f == gpu::Format::B8G8R8A8_Unorm;
}

// The shader-resource view of recipes 5 to 8; false after logging.
bool makeTextureView(gpu::Device& device, TextureData11& r, gpu::Format format, uint32 levels) {
  // `levels` must be the texture's own level count, or the smaller levels would be out of the
  // sampler's reach. The description stays in `r` beside the view it made.
  r.srvDesc.format = format;
  r.srvDesc.viewDimension = gpu::SrvDimension::Texture2D;
  r.srvDesc.mostDetailedMip = 0;
  r.srvDesc.mipLevels = levels;
  if (gpu::Failed(device.createShaderResourceView(r.texture, &r.srvDesc, &r.srv))) {
    fail(u"failed: CreateShaderResourceView");
    return false;
  }
  return true;
}

// The part of a rectangle inside width x height; empty when nothing is left.
struct Clip {
  // 64-bit, so that the sum of a rectangle's 32-bit position and size cannot overflow.
  int64 x = 0, y = 0, w = 0, h = 0;
  bool empty() const { return w <= 0 || h <= 0; }
};

// The far edge is cut first and the clipped origin subtracted after. In a 16 x 16 texture, (-10,
// 5, 30, 20) becomes x 0, y 5, w 16, h 11. A rectangle starting at x 20 gets w -4, which empty()
// reports as nothing left.
Clip clip(const Rect& r, uint32 width, uint32 height) {
  Clip c;
  c.x = std::max<int64>(r.x, 0);
  c.y = std::max<int64>(r.y, 0);
  c.w = std::min<int64>(width, int64{r.x} + r.w) - c.x;
  c.h = std::min<int64>(height, int64{r.y} + r.h) - c.y;
  return c;
}

// Without waiting, a map fails while the GPU still uses the staging texture, and the write method
// then returns false with nothing changed.
uint32 mapFlags(bool wait) { return wait ? 0 : gpu::MapFlagDoNotWait; }

// Maps the staging twin for writing and unmaps it when it goes.
class StagingWrite {
public:
  // Check ok() before using row() or rowPitch(), since a failed map leaves no memory to write to.
  StagingWrite(gpu::Context& context, gpu::Texture2D& staging, bool wait) : context_(context), staging_(staging) {
    ok_ = gpu::Succeeded(context.map(&staging, 0, gpu::MapType::Write, mapFlags(wait), &mapped_));
  }
  ~StagingWrite() {
    // Only a map that succeeded may be undone.
    if (ok_) context_.unmap(&staging_, 0);
  }
  // A copy would unmap the same texture twice.
  StagingWrite(const StagingWrite&) = delete;
  StagingWrite& operator=(const StagingWrite&) = delete;

  bool ok() const { return ok_; }
  // Rows are rowPitch bytes apart, which can be more than the texels of a row take up.
  uint8* row(int64 y) const { return static_cast<uint8*>(mapped_.data) + y * mapped_.rowPitch; }
  uint32 rowPitch() const { return mapped_.rowPitch; }

private:
  gpu::Context& context_;
  gpu::Texture2D& staging_;
  gpu::MappedSubresource mapped_;
  bool ok_ = false;
};

// Sends the clipped rectangle from the twin to the same place in the texture. It must run after
// the StagingWrite is gone, and `c` must not be empty, as its values are cast to unsigned here.
void copyBox(gpu::Context& context, TextureData11& r, const Clip& c) {
  gpu::Box box;
  box.left = static_cast<uint32>(c.x);
  box.top = static_cast<uint32>(c.y);
  box.front = 0;
  // Right, bottom and back are exclusive, so a back of 1 covers the single depth slice of a 2D
  // texture.
  box.right = static_cast<uint32>(c.x + c.w);
  box.bottom = static_cast<uint32>(c.y + c.h);
  box.back = 1;
  context.copySubresourceRegion(r.texture.get(), 0, box.left, box.top, 0, r.staging.get(), 0, &box);
}

} // namespace

namespace detail {

// Stops as soon as one side reaches 1: 256 x 64 gives 7 levels, the last being 4 x 1. A side of 1
// or less gives a single level.
int32 mipLevelCount(int32 width, int32 height) {
  int32 count = 1;
  while (width > 1 && height > 1) {
    width = std::max(width / 2, 1);
    height = std::max(height / 2, 1);
    ++count;
  }
  return count;
}

// Zeroes the counts so that an object without a texture does not describe a one-level, one-sample
// one. Anyone creating a texture from it must set them.
gpu::Texture2DDesc ZeroTextureDesc() {
  gpu::Texture2DDesc d;
  d.mipLevels = 0;
  d.arraySize = 0;
  d.sampleDesc = {0, 0};
  return d;
}

bool AlphaIsOpaque(const void* texels, int32 width, int32 height, uint32 stride) {
  // Nothing to look at counts as not opaque, the answer that keeps blending correct.
  if (!texels || width <= 0 || height <= 0) return false;
  const auto* rows = static_cast<const uint8*>(texels);
  for (int32 y = 0; y < height; ++y) {
    const uint8* row = rows + static_cast<size_t>(y) * stride;
    // The alpha bytes of a row together, so the loop runs without a branch per texel.
    uint8 all = 0xFF;
    // One lower alpha clears a bit for good: 255 & 254 is 254, so the row fails the test below.
    for (int32 x = 0; x < width; ++x) all &= row[4 * static_cast<size_t>(x) + 3];
    if (all != 0xFF) return false;
  }
  return true;
}

} // namespace detail

// The Unknown dimensions mark views that have not been made; each creator fills in the
// descriptions it uses.
TextureData11::TextureData11() : desc(detail::ZeroTextureDesc()) {
  rtvDesc.viewDimension = gpu::RtvDimension::Unknown;
  dsvDesc.viewDimension = gpu::DsvDimension::Unknown;
  srvDesc.viewDimension = gpu::SrvDimension::Unknown;
  srvDesc.mipLevels = 0;
}

// Views go before the textures they refer to, in the reverse of the order in which the creators
// make them.
TextureData11::~TextureData11() {
  srv.reset();
  dsv.reset();
  rtv.reset();
  staging.reset();
  texture.reset();
}

// Delegating first gives the members a valid empty state for the assignment to replace.
TextureData11::TextureData11(TextureData11&& other) noexcept : TextureData11() { *this = std::move(other); }

// References change owner, while descriptions and flags are copied and remain in the source. A
// moved-from object is therefore fit only for destruction or a new assignment.
TextureData11& TextureData11::operator=(TextureData11&& other) noexcept {
  if (this == &other) return *this;
  texture = std::move(other.texture);
  staging = std::move(other.staging);
  rtv = std::move(other.rtv);
  dsv = std::move(other.dsv);
  srv = std::move(other.srv);
  desc = other.desc;
  rtvDesc = other.rtvDesc;
  dsvDesc = other.dsvDesc;
  srvDesc = other.srvDesc;
  initialized = other.initialized;
  opaque = other.opaque;
  return *this;
}

// Compares raw format numbers; 29 is R8G8B8A8_Unorm_SRGB, as in TextureFormat.
bool TextureData11::isSRGB() const {
  switch (gpu::Number(desc.format)) {
  case 29:
  case 72:
  case 75:
  case 78:
  case 91:
  case 93:
  case 99: return true;
  default: return false;
  }
}

TextureData11 TextureData11::FromSwapChain(gpu::Device& device, gpu::SwapChain& swapChain) {
  TextureData11 r;
  if (gpu::Failed(swapChain.getBuffer(0, &r.texture)) || !r.texture) {
    fail(u"スワップチェーンからのバックバッファ取得に失敗しました。");
    return r;
  }
  // The swap chain decided the size and format, so the description is read from its buffer instead
  // of being built here.
  r.desc = r.texture->desc();
  // A null description gives a view with the buffer's own format. The shader view below does the
  // same, and its description is then read back for srvDesc.
  if (gpu::Failed(device.createRenderTargetView(r.texture, nullptr, &r.rtv))) {
    fail(u"レンダリングターゲットビューの作成に失敗しました。");
    return r;
  }
  if (gpu::Failed(device.createShaderResourceView(r.texture, nullptr, &r.srv))) {
    fail(u"シェーダリソースビューの作成に失敗しました。");
    return r;
  }
  r.srvDesc = r.srv->desc();
  r.initialized = true;
  return r;
}

TextureData11 TextureData11::RenderTexture(gpu::Device& device, const Size& size, gpu::Format format,
                                           const D3D11MultiSample& sampleDesc) {
  TextureData11 r;
  r.desc = baseDesc(static_cast<uint32>(size.width), static_cast<uint32>(size.height), 1, format);
  r.desc.sampleDesc = {sampleDesc.count, sampleDesc.quality};
  r.desc.usage = gpu::Usage::Default;
  r.desc.bindFlags = gpu::BindFlag::RenderTarget | gpu::BindFlag::ShaderResource;
  if (gpu::Failed(device.createTexture2D(r.desc, nullptr, &r.texture))) {
    fail(u"レンダーテクスチャの作成に失敗しました。");
    return r;
  }
  // The view dimension has to match the sample count: a multisampled texture needs the MS kind for
  // both views, or creating them fails.
  const bool single = sampleDesc.count == 1;
  r.rtvDesc.format = format;
  r.rtvDesc.viewDimension = single ? gpu::RtvDimension::Texture2D : gpu::RtvDimension::Texture2DMS;
  r.rtvDesc.mipSlice = 0;
  if (gpu::Failed(device.createRenderTargetView(r.texture, &r.rtvDesc, &r.rtv))) {
    fail(u"レンダリングターゲットビューの作成に失敗しました。");
    return r;
  }
  r.srvDesc.format = format;
  r.srvDesc.viewDimension = single ? gpu::SrvDimension::Texture2D : gpu::SrvDimension::Texture2DMS;
  r.srvDesc.mostDetailedMip = 0;
  r.srvDesc.mipLevels = 1;
  if (gpu::Failed(device.createShaderResourceView(r.texture, &r.srvDesc, &r.srv))) {
    fail(u"failed: CreateShaderResourceView");
    return r;
  }
  r.initialized = true;
  return r;
}

TextureData11 TextureData11::DepthStencil(gpu::Device& device, const Size& size, gpu::Format format,
                                          const D3D11MultiSample& sampleDesc) {
  TextureData11 r;
  r.desc = baseDesc(static_cast<uint32>(size.width), static_cast<uint32>(size.height), 1, format);
  r.desc.sampleDesc = {sampleDesc.count, sampleDesc.quality};
  r.desc.usage = gpu::Usage::Default;
  // Not bound as a shader resource, so this kind gets no srv; ShadowDepth is the one whose depth
  // can be sampled.
  r.desc.bindFlags = gpu::BindFlag::DepthStencil;
  if (gpu::Failed(device.createTexture2D(r.desc, nullptr, &r.texture))) {
    fail(u"深度ステンシルテクスチャの作成に失敗しました。");
    return r;
  }
  r.dsvDesc.format = format;
  r.dsvDesc.viewDimension = sampleDesc.count < 2 ? gpu::DsvDimension::Texture2D : gpu::DsvDimension::Texture2DMS;
  // No read-only flags: depth and stencil can both be written through this view.
  r.dsvDesc.flags = 0;
  r.dsvDesc.mipSlice = 0;
  if (gpu::Failed(device.createDepthStencilView(r.texture, &r.dsvDesc, &r.dsv))) {
    fail(u"深度ステンシルビューの作成に失敗しました。");
    return r;
  }
  r.initialized = true;
  return r;
}

// Takes three formats because one set of bits is seen in two ways, written as depth and later
// sampled as colour data. The texture's format must be compatible with both views, typically a
// typeless one such as R32 typeless with D32 float and R32 float views.
TextureData11 TextureData11::ShadowDepth(gpu::Device& device, const Size& size, gpu::Format textureFormat,
                                         gpu::Format dsvFormat, gpu::Format srvFormat) {
  TextureData11 r;
  r.desc = baseDesc(static_cast<uint32>(size.width), static_cast<uint32>(size.height), 1, textureFormat);
  r.desc.usage = gpu::Usage::Default;
  r.desc.bindFlags = gpu::BindFlag::DepthStencil | gpu::BindFlag::ShaderResource;
  if (gpu::Failed(device.createTexture2D(r.desc, nullptr, &r.texture))) {
    fail(u"深度ステンシルテクスチャの作成に失敗しました。");
    return r;
  }
  r.dsvDesc.format = dsvFormat;
  r.dsvDesc.viewDimension = gpu::DsvDimension::Texture2D;
  if (gpu::Failed(device.createDepthStencilView(r.texture, &r.dsvDesc, &r.dsv))) {
    fail(u"深度ステンシルビューの作成に失敗しました。");
    return r;
  }
  r.srvDesc.format = srvFormat;
  r.srvDesc.viewDimension = gpu::SrvDimension::Texture2D;
  r.srvDesc.mostDetailedMip = 0;
  r.srvDesc.mipLevels = 1;
  if (gpu::Failed(device.createShaderResourceView(r.texture, &r.srvDesc, &r.srv))) {
    fail(u"failed: CreateShaderResourceView");
    return r;
  }
  r.initialized = true;
  return r;
}

TextureData11 TextureData11::FromData(gpu::Device& device, int32 width, int32 height, const void* src, uint32 size,
                                      uint32 stride, gpu::Format format) {
  TextureData11 r;
  // Rejects a buffer shorter than its rows, without logging. The product is taken in 64 bits and a
  // negative height counts as 0: a stride of 400 and 100 rows need 40000 bytes.
  if (src && uint64{size} < uint64{stride} * static_cast<uint64>(std::max(height, 0))) return r;
  r.desc = baseDesc(static_cast<uint32>(width), static_cast<uint32>(height), 1, format);
  r.desc.usage = gpu::Usage::Immutable;
  r.desc.bindFlags = gpu::BindFlag::ShaderResource;
  const gpu::SubresourceData data{src, stride, 0};
  if (gpu::Failed(device.createTexture2D(r.desc, src ? &data : nullptr, &r.texture))) {
    fail(u"failed: CreateTexture2D");
    return r;
  }
  if (!makeTextureView(device, r, format, 1)) return r;
  // Stays false for formats without an alpha byte and for missing data, because the texels cannot
  // be checked. The scan uses the caller's stride, so padding between rows is skipped.
  r.opaque = src && hasAlphaByte(format) && detail::AlphaIsOpaque(src, width, height, stride);
  r.initialized = true;
  return r;
}

TextureData11 TextureData11::FromImage(gpu::Device& device, const Image& image, TextureDesc desc) {
  TextureData11 r;
  const gpu::Format format = imageFormat(desc);
  // An unmipped desc or an image with a side of 1 gives one level and takes the plain upload
  // below.
  const uint32 levels = mipped(desc) ? static_cast<uint32>(detail::mipLevelCount(image.width(), image.height())) : 1;
  r.desc = baseDesc(static_cast<uint32>(image.width()), static_cast<uint32>(image.height()), levels, format);
  r.desc.usage = gpu::Usage::Immutable;
  r.desc.bindFlags = gpu::BindFlag::ShaderResource;
  if (levels == 1) {
    const gpu::SubresourceData data{image.data(), static_cast<uint32>(image.width()) * 4, 0};
    if (gpu::Failed(device.createTexture2D(r.desc, &data, &r.texture))) {
      fail(u"failed: CreateTexture2D");
      return r;
    }
  } else {
    // Holds levels 1 and up, each halved from the one before: a 256 x 64 image has 7 levels and 6
    // entries here. The upload entries point into these images, so the array must live until the
    // texture is created.
    Array<Image> reduced;
    reduced.reserve(levels - 1);
    for (uint32 k = 1; k < levels; ++k) reduced.push_back(detail::DownsampleHalf(k == 1 ? image : reduced.back()));
    Array<gpu::SubresourceData> data;
    // Entries go in level order, because the driver matches them to levels by position.
    data.push_back({image.data(), static_cast<uint32>(image.width()) * 4, 0});
    for (const Image& level : reduced) data.push_back({level.data(), static_cast<uint32>(level.width()) * 4, 0});
    if (gpu::Failed(device.createTexture2D(r.desc, data.data(), &r.texture))) {
      fail(u"failed: mipped CreateTexture2D");
      return r;
    }
  }
  if (!makeTextureView(device, r, format, levels)) return r;
  // The reduced levels average opaque texels: opaque too.
  r.opaque = detail::AlphaIsOpaque(image.data(), image.width(), image.height(), static_cast<uint32>(image.width()) * 4);
  r.initialized = true;
  return r;
}

TextureData11 TextureData11::FromMipImages(gpu::Device& device, const Array<Image>& images, TextureDesc desc) {
  TextureData11 r;
  // No images, or an empty one anywhere in the list, even past the levels used, gives an
  // uninitialized result without a log entry.
  if (images.empty()) return r;
  for (const Image& image : images)
    if (image.isEmpty()) return r;
  const int32 width = images[0].width(), height = images[0].height();
  const gpu::Format format = imageFormat(desc);
  // The chain is as long as both the images and the size allow. For a 64 x 64 level 0, 3 images
  // give 3 levels and 10 images give 7; an unmipped desc uses only the first image.
  const uint32 levels = mipped(desc) ? static_cast<uint32>(std::min<int64>(static_cast<int64>(images.size()),
                                                                           detail::mipLevelCount(width, height)))
                                     : 1;
  // Each level must cover its size, or the upload would read past the image.
  for (uint32 k = 0; k < levels; ++k)
    if (images[k].width() < std::max(width >> k, 1) || images[k].height() < std::max(height >> k, 1)) return r;
  r.desc = baseDesc(static_cast<uint32>(width), static_cast<uint32>(height), levels, format);
  r.desc.usage = gpu::Usage::Immutable;
  r.desc.bindFlags = gpu::BindFlag::ShaderResource;
  Array<gpu::SubresourceData> data;
  // The stride is the image's own width, so an image wider than its level still lines up. A level
  // 32 wide from an image 40 wide steps 160 bytes a row and uses the first 128.
  for (uint32 k = 0; k < levels; ++k) data.push_back({images[k].data(), static_cast<uint32>(images[k].width()) * 4, 0});
  if (gpu::Failed(device.createTexture2D(r.desc, data.data(), &r.texture))) {
    fail(levels == 1 ? u"fail: CreateTexture2D" : u"failed: mipped CreateTexture2D");
    return r;
  }
  if (!makeTextureView(device, r, format, levels)) return r;
  // Only the images that became levels are checked; one translucent texel in any of them makes the
  // texture not opaque.
  r.opaque = std::all_of(images.begin(), images.begin() + levels, [](const Image& level) {
    return detail::AlphaIsOpaque(level.data(), level.width(), level.height(), static_cast<uint32>(level.width()) * 4);
  });
  r.initialized = true;
  return r;
}

// Makes the texture for the GPU and its staging twin for the CPU. `opaque` is not worked out here,
// since later writes can change the alpha.
TextureData11 TextureData11::Dynamic(gpu::Device& device, int32 width, int32 height, const void* src, uint32 size,
                                     uint32 stride, gpu::Format format) {
  TextureData11 r;
  if (src && uint64{size} < uint64{stride} * static_cast<uint64>(std::max(height, 0))) return r;
  r.desc = baseDesc(static_cast<uint32>(width), static_cast<uint32>(height), 1, format);
  r.desc.usage = gpu::Usage::Default;
  r.desc.bindFlags = gpu::BindFlag::ShaderResource;
  const gpu::SubresourceData data{src, stride, 0};
  if (const gpu::Result hr = device.createTexture2D(r.desc, src ? &data : nullptr, &r.texture); gpu::Failed(hr)) {
    Logger::Write(LogLevel::Fail, u"fail: CreateTexture2D D3D11_USAGE_DEFAULT. Error code: " + hexCode(hr));
    return r;
  }
  // Copied from the texture's description, because copyResource needs the same size, format and
  // level count on both sides. A staging texture cannot be bound to the pipeline, hence no bind
  // flags.
  gpu::Texture2DDesc stagingDesc = r.desc;
  stagingDesc.usage = gpu::Usage::Staging;
  stagingDesc.bindFlags = 0;
  stagingDesc.cpuAccessFlags = gpu::CpuAccess::Write;
  // The twin starts with the same data. A region write later changes only part of it, and the rest
  // must still agree with the texture.
  if (const gpu::Result hr = device.createTexture2D(stagingDesc, src ? &data : nullptr, &r.staging); gpu::Failed(hr)) {
    Logger::Write(LogLevel::Fail, u"fail: CreateTexture2D D3D11_USAGE_STAGING. Error code: " + hexCode(hr));
    return r;
  }
  if (!makeTextureView(device, r, format, 1)) return r;
  r.initialized = true;
  return r;
}

// Replaces the whole contents. The format must be the texture's own, as nothing is converted, and
// `src` must hold `stride` bytes for each row.
bool TextureData11::fill(gpu::Context& context, const void* src, uint32 size, uint32 stride, gpu::Format format,
                         bool wait) {
  if (!staging || !src || format != desc.format) return false;
  const uint64 total = uint64{stride} * desc.height;
  if (size < total) return false;
  {
    // The block ends the mapping before copyResource, since the GPU cannot copy from a texture
    // that is still mapped. The other write methods have the same block for the same reason.
    StagingWrite map(context, *staging, wait);
    // Whole strides are copied, caller's padding included, so a stride above the mapped pitch
    // would run into the next row.
    if (!map.ok() || map.rowPitch() < stride) return false;
    // Equal pitches allow one copy of everything. Otherwise each row is placed at the mapped pitch
    // and the bytes after `stride` are left alone.
    if (map.rowPitch() == stride) {
      std::memcpy(map.row(0), src, total);
    } else {
      for (uint32 i = 0; i < desc.height; ++i)
        std::memcpy(map.row(i), static_cast<const uint8*>(src) + uint64{i} * stride, stride);
    }
  }
  context.copyResource(texture.get(), staging.get());
  return true;
}

// `pixel` points to one texel already in the texture's format, and bytesPerPixel has to be that
// format's texel size.
bool TextureData11::fillColor(gpu::Context& context, const void* pixel, uint32 bytesPerPixel, bool wait) {
  if (!staging || !pixel || bytesPerPixel == 0) return false;
  {
    StagingWrite map(context, *staging, wait);
    // Keeps the writes of a row inside that row; the product is 64-bit so that it cannot wrap.
    if (!map.ok() || map.rowPitch() < uint64{bytesPerPixel} * desc.width) return false;
    for (uint32 y = 0; y < desc.height; ++y) {
      uint8* row = map.row(y);
      for (uint32 x = 0; x < desc.width; ++x) std::memcpy(row + uint64{x} * bytesPerPixel, pixel, bytesPerPixel);
    }
  }
  context.copyResource(texture.get(), staging.get());
  return true;
}

bool TextureData11::fillRegionColor(gpu::Context& context, const void* pixel, uint32 bytesPerPixel, const Rect& rect,
                                    bool wait) {
  if (!staging || !pixel || bytesPerPixel == 0) return false;
  // Wholly past the right or bottom edge there is nothing to paint, which counts as success. The
  // other outside cases are caught by the empty clip, also before anything is mapped.
  if (int64{rect.x} > desc.width || int64{rect.y} > desc.height) return true;
  const Clip c = clip(rect, desc.width, desc.height);
  if (c.empty()) return true;
  {
    StagingWrite map(context, *staging, wait);
    if (!map.ok() || map.rowPitch() < uint64{bytesPerPixel} * desc.width) return false;
    for (int64 i = 0; i < c.h; ++i) {
      uint8* row = map.row(c.y + i) + c.x * bytesPerPixel;
      for (int64 j = 0; j < c.w; ++j) std::memcpy(row + j * bytesPerPixel, pixel, bytesPerPixel);
    }
  }
  // Only the changed box goes to the GPU, which is enough because the rest of the twin already
  // matches.
  copyBox(context, *this, c);
  return true;
}

// `src` is an image of the whole texture, not of the rectangle; `rect` says which part of it to
// take over.
bool TextureData11::fillRegion(gpu::Context& context, const void* src, uint32 size, uint32 bytesPerPixel, uint32 stride,
                               const Rect& rect, bool wait) {
  if (!staging || !src || bytesPerPixel == 0 || stride == 0) return false;
  if (int64{rect.x} > desc.width || int64{rect.y} > desc.height) return true;
  // Checks that the source has the texture's dimensions: 256 x 128 at 4 bytes a pixel needs a
  // stride of 1024 and a size of 131072. Integer division lets a remainder smaller than one pixel
  // or one row pass.
  if (desc.width != stride / bytesPerPixel || desc.height != size / stride) return false;
  const Clip c = clip(rect, desc.width, desc.height);
  if (c.empty()) return true;
  {
    StagingWrite map(context, *staging, wait);
    if (!map.ok() || map.rowPitch() < uint64{bytesPerPixel} * desc.width) return false;
    // Source and target use the same texture position with different pitches. With a stride of
    // 1024 and 4 bytes a pixel, column 20 of row 10 is read at 10 * 1024 + 80 = 10320.
    for (int64 i = 0; i < c.h; ++i)
      std::memcpy(map.row(c.y + i) + c.x * bytesPerPixel,
                  static_cast<const uint8*>(src) + (c.y + i) * stride + c.x * bytesPerPixel,
                  static_cast<size_t>(c.w * bytesPerPixel));
  }
  copyBox(context, *this, c);
  return true;
}

// Expands a bitmap of one bit per pixel into a texture of one byte per texel. `pitch` is the bytes
// in a bitmap row.
bool TextureData11::writeGlyphBits(gpu::Context& context, const Rect& region, const uint8* bitmap, uint32 pitch) {
  if (!staging || !bitmap) return false;
  const Clip c = clip(region, desc.width, desc.height);
  if (c.empty()) return true;
  {
    StagingWrite map(context, *staging, true);
    if (!map.ok()) return false;
    for (int64 y = c.y; y < c.y + c.h; ++y) {
      // Counted from the region's own corner, not the clipped one, so a glyph cut at the left or
      // top edge loses those pixels instead of shifting.
      const int64 i = y - region.y;
      uint8* row = map.row(y);
      for (int64 x = c.x; x < c.x + c.w; ++x) {
        const int64 j = x - region.x;
        const uint8 byte = bitmap[i * pitch + j / 8];
        // The leftmost pixel is the highest bit: column 10 is in byte 1 at bit 5. Clear bits write
        // 0 and so erase what was there before.
        row[x] = (byte >> (7 - j % 8)) & 1 ? 255 : 0;
      }
    }
  }
  copyBox(context, *this, c);
  return true;
}

// Like writeGlyphBits, but the bitmap holds one byte per pixel with a coverage level that has to
// be stretched to 0 to 255.
bool TextureData11::writeGlyphGrey(gpu::Context& context, const Rect& region, const uint8* bitmap, uint32 pitch,
                                   int32 glyphFormat) {
  if (!staging || !bitmap) return false;
  // The level that stands for full coverage, chosen by the glyph format; any format other than 4
  // and 5 uses 64.
  const uint32 levels = glyphFormat == 5 ? 16u : glyphFormat == 4 ? 4u : 64u;
  const Clip c = clip(region, desc.width, desc.height);
  if (c.empty()) return true;
  {
    StagingWrite map(context, *staging, true);
    if (!map.ok()) return false;
    for (int64 y = c.y; y < c.y + c.h; ++y) {
      const int64 i = y - region.y;
      uint8* row = map.row(y);
      for (int64 x = c.x; x < c.x + c.w; ++x) {
        const uint32 level = bitmap[i * pitch + (x - region.x)];
        // With 16 levels, 8 becomes 8 * 255 / 16 = 127 and 16 becomes 255. The clamp stops a
        // higher level from wrapping around in the byte.
        row[x] = static_cast<uint8>(std::min(level * 255u / levels, 255u));
      }
    }
  }
  copyBox(context, *this, c);
  return true;
}

// Copies colour pixels unchanged, so the texture must have 4 bytes a texel in the channel order of
// Color.
bool TextureData11::writeGlyphImage(gpu::Context& context, const Rect& region, const Image& image) {
  if (!staging) return false;
  const Clip c = clip(region, desc.width, desc.height);
  if (c.empty()) return true;
  {
    StagingWrite map(context, *staging, true);
    if (!map.ok()) return false;
    const uint32 rowPixels = map.rowPitch() / 4;
    const Color* pixels = image.data();
    // Bounds the index below; an empty image has a count of 0 and so writes no texel.
    const int64 count = static_cast<int64>(image.numPixels());
    for (int64 y = c.y; y < c.y + c.h; ++y) {
      const int64 i = y - region.y;
      uint8* row = map.row(0) + y * int64{rowPixels} * 4;
      for (int64 x = c.x; x < c.x + c.w; ++x) {
        const int64 index = i * image.width() + (x - region.x);
        // A skipped texel keeps what the twin held, and copyBox sends that old value along with
        // the new ones.
        if (index >= count) continue; // the image is smaller than the region
        std::memcpy(row + x * 4, pixels + index, 4);
      }
    }
  }
  copyBox(context, *this, c);
  return true;
}

} // namespace tlv
