#include "graphics/PipelineState.hpp"

#include <limits>

namespace tlv {

gpu::BlendDesc BlendState::desc() const {
  gpu::BlendDesc d;
  d.alphaToCoverageEnable = alphaToCoverage() != 0;
  d.independentBlendEnable = false;
  gpu::RenderTargetBlendDesc& rt = d.renderTarget[0];
  rt.blendEnable = enable() != 0;
  rt.srcBlend = srcBlend();
  rt.destBlend = destBlend();
  rt.blendOp = blendOp();
  rt.srcBlendAlpha = srcBlendAlpha();
  rt.destBlendAlpha = destBlendAlpha();
  rt.blendOpAlpha = blendOpAlpha();
  rt.renderTargetWriteMask = gpu::ColorWrite::All;
  return d;
}

gpu::RasterizerDesc RasterizerState::desc() const {
  gpu::RasterizerDesc d;
  d.fillMode = fillMode();
  d.cullMode = cullMode();
  d.frontCounterClockwise = frontCounterClockwise();
  d.depthBias = depthBias;
  d.depthBiasClamp = 0.0f;
  d.slopeScaledDepthBias = 0.0f;
  d.depthClipEnable = true;
  d.scissorEnable = scissorEnable();
  d.multisampleEnable = !antialiasedLines();
  d.antialiasedLineEnable = antialiasedLines();
  return d;
}

gpu::DepthStencilDesc DepthStencilState::desc() const {
  gpu::DepthStencilDesc d;
  d.depthEnable = depthEnable() != 0;
  d.depthWriteMask = depthWriteMask();
  d.depthFunc = depthFunc();
  d.stencilEnable = stencilEnable() != 0;
  d.stencilReadMask = 0xFF;
  d.stencilWriteMask = 0xFF;
  d.frontFace = {frontFail(), gpu::StencilOp::Keep, frontPass(), frontFunc()};
  d.backFace = {backFail(), gpu::StencilOp::Keep, backPass(), backFunc()};
  return d;
}

gpu::SamplerDesc SamplerState::desc() const {
  gpu::SamplerDesc d;
  d.addressU = addressU();
  d.addressV = addressV();
  d.addressW = addressW();
  d.filter = filter();
  d.mipLODBias = 0.0f;
  d.maxAnisotropy = maxAnisotropy();
  d.comparisonFunc = gpu::Comparison::Never;
  for (int i = 0; i < 4; ++i) d.borderColor[i] = static_cast<float>(border >> (8 * i) & 0xFF) / 255.0f;
  d.minLOD = 0.0f;
  d.maxLOD = std::numeric_limits<float>::max();
  if (d.filter == gpu::Filter::ComparisonMinMagMipLinear) {
    // Shadow-map sampling.
    d.comparisonFunc = gpu::Comparison::LessEqual;
    d.minLOD = -std::numeric_limits<float>::max();
  }
  return d;
}

namespace detail {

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
    s.scissorRect = Rect{0, 0, 0, 0};
    s.vsSamplers.fill(SamplerState::RepeatLinear);
    s.psSamplers.fill(SamplerState::RepeatLinear);
    s.depthValue = 0;
    s.stencilRef = 0;
    return s;
  }();
  return block;
}

uint32 fnv1a(const void* data, size_t size) {
  uint32 h = 0x811C9DC5u;
  const auto* p = static_cast<const uint8*>(data);
  for (size_t i = 0; i < size; ++i) h = (h ^ p[i]) * 16777619u;
  return h;
}

} // namespace detail

} // namespace tlv
