/*
 * Records mesh draws and replays them once a frame into the G-buffer, then lights that buffer and
 * composes the result in two full-screen passes. Draws and cameras go into a command list as they
 * are made, while lights, fog, ambient colour and shadow parameters are plain members read when
 * the lighting runs. The flush has to come before the lighting pass of the same frame, because it
 * fills the G-buffer and notes whether depth can tell drawn pixels from background. Lighting then
 * picks a pixel program by fog mode and shadow, and composition follows with the fog colour.
 */
#include "render3d/CD3D11DeferredRenderer.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "core/Format.hpp"
#include "graphics/CD3D11.hpp"
#include "graphics/CD3D11InputLayout.hpp"
#include "graphics/CD3D11Shader.hpp"
#include "render3d/CFullScreenTriangle.hpp"
#include "render3d/CMeshD3D11.hpp"
#include "render3d/DeferredReplay.hpp"
#include "render3d/DrawAreas.hpp"
#include "render3d/MeshInputLayout.hpp"
#include "services/ITalvoProfiler.hpp"
#include "services/TalvoEngine.hpp"
#include "services/Window.hpp"

namespace tlv {

namespace {

float f(double d) { return static_cast<float>(d); }

// A channel raised to 2.2; what the power cannot take (below 0, NaN) is 0, so a bad colour
// darkens instead of making every lit pixel NaN, and the result stays a finite float.
float linearChannel(double c) {
  if (!(c > 0.0)) return 0.0f;
  return f(std::min(std::pow(c, 2.2), static_cast<double>(std::numeric_limits<float>::max())));
}

// r, g and b raised to 2.2, the given alpha.
Float4 linear(const ColorF& c, double alpha) {
  return {linearChannel(c.r), linearChannel(c.g), linearChannel(c.b), f(alpha)};
}

// Divides in double and narrows at the end. A zero vector stays zero instead of becoming NaN. The
// default light's (0.1, 0.5, -0.9) has length 1.034 and gives about (0.097, 0.483, -0.870).
Float3 unit(const Vec3& v) {
  const double n = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  if (n == 0) return {0, 0, 0};
  return {f(v.x / n), f(v.y / n), f(v.z / n)};
}

} // namespace

// The literal sizes match what is uploaded later: 64 bytes for one view-projection matrix, 16 for
// the eye position and 16 for the fog colour.
CD3D11DeferredRenderer::CD3D11DeferredRenderer() {
  meshVSBuffer_.init(64);
  meshPSBuffer_.init(16);
  lightingVSBuffer_.init(sizeof(LightingVSConstants));
  lightingPSBuffer_.init(sizeof(LightingPSConstants));
  compositionBuffer_.init(16);
}

CD3D11DeferredRenderer::~CD3D11DeferredRenderer() = default;

bool CD3D11DeferredRenderer::init() { return init(EngineRender3DServices()); }

// The services are stored before they are checked, so they stay set after a failure; this is why
// flush tests complete() again. A second init restores light 0 but leaves the other lights as they
// were set.
bool CD3D11DeferredRenderer::init(const Render3DServices& services) {
  services_ = services;
  if (!services_.complete()) return false;
  meshLayout_ = MeshInputLayout(services_.shaders->getBuiltinVS(MeshVS));
  if (meshLayout_.isEmpty()) return false;
  if (!instances_.create(*services_.device)) return false;
  list_.reset();
  lights_[0] = Light{ColorF(1, 1, 1, 1), {0, 0, 0}, {0.1, 0.5, -0.9}, {0, 0, 0}, 1};
  // The default camera's matrices for the scene as it is now, so the cursor ray is right from the
  // first frame, before any resize or camera.
  const Size scene = services_.targets->sceneSize();
  // An empty scene is skipped because setTargetSize divides by the height; the matrices then keep
  // their previous values, identity at first.
  if (scene.width > 0 && scene.height > 0) setTargetSize(scene);
  return true;
}

void CD3D11DeferredRenderer::drawMesh(const Mesh& mesh, uint32 startIndex, uint32 indexCount,
                                      const Optional<Texture>& texture, const Mat4x4& world, const ColorF& color) {
  // The colour's own alpha is dropped and 1 recorded in its place. A missing texture is passed on
  // as a null pointer.
  list_.drawMesh(mesh, startIndex, indexCount, texture ? &*texture : nullptr, world, linear(color, 1.0));
}

void CD3D11DeferredRenderer::setCamera(const Camera& camera) {
  list_.setCamera(camera);
  const double aspect = Window::AspectRatio();
  matrices_[0] = camera.viewProjectionMatrix(aspect);
  matrices_[1] = camera.inverseViewProjectionMatrix(aspect);
}

// Records nothing: only the matrices handed out by getMatrices change, and the replay computes its
// own from the recorded cameras. The height must not be zero.
void CD3D11DeferredRenderer::setTargetSize(const Size& size) {
  const double aspect = static_cast<double>(size.width) / static_cast<double>(size.height);
  const Camera& camera = list_.getCamera();
  matrices_[0] = camera.viewProjectionMatrix(aspect);
  matrices_[1] = camera.inverseViewProjectionMatrix(aspect);
}

void CD3D11DeferredRenderer::setLight(int32 index, const Light& light) {
  if (index < 0 || index >= MaxLights) return;
  lights_[static_cast<size_t>(index)] = light;
}

const Light& CD3D11DeferredRenderer::getLight(int32 index) const {
  // Static because the function returns a reference, which must outlive the call.
  static const Light off;
  return index < 0 || index >= MaxLights ? off : lights_[static_cast<size_t>(index)];
}

// With incomplete services nothing is drawn, but the list is still reset and zero draws reported,
// so recorded commands never pile up across frames.
void CD3D11DeferredRenderer::flush() {
  int32 draws = 0;
  if (services_.complete()) {
    ITalvoShader* shaders = services_.shaders;
    services_.layouts->bind(meshLayout_);
    shaders->setConstantBuffer(ShaderStage::VS, 0, meshVSBuffer_);
    shaders->setConstantBuffer(ShaderStage::PS, 0, meshPSBuffer_);
    services_.targets->bindGBuffer();
    instances_.bind(*services_.context);
    services_.context->iaSetPrimitiveTopology(gpu::Topology::TriangleList);
    // Where the 3D image's pass uses them, the window area of each draw of the mesh program. The
    // hooks hold two pointers at most: std::function keeps them without the heap.
    struct Drawn {
      Mat4x4 viewProjection = Mat4x4::Identity();
      bool meshVS = false;
      ITalvoShader* shaders;
    } drawn{Mat4x4::Identity(), false, shaders};
    const bool areas = services_.triangle && services_.triangle->drawCoverage() != DrawCoverage::None;
    DeferredReplayHooks hooks;
    // Runs at each camera the replay meets, so later draws use the new constants. The aspect ratio
    // is the window's at replay time, not at recording time. The matrix is also kept for the draw
    // areas that follow.
    hooks.camera = [this, &drawn](const Camera& camera) {
      const Mat4x4 viewProjection = camera.viewProjectionMatrix(Window::AspectRatio());
      drawn.viewProjection = viewProjection;
      meshVSBuffer_.update(&viewProjection, sizeof viewProjection);
      alignas(16) const Float4 eye{f(camera.eye.x), f(camera.eye.y), f(camera.eye.z), 0.0f};
      meshPSBuffer_.update(&eye, sizeof eye);
    };
    hooks.builtinVS = [&drawn](int32 mode) {
      drawn.meshVS = mode == DeferredCommandList::VSBuiltin;
      if (drawn.meshVS) drawn.shaders->setBuiltinVS(MeshVS);
    };
    if (areas)
      hooks.drawn = [this, &drawn](uint32 mesh, uint32 first, uint32 count, bool customVS) {
        D3D11RenderTarget& targets = *services_.targets;
        // The mesh's bounding box bounds the picture only under the built-in mesh program with the
        // known matrix; a custom vertex program may move vertices anywhere, so the whole target is
        // marked.
        if (customVS || !drawn.meshVS) {
          targets.markDrawnEverywhere();
          return;
        }
        MarkInstanceAreas(targets, services_.meshes->boundingBox(mesh), instances_, first, count, drawn.viewProjection,
                          targets.viewport());
      };
    hooks.builtinPS = [shaders](int32 mode) {
      if (mode == DeferredCommandList::PSUntextured) shaders->setBuiltinPS(UntexturedPS);
      if (mode == DeferredCommandList::PSTextured) shaders->setBuiltinPS(TexturedPS);
    };
    draws = ReplayDeferredList(list_, instances_, services_, hooks);
    // Without per-draw areas no draw hook was installed, so the whole target is marked once here.
    if (!areas) services_.targets->markDrawnEverywhere();
  }
  // Must read the commands before the reset below. One recorded state with the depth test or depth
  // writes off is enough to make this false for the frame, since Direct3D writes no depth with the
  // test disabled and such a mesh would look like background.
  depthMarksDrawn_ = std::ranges::none_of(list_.commands(), [](const auto& c) {
    if (c.type != DeferredCommandType::DepthStencil) return false;
    const DepthStencilState s = c.template as<DepthStencilState>();
    return s.depthEnable() == 0 || s.depthWriteMask() == 0;
  });
  list_.reset();
  if (ITalvoProfiler* profiler = TalvoEngine::GetProfiler()) profiler->addDeferredDrawCalls(draws);
}

void CD3D11DeferredRenderer::drawLighting(bool shadows) {
  ITalvoShader* shaders = services_.shaders;
  D3D11RenderTarget* targets = services_.targets;
  if (!shaders || !targets) return;
  shaders->setBuiltinVS(LightingVS);
  shaders->setConstantBuffer(ShaderStage::VS, 0, lightingVSBuffer_);
  const Camera& camera = list_.getCamera();
  const Size scene = targets->sceneSize();
  lightingVS_.viewMatrix = camera.viewMatrix();
  // Degrees become radians and are halved: a p0 of 60 gives tan(30°), about 0.577.
  lightingVS_.tanHalfFOV = f(std::tan(camera.p0 * std::numbers::pi / 180.0 * 0.5));
  lightingVS_.viewAspect = static_cast<float>(scene.width) / static_cast<float>(scene.height);
  lightingVSBuffer_.update(&lightingVS_, sizeof lightingVS_);

  shaders->setConstantBuffer(ShaderStage::PS, 0, lightingPSBuffer_);
  LightingPSConstants& c = lightingPS_;
  // Two passes pack the directional lights (type 1) first and the type 2 lights after them, so one
  // index splits the array. With type 2 in slots 0 and 5 and type 1 in slot 3, the entries are 3,
  // 0, 5 with counts 1 and 3. Each light takes at most one entry, so 128 suffice; entries past the
  // count keep values of earlier frames.
  uint32 entry = 0;
  for (const Light& light : lights_) {
    if (light.type != 1) continue;
    const Float3 d = unit(light.direction);
    // A directional light carries its unit direction in the position field.
    c.lights[entry].position = {d.x, d.y, d.z, 0.0f};
    c.lights[entry].diffuseColor = linear(light.diffuse, 0.0);
    ++entry;
  }
  const uint32 directional = entry;
  for (const Light& light : lights_) {
    if (light.type != 2) continue;
    c.lights[entry].position = {f(light.position.x), f(light.position.y), f(light.position.z), 0.0f};
    c.lights[entry].diffuseColor = linear(light.diffuse, 0.0);
    c.lights[entry].attenuation = {f(light.attenuation.x), f(light.attenuation.y), f(light.attenuation.z), 0.0f};
    ++entry;
  }
  c.ambientColor = linear(ambient_, 0.0);
  c.cameraPosition = {f(camera.eye.x), f(camera.eye.y), f(camera.eye.z)};
  c.numberOfDirectionalLights = directional;
  c.numberOfLights = entry;
  c.fogParam = {f(fog_.params[0]), f(fog_.params[1]), f(fog_.params[2]), f(fog_.params[3])};
  c.hasShadowLight = shadows && shadow_.enabled != 0 ? 1 : 0;
  // Without a shadow the same program minus its shadow block: the same pixels, sooner. With one,
  // that program gives the background (no normal, so no direct light to shadow) its pixels too.
  const bool fogKnown = fog_.mode >= 0 && fog_.mode <= 4;
  const uint32 mode = fogKnown ? static_cast<uint32>(fog_.mode) : 0;
  // Asked for in shadowed frames too, as the background may be lit with it. If it failed to load,
  // the pointer becomes null and the built-in program serves instead: fog mode 2 binds 14 + 2 =
  // 16.
  const PixelShader* shadowless = fogKnown ? &shadowlessProgram(mode) : nullptr;
  if (shadowless && shadowless->isEmpty()) shadowless = nullptr;
  // Splitting the pass pays only with a shadow, and is right only if each mesh wrote depth and the
  // light target can test against it; otherwise one pass covers everything.
  const bool apart = c.hasShadowLight && shadowless && backgroundApart_ && depthMarksDrawn_ &&
                     targets->lightAccumulationTestsDepth() && services_.triangle;
  if (fogKnown) {
    if (shadowless && !c.hasShadowLight)
      shaders->setPS(shadowless->id());
    else
      shaders->setBuiltinPS(LightingPS + mode);
  }
  if (c.hasShadowLight) {
    const Camera light = shadow_.camera();
    c.shadowLightNormal = unit(shadow_.focus - shadow_.eye);
    c.lightViewProjectionMatrix = light.shadowViewProjectionMatrix(1.0);
    const Size map = targets->shadowTexture().size();
    // Half a texel in texture coordinates: 0.5 / 1024, about 0.00049, for a map 1024 wide.
    c.shadowTextureUVDelta = {0.5f / static_cast<float>(map.width), 0.5f / static_cast<float>(map.height)};
  }
  // Uploaded once, after all fields are set; both halves of a split pass read these same
  // constants.
  lightingPSBuffer_.update(&lightingPS_, sizeof lightingPS_);
  if (!services_.triangle) return;
  if (!apart) {
    services_.triangle->drawDeferredLighting();
    return;
  }
  services_.triangle->drawDeferredLighting(LightingArea::Drawn);
  // Only the pixel program changes between the two areas; the drawn pixels had to be lit first
  // with the shadowed one bound above.
  shaders->setPS(shadowless->id());
  services_.triangle->drawDeferredLighting(LightingArea::Background);
}

const PixelShader& CD3D11DeferredRenderer::shadowlessProgram(uint32 mode) {
  // Made at the first frame that needs it (once, even if it fails), not with the renderer.
  if (!(shadowlessTried_ & (1u << mode))) {
    // One bit per fog mode, set before loading so that a failed program is not loaded again each
    // frame. Mode 3 uses bit 8 and resource 64844.
    shadowlessTried_ |= 1u << mode;
    shadowlessLighting_[mode] = PixelShader(tlv::Format(u"/", ShadowlessLightingResource + mode));
  }
  return shadowlessLighting_[mode];
}

void CD3D11DeferredRenderer::drawComposition() {
  ITalvoShader* shaders = services_.shaders;
  if (!shaders) return;
  shaders->setBuiltinPS(CompositionPS);
  shaders->setConstantBuffer(ShaderStage::PS, 0, compositionBuffer_);
  // Only red, green and blue are raised to 2.2; the fog's alpha goes through unchanged.
  alignas(16) const Float4 fogColor = linear(fog_.color, fog_.color.a);
  compositionBuffer_.update(&fogColor, sizeof fogColor);
  if (services_.triangle) services_.triangle->drawDeferredComposition();
}

} // namespace tlv
