#pragma once
// The GPU layer: device, immediate context, swap chain and the back end that makes them.
// Objects are reference counted (Ref); a pipeline slot holds a reference while it is bound.
// Back ends implement it (Backend.hpp: OpenGL 4.5 core in gl/, a recording fake in fake/).
// Every call on one device comes from the thread that holds its context.
#include <functional>
#include <memory>
#include <vector>

#include "core/String.hpp"
#include "platform/gpu/Descriptors.hpp"
#include "platform/gpu/Result.hpp"
#include "platform/gpu/Validation.hpp"

namespace tlv::gpu {

template <class T>
using Ref = std::shared_ptr<T>;

class Object {
public:
  virtual ~Object() = default;
};

enum class ResourceKind { Texture2D, Buffer };

class Resource : public Object {
public:
  virtual ResourceKind kind() const = 0;
};

class Texture2D : public Resource {
public:
  ResourceKind kind() const override { return ResourceKind::Texture2D; }
  virtual const Texture2DDesc& desc() const = 0;
};

class Buffer : public Resource {
public:
  ResourceKind kind() const override { return ResourceKind::Buffer; }
  virtual const BufferDesc& desc() const = 0;
};

class RenderTargetView : public Object {
public:
  virtual Ref<Resource> resource() const = 0;
  virtual const RenderTargetViewDesc& desc() const = 0;
};

class DepthStencilView : public Object {
public:
  virtual Ref<Resource> resource() const = 0;
  virtual const DepthStencilViewDesc& desc() const = 0;
};

class ShaderResourceView : public Object {
public:
  virtual Ref<Resource> resource() const = 0;
  virtual const ShaderResourceViewDesc& desc() const = 0;
};

class VertexShader : public Object {};
class PixelShader : public Object {};
class InputLayout : public Object {};

class BlendState : public Object {
public:
  virtual const BlendDesc& desc() const = 0;
};
class RasterizerState : public Object {
public:
  virtual const RasterizerDesc& desc() const = 0;
};
class DepthStencilState : public Object {
public:
  virtual const DepthStencilDesc& desc() const = 0;
};
class SamplerState : public Object {
public:
  virtual const SamplerDesc& desc() const = 0;
};

struct AdapterDesc {
  String description;
  uint32 vendorId = 0;
  uint32 deviceId = 0;
  uint32 subSysId = 0;
  uint32 revision = 0;
  uint64 dedicatedVideoMemory = 0;
  uint64 dedicatedSystemMemory = 0;
  uint64 sharedSystemMemory = 0;
  uint64 luid = 0;
};

class Output : public Object {
public:
  virtual String name() const = 0;
};

class Adapter : public Object {
public:
  virtual Result getDesc(AdapterDesc* desc) const = 0;
  // NotFound past the last output; an adapter that shows nothing has none.
  virtual Result enumOutputs(uint32 index, Ref<Output>* output) = 0;
};

// The immediate context: pipeline setters, clears, draws, maps and copies.
class Context {
public:
  virtual ~Context() = default;

  virtual void iaSetInputLayout(const Ref<InputLayout>& layout) = 0;
  virtual void iaSetVertexBuffers(uint32 startSlot, uint32 count, const Ref<Buffer>* buffers, const uint32* strides,
                                  const uint32* offsets) = 0;
  virtual void iaSetIndexBuffer(const Ref<Buffer>& buffer, Format format, uint32 offset) = 0;
  virtual void iaSetPrimitiveTopology(Topology topology) = 0;

  virtual void vsSetShader(const Ref<VertexShader>& shader) = 0;
  virtual void psSetShader(const Ref<PixelShader>& shader) = 0;
  virtual void vsSetConstantBuffers(uint32 startSlot, uint32 count, const Ref<Buffer>* buffers) = 0;
  virtual void psSetConstantBuffers(uint32 startSlot, uint32 count, const Ref<Buffer>* buffers) = 0;
  virtual void vsSetShaderResources(uint32 startSlot, uint32 count, const Ref<ShaderResourceView>* views) = 0;
  virtual void psSetShaderResources(uint32 startSlot, uint32 count, const Ref<ShaderResourceView>* views) = 0;
  virtual void vsSetSamplers(uint32 startSlot, uint32 count, const Ref<SamplerState>* samplers) = 0;
  virtual void psSetSamplers(uint32 startSlot, uint32 count, const Ref<SamplerState>* samplers) = 0;

  virtual void omSetRenderTargets(uint32 count, const Ref<RenderTargetView>* views,
                                  const Ref<DepthStencilView>& depthStencil) = 0;
  // factor: four floats or null (all 1).
  virtual void omSetBlendState(const Ref<BlendState>& state, const float* factor, uint32 sampleMask) = 0;
  virtual void omSetDepthStencilState(const Ref<DepthStencilState>& state, uint32 stencilRef) = 0;
  virtual void rsSetState(const Ref<RasterizerState>& state) = 0;
  virtual void rsSetViewports(uint32 count, const Viewport* viewports) = 0;
  virtual void rsSetScissorRects(uint32 count, const ScissorRect* rects) = 0;

  // Clears ignore the scissor rectangle and every write mask.
  virtual void clearRenderTargetView(const Ref<RenderTargetView>& view, const float color[4]) = 0;
  virtual void clearDepthStencilView(const Ref<DepthStencilView>& view, uint32 clearFlags, float depth,
                                     uint8 stencil) = 0;
  // The same clears limited to rectangles of the view's level (pixels from the top left, right
  // and bottom exclusive), clipped to the level; an empty rectangle clears nothing. Each cleared
  // pixel takes the bytes the whole clear gives it. False, and nothing cleared, for a request the
  // checks refuse (no view or colour, no rectangles for a count, a rectangle inside out, more
  // than MaxClearRects, a view of an array) or where the device cannot give the whole clear's
  // bytes this way: the caller then clears the whole view.
  static constexpr uint32 MaxClearRects = 64;
  bool clearRenderTargetViewRects(const Ref<RenderTargetView>& view, const float color[4], const ScissorRect* rects,
                                  uint32 count);
  bool clearDepthStencilViewRects(const Ref<DepthStencilView>& view, uint32 clearFlags, float depth, uint8 stencil,
                                  const ScissorRect* rects, uint32 count);

  virtual void draw(uint32 vertexCount, uint32 startVertex) = 0;
  virtual void drawIndexed(uint32 indexCount, uint32 startIndex, int32 baseVertex) = 0;
  virtual void drawInstanced(uint32 vertexCountPerInstance, uint32 instanceCount, uint32 startVertex,
                             uint32 startInstance) = 0;
  virtual void drawIndexedInstanced(uint32 indexCountPerInstance, uint32 instanceCount, uint32 startIndex,
                                    int32 baseVertex, uint32 startInstance) = 0;

  virtual Result map(Resource* resource, uint32 subresource, MapType type, uint32 flags, MappedSubresource* mapped) = 0;
  virtual void unmap(Resource* resource, uint32 subresource) = 0;
  virtual void updateSubresource(Resource* resource, uint32 subresource, const Box* box, const void* data,
                                 uint32 rowPitch, uint32 depthPitch) = 0;
  virtual void copyResource(Resource* destination, Resource* source) = 0;
  virtual void copySubresourceRegion(Resource* destination, uint32 destinationSubresource, uint32 x, uint32 y, uint32 z,
                                     Resource* source, uint32 sourceSubresource, const Box* sourceBox) = 0;
  virtual void flush() = 0;

protected:
  // The back end's part of the rectangle clears: 1 to MaxClearRects rectangles, none empty, all
  // inside the view's level; a depth-stencil clear names depth, stencil or both.
  virtual bool clearColorRects(const Ref<RenderTargetView>& view, const float color[4], const ScissorRect* rects,
                               uint32 count) = 0;
  virtual bool clearDepthStencilRects(const Ref<DepthStencilView>& view, uint32 clearFlags, float depth, uint8 stencil,
                                      const ScissorRect* rects, uint32 count) = 0;
};

class Device {
public:
  virtual ~Device() = default;

  // The checked requests: each description is validated here once (Validation.hpp), and only a
  // valid one reaches the back end, which trusts it.
  Result createTexture2D(const Texture2DDesc& desc, const SubresourceData* initialData, Ref<Texture2D>* texture);
  Result createBuffer(const BufferDesc& desc, const SubresourceData* initialData, Ref<Buffer>* buffer);
  // desc null: a view of the whole resource in its own format.
  Result createRenderTargetView(const Ref<Resource>& resource, const RenderTargetViewDesc* desc,
                                Ref<RenderTargetView>* view);
  Result createDepthStencilView(const Ref<Resource>& resource, const DepthStencilViewDesc* desc,
                                Ref<DepthStencilView>* view);
  // Checked against the vertex shader's input signature: every input must be supplied.
  Result createInputLayout(const InputElementDesc* elements, uint32 count, const void* vsBytecode, size_t vsSize,
                           Ref<InputLayout>* layout);
  Result createBlendState(const BlendDesc& desc, Ref<BlendState>* state);
  Result createRasterizerState(const RasterizerDesc& desc, Ref<RasterizerState>* state);
  Result createDepthStencilState(const DepthStencilDesc& desc, Ref<DepthStencilState>* state);
  Result createSamplerState(const SamplerDesc& desc, Ref<SamplerState>* state);

  virtual Result createShaderResourceView(const Ref<Resource>& resource, const ShaderResourceViewDesc* desc,
                                          Ref<ShaderResourceView>* view) = 0;
  // bytecode: a shader container (ShaderContainer.hpp).
  virtual Result createVertexShader(const void* bytecode, size_t size, Ref<VertexShader>* shader) = 0;
  virtual Result createPixelShader(const void* bytecode, size_t size, Ref<PixelShader>* shader) = 0;
  // levels: 0 when the format cannot have that many samples.
  virtual Result checkMultisampleQualityLevels(Format format, uint32 sampleCount, uint32* levels) = 0;

  virtual FeatureLevel featureLevel() const = 0;
  virtual Context& immediateContext() = 0;
  virtual Result getAdapter(Ref<Adapter>* adapter) = 0;

  // The context's thread: created current on the creating thread; released before another
  // thread makes it current.
  virtual bool makeCurrent() = 0;
  virtual void releaseCurrent() = 0;

protected:
  // The back end's part of the checked requests. The texture's mip count is resolved, the
  // views' descriptions are resolved against their texture, the layout's attributes are those
  // the shader reads.
  virtual Result makeTexture2D(const Texture2DDesc& desc, const SubresourceData* initialData,
                               Ref<Texture2D>* texture) = 0;
  virtual Result makeBuffer(const BufferDesc& desc, const SubresourceData* initialData, Ref<Buffer>* buffer) = 0;
  virtual Result makeRenderTargetView(const Ref<Texture2D>& texture, const RenderTargetViewDesc& desc,
                                      Ref<RenderTargetView>* view) = 0;
  virtual Result makeDepthStencilView(const Ref<Texture2D>& texture, const DepthStencilViewDesc& desc,
                                      Ref<DepthStencilView>* view) = 0;
  virtual Result makeInputLayout(uint32 elementCount, std::vector<VertexAttribute> attributes,
                                 Ref<InputLayout>* layout) = 0;
  virtual Result makeBlendState(const BlendDesc& desc, Ref<BlendState>* state) = 0;
  virtual Result makeRasterizerState(const RasterizerDesc& desc, Ref<RasterizerState>* state) = 0;
  virtual Result makeDepthStencilState(const DepthStencilDesc& desc, Ref<DepthStencilState>* state) = 0;
  virtual Result makeSamplerState(const SamplerDesc& desc, Ref<SamplerState>* state) = 0;
};

class SwapChain {
public:
  virtual ~SwapChain() = default;
  virtual Result getBuffer(uint32 index, Ref<Texture2D>* buffer) = 0;
  // Ok when shown, Occluded when the window cannot be seen.
  virtual Result present(uint32 syncInterval, uint32 flags) = 0;
  // InvalidCall while a reference to a buffer is held outside the swap chain.
  virtual Result resizeBuffers(uint32 bufferCount, uint32 width, uint32 height, Format format, uint32 flags) = 0;
  virtual Result resizeTarget(uint32 width, uint32 height) = 0;
  virtual Result setFullscreenState(bool fullscreen) = 0;
  virtual const SwapChainDesc& desc() const = 0;
  // When present does not wait for the display, it waits itself so frames come at 60 Hz.
  virtual void setPacing(bool enabled) = 0;
  // Whether present can show the buffer with its alpha taken as one (setOpaque). A back end
  // without it answers false and ignores setOpaque.
  virtual bool canShowOpaque() const { return false; }
  // While on, present shows the buffer's colours with alpha one; the buffer keeps its own alpha.
  virtual void setOpaque(bool opaque) { (void)opaque; }
  // Whether a draw into the buffer alone (no depth-stencil target it tests) goes straight into
  // the window, which a draw that tests one would undo at the cost of a copy.
  virtual bool drawsIntoWindow() const { return false; }
  // While on, frames stay in the buffer itself through present, so that a read of the buffer
  // after present gets the frame whatever the window went through meanwhile (a resize). A back
  // end whose buffer always holds the frame ignores it.
  virtual void setReadBack(bool on) { (void)on; }
};

} // namespace tlv::gpu
