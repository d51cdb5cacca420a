/*
 * Packs the constants of successive calls end to end in one vector array and keeps each call's
 * buffer, slot and range, so that apply can upload them in call order.
 */
#include "render3d/CPostEffect.hpp"

#include <cstdint>
#include <cstring>

#include "graphics/CD3D11Shader.hpp"
#include "services/TalvoEngine.hpp"

namespace tlv {

void CPostEffect::drop() {
  constants_.clear();
  bindings_.clear();
}

void CPostEffect::begin(const PixelShader& shader) {
  drop();
  shader_ = shader;
}

void CPostEffect::setConstant(int32 stage, uint32 slot, const ConstantBufferBase& buffer, const void* data,
                              uint32 count) {
  if (stage != 1 || !data || reinterpret_cast<std::uintptr_t>(data) % 16 != 0 || count > MaxVectors) return;
  const size_t first = constants_.size();
  constants_.resize(first + count);
  if (count) std::memcpy(constants_.data() + first, data, size_t{count} * sizeof(Vector));
  // first is an index because a later resize may move the array: with 3 vectors queued, a call of
  // 2 stores first 3 and count 2.
  bindings_.push_back({buffer, 1, static_cast<int32>(slot), static_cast<int32>(first), static_cast<int32>(count)});
}

void CPostEffect::end() {
  shader_ = PixelShader();
  drop();
}

void CPostEffect::apply(ITalvoShader& shaders) {
  shaders.setPS(shader_.id());
  for (Binding& b : bindings_) {
    shaders.setConstantBuffer(ShaderStage::PS, static_cast<uint32>(b.slot), b.buffer);
    // Refused when the size differs from the buffer's declared size.
    b.buffer.update(constants_.data() + b.first, static_cast<uint32>(b.count) * sizeof(Vector));
  }
  // The shader stays set, so later frames need only their constants queued again.
  drop();
}

} // namespace tlv
