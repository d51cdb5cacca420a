#pragma once
// Internal: the GPU layer's state descriptions of the packed pipeline-state keys.
#include "graphics/PipelineState.hpp"
#include "platform/gpu/Descriptors.hpp"

namespace tlv {

gpu::BlendDesc DescOf(const BlendState& key);
// The state as it blends sources whose alpha is 1: without blending where it comes to the same;
// `targetAlphaUnseen` as OpaqueWriteMask takes it.
gpu::BlendDesc DescOfOpaque(const BlendState& key, bool targetAlphaUnseen = false);
gpu::RasterizerDesc DescOf(const RasterizerState& key);
gpu::DepthStencilDesc DescOf(const DepthStencilState& key);
gpu::SamplerDesc DescOf(const SamplerState& key);
// levelZero: only mip level 0 is read (the level filter never has a choice to make).
gpu::SamplerDesc DescOf(const SamplerState& key, bool levelZero);

} // namespace tlv
