#pragma once
// Internal: the GPU views of a texture id of the texture component, for the graphics
// components; empty when it has none.
#include "core/Types.hpp"
#include "platform/gpu/Device.hpp"

namespace tlv::detail {

const gpu::Ref<gpu::RenderTargetView>& textureRTV(uint32 id);
const gpu::Ref<gpu::DepthStencilView>& textureDSV(uint32 id);
const gpu::Ref<gpu::ShaderResourceView>& textureSRV(uint32 id);

} // namespace tlv::detail
