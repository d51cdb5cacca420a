#include "render3d/MeshStateRecorder.hpp"

#include <cstdint>

namespace tlv {

namespace {

uint32 word(int32 i) { return static_cast<uint32>(i); }

} // namespace

MeshStateRecorder::MeshStateRecorder(const Codes& codes, const Setup& setup)
    : blend_(setup.blend), depthStencil_(setup.depthStencil), vsMode_(setup.vsUndetermined),
      psMode_(setup.psUndetermined), codes_(codes), setup_(setup) {
  vsSamplers_.fill(SamplerState::RepeatAniso);
  psSamplers_.fill(SamplerState::RepeatAniso);
}

void MeshStateRecorder::record(uint32 type, uint32 p0, uint32 p1, uint32 p2, uint32 p3) {
  commands_.push_back({p0, p1, p2, p3, type});
}

void MeshStateRecorder::recordStates() {
  record(codes_.blend, blend_.value);
  record(codes_.rasterizer, rasterizer_.word0, word(rasterizer_.depthBias));
  record(codes_.depthStencil, depthStencil_.depth, depthStencil_.stencil);
  record(codes_.stencilRef, stencilRef_);
  record(codes_.scissor, word(scissor_.x), word(scissor_.y), word(scissor_.w), word(scissor_.h));
  for (uint32 slot = 0; slot < Slots; ++slot)
    record(codes_.psSampler, psSamplers_[slot].word0, psSamplers_[slot].border, slot);
  for (uint32 slot = 0; slot < Slots; ++slot)
    record(codes_.vsSampler, vsSamplers_[slot].word0, vsSamplers_[slot].border, slot);
  for (uint32 slot = 0; slot < Slots; ++slot) {
    psTextures_[slot] = 0;
    record(codes_.psTexture, 0, slot);
  }
  for (uint32 slot = 0; slot < Slots; ++slot) {
    vsTextures_[slot] = 0;
    record(codes_.vsTexture, 0, slot);
  }
  vsMode_ = setup_.vsUndetermined;
  record(codes_.builtinVS, word(setup_.vsUndetermined));
  customVS_.clear();
  psMode_ = setup_.psUndetermined;
  record(codes_.builtinPS, word(setup_.psUndetermined));
  customPS_.clear();
}

void MeshStateRecorder::setBlendState(const BlendState& state) {
  if (state == blend_) return;
  blend_ = state;
  record(codes_.blend, state.value);
}

void MeshStateRecorder::setRasterizerState(const RasterizerState& state) {
  if (state == rasterizer_) return;
  rasterizer_ = state;
  record(codes_.rasterizer, state.word0, word(state.depthBias));
}

void MeshStateRecorder::setDepthStencilState(const DepthStencilState& state) {
  if (state == depthStencil_) return;
  depthStencil_ = state;
  record(codes_.depthStencil, state.depth, state.stencil);
}

void MeshStateRecorder::setStencilValue(uint8 value) {
  if (value == stencilRef_) return;
  stencilRef_ = value;
  record(codes_.stencilRef, value);
}

void MeshStateRecorder::setScissorRect(const Rect& rect) {
  if (rect == scissor_) return;
  scissor_ = rect;
  record(codes_.scissor, word(rect.x), word(rect.y), word(rect.w), word(rect.h));
}

void MeshStateRecorder::setSamplerState(int32 stage, uint32 slot, const SamplerState& state) {
  if (slot >= Slots || (stage != 0 && stage != 1)) return;
  SamplerState& current = stage == 0 ? vsSamplers_[slot] : psSamplers_[slot];
  if (current == state) return;
  current = state;
  record(stage == 0 ? codes_.vsSampler : codes_.psSampler, state.word0, state.border, slot);
}

void MeshStateRecorder::setTexture(int32 stage, uint32 slot, const Texture& texture) {
  if (slot >= Slots || (stage != 0 && stage != 1)) return;
  uint32& current = stage == 0 ? vsTextures_[slot] : psTextures_[slot];
  if (texture.id() == current) return;
  textures_.push_back(texture);
  record(stage == 0 ? codes_.vsTexture : codes_.psTexture, texture.id(), slot);
  current = texture.id();
}

bool MeshStateRecorder::setCustomVS(const VertexShader& shader) {
  if (vsMode_ == setup_.vsCustom) return false;
  customVS_.push_back(shader);
  vsMode_ = setup_.vsCustom;
  record(codes_.customVS, shader.id());
  return true;
}

void MeshStateRecorder::resetVS() {
  if (vsMode_ != setup_.vsCustom) return;
  vsMode_ = setup_.vsUndetermined;
  record(codes_.builtinVS, word(setup_.vsUndetermined));
}

bool MeshStateRecorder::setCustomPS(const PixelShader& shader) {
  if (psMode_ == setup_.psCustom) return false;
  customPS_.push_back(shader);
  psMode_ = setup_.psCustom;
  record(codes_.customPS, shader.id());
  return true;
}

void MeshStateRecorder::resetPS() {
  if (psMode_ != setup_.psCustom) return;
  psMode_ = setup_.psUndetermined;
  record(codes_.builtinPS, word(setup_.psUndetermined));
}

void MeshStateRecorder::setConstant(int32 stage, uint32 slot, const ConstantBufferBase& buffer, const Float4* data,
                                    uint32 count) {
  if (reinterpret_cast<std::uintptr_t>(data) % 16 != 0 || count > MaxConstantVectors) return;
  const auto first = static_cast<uint32>(constantData_.size());
  for (uint32 i = 0; i < count; ++i) constantData_.push_back({data[i]});
  constantBuffers_.push_back(buffer);
  record(codes_.constants, word(stage), slot, first, count);
}

} // namespace tlv
