#pragma once
// Internal: the GPU layer's state descriptions of the packed pipeline-state keys.
#include "graphics/PipelineState.hpp"
#include "platform/gpu/Descriptors.hpp"

namespace tlv {

gpu::BlendDesc DescOf(const BlendState& key);
gpu::RasterizerDesc DescOf(const RasterizerState& key);
gpu::DepthStencilDesc DescOf(const DepthStencilState& key);
gpu::SamplerDesc DescOf(const SamplerState& key);

} // namespace tlv
