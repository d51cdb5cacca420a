/*
 * Turns one frame's state changes and shapes into records, leaving out states that the mirror
 * shows as already set. State setters record at once, except for pixel sampler 0, which waits for
 * a draw; addDraw and addQuads first settle what depends on the draw, then append it. reset must
 * come first in a frame, as it drops all earlier records. The transform, the fixed states and the
 * samplers carry over from the frame before, textures and shaders do not.
 */
#include "graphics/Renderer2DCommandList.hpp"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "graphics/CTextureD3D11.hpp"
#include "services/TalvoEngine.hpp"

namespace tlv {

using Type = Renderer2DCommandType;

namespace {

// Compares bytes, not floats: a matrix holding NaN equals itself and is not recorded again on
// every call, while 0 and -0 count as different.
template <class T>
bool sameBytes(const T& a, const T& b) {
  return std::memcmp(&a, &b, sizeof(T)) == 0;
}

} // namespace

// The translation cancels out. A uniform scale of 2 maps the diagonal to (2, 2), of length 2.828,
// and gives 2; scales of 3 and 1 give 3.162 / 1.414 = 2.236, so the result can lie below the
// larger axis scale.
float detail::maxScalingOf(const Mat3x2& m) {
  const float x0 = m._31, y0 = m._32;
  const float x1 = m._11 + m._21 + m._31, y1 = m._12 + m._22 + m._32;
  return std::hypot(x1 - x0, y1 - y0) / 1.4142135f;
}

SamplerState detail::nearestOf(const SamplerState& s) {
  // Filters from 0x80 on compare or reduce; below, the bits choose linear per stage.
  if (s.filter() >= 0x80) return s;
  // Clears only bits 16 to 23, the filter, where 0 means point in all three stages; the rest of
  // word0 and the border stay.
  return {s.word0 & ~0x00FF0000u, s.border};
}

Renderer2DCommandList::Renderer2DCommandList() {
  vsSamplers_.fill(SamplerState::RepeatLinear);
  psSamplers_.fill(SamplerState::RepeatLinear);
}

void Renderer2DCommandList::reset(const Texture& defaultTarget) {
  commands_.clear();
  record(Renderer2DCommand::Make(Type::Begin));
  recordTransform();
  record(Renderer2DCommand::Make(Type::SetDepthValue, depthValue_));
  record(Renderer2DCommand::Make(Type::SetBlendState, blendState_));
  recordedOpaque_ = false;
  record(Renderer2DCommand::Make(Type::SetRasterizerState, rasterizerState_));
  record(Renderer2DCommand::Make(Type::SetDepthStencilState, depthStencilState_));
  record(Renderer2DCommand::Make(Type::SetStencilRef, stencilRef_));
  record(Renderer2DCommand::Make(Type::SetScissorRect, scissorRect_));
  for (uint32 slot = 0; slot < Slots; ++slot)
    record(Renderer2DCommand::Make(Type::SetPSSampler,
                                   SamplerRecord{psSamplers_[slot].word0, psSamplers_[slot].border, slot}));
  // Slot 0 was just recorded as set, even if the last frame ended on the nearest variant;
  // recordPSSampler0 must compare with this record, not with last frame's.
  recordedPSSampler0_ = psSamplers_[0];
  recordedLevelZero_ = false;
  for (uint32 slot = 0; slot < Slots; ++slot)
    record(Renderer2DCommand::Make(Type::SetVSSampler,
                                   SamplerRecord{vsSamplers_[slot].word0, vsSamplers_[slot].border, slot}));

  renderTarget_ = defaultTarget;
  keptTextures_.clear();
  keptTextures_.push_back(noTexture_);
  for (uint32 slot = 0; slot < Slots; ++slot) {
    psTextureIds_[slot] = 0;
    record(Renderer2DCommand::Make(Type::SetPSTexture, TextureRecord{0, slot}));
  }
  // Otherwise psTexture0_ would still describe last frame's texture, and addDraw would judge
  // opacity and mip levels by it.
  readPSTexture0(noTexture_);
  for (uint32 slot = 0; slot < Slots; ++slot) {
    vsTextureIds_[slot] = 0;
    record(Renderer2DCommand::Make(Type::SetVSTexture, TextureRecord{0, slot}));
  }
  vsMode_ = VertexShaderMode2D::Unset;
  record(Renderer2DCommand::Make(Type::SetVSMode, vsMode_));
  keptVertexShaders_.clear();
  psMode_ = PixelShaderMode2D::Unset;
  record(Renderer2DCommand::Make(Type::SetPSMode, psMode_));
  keptPixelShaders_.clear();
  constantData_.clear();
  constantBuffers_.clear();
  // Stands for the batch that Renderer2DBuffer::resetFrame starts with; reserve adds one record
  // per further batch, so records and batches stay equal in number.
  record(Renderer2DCommand::Make(Type::NextBatch));
}

void Renderer2DCommandList::addDraw(uint32 indexCount, VertexShaderMode2D vsMode, PixelShaderMode2D psMode,
                                    bool texelExact, bool opaque) {
  // A custom shader may sample elsewhere or output any alpha, so both shortcuts below are limited
  // to the built-in programs.
  const bool builtin = vsMode_ != VertexShaderMode2D::Custom && psMode_ != PixelShaderMode2D::Custom;
  // A border the texture is sampled against keeps alpha 1 only where the border colour has it.
  const auto borderOpaque = [](const SamplerState& s) {
    return (s.addressU() != 4 && s.addressV() != 4) || (s.border >> 24) == 0xFF;
  };
  const bool opaquePixels = builtin && opaque && depthStencilState_.stencilOnly() == 0 &&
                            !rasterizerState_.antialiasedLines() &&
                            (psMode == PixelShaderMode2D::Shape ||
                             ((psMode == PixelShaderMode2D::Textured || psMode == PixelShaderMode2D::TexturedWhite) &&
                              psTexture0_.opaque && borderOpaque(psSamplers_[0])));
  bool recorded = recordPSSampler0(texelExact && builtin);
  // A custom shader overrides the mode a shape passes until resetVS; the pixel stage below works
  // the same way with resetPS.
  if (vsMode != vsMode_ && vsMode_ != VertexShaderMode2D::Custom) {
    vsMode_ = vsMode;
    record(Renderer2DCommand::Make(Type::SetVSMode, vsMode));
    recorded = true;
  }
  if (psMode != psMode_ && psMode_ != PixelShaderMode2D::Custom) {
    psMode_ = psMode;
    record(Renderer2DCommand::Make(Type::SetPSMode, psMode));
    recorded = true;
  }
  // recordBlend stands on the left so that it runs even when something was already recorded; on
  // the right, || would skip it and the draw would get a stale blend state.
  recorded = recordBlend(opaquePixels) || recorded;
  // Merging relies on shapes writing their indices behind each other: two shapes of 6 indices
  // become one Draw of 12. A setter's record or a NextBatch in between leaves another type at the
  // back and ends the run.
  if (!recorded && !commands_.empty() && commands_.back().type == Type::Draw)
    commands_.back() =
        Renderer2DCommand::Make(Type::Draw, DrawRecord{commands_.back().as<DrawRecord>().indexCount + indexCount});
  else
    record(Renderer2DCommand::Make(Type::Draw, DrawRecord{indexCount}));
}

// Sampler 0 and the blend state go back to what was set, since an earlier addDraw may have left
// the nearest or opaque variant. DrawQuads records are not merged.
bool Renderer2DCommandList::addQuads(uint32 indexCount, PixelShaderMode2D psMode) {
  if (vsMode_ != VertexShaderMode2D::Custom) return false;
  recordPSSampler0(false);
  recordBlend(false);
  if (psMode != psMode_ && psMode_ != PixelShaderMode2D::Custom) {
    psMode_ = psMode;
    record(Renderer2DCommand::Make(Type::SetPSMode, psMode));
  }
  record(Renderer2DCommand::Make(Type::DrawQuads, DrawRecord{indexCount}));
  return true;
}

// Compares with the last record, not the mirror. With a linear sampler set, a first texel-exact
// draw records the point variant, a second one nothing, and a scaled draw after them the linear
// sampler again.
bool Renderer2DCommandList::recordPSSampler0(bool nearest) {
  const SamplerState sampler = nearest ? detail::nearestOf(psSamplers_[0]) : psSamplers_[0];
  // Only a mipped texture has levels to choose from; a comparison or other special filter keeps
  // its levels as set.
  const bool levelZero = nearest && psTexture0_.mipped && sampler.filter() < 0x80;
  if (sampler == recordedPSSampler0_ && levelZero == recordedLevelZero_) return false;
  recordedPSSampler0_ = sampler;
  recordedLevelZero_ = levelZero;
  record(Renderer2DCommand::Make(Type::SetPSSampler,
                                 SamplerRecord{sampler.word0, sampler.border, 0, levelZero ? 1u : 0u}));
  return true;
}

bool Renderer2DCommandList::recordBlend(bool opaque) {
  // A negative mask marks a blend state that even an opaque draw must keep.
  const bool asOpaque = opaque && detail::OpaqueWriteMask(blendState_) >= 0;
  if (asOpaque == recordedOpaque_) return false;
  recordedOpaque_ = asOpaque;
  record(Renderer2DCommand::Make(Type::SetBlendState, BlendRecord{blendState_.value, asOpaque ? 1u : 0u}));
  return true;
}

void Renderer2DCommandList::readPSTexture0(const Texture& texture) {
  ITalvoTexture* textures = TalvoEngine::GetTexture();
  const TextureTraits traits = textures ? textures->getTraits(texture.id()) : TextureTraits{};
  psTexture0_ = {traits.size, traits.format, traits.mipped, traits.opaque};
}

void Renderer2DCommandList::nextBatch() { record(Renderer2DCommand::Make(Type::NextBatch)); }

void Renderer2DCommandList::recordTransform() { record(Renderer2DCommand::Make(Type::SetTransform, transform_)); }

void Renderer2DCommandList::setTransform(const Mat3x2& m) {
  if (sameBytes(m, transform_)) return;
  transform_ = m;
  maxScaling_ = detail::maxScalingOf(m);
  recordTransform();
}

void Renderer2DCommandList::setDepthValue(uint16 value) {
  if (value == depthValue_) return;
  depthValue_ = value;
  record(Renderer2DCommand::Make(Type::SetDepthValue, value));
}

void Renderer2DCommandList::setBlendState(const BlendState& state) {
  if (state == blendState_) return;
  blendState_ = state;
  // The record below sets the state as it is. Were the flag left true, the next opaque draw would
  // find nothing to change and be drawn blended.
  recordedOpaque_ = false;
  record(Renderer2DCommand::Make(Type::SetBlendState, state));
}

void Renderer2DCommandList::setRasterizerState(const RasterizerState& state) {
  if (state == rasterizerState_) return;
  rasterizerState_ = state;
  record(Renderer2DCommand::Make(Type::SetRasterizerState, state));
}

void Renderer2DCommandList::setDepthStencilState(const DepthStencilState& state) {
  if (state == depthStencilState_) return;
  const bool flagChanges = state.stencilOnly() != depthStencilState_.stencilOnly();
  depthStencilState_ = state;
  record(Renderer2DCommand::Make(Type::SetDepthStencilState, state));
  // The flag also bears on the pixel stage, so the mode is recorded again, after the new state,
  // although psMode_ is the same; addDraw compares modes only and would leave it out.
  if (flagChanges) record(Renderer2DCommand::Make(Type::SetPSMode, psMode_));
}

void Renderer2DCommandList::setStencilRef(uint8 value) {
  if (value == stencilRef_) return;
  stencilRef_ = value;
  record(Renderer2DCommand::Make(Type::SetStencilRef, value));
}

void Renderer2DCommandList::setScissorRect(const Rect& rect) {
  if (rect == scissorRect_) return;
  scissorRect_ = rect;
  record(Renderer2DCommand::Make(Type::SetScissorRect, rect));
}

void Renderer2DCommandList::setVSSampler(uint32 slot, const SamplerState& state) {
  if (slot >= Slots || state == vsSamplers_[slot]) return;
  vsSamplers_[slot] = state;
  record(Renderer2DCommand::Make(Type::SetVSSampler, SamplerRecord{state.word0, state.border, slot}));
}

// For slot 0 only the mirror changes, so a sampler changed and set back between two draws leaves
// no record and does not stop them from merging.
void Renderer2DCommandList::setPSSampler(uint32 slot, const SamplerState& state) {
  if (slot >= Slots || state == psSamplers_[slot]) return;
  psSamplers_[slot] = state;
  if (slot == 0) {
    // The next draw records slot 0 as it needs it.
    return;
  }
  record(Renderer2DCommand::Make(Type::SetPSSampler, SamplerRecord{state.word0, state.border, slot}));
}

void Renderer2DCommandList::setVSTexture(uint32 slot, const Texture& texture) {
  if (slot >= Slots || texture.id() == vsTextureIds_[slot]) return;
  keptTextures_.push_back(texture);
  vsTextureIds_[slot] = texture.id();
  record(Renderer2DCommand::Make(Type::SetVSTexture, TextureRecord{texture.id(), slot}));
}

void Renderer2DCommandList::setPSTexture(uint32 slot, const Texture& texture) {
  if (slot >= Slots || texture.id() == psTextureIds_[slot]) return;
  keptTextures_.push_back(texture);
  psTextureIds_[slot] = texture.id();
  if (slot == 0) readPSTexture0(texture);
  record(Renderer2DCommand::Make(Type::SetPSTexture, TextureRecord{texture.id(), slot}));
}

void Renderer2DCommandList::setRenderTarget(const Texture& target) {
  // The default target given to reset counts as current: setting it first records nothing, while
  // returning to it from another target records its id.
  if (target.id() == renderTarget_.id()) return;
  keptTextures_.push_back(target);
  renderTarget_ = target;
  record(Renderer2DCommand::Make(Type::SetRenderTarget, ObjectRecord{target.id()}));
}

bool Renderer2DCommandList::setCustomVS(const VertexShader& shader) {
  if (vsMode_ == VertexShaderMode2D::Custom) return false;
  keptVertexShaders_.push_back(shader);
  vsMode_ = VertexShaderMode2D::Custom;
  record(Renderer2DCommand::Make(Type::SetCustomVS, ObjectRecord{shader.id()}));
  return true;
}

bool Renderer2DCommandList::setCustomPS(const PixelShader& shader) {
  if (psMode_ == PixelShaderMode2D::Custom) return false;
  keptPixelShaders_.push_back(shader);
  psMode_ = PixelShaderMode2D::Custom;
  record(Renderer2DCommand::Make(Type::SetCustomPS, ObjectRecord{shader.id()}));
  return true;
}

void Renderer2DCommandList::resetVS() {
  if (vsMode_ != VertexShaderMode2D::Custom) return;
  // Unset makes the next addDraw record its built-in mode; addQuads refuses from here on.
  vsMode_ = VertexShaderMode2D::Unset;
  record(Renderer2DCommand::Make(Type::SetVSMode, vsMode_));
}

void Renderer2DCommandList::resetPS() {
  if (psMode_ != PixelShaderMode2D::Custom) return;
  psMode_ = PixelShaderMode2D::Unset;
  record(Renderer2DCommand::Make(Type::SetPSMode, psMode_));
}

// Constants have no mirror: each accepted call records, even with equal data, and so ends a run of
// merged draws. The vectors are copied, so the caller may reuse its memory at once. Offsets count
// vectors, not bytes: after a first call with n = 4, the next starts at 4.
void Renderer2DCommandList::setConstantBuffer(uint32 stage, uint32 slot, const ConstantBufferBase& buffer,
                                              const void* data, uint32 n) {
  if (!RecordsConstants(data, n)) return;
  const uint32 offset = static_cast<uint32>(constantData_.size());
  const auto* vectors = static_cast<const Vector4*>(data);
  constantData_.insert(constantData_.end(), vectors, vectors + n);
  constantBuffers_.push_back(buffer);
  record(Renderer2DCommand::Make(Type::SetConstantBuffer, ConstantBufferRecord{stage, slot, offset, n}));
}

// 4096 vectors are 65536 bytes, the most a D3D11 shader can read through one constant buffer. With
// n = 0 a null pointer passes too, and the record names an empty range.
bool Renderer2DCommandList::RecordsConstants(const void* data, uint32 n) noexcept {
  return reinterpret_cast<std::uintptr_t>(data) % 16 == 0 && n <= MaxConstantVectors && (n == 0 || data);
}

} // namespace tlv
