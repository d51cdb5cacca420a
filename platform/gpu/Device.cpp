#include "platform/gpu/Device.hpp"

#include "platform/gpu/Formats.hpp"

namespace tlv::gpu {

namespace {

Ref<Texture2D> asTexture(const Ref<Resource>& resource) {
  if (!resource || resource->kind() != ResourceKind::Texture2D) return nullptr;
  return std::static_pointer_cast<Texture2D>(resource);
}

} // namespace

Result Device::createTexture2D(const Texture2DDesc& desc, const SubresourceData* initialData, Ref<Texture2D>* texture) {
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
