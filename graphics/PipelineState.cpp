/*
 * Expands the packed state keys into the GPU layer's full descriptions, giving fixed values to
 * fields a key does not store, and works out when a blend can be replaced by a plain masked write.
 * DescOfOpaque starts from the ordinary blend description and lets OpaqueWriteMask decide whether
 * to switch blending off. The remaining functions supply preset tables, the default 2D state block
 * and a byte hash.
 */
#include "graphics/PipelineStateDesc.hpp"

#include <limits>

namespace tlv {

gpu::BlendDesc DescOf(const BlendState& key) {
  gpu::BlendDesc d;
  d.alphaToCoverageEnable = key.alphaToCoverage() != 0;
  d.independentBlendEnable = false;
  // With independent blending off, D3D applies target 0's settings to every bound target, so only
  // this entry is filled.
  gpu::RenderTargetBlendDesc& rt = d.renderTarget[0];
  rt.blendEnable = key.enable() != 0;
  rt.srcBlend = gpu::Blend(key.srcBlend());
  rt.destBlend = gpu::Blend(key.destBlend());
  rt.blendOp = gpu::BlendOp(key.blendOp());
  rt.srcBlendAlpha = gpu::Blend(key.srcBlendAlpha());
  rt.destBlendAlpha = gpu::Blend(key.destBlendAlpha());
  rt.blendOpAlpha = gpu::BlendOp(key.blendOpAlpha());
  rt.renderTargetWriteMask = gpu::ColorWrite::All;
  return d;
}

gpu::BlendDesc DescOfOpaque(const BlendState& key, bool targetAlphaUnseen) {
  gpu::BlendDesc d = DescOf(key);
  const int32 mask = detail::OpaqueWriteMask(key, targetAlphaUnseen);
  // The sign is tested before the narrowing below: -1 cast to uint8 would be 255, a write of every
  // channel with blending lost.
  if (mask < 0) return d;
  d.renderTarget[0].blendEnable = false;
  d.renderTarget[0].renderTargetWriteMask = static_cast<uint8>(mask);
  return d;
}

gpu::RasterizerDesc DescOf(const RasterizerState& key) {
  gpu::RasterizerDesc d;
  d.fillMode = gpu::FillMode(key.fillMode());
  d.cullMode = gpu::CullMode(key.cullMode());
  d.frontCounterClockwise = key.frontCounterClockwise();
  d.depthBias = key.depthBias;
  d.depthBiasClamp = 0.0f;
  d.slopeScaledDepthBias = 0.0f;
  d.depthClipEnable = true;
  d.scissorEnable = key.scissorEnable();
  // D3D honours antialiased lines only while multisampling is off, so the two flags are kept
  // opposite.
  d.multisampleEnable = !key.antialiasedLines();
  d.antialiasedLineEnable = key.antialiasedLines();
  return d;
}

gpu::DepthStencilDesc DescOf(const DepthStencilState& key) {
  gpu::DepthStencilDesc d;
  d.depthEnable = key.depthEnable() != 0;
  d.depthWriteMask = key.depthWriteMask();
  d.depthFunc = gpu::Comparison(key.depthFunc());
  d.stencilEnable = key.stencilEnable() != 0;
  d.stencilReadMask = 0xFF;
  d.stencilWriteMask = 0xFF;
  // A depth-test failure keeps the stencil value, since the key has no field for it.
  // StencilIncrement, 0x17817811, unpacks to front function 8, pass 7 and fail 1, and the same for
  // the back.
  d.frontFace = {gpu::StencilOp(key.frontFail()), gpu::StencilOp::Keep, gpu::StencilOp(key.frontPass()),
                 gpu::Comparison(key.frontFunc())};
  d.backFace = {gpu::StencilOp(key.backFail()), gpu::StencilOp::Keep, gpu::StencilOp(key.backPass()),
                gpu::Comparison(key.backFunc())};
  return d;
}

gpu::SamplerDesc DescOf(const SamplerState& key) {
  gpu::SamplerDesc d;
  d.addressU = gpu::AddressMode(key.addressU());
  d.addressV = gpu::AddressMode(key.addressV());
  d.addressW = gpu::AddressMode(key.addressW());
  d.filter = gpu::Filter(key.filter());
  d.mipLODBias = 0.0f;
  d.maxAnisotropy = key.maxAnisotropy();
  d.comparisonFunc = gpu::Comparison::Never;
  // Red is the lowest byte: a border of 0xFF000000 becomes (0, 0, 0, 1).
  for (int i = 0; i < 4; ++i) d.borderColor[i] = static_cast<float>(key.border >> (8 * i) & 0xFF) / 255.0f;
  d.minLOD = 0.0f;
  d.maxLOD = std::numeric_limits<float>::max();
  if (d.filter == gpu::Filter::ComparisonMinMagMipLinear) {
    // Shadow-map sampling.
    d.comparisonFunc = gpu::Comparison::LessEqual;
    d.minLOD = -std::numeric_limits<float>::max();
  }
  return d;
}

gpu::SamplerDesc DescOf(const SamplerState& key, bool levelZero) {
  gpu::SamplerDesc d = DescOf(key);
  // Equal limits pin sampling to level 0, also replacing the negative minimum set for the
  // comparison filter.
  if (levelZero) d.minLOD = d.maxLOD = 0.0f;
  return d;
}

namespace detail {

namespace {

// What one channel becomes when the source's alpha is 1: 1 the source, 0 the destination, -1
// anything else. Factors as D3D numbers them: 1 zero, 2 one, 5 source alpha, 6 its inverse.
int32 opaqueChannel(uint32 source, uint32 destination, uint32 operation) {
  const auto weight = [](uint32 factor) {
    return factor == 2 || factor == 5 ? 1 : factor == 1 || factor == 6 ? 0 : -1;
  };
  // Operation 1 is add: weights 1 and 0 pick one side intact, while 1 and 1 give a sum and 0 and 0
  // give zero, so both of those end at -1.
  if (operation != 1) return -1;
  const int32 s = weight(source), t = weight(destination);
  if (s == 1 && t == 0) return 1;
  if (s == 0 && t == 1) return 0;
  return -1;
}

} // namespace

int32 OpaqueWriteMask(const BlendState& state, bool targetAlphaUnseen) {
  if (state.enable() == 0 || state.alphaToCoverage() != 0) return -1;
  const int32 colour = opaqueChannel(state.srcBlend(), state.destBlend(), state.blendOp());
  const int32 alpha = opaqueChannel(state.srcBlendAlpha(), state.destBlendAlpha(), state.blendOpAlpha());
  // -1 would count as true in the mask expression, so it must leave first. BlendState::Default has
  // colour factors 5 and 6 and alpha factors 1 and 2, giving colour 1 and alpha 0: mask 0x7, or
  // 0xF when the target's alpha is unseen. Additive, with colour factors 5 and 2, returns -1.
  if (colour < 0 || alpha < 0) return -1;
  // A mask of every channel lets the rasteriser store the source without reading the target.
  return (colour ? 0x7 : 0) | (alpha || (colour && targetAlphaUnseen) ? 0x8 : 0);
}

bool ReadsTargetAlpha(const BlendState& state) {
  // Factors as D3D numbers them: 7 destination alpha, 8 its inverse, 11 saturated source alpha.
  const auto reads = [](uint32 factor) { return factor == 7 || factor == 8 || factor == 11; };
  return state.enable() != 0 && (reads(state.srcBlend()) || reads(state.destBlend()));
}

const std::array<uint32, 4>& stencilStateTable() {
  static const std::array<uint32, 4> table = {DepthStencilState::StencilOff, DepthStencilState::StencilIncrement,
                                              DepthStencilState::StencilDecrement, DepthStencilState::StencilReplace};
  return table;
}

const std::array<DepthStencilState, 2>& depthStencilStateTable() {
  static const std::array<DepthStencilState, 2> table = {DepthStencilState::Default2D, DepthStencilState::Default3D};
  return table;
}

RenderState2D defaultRenderState2D() {
  static const RenderState2D block = [] {
    RenderState2D s;
    s.transform = {1, 0, 0, 1, 0, 0};
    s.blend = BlendState::Default;
    s.rasterizer = RasterizerState::SolidCullNone;
    s.depthStencil = DepthStencilState::Default2D;
    // Empty, yet it clips nothing: SolidCullNone is 7, whose scissor bit (bit 5) is clear.
    s.scissorRect = Rect{0, 0, 0, 0};
    s.vsSamplers.fill(SamplerState::RepeatLinear);
    s.psSamplers.fill(SamplerState::RepeatLinear);
    s.depthValue = 0;
    s.stencilRef = 0;
    return s;
  }();
  return block;
}

// Hashes raw bytes, so a key type must have no padding, or equal keys could hash differently; a
// size of 0 gives the starting value.
uint32 fnv1a(const void* data, size_t size) {
  uint32 h = 0x811C9DC5u;
  const auto* p = static_cast<const uint8*>(data);
  for (size_t i = 0; i < size; ++i) h = (h ^ p[i]) * 16777619u;
  return h;
}

} // namespace detail

} // namespace tlv
