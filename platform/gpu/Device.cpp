#include "platform/gpu/Device.hpp"

#include <cstdlib>
#include <map>
#include <mutex>

#include "platform/BackendChoice.hpp"
#include "platform/gpu/Backend.hpp"
#include "platform/gpu/Formats.hpp"
#include "platform/gpu/fake/FakeBackend.hpp"
#include "platform/gpu/gl/GLBackend.hpp"

namespace tlv::gpu {

// ---- the checked requests ----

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

// ---- the table of back ends ----

namespace {

constexpr BackendEntry kBackends[] = {
    {"gl", &gl::CreateBackend},
    {"fake", [] { return std::unique_ptr<Backend>(std::make_unique<FakeBackend>()); }},
};

std::mutex& startedMutex() {
  static std::mutex m;
  return m;
}

// Started back ends by name; a null entry did not start. Kept for the process: devices refer
// to the back end that made them.
std::map<std::string, std::unique_ptr<Backend>, std::less<>>& started() {
  static std::map<std::string, std::unique_ptr<Backend>, std::less<>> backends;
  return backends;
}

const BackendEntry* findEntry(std::string_view name) {
  for (const BackendEntry& e : kBackends)
    if (name == e.name) return &e;
  return nullptr;
}

Backend* start(const BackendEntry& entry) {
  std::lock_guard lock(startedMutex());
  auto it = started().find(entry.name);
  if (it == started().end()) it = started().emplace(entry.name, entry.create()).first;
  return it->second.get();
}

} // namespace

std::span<const BackendEntry> Backends() { return kBackends; }

Backend* BackendNamed(std::string_view name) {
  const BackendEntry* entry = findEntry(name);
  return entry ? start(*entry) : nullptr;
}

BackendChoice ChooseBackend() {
  BackendChoice choice;
  platform::StartNamedOrFirst(
      "TLV_GPU_BACKEND", std::span<const BackendEntry>(kBackends),
      [&](const BackendEntry& e) {
        choice.name = e.name;
        return (choice.backend = start(e)) != nullptr;
      },
      choice.error);
  if (!choice.backend) choice.name = {};
  return choice;
}

Backend* CurrentBackend() { return ChooseBackend().backend; }

} // namespace tlv::gpu
