/*
 * Front half of the GPU layer's checked calls: each public request is tested here, and a virtual
 * of the same class does the work only if it passes. Device methods return the first failing
 * Result unchanged, so a refused request never reaches the back end. The context's rectangle
 * clears first turn caller rectangles into a clipped list in a stack array, then hand that list
 * on.
 */
#include "platform/gpu/Device.hpp"

#include <algorithm>

#include "platform/gpu/Formats.hpp"

namespace tlv::gpu {

namespace {

// Null for a null resource or a buffer, so callers test a single result. The kind is compared
// first because the static cast checks nothing itself; the returned reference shares ownership
// with the argument.
Ref<Texture2D> asTexture(const Ref<Resource>& resource) {
  if (!resource || resource->kind() != ResourceKind::Texture2D) return nullptr;
  return std::static_pointer_cast<Texture2D>(resource);
}

// The rectangles clipped to a level of `texture`, the empty ones left out; false for a request
// the checks refuse.
bool ClipClearRects(const Ref<Resource>& resource, uint32 level, const ScissorRect* rects, uint32 count,
                    ScissorRect* clipped, uint32* kept) {
  const Ref<Texture2D> texture = asTexture(resource);
  if (!texture || texture->desc().arraySize > 1 || level >= texture->desc().mipLevels) return false;
  // This bound must come before the loop: callers pass an array of MaxClearRects entries, and each
  // input rectangle adds at most one output. A null list is fine when count is zero.
  if (count > Context::MaxClearRects || (count > 0 && !rects)) return false;
  // Halving stops at one pixel: a 256 by 4 texture at level 3 is 32 by 1, since 4 >> 3 gives 0.
  const auto w = static_cast<int32>(std::max(texture->desc().width >> level, 1u));
  const auto h = static_cast<int32>(std::max(texture->desc().height >> level, 1u));
  *kept = 0;
  for (uint32 i = 0; i < count; ++i) {
    const ScissorRect& r = rects[i];
    // An inverted rectangle refuses the whole request, even after earlier ones were kept; callers
    // then ignore the partial list.
    if (r.right < r.left || r.bottom < r.top) return false;
    // On an 8 by 8 level, {-5, 2, 10, 4} becomes {0, 2, 8, 4}, while {10, 0, 20, 5} ends with left
    // 10 past right 8 and is dropped.
    const ScissorRect c{std::max(r.left, 0), std::max(r.top, 0), std::min(r.right, w), std::min(r.bottom, h)};
    if (c.left < c.right && c.top < c.bottom) clipped[(*kept)++] = c;
  }
  return true;
}

} // namespace

bool Context::clearRenderTargetViewRects(const Ref<RenderTargetView>& view, const float color[4],
                                         const ScissorRect* rects, uint32 count) {
  ScissorRect clipped[MaxClearRects];
  uint32 kept = 0;
  if (!view || !color || !ClipClearRects(view->resource(), view->desc().mipSlice, rects, count, clipped, &kept))
    return false;
  // With nothing left to clear the request has succeeded, and the back end, which expects at least
  // one rectangle, is not called.
  return kept == 0 || clearColorRects(view, color, clipped, kept);
}

bool Context::clearDepthStencilViewRects(const Ref<DepthStencilView>& view, uint32 clearFlags, float depth,
                                         uint8 stencil, const ScissorRect* rects, uint32 count) {
  ScissorRect clipped[MaxClearRects];
  uint32 kept = 0;
  if (!view || !ClipClearRects(view->resource(), view->desc().mipSlice, rects, count, clipped, &kept)) return false;
  // Unknown bits are dropped so the back end sees only depth and stencil. If neither remains, the
  // call succeeds without clearing.
  clearFlags &= ClearFlag::Depth | ClearFlag::Stencil;
  return kept == 0 || clearFlags == 0 || clearDepthStencilRects(view, clearFlags, depth, stencil, clipped, kept);
}

Result Device::createTexture2D(const Texture2DDesc& desc, const SubresourceData* initialData, Ref<Texture2D>* texture) {
  // Validation works on a copy because it fills in the mip count; the caller's description stays
  // as given.
  Texture2DDesc resolved = desc;
  if (Result r = ValidateTexture2DDesc(resolved, initialData); Failed(r)) return r;
  return makeTexture2D(resolved, initialData, texture);
}

Result Device::createBuffer(const BufferDesc& desc, const SubresourceData* initialData, Ref<Buffer>* buffer) {
  if (Result r = ValidateBufferDesc(desc, initialData); Failed(r)) return r;
  return makeBuffer(desc, initialData, buffer);
}

Result Device::createRenderTargetView(const Ref<Resource>& resource, const RenderTargetViewDesc* desc,
                                      Ref<RenderTargetView>* view) {
  const Ref<Texture2D> texture = asTexture(resource);
  if (!texture) return Result::InvalidArg;
  RenderTargetViewDesc resolved;
  if (Result r = ResolveRenderTargetViewDesc(texture->desc(), desc, &resolved); Failed(r)) return r;
  if (resolved.mipSlice >= texture->desc().mipLevels) return Result::InvalidArg;
  // A view may reinterpret the texels but not resize them: an sRGB view of an R8G8B8A8_Unorm
  // texture passes at 4 bytes each, an R16G16B16A16_Float view of it fails at 8.
  if (BytesPerPixel(resolved.format) != BytesPerPixel(texture->desc().format)) return Result::InvalidArg;
  return makeRenderTargetView(texture, resolved, view);
}

Result Device::createDepthStencilView(const Ref<Resource>& resource, const DepthStencilViewDesc* desc,
                                      Ref<DepthStencilView>* view) {
  const Ref<Texture2D> texture = asTexture(resource);
  if (!texture) return Result::InvalidArg;
  DepthStencilViewDesc resolved;
  if (Result r = ResolveDepthStencilViewDesc(texture->desc(), desc, &resolved); Failed(r)) return r;
  return makeDepthStencilView(texture, resolved, view);
}

Result Device::createInputLayout(const InputElementDesc* elements, uint32 count, const void* vsBytecode, size_t vsSize,
                                 Ref<InputLayout>* layout) {
  std::vector<VertexAttribute> attributes;
  if (Result r = ValidateInputLayout(elements, count, vsBytecode, vsSize, &attributes); Failed(r)) return r;
  // The element count travels separately because the attributes list what the shader reads, which
  // need not match the elements one for one.
  return makeInputLayout(count, std::move(attributes), layout);
}

Result Device::createBlendState(const BlendDesc& desc, Ref<BlendState>* state) {
  if (Result r = ValidateBlendDesc(desc); Failed(r)) return r;
  return makeBlendState(desc, state);
}

Result Device::createRasterizerState(const RasterizerDesc& desc, Ref<RasterizerState>* state) {
  if (Result r = ValidateRasterizerDesc(desc); Failed(r)) return r;
  return makeRasterizerState(desc, state);
}

Result Device::createDepthStencilState(const DepthStencilDesc& desc, Ref<DepthStencilState>* state) {
  if (Result r = ValidateDepthStencilDesc(desc); Failed(r)) return r;
  return makeDepthStencilState(desc, state);
}

Result Device::createSamplerState(const SamplerDesc& desc, Ref<SamplerState>* state) {
  if (Result r = ValidateSamplerDesc(desc); Failed(r)) return r;
  return makeSamplerState(desc, state);
}

} // namespace tlv::gpu
