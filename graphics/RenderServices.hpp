#pragma once
// tlv::RenderServices: what a replay draws with: the device and its immediate context, the
// multisample setting, the render targets, the four state caches and the shader, texture and
// input-layout tables. A renderer takes them at initialisation and draws with nothing else; a
// test hands in its own.
namespace tlv {

namespace gpu {
class Device;
class Context;
} // namespace gpu

class ITalvoGraphics;
class ITalvoShader;
class ITalvoTexture;
class ITalvoInputLayout;
class D3D11RenderTarget;
class D3D11BlendState;
class D3D11RasterizerState;
class D3D11DepthStencilState;
class D3D11SamplerState;
struct D3D11MultiSample;

struct RenderServices {
  gpu::Device* device = nullptr;
  gpu::Context* context = nullptr;
  const D3D11MultiSample* multiSample = nullptr;
  D3D11RenderTarget* targets = nullptr;
  D3D11BlendState* blend = nullptr;
  D3D11RasterizerState* rasterizer = nullptr;
  D3D11DepthStencilState* depthStencil = nullptr;
  D3D11SamplerState* samplers = nullptr;
  ITalvoShader* shaders = nullptr;
  ITalvoTexture* textures = nullptr;
  ITalvoInputLayout* layouts = nullptr;

  // Every service is there.
  bool complete() const;
};

// The graphics component's device, setting, targets and caches, with the tables given.
RenderServices ServicesOf(ITalvoGraphics& graphics, ITalvoShader* shaders, ITalvoTexture* textures,
                          ITalvoInputLayout* layouts);
// The engine's: its graphics component and tables (empty without a graphics component).
RenderServices EngineRenderServices();

} // namespace tlv
