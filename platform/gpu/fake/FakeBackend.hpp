#pragma once
// The recording fake of the GPU layer: every context call is recorded, textures live in CPU
// memory (clears, maps and copies act on it; draws are only recorded), and adapters, device
// creation results and multisample support are set by the test. Requests reach it checked
// (Device.hpp); it records the calls that pass the checks. A device in record-only mode sets no
// texels in clears: a texture a clear reached, or a copy of one, refuses to be read.
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gpu/Backend.hpp"
#include "platform/gpu/ShaderContainer.hpp"

namespace tlv::gpu {

struct FakeCall {
  std::string name;                 // the call, e.g. "OMSetBlendState"
  std::vector<const void*> objects; // the objects passed, in order (null for none)
  std::vector<int64> values;        // the numbers passed, in order
};

class FakeCallLog {
public:
  const std::vector<FakeCall>& calls() const { return calls_; }
  size_t count(std::string_view name) const;
  // The names in order, for order checks.
  std::vector<std::string> names() const;
  void clearCalls() { calls_.clear(); }
  void record(FakeCall call) { calls_.push_back(std::move(call)); }

private:
  std::vector<FakeCall> calls_;
};

class FakeContext;
class FakeDevice;

class FakeBackend final : public Backend {
public:
  struct AdapterSpec {
    String description;
    uint32 vendorId = 0;
    uint64 dedicatedVideoMemory = 0;
    uint64 dedicatedSystemMemory = 0;
    uint64 sharedSystemMemory = 0;
    bool hasOutput = true;
  };
  struct Attempt {
    int32 adapter; // index into `adapters`, -1 for none
    DriverType driverType;
    uint32 flags;
  };

  FakeBackend();
  ~FakeBackend() override;

  // Back to the state of a new fake (the one the table started, between tests).
  void reset();
  // The fake the layer picks when TLV_GPU_BACKEND=fake, reset; null when another is picked.
  static FakeBackend* InUse();

  std::vector<AdapterSpec> adapters;
  // Answers each device creation; Ok by default.
  std::function<Result(const Attempt&)> deviceResult;
  // Quality levels of (format, sample count); by default 1 for counts 1, 2, 4 and 8.
  std::function<uint32(Format format, uint32 sampleCount)> qualityLevels;
  Result swapChainResult = Result::Ok;
  // Row pitch of CPU-readable textures is rounded up to this many bytes.
  uint32 rowAlignment = 1;
  // Devices made from now on record only (TLV_GPU_FAKE_RECORD_ONLY=1 chooses it too): a clear
  // sets no texels and leaves its texture unreadable (a map for reading fails with InvalidCall,
  // ReadFakeTexture gives no data) until a whole copy or update of readable texels replaces them.
  // Copies pass the state on.
  bool recordOnly = false;

  std::vector<Attempt> attempts;
  FakeCallLog calls; // EnumAdapters, CreateDevice, CreateSwapChain, MakeWindowAssociation
  FakeDevice* lastDevice = nullptr;

  Result enumAdapters(uint32 index, Ref<Adapter>* adapter) override;
  Result createDevice(const Ref<Adapter>& adapter, DriverType driverType, uint32 flags, const FeatureLevel* levels,
                      uint32 levelCount, Ref<Device>* device, FeatureLevel* level) override;
  Result createSwapChain(const Ref<Device>& device, const SwapChainDesc& desc, Ref<SwapChain>* swapChain) override;
  Result makeWindowAssociation(void* window, uint32 flags) override;

private:
  std::vector<Ref<Adapter>> made_;
};

class FakeContext final : public Context, public FakeCallLog {
public:
  explicit FakeContext(FakeDevice& device) : device_(device) {}

  // What is bound now.
  Ref<BlendState> blendState() const { return blend_; }
  Ref<RasterizerState> rasterizerState() const { return rasterizer_; }
  Ref<DepthStencilState> depthStencilState() const { return depthStencil_; }
  uint32 stencilRef() const { return stencilRef_; }
  Ref<SamplerState> sampler(ShaderStage stage, uint32 slot) const;
  Ref<ShaderResourceView> shaderResource(ShaderStage stage, uint32 slot) const;
  Ref<InputLayout> inputLayout() const { return layout_; }
  Ref<RenderTargetView> renderTarget(uint32 slot) const { return slot < RenderTargetSlots ? rtvs_[slot] : nullptr; }
  Ref<DepthStencilView> depthStencilView() const { return dsv_; }
  Viewport viewport() const { return viewport_; }
  ScissorRect scissorRect() const { return scissor_; }
  Topology topology() const { return topology_; }
  // A map of a resource marked busy that is asked not to wait fails with WasStillDrawing.
  void setBusy(const Resource* resource, bool busy);
  // Makes maps fail.
  Result mapResult = Result::Ok;

  void iaSetInputLayout(const Ref<InputLayout>& layout) override;
  void iaSetVertexBuffers(uint32 startSlot, uint32 count, const Ref<Buffer>* buffers, const uint32* strides,
                          const uint32* offsets) override;
  void iaSetIndexBuffer(const Ref<Buffer>& buffer, Format format, uint32 offset) override;
  void iaSetPrimitiveTopology(Topology topology) override;
  void vsSetShader(const Ref<VertexShader>& shader) override;
  void psSetShader(const Ref<PixelShader>& shader) override;
  void vsSetConstantBuffers(uint32 startSlot, uint32 count, const Ref<Buffer>* buffers) override;
  void psSetConstantBuffers(uint32 startSlot, uint32 count, const Ref<Buffer>* buffers) override;
  void vsSetShaderResources(uint32 startSlot, uint32 count, const Ref<ShaderResourceView>* views) override;
  void psSetShaderResources(uint32 startSlot, uint32 count, const Ref<ShaderResourceView>* views) override;
  void vsSetSamplers(uint32 startSlot, uint32 count, const Ref<SamplerState>* samplers) override;
  void psSetSamplers(uint32 startSlot, uint32 count, const Ref<SamplerState>* samplers) override;
  void omSetRenderTargets(uint32 count, const Ref<RenderTargetView>* views,
                          const Ref<DepthStencilView>& depthStencil) override;
  void omSetBlendState(const Ref<BlendState>& state, const float* factor, uint32 sampleMask) override;
  void omSetDepthStencilState(const Ref<DepthStencilState>& state, uint32 stencilRef) override;
  void rsSetState(const Ref<RasterizerState>& state) override;
  void rsSetViewports(uint32 count, const Viewport* viewports) override;
  void rsSetScissorRects(uint32 count, const ScissorRect* rects) override;
  void clearRenderTargetView(const Ref<RenderTargetView>& view, const float color[4]) override;
  void clearDepthStencilView(const Ref<DepthStencilView>& view, uint32 clearFlags, float depth, uint8 stencil) override;
  bool clearColorRects(const Ref<RenderTargetView>& view, const float color[4], const ScissorRect* rects,
                       uint32 count) override;
  bool clearDepthStencilRects(const Ref<DepthStencilView>& view, uint32 clearFlags, float depth, uint8 stencil,
                              const ScissorRect* rects, uint32 count) override;
  void draw(uint32 vertexCount, uint32 startVertex) override;
  void drawIndexed(uint32 indexCount, uint32 startIndex, int32 baseVertex) override;
  void drawInstanced(uint32 vertexCountPerInstance, uint32 instanceCount, uint32 startVertex,
                     uint32 startInstance) override;
  void drawIndexedInstanced(uint32 indexCountPerInstance, uint32 instanceCount, uint32 startIndex, int32 baseVertex,
                            uint32 startInstance) override;
  Result map(Resource* resource, uint32 subresource, MapType type, uint32 flags, MappedSubresource* mapped) override;
  void unmap(Resource* resource, uint32 subresource) override;
  void updateSubresource(Resource* resource, uint32 subresource, const Box* box, const void* data, uint32 rowPitch,
                         uint32 depthPitch) override;
  void copyResource(Resource* destination, Resource* source) override;
  void copySubresourceRegion(Resource* destination, uint32 destinationSubresource, uint32 x, uint32 y, uint32 z,
                             Resource* source, uint32 sourceSubresource, const Box* sourceBox) override;
  void flush() override;

private:
  FakeDevice& device_;
  Ref<BlendState> blend_;
  Ref<RasterizerState> rasterizer_;
  Ref<DepthStencilState> depthStencil_;
  uint32 stencilRef_ = 0;
  Ref<SamplerState> samplers_[2][SamplerSlots];
  Ref<ShaderResourceView> views_[2][ShaderResourceSlots];
  Ref<Buffer> constantBuffers_[2][ConstantBufferSlots];
  Ref<InputLayout> layout_;
  Ref<VertexShader> vs_;
  Ref<PixelShader> ps_;
  Ref<RenderTargetView> rtvs_[RenderTargetSlots];
  Ref<DepthStencilView> dsv_;
  Viewport viewport_;
  ScissorRect scissor_;
  Topology topology_ = Topology::Undefined;
  std::vector<const Resource*> busy_;
};

class FakeDevice final : public Device, public FakeCallLog {
public:
  FakeDevice(FakeBackend& backend, Ref<Adapter> adapter, FeatureLevel level);
  ~FakeDevice() override;

  FakeContext& fakeContext() { return context_; }
  // Makes every later call of that name ("CreateTexture2D", "CreateBlendState", ...) fail.
  void failCalls(const std::string& name, Result result) { failures_[name] = result; }
  void clearFailures() { failures_.clear(); }
  bool current() const { return current_; }
  bool recordOnly() const { return recordOnly_; }

  Result createShaderResourceView(const Ref<Resource>& resource, const ShaderResourceViewDesc* desc,
                                  Ref<ShaderResourceView>* view) override;
  Result createVertexShader(const void* bytecode, size_t size, Ref<VertexShader>* shader) override;
  Result createPixelShader(const void* bytecode, size_t size, Ref<PixelShader>* shader) override;
  Result checkMultisampleQualityLevels(Format format, uint32 sampleCount, uint32* levels) override;
  FeatureLevel featureLevel() const override { return level_; }
  Context& immediateContext() override { return context_; }
  Result getAdapter(Ref<Adapter>* adapter) override;
  bool makeCurrent() override;
  void releaseCurrent() override;

  FakeBackend& backend() { return backend_; }

private:
  Result makeTexture2D(const Texture2DDesc& desc, const SubresourceData* initialData, Ref<Texture2D>* texture) override;
  Result makeBuffer(const BufferDesc& desc, const SubresourceData* initialData, Ref<Buffer>* buffer) override;
  Result makeRenderTargetView(const Ref<Texture2D>& texture, const RenderTargetViewDesc& desc,
                              Ref<RenderTargetView>* view) override;
  Result makeDepthStencilView(const Ref<Texture2D>& texture, const DepthStencilViewDesc& desc,
                              Ref<DepthStencilView>* view) override;
  Result makeInputLayout(uint32 elementCount, std::vector<VertexAttribute> attributes,
                         Ref<InputLayout>* layout) override;
  Result makeBlendState(const BlendDesc& desc, Ref<BlendState>* state) override;
  Result makeRasterizerState(const RasterizerDesc& desc, Ref<RasterizerState>* state) override;
  Result makeDepthStencilState(const DepthStencilDesc& desc, Ref<DepthStencilState>* state) override;
  Result makeSamplerState(const SamplerDesc& desc, Ref<SamplerState>* state) override;
  Result failure(const std::string& name) const;

  FakeBackend& backend_;
  Ref<Adapter> adapter_;
  FeatureLevel level_;
  FakeContext context_;
  std::map<std::string, Result> failures_;
  bool current_ = true;
  bool recordOnly_;
};

// The bytes of one level of a fake texture, rows at the texture's row pitch; no data for a
// texture a record-only clear left unreadable.
struct FakeTexels {
  const uint8* data = nullptr;
  uint32 rowPitch = 0;
  uint32 width = 0;
  uint32 height = 0;
};
FakeTexels ReadFakeTexture(const Texture2D* texture, uint32 level = 0);
inline FakeTexels ReadFakeTexture(const Ref<Texture2D>& texture, uint32 level = 0) {
  return ReadFakeTexture(texture.get(), level);
}

class FakeSwapChain final : public SwapChain, public FakeCallLog {
public:
  FakeSwapChain(FakeDevice& device, const SwapChainDesc& desc);
  Result presentResult = Result::Ok;
  Result resizeResult = Result::Ok;

  Result getBuffer(uint32 index, Ref<Texture2D>* buffer) override;
  Result present(uint32 syncInterval, uint32 flags) override;
  Result resizeBuffers(uint32 bufferCount, uint32 width, uint32 height, Format format, uint32 flags) override;
  Result resizeTarget(uint32 width, uint32 height) override;
  Result setFullscreenState(bool fullscreen) override;
  const SwapChainDesc& desc() const override { return desc_; }
  void setPacing(bool enabled) override { pacing_ = enabled; }

private:
  FakeDevice& device_;
  SwapChainDesc desc_;
  Ref<Texture2D> buffer_;
  bool pacing_ = true;
};

} // namespace tlv::gpu
