/*
 * Dispatches a recorded command by its type, reads the payload as the record type the recorder
 * stored for it, and passes it to the matching service. Constants commands also depend on a
 * running counter into the list's buffers. One replay object must therefore see the list's
 * commands from the first, once each and in recorded order.
 */
#include "render3d/MeshStateReplay.hpp"

#include "graphics/CD3D11Shader.hpp"
#include "graphics/CTextureD3D11.hpp"
#include "graphics/StateCache.hpp"

namespace tlv {

template <class Type>
bool MeshStateReplay<Type>::replay(const Render3DCommand<Type>& c) {
  switch (c.type) {
  case Type::Blend: s_.blend->set(c.template as<BlendState>()); return true;
  case Type::Rasterizer: s_.rasterizer->set(c.template as<RasterizerState>()); return true;
  case Type::DepthStencil: s_.depthStencil->set(c.template as<DepthStencilState>()); return true;
  case Type::StencilRef: s_.depthStencil->setStencilRef(c.template as<uint8>()); return true;
  case Type::Scissor: s_.rasterizer->setScissorRect(c.template as<Rect>()); return true;
  case Type::VSSampler: setSampler(ShaderStage::VS, c.template as<SamplerRecord>()); return true;
  case Type::PSSampler: setSampler(ShaderStage::PS, c.template as<SamplerRecord>()); return true;
  case Type::VSTexture: setTexture(ShaderStage::VS, c.template as<TextureRecord>()); return true;
  case Type::PSTexture: setTexture(ShaderStage::PS, c.template as<TextureRecord>()); return true;
  case Type::CustomVS: s_.shaders->setVS(c.template as<ObjectRecord>().id); return true;
  case Type::CustomPS: s_.shaders->setPS(c.template as<ObjectRecord>().id); return true;
  case Type::Constants: bindConstants(c.template as<ConstantBufferRecord>()); return true;
  // BuiltinVS and BuiltinPS, which the recorder also writes, end up here, so false leaves the
  // choice of a built-in shader to the caller.
  default: return false;
  }
}

template <class Type>
void MeshStateReplay<Type>::setSampler(ShaderStage stage, const SamplerRecord& r) {
  const SamplerState state(r.word0, r.border);
  if (stage == ShaderStage::VS)
    s_.samplers->setVS(r.slot, state);
  else
    s_.samplers->setPS(r.slot, state);
}

template <class Type>
void MeshStateReplay<Type>::setTexture(ShaderStage stage, const TextureRecord& r) {
  if (stage == ShaderStage::VS)
    s_.textures->setVS(r.slot, r.texture);
  else
    s_.textures->setPS(r.slot, r.texture);
}

template <class Type>
void MeshStateReplay<Type>::bindConstants(const ConstantBufferRecord& r) {
  if (constantRecord_ >= list_.constantBuffers().size()) return;
  ConstantBufferBase buffer = list_.constantBuffers()[constantRecord_++];
  // The recorder stores the stage unchecked; here 0 means the vertex shader and any other value
  // the pixel shader.
  s_.shaders->setConstantBuffer(r.stage == 0 ? ShaderStage::VS : ShaderStage::PS, r.slot, buffer);
  // The sum is made in 64 bits because in uint32 an offset of 0xFFFFFFFF plus 1 would wrap to 0
  // and pass. A range past the data leaves the buffer bound without an upload. Counts are 16-byte
  // vectors, so 3 uploads 48 bytes.
  if (uint64{r.offset} + r.count <= list_.constantData().size())
    buffer.update(list_.constantData().data() + r.offset, r.count * 16);
}

template class MeshStateReplay<ForwardCommandType>;
template class MeshStateReplay<DeferredCommandType>;

} // namespace tlv
