#include "render3d/CD3D11ShadowRenderer.hpp"

#include "graphics/CD3D11.hpp"
#include "graphics/CD3D11InputLayout.hpp"
#include "graphics/CD3D11Shader.hpp"
#include "render3d/DeferredReplay.hpp"
#include "services/TalvoEngine.hpp"

namespace tlv {

CD3D11ShadowRenderer::CD3D11ShadowRenderer() {
  vsBuffer_.init(64);
  psBuffer_.init(16);
}

CD3D11ShadowRenderer::~CD3D11ShadowRenderer() = default;

bool CD3D11ShadowRenderer::init() {
  ITalvoGraphics* graphics = TalvoEngine::GetGraphics();
  ITalvoShader* shaders = TalvoEngine::GetShader();
  if (!graphics || !graphics->getDevice() || !shaders) return false;
  device_ = graphics->getDevice()->getDevice();
  context_ = graphics->getDevice()->getContext();
  if (!device_ || !context_) return false;
  meshLayout_ = MeshInputLayout(shaders->getBuiltinVS(2));
  if (meshLayout_.isEmpty()) return false;
  if (!instances_.create(*device_)) return false;
  list_.reset();
  return true;
}

void CD3D11ShadowRenderer::drawMesh(const Mesh& mesh, uint32 startIndex, uint32 indexCount, const Optional<Texture>&,
                                    const Mat4x4& world) {
  list_.drawMesh(mesh, startIndex, indexCount, nullptr, world, {1, 1, 1, 1});
}

void CD3D11ShadowRenderer::flush() {
  ITalvoGraphics* graphics = TalvoEngine::GetGraphics();
  ITalvoShader* shaders = TalvoEngine::GetShader();
  ITalvoInputLayout* layouts = TalvoEngine::GetInputLayout();
  D3D11RenderTarget* targets = graphics ? graphics->getRenderTarget() : nullptr;
  if (context_ && shaders && layouts && targets) {
    layouts->bind(meshLayout_);
    shaders->setConstantBuffer(ShaderStage::VS, 0, vsBuffer_);
    shaders->setConstantBuffer(ShaderStage::PS, 0, psBuffer_);
    targets->bindShadowTarget();
    instances_.bind(*context_);
    context_->iaSetPrimitiveTopology(gpu::Topology::TriangleList);
    DeferredReplayHooks hooks;
    // The recorded camera gives way to the shadow light's, as it is at flush time.
    hooks.camera = [this](const Camera&) {
      viewProjection_ = shadow_.camera().shadowViewProjectionMatrix(1.0);
      vsBuffer_.update(&viewProjection_, sizeof viewProjection_);
      alignas(16) const Float4 eye{static_cast<float>(shadow_.eye.x), static_cast<float>(shadow_.eye.y),
                                   static_cast<float>(shadow_.eye.z), 0.0f};
      psBuffer_.update(&eye, sizeof eye);
    };
    hooks.builtinVS = [shaders](uint32 mode) {
      if (mode == 0) shaders->setBuiltinVS(DepthVS);
    };
    hooks.builtinPS = [shaders](uint32 mode) {
      if (mode == 0) shaders->setBuiltinPS(DepthPS);
    };
    ReplayDeferredList(list_, instances_, *context_, hooks);
  }
  list_.reset();
}

} // namespace tlv
