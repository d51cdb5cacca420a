/*
 * Turns the state changes of a 3D command list into typed commands while tracking the current
 * value of each state. The state, sampler and texture setters compare with that value first, so
 * repeating a setting adds no command. Textures, custom shaders and constants also go into side
 * arrays, because their commands carry only ids, slots or offsets. The constructor fills members
 * without recording anything, so the starting states reach the commands through recordStates.
 */
#include "render3d/MeshStateRecorder.hpp"

#include <cstdint>

namespace tlv {

template <class Type>
MeshStateRecorder<Type>::MeshStateRecorder(const Setup& setup)
    : blend_(setup.blend), depthStencil_(setup.depthStencil), vsMode_(setup.vsUndetermined),
      psMode_(setup.psUndetermined), setup_(setup) {
  vsSamplers_.fill(SamplerState::RepeatAniso);
  psSamplers_.fill(SamplerState::RepeatAniso);
}

// Writes the tracked states out in full, so that replay does not depend on what was bound before.
// Textures and shaders are not carried over but set back to empty and undetermined. commands_ and
// the constant arrays are left as they are.
template <class Type>
void MeshStateRecorder<Type>::recordStates() {
  record(Type::Blend, blend_);
  record(Type::Rasterizer, rasterizer_);
  record(Type::DepthStencil, depthStencil_);
  record(Type::StencilRef, stencilRef_);
  record(Type::Scissor, scissor_);
  for (uint32 slot = 0; slot < Slots; ++slot)
    record(Type::PSSampler, SamplerRecord{psSamplers_[slot].word0, psSamplers_[slot].border, slot});
  for (uint32 slot = 0; slot < Slots; ++slot)
    record(Type::VSSampler, SamplerRecord{vsSamplers_[slot].word0, vsSamplers_[slot].border, slot});
  for (uint32 slot = 0; slot < Slots; ++slot) {
    // The tracked id is cleared together with the recorded one; otherwise a later setTexture with
    // the earlier texture would compare equal and be dropped, leaving the slot empty.
    psTextures_[slot] = 0;
    record(Type::PSTexture, TextureRecord{0, slot});
  }
  for (uint32 slot = 0; slot < Slots; ++slot) {
    vsTextures_[slot] = 0;
    record(Type::VSTexture, TextureRecord{0, slot});
  }
  vsMode_ = setup_.vsUndetermined;
  record(Type::BuiltinVS, vsMode_);
  customVS_.clear();
  psMode_ = setup_.psUndetermined;
  record(Type::BuiltinPS, psMode_);
  customPS_.clear();
}

template <class Type>
void MeshStateRecorder<Type>::setBlendState(const BlendState& state) {
  if (state == blend_) return;
  blend_ = state;
  record(Type::Blend, state);
}

template <class Type>
void MeshStateRecorder<Type>::setRasterizerState(const RasterizerState& state) {
  if (state == rasterizer_) return;
  rasterizer_ = state;
  record(Type::Rasterizer, state);
}

template <class Type>
void MeshStateRecorder<Type>::setDepthStencilState(const DepthStencilState& state) {
  if (state == depthStencil_) return;
  depthStencil_ = state;
  record(Type::DepthStencil, state);
}

template <class Type>
void MeshStateRecorder<Type>::setStencilValue(uint8 value) {
  if (value == stencilRef_) return;
  stencilRef_ = value;
  record(Type::StencilRef, value);
}

template <class Type>
void MeshStateRecorder<Type>::setScissorRect(const Rect& rect) {
  if (rect == scissor_) return;
  scissor_ = rect;
  record(Type::Scissor, rect);
}

template <class Type>
void MeshStateRecorder<Type>::setSamplerState(int32 stage, uint32 slot, const SamplerState& state) {
  if (slot >= Slots || (stage != 0 && stage != 1)) return;
  SamplerState& current = stage == 0 ? vsSamplers_[slot] : psSamplers_[slot];
  if (current == state) return;
  current = state;
  record(stage == 0 ? Type::VSSampler : Type::PSSampler, SamplerRecord{state.word0, state.border, slot});
}

// Only the slot's latest id is compared: setting A, B and A again in one slot records three
// commands and stores three handles.
template <class Type>
void MeshStateRecorder<Type>::setTexture(int32 stage, uint32 slot, const Texture& texture) {
  if (slot >= Slots || (stage != 0 && stage != 1)) return;
  uint32& current = stage == 0 ? vsTextures_[slot] : psTextures_[slot];
  if (texture.id() == current) return;
  textures_.push_back(texture);
  record(stage == 0 ? Type::VSTexture : Type::PSTexture, TextureRecord{texture.id(), slot});
  current = texture.id();
}

// Accepts a shader only outside custom mode. While one is active, a further call returns false and
// records nothing, even for a different shader, until resetVS or recordStates changes the mode.
template <class Type>
bool MeshStateRecorder<Type>::setCustomVS(const VertexShader& shader) {
  if (vsMode_ == setup_.vsCustom) return false;
  customVS_.push_back(shader);
  vsMode_ = setup_.vsCustom;
  record(Type::CustomVS, ObjectRecord{shader.id()});
  return true;
}

// Acts only in custom mode, so any other mode is left alone. The shader stays in customVS_, since
// the command already recorded still refers to its id.
template <class Type>
void MeshStateRecorder<Type>::resetVS() {
  if (vsMode_ != setup_.vsCustom) return;
  vsMode_ = setup_.vsUndetermined;
  record(Type::BuiltinVS, vsMode_);
}

template <class Type>
bool MeshStateRecorder<Type>::setCustomPS(const PixelShader& shader) {
  if (psMode_ == setup_.psCustom) return false;
  customPS_.push_back(shader);
  psMode_ = setup_.psCustom;
  record(Type::CustomPS, ObjectRecord{shader.id()});
  return true;
}

template <class Type>
void MeshStateRecorder<Type>::resetPS() {
  if (psMode_ != setup_.psCustom) return;
  psMode_ = setup_.psUndetermined;
  record(Type::BuiltinPS, psMode_);
}

template <class Type>
void MeshStateRecorder<Type>::setConstant(int32 stage, uint32 slot, const ConstantBufferBase& buffer,
                                          const Float4* data, uint32 count) {
  if (reinterpret_cast<std::uintptr_t>(data) % 16 != 0 || count > MaxConstantVectors) return;
  // The offset is taken before the append and counts vectors, not bytes: after a first call with 3
  // vectors, the next call's data starts at 3.
  const auto first = static_cast<uint32>(constantData_.size());
  for (uint32 i = 0; i < count; ++i) constantData_.push_back({data[i]});
  // One buffer is stored per Constants command, in the same order, because the command does not
  // name its buffer and replay pairs the two by counting.
  constantBuffers_.push_back(buffer);
  record(Type::Constants, ConstantBufferRecord{static_cast<uint32>(stage), slot, first, count});
}

// The member definitions are in this source file, so a further command type needs its own
// instantiation here to link.
template class MeshStateRecorder<ForwardCommandType>;
template class MeshStateRecorder<DeferredCommandType>;

} // namespace tlv
