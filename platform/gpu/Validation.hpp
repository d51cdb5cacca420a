#pragma once
// Creation-time checks shared by the back ends: a description that fails here creates nothing.
#include "platform/gpu/Descriptors.hpp"
#include "platform/gpu/Result.hpp"

#include <vector>

namespace tlv::gpu {

Result ValidateBlendDesc(const BlendDesc& desc);
Result ValidateRasterizerDesc(const RasterizerDesc& desc);
Result ValidateDepthStencilDesc(const DepthStencilDesc& desc);
Result ValidateSamplerDesc(const SamplerDesc& desc);

// The description with a mip count of 0 replaced by the full chain; the sample count and
// quality are checked by the caller against the device.
Result ValidateTexture2DDesc(Texture2DDesc& desc, const SubresourceData* initialData);
Result ValidateBufferDesc(const BufferDesc& desc, const SubresourceData* initialData);

// A view's description, the texture's own where `desc` is null, checked against the texture's
// bind flags and sample count (a depth view also for a depth format).
Result ResolveRenderTargetViewDesc(const Texture2DDesc& texture, const RenderTargetViewDesc* desc,
                                   RenderTargetViewDesc* resolved);
Result ResolveDepthStencilViewDesc(const Texture2DDesc& texture, const DepthStencilViewDesc* desc,
                                   DepthStencilViewDesc* resolved);

// One vertex attribute of a checked input layout.
struct VertexAttribute {
  uint32 location;
  Format format;
  uint32 slot;
  uint32 offset;  // append-aligned offsets resolved
  uint32 divisor; // 0 per vertex, else instances per element
};

// Checks the elements against the vertex shader's input signature: every input must be supplied
// by an element of the same semantic (case-insensitive) and index, of the same component class.
// Elements the shader does not read are accepted and left out of `attributes`.
Result ValidateInputLayout(const InputElementDesc* elements, uint32 count, const void* vsBytecode, size_t vsSize,
                           std::vector<VertexAttribute>* attributes);

} // namespace tlv::gpu
