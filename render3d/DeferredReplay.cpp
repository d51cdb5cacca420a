#include "render3d/DeferredReplay.hpp"

#include <span>

#include "graphics/CD3D11.hpp"
#include "graphics/CD3D11InputLayout.hpp"
#include "graphics/CD3D11Shader.hpp"
#include "graphics/CTextureD3D11.hpp"
#include "render3d/CMeshD3D11.hpp"
#include "services/TalvoEngine.hpp"

namespace tlv {

int32 ReplayDeferredList(const DeferredCommandList& list, InstanceBuffer3D& instances, gpu::Context& context,
                         const DeferredReplayHooks& hooks) {
  namespace C = DeferredCommand;
  ITalvoGraphics* graphics = TalvoEngine::GetGraphics();
  ITalvoShader* shaders = TalvoEngine::GetShader();
  ITalvoTexture* textures = TalvoEngine::GetTexture();
  ITalvoMesh* meshes = TalvoEngine::GetMesh();
  if (!graphics || !shaders || !textures || !meshes) return 0;
  uint32 instancePosition = 0;
  int32 draws = 0;
  size_t constantRecord = 0;
  for (const Render3DCommand& c : list.commands()) {
    switch (c.type) {
    case C::InstanceBatch: instancePosition = static_cast<uint32>(instances.upload(context)); break;
    case C::Camera:
      if (c.p0 < list.cameras().size() && hooks.camera) hooks.camera(list.cameras()[c.p0]);
      break;
    case C::Mesh: meshes->bindBuffers(c.p0); break;
    case C::Draw:
      context.drawIndexedInstanced(c.p1, c.p2, c.p0, 0, instancePosition);
      instancePosition += c.p2;
      ++draws;
      break;
    case C::Blend: graphics->getBlendState()->set(BlendState(c.p0)); break;
    case C::Rasterizer: graphics->getRasterizerState()->set(RasterizerState(c.p0, static_cast<int32>(c.p1))); break;
    case C::DepthStencil: graphics->getDepthStencilState()->set(DepthStencilState(c.p0, c.p1)); break;
    case C::StencilRef: graphics->getDepthStencilState()->setStencilRef(static_cast<uint8>(c.p0 & 0xFF)); break;
    case C::Scissor:
      graphics->getRasterizerState()->setScissorRect(
          Rect{static_cast<int32>(c.p0), static_cast<int32>(c.p1), static_cast<int32>(c.p2), static_cast<int32>(c.p3)});
      break;
    case C::VSSampler: graphics->getSamplerState()->setVS(c.p2, SamplerState(c.p0, c.p1)); break;
    case C::PSSampler: graphics->getSamplerState()->setPS(c.p2, SamplerState(c.p0, c.p1)); break;
    case C::VSTexture: textures->setVS(c.p1, c.p0); break;
    case C::PSTexture: textures->setPS(c.p1, c.p0); break;
    case C::BuiltinVS:
      if (hooks.builtinVS) hooks.builtinVS(c.p0);
      break;
    case C::BuiltinPS:
      if (hooks.builtinPS) hooks.builtinPS(c.p0);
      break;
    case C::CustomVS: shaders->setVS(c.p0); break;
    case C::CustomPS: shaders->setPS(c.p0); break;
    case C::Constants: {
      if (constantRecord >= list.constantBuffers().size()) break;
      ConstantBufferBase buffer = list.constantBuffers()[constantRecord++];
      shaders->setConstantBuffer(c.p0 == 0 ? ShaderStage::VS : ShaderStage::PS, c.p1, buffer);
      if (uint64{c.p2} + c.p3 <= list.constantData().size())
        buffer.update(list.constantData().data() + c.p2, c.p3 * 16);
      break;
    }
    default: break;
    }
  }
  return draws;
}

} // namespace tlv
