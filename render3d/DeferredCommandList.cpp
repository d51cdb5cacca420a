#include "render3d/DeferredCommandList.hpp"

#include <algorithm>
#include <cstdint>

namespace tlv {

namespace {

namespace C = DeferredCommand;

uint32 word(int32 i) { return static_cast<uint32>(i); }

} // namespace

Camera ShadowParameters::camera() const {
  return Camera::Perspective(eye, focus, {0, 1, 0}, fieldOfView, nearClip, 1000000.0);
}

DeferredCommandList::DeferredCommandList(InstanceBuffer3D& instances, const Modes& modes)
    : instances_(instances), modes_(modes), depthStencil_(modes.depthStencil), psMode_(modes.psUndetermined) {
  vsSamplers_.fill(SamplerState::RepeatAniso);
  psSamplers_.fill(SamplerState::RepeatAniso);
}

void DeferredCommandList::record(uint32 type, uint32 p0, uint32 p1, uint32 p2, uint32 p3) {
  commands_.push_back({p0, p1, p2, p3, type});
}

void DeferredCommandList::reset() {
  commands_.clear();
  record(C::Begin);
  const Camera camera = cameras_.empty() ? Camera{} : cameras_.back();
  cameras_.assign(1, camera);
  record(C::Camera, 0);
  record(C::Blend, blend_.value);
  record(C::Rasterizer, rasterizer_.word0, word(rasterizer_.depthBias));
  record(C::DepthStencil, depthStencil_.depth, depthStencil_.stencil);
  record(C::StencilRef, stencilRef_);
  record(C::Scissor, word(scissor_.x), word(scissor_.y), word(scissor_.w), word(scissor_.h));
  for (uint32 slot = 0; slot < Slots; ++slot) record(C::PSSampler, psSamplers_[slot].word0, psSamplers_[slot].border, slot);
  for (uint32 slot = 0; slot < Slots; ++slot) record(C::VSSampler, vsSamplers_[slot].word0, vsSamplers_[slot].border, slot);
  textures_.assign(1, Texture());
  for (uint32 slot = 0; slot < Slots; ++slot) {
    psTextures_[slot] = 0;
    record(C::PSTexture, 0, slot);
  }
  for (uint32 slot = 0; slot < Slots; ++slot) {
    vsTextures_[slot] = 0;
    record(C::VSTexture, 0, slot);
  }
  vsMode_ = VSUndetermined;
  record(C::BuiltinVS, word(VSUndetermined));
  customVS_.clear();
  psMode_ = modes_.psUndetermined;
  record(C::BuiltinPS, word(modes_.psUndetermined));
  customPS_.clear();
  meshes_.assign(1, Mesh());
  meshId_ = meshes_.front().id();
  record(C::Mesh, meshId_);
  constantData_.clear();
  constantBuffers_.clear();
  instances_.reset();
  record(C::InstanceBatch);
}

void DeferredCommandList::recordDraw(uint32 start, uint32 count, int32 vs, int32 ps) {
  bool vsChanged = false;
  if (vs != vsMode_ && vsMode_ != VSCustom) {
    record(C::BuiltinVS, word(vs));
    vsMode_ = vs;
    vsChanged = true;
  }
  if (ps != psMode_ && psMode_ != modes_.psCustom) {
    record(C::BuiltinPS, word(ps));
    psMode_ = ps;
  } else if (!vsChanged && !commands_.empty()) {
    Render3DCommand& last = commands_.back();
    if (last.type == C::Draw && last.p0 == start && last.p1 == count) {
      ++last.p2;
      return;
    }
  }
  record(C::Draw, start, count, 1);
}

void DeferredCommandList::drawMesh(const Mesh& mesh, uint32 startIndex, uint32 indexCount, const Texture* texture,
                                   const Mat4x4& world, const Float4& color) {
  const uint32 n = mesh.indexCount();
  if (startIndex >= n) return;
  indexCount = std::min(indexCount, n - startIndex);
  Mat4x4* matrix = nullptr;
  Float4* colour = nullptr;
  if (!instances_.allocate(1, commands_, &matrix, &colour)) return;
  *matrix = world;
  *colour = color;
  if (mesh.id() != meshId_) {
    meshes_.push_back(mesh);
    record(C::Mesh, mesh.id());
    meshId_ = mesh.id();
  }
  if (texture) setTexture(1, 0, *texture);
  recordDraw(startIndex, indexCount, 0, texture ? 1 : 0);
}

void DeferredCommandList::setBlendState(const BlendState& state) {
  if (state == blend_) return;
  blend_ = state;
  record(C::Blend, state.value);
}

void DeferredCommandList::setRasterizerState(const RasterizerState& state) {
  if (state == rasterizer_) return;
  rasterizer_ = state;
  record(C::Rasterizer, state.word0, word(state.depthBias));
}

void DeferredCommandList::setDepthStencilState(const DepthStencilState& state) {
  if (state == depthStencil_) return;
  depthStencil_ = state;
  record(C::DepthStencil, state.depth, state.stencil);
}

void DeferredCommandList::setStencilValue(uint8 value) {
  if (value == stencilRef_) return;
  stencilRef_ = value;
  record(C::StencilRef, value);
}

void DeferredCommandList::setScissorRect(const Rect& rect) {
  if (rect == scissor_) return;
  scissor_ = rect;
  record(C::Scissor, word(rect.x), word(rect.y), word(rect.w), word(rect.h));
}

void DeferredCommandList::setSamplerState(int32 stage, uint32 slot, const SamplerState& state) {
  if (slot >= Slots || (stage != 0 && stage != 1)) return;
  SamplerState& current = stage == 0 ? vsSamplers_[slot] : psSamplers_[slot];
  if (current == state) return;
  current = state;
  record(stage == 0 ? C::VSSampler : C::PSSampler, state.word0, state.border, slot);
}

void DeferredCommandList::setTexture(int32 stage, uint32 slot, const Texture& texture) {
  if (slot >= Slots || (stage != 0 && stage != 1)) return;
  uint32& current = stage == 0 ? vsTextures_[slot] : psTextures_[slot];
  if (texture.id() == current) return;
  textures_.push_back(texture);
  record(stage == 0 ? C::VSTexture : C::PSTexture, texture.id(), slot);
  current = texture.id();
}

bool DeferredCommandList::setCustomVS(const VertexShader& shader) {
  if (vsMode_ == VSCustom) return false;
  customVS_.push_back(shader);
  vsMode_ = VSCustom;
  record(C::CustomVS, shader.id());
  return true;
}

void DeferredCommandList::resetVS() {
  if (vsMode_ != VSCustom) return;
  vsMode_ = VSUndetermined;
  record(C::BuiltinVS, word(VSUndetermined));
}

bool DeferredCommandList::setCustomPS(const PixelShader& shader) {
  if (psMode_ == modes_.psCustom) return false;
  customPS_.push_back(shader);
  psMode_ = modes_.psCustom;
  record(C::CustomPS, shader.id());
  return true;
}

void DeferredCommandList::resetPS() {
  if (psMode_ != modes_.psCustom) return;
  psMode_ = modes_.psUndetermined;
  record(C::BuiltinPS, word(modes_.psUndetermined));
}

void DeferredCommandList::setConstant(int32 stage, uint32 slot, const ConstantBufferBase& buffer, const Float4* data,
                                      uint32 count) {
  if (reinterpret_cast<std::uintptr_t>(data) % 16 != 0 || count > MaxConstantVectors) return;
  const auto first = static_cast<uint32>(constantData_.size());
  for (uint32 i = 0; i < count; ++i) constantData_.push_back({data[i]});
  constantBuffers_.push_back(buffer);
  record(C::Constants, word(stage), slot, first, count);
}

void DeferredCommandList::setCamera(const Camera& camera) {
  cameras_.push_back(camera);
  record(C::Camera, static_cast<uint32>(cameras_.size() - 1));
}

const Camera& DeferredCommandList::getCamera() const {
  static const Camera byDefault;
  return cameras_.empty() ? byDefault : cameras_.back();
}

} // namespace tlv
