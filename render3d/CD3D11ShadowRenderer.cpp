/*
 * Records shadow-casting meshes into a command list and replays them once per flush as depth into
 * the shadow target. Between flushes, drawMesh and the inherited state setters only append to
 * list_. flush binds what all the draws share, then hands the replay hooks that put the light's
 * matrix and the depth shaders in place of the recorded camera and the built-in modes. Without
 * complete services a flush draws nothing and only empties the list.
 */
#include "render3d/CD3D11ShadowRenderer.hpp"

#include "graphics/CD3D11.hpp"
#include "graphics/CD3D11InputLayout.hpp"
#include "graphics/CD3D11Shader.hpp"
#include "render3d/CD3D11DeferredRenderer.hpp"
#include "render3d/DeferredReplay.hpp"
#include "render3d/MeshInputLayout.hpp"

namespace tlv {

CD3D11ShadowRenderer::CD3D11ShadowRenderer() {
  // One Mat4x4, the light's view-projection; the pixel buffer below holds one Float4, the light's
  // eye.
  vsBuffer_.init(64);
  psBuffer_.init(16);
}

CD3D11ShadowRenderer::~CD3D11ShadowRenderer() = default;

bool CD3D11ShadowRenderer::init() { return init(EngineRender3DServices()); }

bool CD3D11ShadowRenderer::init(const Render3DServices& services) {
  services_ = services;
  if (!services_.complete()) return false;
  // The layout is made against the deferred renderer's mesh shader but flush draws with DepthVS,
  // so the two must keep matching vertex inputs.
  meshLayout_ = MeshInputLayout(services_.shaders->getBuiltinVS(CD3D11DeferredRenderer::MeshVS));
  if (meshLayout_.isEmpty()) return false;
  if (!instances_.create(*services_.device)) return false;
  list_.reset();
  return true;
}

void CD3D11ShadowRenderer::drawMesh(const Mesh& mesh, uint32 startIndex, uint32 indexCount, const Optional<Texture>&,
                                    const Mat4x4& world) {
  list_.drawMesh(mesh, startIndex, indexCount, nullptr, world, {1, 1, 1, 1});
}

void CD3D11ShadowRenderer::flush() {
  if (services_.complete()) {
    ITalvoShader* shaders = services_.shaders;
    services_.layouts->bind(meshLayout_);
    // Both buffers are bound before they hold this flush's values; the camera hook fills them when
    // the replay calls it.
    shaders->setConstantBuffer(ShaderStage::VS, 0, vsBuffer_);
    shaders->setConstantBuffer(ShaderStage::PS, 0, psBuffer_);
    services_.targets->bindShadowTarget();
    instances_.bind(*services_.context);
    services_.context->iaSetPrimitiveTopology(gpu::Topology::TriangleList);
    DeferredReplayHooks hooks;
    // The recorded camera gives way to the shadow light's, as it is at flush time.
    hooks.camera = [this](const Camera&) {
      viewProjection_ = shadow_.camera().shadowViewProjectionMatrix(1.0);
      vsBuffer_.update(&viewProjection_, sizeof viewProjection_);
      alignas(16) const Float4 eye{static_cast<float>(shadow_.eye.x), static_cast<float>(shadow_.eye.y),
                                   static_cast<float>(shadow_.eye.z), 0.0f};
      psBuffer_.update(&eye, sizeof eye);
    };
    hooks.builtinVS = [shaders](int32 mode) {
      if (mode == DeferredCommandList::VSBuiltin) shaders->setBuiltinVS(DepthVS);
    };
    hooks.builtinPS = [shaders](int32 mode) {
      if (mode == DeferredCommandList::PSDepth) shaders->setBuiltinPS(DepthPS);
    };
    ReplayDeferredList(list_, instances_, services_, hooks);
  }
  // Outside the condition, so that recorded draws do not pile up when the services are incomplete.
  list_.reset();
}

} // namespace tlv
