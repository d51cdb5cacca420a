/*
 * Gathers the pointers a renderer draws with into one struct, either from a given graphics
 * component and tables or from the engine's own, and tells whether the set has gaps. The struct
 * holds plain pointers and owns none of what they point to.
 */
#include "graphics/RenderServices.hpp"

#include "graphics/CD3D11.hpp"
#include "services/TalvoEngine.hpp"

namespace tlv {

bool RenderServices::complete() const {
  return device && context && multiSample && targets && blend && rasterizer && depthStencil && samplers && shaders &&
         textures && layouts;
}

RenderServices ServicesOf(ITalvoGraphics& graphics, ITalvoShader* shaders, ITalvoTexture* textures,
                          ITalvoInputLayout* layouts) {
  RenderServices s;
  // Without a device both pointers stay null, so complete() is false; the other services are still
  // collected.
  if (const D3D11Device* device = graphics.getDevice()) {
    s.device = device->getDevice();
    s.context = device->getContext();
  }
  s.multiSample = graphics.getMultiSample();
  s.targets = graphics.getRenderTarget();
  s.blend = graphics.getBlendState();
  s.rasterizer = graphics.getRasterizerState();
  s.depthStencil = graphics.getDepthStencilState();
  s.samplers = graphics.getSamplerState();
  s.shaders = shaders;
  s.textures = textures;
  s.layouts = layouts;
  return s;
}

RenderServices EngineRenderServices() {
  ITalvoGraphics* graphics = TalvoEngine::GetGraphics();
  if (!graphics) return {};
  return ServicesOf(*graphics, TalvoEngine::GetShader(), TalvoEngine::GetTexture(), TalvoEngine::GetInputLayout());
}

} // namespace tlv
