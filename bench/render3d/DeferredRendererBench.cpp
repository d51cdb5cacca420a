// The deferred renderer on OpenGL (llvmpipe) at 800 x 600, pacing off: frames of N unit cubes
// (optionally each also drawn by the shadow renderer) with the deferred draw calls per frame,
// against the same frame in raw OpenGL on the engine's context: one instanced draw into three
// targets of the G-buffer formats with depth (after one depth-only instanced draw into a
// 1024 x 1024 map), one lighting pass with one directional light, one composition pass, one copy
// to an 800 x 600 target and a waiting read-back. A third frame drives the engine's GPU layer
// with the engine's own programs and passes, which parts the renderers' cost from the layer's.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "app/CProfiler.hpp"
#include "graphics/CD3D11.hpp"
#include "graphics/CD3D11Shader.hpp"
#include "graphics/RenderTextureViews.hpp"
#include "render3d/CD3D11DeferredRenderer.hpp"
#include "render3d/CD3D11ShadowRenderer.hpp"
#include "render3d/CFullScreenTriangle.hpp"
#include "render3d/CPrimitive.hpp"
#include "render3d/MeshData.hpp"
#include "services/TalvoEngine.hpp"

#include "bench/CountingAllocator.hpp"
#include "bench/render3d/Engine3D.hpp"
#include "bench/render3d/RawGL.hpp"

namespace tlv {
namespace {

using bench::cubeAt;

// The accessors dereference the engine's global renderers, so each benchmark tests `ready` before
// it calls them.
struct Engine : bench::Engine3D {
  IDeferredRenderer& deferred() { return *TalvoEngine::GetDeferredRenderer(); }
  IShadowRenderer& shadow() { return *TalvoEngine::GetShadowRenderer(); }
};

// Shared by all three kinds of frame. The eye at z = -60 and the 60 degree field of view are also
// written out as plain numbers in the two reference frames below, so a change here has to be
// carried over there.
const Camera kCamera = Camera::Perspective({0, 0, -60}, {0, 0, 0}, {0, 1, 0}, 60, 0.1, 1000);

// A frame: clear, N drawMesh (and N shadow drawMesh), the graphics flush, present and a waiting
// capture; with the default anti-aliasing of the 3D image (1) or none (0).
void DeferredCubeFrames(benchmark::State& state) {
  Engine e;
  if (!e.ready) {
    state.SkipWithError("no OpenGL device");
    return;
  }
  const int n = static_cast<int>(state.range(0));
  const bool shadows = state.range(1) != 0;
  e.deferred().setAntiAliasing(static_cast<int32>(state.range(2)));
  e.deferred().setCamera(kCamera);
  const Mesh& cube = e.cube();
  const ColorF colour(0.8, 0.4, 0.2, 1);
  // One call per cube and renderer: with N = 70000 and shadows a frame makes 140000 drawMesh
  // calls, and their cost on the calling thread is part of the time. The flush comes before
  // present and capture, so that the picture they handle holds this frame's meshes.
  const auto frame = [&] {
    e.graphics().clear();
    for (int i = 0; i < n; ++i) {
      e.deferred().drawMesh(cube, 0, cube.indexCount(), none, cubeAt(i), colour);
      if (shadows) e.shadow().drawMesh(cube, 0, cube.indexCount(), none, cubeAt(i));
    }
    e.graphics().flush();
    e.graphics().present();
    e.graphics().getSwapChain()->captureScreen();
  };
  bench::timeCountedFrames(state, frame, 0, "deferred draws/frame");
}
// Twelve runs: three counts, shadows off and on, anti-aliasing on and off. llvmpipe rasterises on
// worker threads, so the CPU time is taken for the whole process and the iterations are paced by
// wall time.
BENCHMARK(DeferredCubeFrames)
    ->ArgNames({"N", "shadows", "antialiasing"})
    ->ArgsProduct({{100, 1000, 70000}, {0, 1}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

// The instance matrix arrives as four vec4 attributes, since one attribute holds at most four
// floats, and becomes the columns of `world`. Normals go through the upper 3x3 part alone, which
// is right for rotation and uniform scale; a non-uniform scale would need the inverse transpose.
constexpr const char* kGBufferVS = R"(#version 450
layout(location = 0) in vec3 position;
layout(location = 1) in vec3 normal;
layout(location = 3) in vec4 m0;
layout(location = 4) in vec4 m1;
layout(location = 5) in vec4 m2;
layout(location = 6) in vec4 m3;
layout(location = 7) in vec4 colour;
layout(location = 0) uniform mat4 viewProjection;
out vec3 vWorld;
out vec3 vNormal;
out vec4 vColour;
void main() {
  const mat4 world = mat4(m0, m1, m2, m3);
  const vec4 p = world * vec4(position, 1.0);
  gl_Position = viewProjection * p;
  vWorld = p.xyz;
  vNormal = mat3(world) * normal;
  vColour = colour;
})";
// `depth` is the straight distance from the eye, not the projected z, because the lighting shader
// walks that length along a normalised ray. The output locations 0, 1 and 2 must keep the order in
// which the G-buffer framebuffer lists its textures.
constexpr const char* kGBufferFS = R"(#version 450
layout(location = 1) uniform vec3 eye;
in vec3 vWorld;
in vec3 vNormal;
in vec4 vColour;
layout(location = 0) out vec4 albedo;
layout(location = 1) out float depth;
layout(location = 2) out vec4 normal;
void main() {
  albedo = vec4(vColour.rgb, 1.0);
  depth = distance(vWorld, eye);
  normal = vec4(normalize(vNormal), 0.0);
})";
// Takes position and matrix from the same locations as the G-buffer shader, so one vertex array
// serves both instanced draws.
constexpr const char* kShadowVS = R"(#version 450
layout(location = 0) in vec3 position;
layout(location = 3) in vec4 m0;
layout(location = 4) in vec4 m1;
layout(location = 5) in vec4 m2;
layout(location = 6) in vec4 m3;
layout(location = 0) uniform mat4 lightViewProjection;
void main() { gl_Position = lightViewProjection * (mat4(m0, m1, m2, m3) * vec4(position, 1.0)); })";
// Writes no colour: the shadow framebuffer has only a depth attachment, which the rasteriser fills
// by itself.
constexpr const char* kShadowFS = R"(#version 450
void main() {})";
// One directional light, its shadow looked up when the map was drawn; the position comes back
// from the stored distance along the view ray.
constexpr const char* kLightingFS = R"(#version 450
layout(binding = 0) uniform sampler2D depthMap;
layout(binding = 1) uniform sampler2D normalMap;
layout(binding = 2) uniform sampler2DShadow shadowMap;
layout(location = 0) uniform mat4 inverseViewProjection;
layout(location = 1) uniform vec3 eye;
layout(location = 2) uniform mat4 lightViewProjection;
layout(location = 3) uniform int shadows;
layout(location = 4) uniform vec3 toLight;
in vec2 uv;
layout(location = 0) out vec4 light;
void main() {
  const ivec2 p = ivec2(gl_FragCoord.xy);
  const float d = texelFetch(depthMap, p, 0).r;
  const vec3 n = texelFetch(normalMap, p, 0).xyz;
  const vec4 onRay = inverseViewProjection * vec4(uv * 2.0 - 1.0, 0.5, 1.0);
  const vec3 world = eye + d * normalize(onRay.xyz / onRay.w - eye);
  float lit = 1.0;
  if (shadows != 0) {
    const vec4 s = lightViewProjection * vec4(world, 1.0);
    lit = texture(shadowMap, vec3(s.xy / s.w * vec2(0.5, -0.5) + 0.5, s.z / s.w));
  }
  light = vec4(max(dot(n, toLight), 0.0) * lit * vec3(1.0), 0.0);
})";
// Reads exactly the texel under each pixel, so all targets must have the same size. The constant
// is the ambient light, equal to `ambientColor` in the GPU layer's frame: an albedo of 0.7 under a
// light of 0.5 gives 0.7 * 0.5063, about 0.354, and one in full shadow about 0.0044.
constexpr const char* kCompositionFS = R"(#version 450
layout(binding = 0) uniform sampler2D albedo;
layout(binding = 1) uniform sampler2D light;
layout(location = 0) out vec4 colour;
void main() {
  const ivec2 p = ivec2(gl_FragCoord.xy);
  colour = vec4(texelFetch(albedo, p, 0).rgb * (texelFetch(light, p, 0).rgb + vec3(0.0063)), 1.0);
})";

// Programs, targets and camera matrices are made once, outside the timing. The lambda holds what
// is repeated for each picture: building and uploading the instance data, setting state, drawing
// and reading back.
void DeferredRawGLFrames(benchmark::State& state) {
  Engine e;
  if (!e.ready) {
    state.SkipWithError("no OpenGL device");
    return;
  }
  const int n = static_cast<int>(state.range(0));
  const bool shadows = state.range(1) != 0;
  const GLuint gbuffer = bench::linkProgram(kGBufferVS, kGBufferFS), shadow = bench::linkProgram(kShadowVS, kShadowFS),
               lighting = bench::linkProgram(bench::kFullScreenVS, kLightingFS),
               composition = bench::linkProgram(bench::kFullScreenVS, kCompositionFS),
               copy = bench::linkProgram(bench::kFullScreenVS, bench::kCopyFS);
  if (!gbuffer || !shadow || !lighting || !composition || !copy) {
    state.SkipWithError("reference shaders do not link");
    return;
  }
  const Mat4x4 vp = kCamera.viewProjectionMatrix(800.0 / 600.0);
  // The lighting shader unprojects each pixel at depth 0.5 with this. Only the direction from the
  // eye to that point counts, so another depth in front of the eye would serve as well.
  const Mat4x4 inverseVP = kCamera.inverseViewProjectionMatrix(800.0 / 600.0);
  // The default shadow camera, with aspect 1 because the map is square. The GPU layer's frame
  // derives its matrix the same way, so both cast the same shadows.
  const Mat4x4 lightVP = ShadowParameters{}.camera().shadowViewProjectionMatrix(1.0);
  // `toLight` has length 1, which the shader's dot product relies on. It points towards the
  // camera's side: a face with normal (0, 0, -1) gets 0.8701 of the light.
  const float eye[3] = {0, 0, -60}, toLight[3] = {0.0967f, 0.4834f, -0.8701f};
  std::vector<Mat4x4> world(static_cast<size_t>(n));
  const std::vector<Float4> colours(static_cast<size_t>(n), Float4{0.7f, 0.13f, 0.03f, 1});
  const bench::InstancedCube cubes(n);
  // The full-screen passes read no vertex attributes, but a core profile context still refuses to
  // draw without a bound vertex array.
  GLuint empty = 0;
  glCreateVertexArrays(1, &empty);

  bench::Targets t;
  // The distance needs a float format because it runs far past 1, to about 60 for a cube at the
  // origin. The half-float normals keep their sign, so the shaders neither pack nor unpack them.
  const GLuint albedo = t.texture(GL_SRGB8_ALPHA8, 800, 600), depth = t.texture(GL_R32F, 800, 600),
               normals = t.texture(GL_RGBA16F, 800, 600);
  const GLuint gbufferTarget = t.framebuffer({albedo, depth, normals}, t.texture(GL_DEPTH32F_STENCIL8, 800, 600));
  const GLuint light = t.texture(GL_RGBA16F, 800, 600);
  const GLuint lightTarget = t.framebuffer({light}, 0);
  const GLuint composed = t.texture(GL_SRGB8_ALPHA8, 800, 600);
  const GLuint compositionTarget = t.framebuffer({composed}, 0);
  const GLuint output = t.framebuffer({t.texture(GL_RGBA8, 800, 600)}, 0);
  const GLuint map = t.texture(GL_DEPTH24_STENCIL8, 1024, 1024);
  glTextureParameteri(map, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTextureParameteri(map, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTextureParameteri(map, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_BORDER);
  glTextureParameteri(map, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_BORDER);
  // Outside the map the lookup compares with this border depth of 1. A reference depth up to 1
  // passes the less-or-equal test, so places the map does not cover count as lit.
  const float white[4] = {1, 1, 1, 1};
  glTextureParameterfv(map, GL_TEXTURE_BORDER_COLOR, white);
  // A `sampler2DShadow` has defined results only with compare mode on. Together with the linear
  // filter it blends the outcomes of neighbouring comparisons instead of blending depths.
  glTextureParameteri(map, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
  glTextureParameteri(map, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
  const GLuint shadowTarget = t.framebuffer({}, map);
  std::vector<uint8> pixels(800 * 600 * 4);

  const auto frame = [&] {
    // Built anew in each frame, as DeferredCubeFrames calls cubeAt for each draw, so that both
    // carry this cost.
    for (int i = 0; i < n; ++i) world[static_cast<size_t>(i)] = cubeAt(i);
    cubes.upload(world, colours);
    // The context is shared with the engine, whose state may still be set. Clears obey the scissor
    // box and the colour and depth masks, so these are reset before the first clear and not just
    // before the draws.
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    // A bound sampler object overrides a texture's own parameters. One left in unit 2 would
    // replace the map's compare mode, border and filter set above.
    for (GLuint unit = 0; unit < 3; ++unit) glBindSampler(unit, 0);
    glEnable(GL_CULL_FACE);
    glEnable(GL_DEPTH_TEST);
    if (shadows) {
      glBindFramebuffer(GL_FRAMEBUFFER, shadowTarget);
      glViewport(0, 0, 1024, 1024);
      // The light's depth grows with distance: the map starts at the farthest value, 1, and
      // less-or-equal keeps the surface nearest to the light.
      glClearNamedFramebufferfi(shadowTarget, GL_DEPTH_STENCIL, 0, 1.0f, 0);
      glDepthFunc(GL_LEQUAL);
      glUseProgram(shadow);
      // Each row `r[i]` in memory becomes a GLSL column, so no transpose is asked for and the
      // shaders multiply with the vector on the right.
      glProgramUniformMatrix4fv(shadow, 0, 1, GL_FALSE, &lightVP.r[0].x);
      cubes.draw();
    }
    glBindFramebuffer(GL_FRAMEBUFFER, gbufferTarget);
    glViewport(0, 0, 800, 600);
    const float zero[4] = {0, 0, 0, 0};
    // Pixels that no cube covers keep a zero normal, whose dot product gives no light, and a zero
    // albedo, so they come out black.
    for (GLint target = 0; target < 3; ++target) glClearNamedFramebufferfv(gbufferTarget, GL_COLOR, target, zero);
    // The camera's depth runs opposite to the light's: larger is nearer, so the buffer starts at 0
    // and the test is greater-or-equal. Clear value, test and projection belong together; changing
    // one alone would hide the cubes or let far ones cover near ones.
    glClearNamedFramebufferfi(gbufferTarget, GL_DEPTH_STENCIL, 0, 0.0f, 0);
    glDepthFunc(GL_GEQUAL);
    glUseProgram(gbuffer);
    glProgramUniformMatrix4fv(gbuffer, 0, 1, GL_FALSE, &vp.r[0].x);
    glProgramUniform3fv(gbuffer, 1, 1, eye);
    cubes.draw();

    // The full-screen triangles must cover each pixel whatever their winding or depth.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glBindVertexArray(empty);
    glBindFramebuffer(GL_FRAMEBUFFER, lightTarget);
    glUseProgram(lighting);
    glProgramUniformMatrix4fv(lighting, 0, 1, GL_FALSE, &inverseVP.r[0].x);
    glProgramUniform3fv(lighting, 1, 1, eye);
    glProgramUniformMatrix4fv(lighting, 2, 1, GL_FALSE, &lightVP.r[0].x);
    // Without shadows the map is never drawn in this function, so the shader must skip the lookup
    // although the texture stays bound.
    glProgramUniform1i(lighting, 3, shadows ? 1 : 0);
    glProgramUniform3fv(lighting, 4, 1, toLight);
    glBindTextureUnit(0, depth);
    glBindTextureUnit(1, normals);
    glBindTextureUnit(2, map);
    glDrawArrays(GL_TRIANGLES, 0, 3);

    glBindFramebuffer(GL_FRAMEBUFFER, compositionTarget);
    glUseProgram(composition);
    glBindTextureUnit(0, albedo);
    glBindTextureUnit(1, light);
    // Units are emptied or reused once a pass is done, here the map's and after the copy pass's
    // start the light's, so that the next frame never draws into a texture still bound for
    // sampling.
    glBindTextureUnit(2, 0);
    glDrawArrays(GL_TRIANGLES, 0, 3);

    glBindFramebuffer(GL_FRAMEBUFFER, output);
    glUseProgram(copy);
    glBindTextureUnit(0, composed);
    glBindTextureUnit(1, 0);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    // The target is client memory, so the call returns only after all the passes above have been
    // rasterised. The buffer holds 800 * 600 * 4 = 1920000 bytes.
    glReadPixels(0, 0, 800, 600, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  };
  bench::timeRawFrames(state, frame, pixels, empty);
  for (GLuint program : {gbuffer, shadow, lighting, composition, copy}) glDeleteProgram(program);
}
BENCHMARK(DeferredRawGLFrames)
    ->ArgNames({"N", "shadows"})
    ->ArgsProduct({{100, 1000, 70000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

// Given data, the buffer is immutable and must be filled at creation; given null, it is dynamic
// and CPU-writable, to be filled through upload(). An immutable buffer must not be passed to
// upload().
gpu::Ref<gpu::Buffer> buffer(gpu::Device& d, uint32 size, uint32 bind, const void* data) {
  gpu::BufferDesc bd;
  bd.byteWidth = size;
  bd.bindFlags = bind;
  if (data) {
    bd.usage = gpu::Usage::Immutable;
  } else {
    bd.usage = gpu::Usage::Dynamic;
    bd.cpuAccessFlags = gpu::CpuAccess::Write;
  }
  gpu::SubresourceData init{data, 0, 0};
  gpu::Ref<gpu::Buffer> b;
  d.createBuffer(bd, data ? &init : nullptr, &b);
  return b;
}

// WriteDiscard gives up the old contents, so each call has to write all that the next draw reads,
// and `size` must fit the width the buffer was made with. If the mapping fails, the call returns
// without writing.
void upload(gpu::Context& c, const gpu::Ref<gpu::Buffer>& b, const void* data, size_t size) {
  gpu::MappedSubresource m;
  if (gpu::Failed(c.map(b.get(), 0, gpu::MapType::WriteDiscard, 0, &m))) return;
  std::memcpy(m.data, data, size);
  c.unmap(b.get(), 0);
}

// The same frame through the GPU layer alone, on the engine's device and targets.
void DeferredThroughGpuLayer(benchmark::State& state) {
  Engine e;
  if (!e.ready) {
    state.SkipWithError("no OpenGL device");
    return;
  }
  const int n = static_cast<int>(state.range(0));
  const bool shadows = state.range(1) != 0;
  gpu::Device& d = *e.graphics().getDevice()->getDevice();
  gpu::Context& c = *e.graphics().getDevice()->getContext();
  D3D11RenderTarget& t = *e.graphics().getRenderTarget();
  ITalvoShader& s = *TalvoEngine::GetShader();
  // Both lookups run at each use inside the frame, so finding the shader by its index is part of
  // the measured time.
  const auto vs = [&](uint32 i) { return s.getVSData(s.getBuiltinVS(i).id())->shader; };
  const auto ps = [&](uint32 i) { return s.getPSData(s.getBuiltinPS(i).id())->shader; };
  for (uint32 i : {1u, 2u, 3u, 4u}) s.setBuiltinVS(i); // makes the objects
  // The two lists must name each index used further down, vertex shaders 1 to 4 and pixel shaders
  // 11, 13, 14 and 19. They run before the input layout below, which needs the bytecode of vertex
  // shader 2.
  for (uint32 i : {11u, 13u, 14u, 19u}) s.setBuiltinPS(i);

  const MeshData box = MeshData::Box(1.0, false);
  const auto vb = buffer(d, static_cast<uint32>(box.vertices.size() * sizeof(MeshVertex)), gpu::BindFlag::VertexBuffer,
                         box.vertices.data());
  // Four bytes an index, to match the R32_Uint format bound in the frame. The draws take 36 of
  // them: 6 faces of 2 triangles with 3 corners each.
  const auto ib =
      buffer(d, static_cast<uint32>(box.indices.size() * 4), gpu::BindFlag::IndexBuffer, box.indices.data());
  const auto matrices = buffer(d, static_cast<uint32>(n * sizeof(Mat4x4)), gpu::BindFlag::VertexBuffer, nullptr);
  const auto colours = buffer(d, static_cast<uint32>(n * sizeof(Float4)), gpu::BindFlag::VertexBuffer, nullptr);
  std::vector<Mat4x4> world(static_cast<size_t>(n));
  std::vector<Float4> colour(static_cast<size_t>(n), Float4{0.7f, 0.13f, 0.03f, 1});
  // Unlike in the raw frame, the matrices are computed once here and only uploaded in each frame,
  // so cubeAt is not in this benchmark's time.
  for (int i = 0; i < n; ++i) world[static_cast<size_t>(i)] = cubeAt(i);

  using F = gpu::Format;
  constexpr auto PerVertex = gpu::InputClass::PerVertex, PerInstance = gpu::InputClass::PerInstance;
  // The fourth value is the buffer slot: 0 for vertices, 1 for matrices, 2 for colours, the order
  // of `vbs` in the frame. The matrix rows at offsets 0, 16, 32 and 48 fill the stride of 64, and
  // the final 1 steps the data once per instance.
  const gpu::InputElementDesc elements[] = {
      {"POSITION", 0, F::R32G32B32_Float, 0, 0, PerVertex, 0},
      {"NORMAL", 0, F::R32G32B32_Float, 0, 12, PerVertex, 0},
      {"TEXCOORD", 0, F::R32G32_Float, 0, 24, PerVertex, 0},
      {"MATRIX", 0, F::R32G32B32A32_Float, 1, 0, PerInstance, 1},
      {"MATRIX", 1, F::R32G32B32A32_Float, 1, 16, PerInstance, 1},
      {"MATRIX", 2, F::R32G32B32A32_Float, 1, 32, PerInstance, 1},
      {"MATRIX", 3, F::R32G32B32A32_Float, 1, 48, PerInstance, 1},
      {"COLOR", 0, F::R32G32B32A32_Float, 2, 0, PerInstance, 1},
  };
  // The layout is made against the inputs of vertex shader 2, and the shadow pass uses it with
  // vertex shader 3 too, so both must agree on the inputs they share.
  const auto& code = s.getVSData(s.getBuiltinVS(2).id())->bytecode;
  gpu::Ref<gpu::InputLayout> layout;
  d.createInputLayout(elements, 8, code.data(), static_cast<size_t>(code.size()), &layout);

  // Constant buffers come in multiples of 16 bytes. These widths return as plain numbers in the
  // upload calls and must stay equal to them and to the shaders' blocks.
  const auto meshVS = buffer(d, 64, gpu::BindFlag::ConstantBuffer, nullptr);
  const auto meshPS = buffer(d, 16, gpu::BindFlag::ConstantBuffer, nullptr);
  const auto shadowVS = buffer(d, 64, gpu::BindFlag::ConstantBuffer, nullptr);
  const auto lightVS = buffer(d, 80, gpu::BindFlag::ConstantBuffer, nullptr);
  const auto lightPS = buffer(d, 6304, gpu::BindFlag::ConstantBuffer, nullptr);
  const auto finalPS = buffer(d, 16, gpu::BindFlag::ConstantBuffer, nullptr);
  const Mat4x4 vp = kCamera.viewProjectionMatrix(800.0 / 600.0);
  const Float4 eye{0, 0, -60, 0};
  const Mat4x4 lightVP = ShadowParameters{}.camera().shadowViewProjectionMatrix(1.0);
  CD3D11DeferredRenderer::LightingVSConstants lv{};
  lv.viewMatrix = kCamera.viewMatrix();
  // The tangent of 30 degrees, half of kCamera's field of view.
  lv.tanHalfFOV = 0.57735f;
  lv.viewAspect = 800.0f / 600.0f;
  // make_unique value-initialises the block, so light entries and fields not set below do not hold
  // leftover memory.
  auto lp = std::make_unique<CD3D11DeferredRenderer::LightingPSConstants>();
  lp->lights[0].position = {0.0967f, 0.4834f, -0.8701f, 0};
  lp->lights[0].diffuseColor = {1, 1, 1, 0};
  lp->numberOfDirectionalLights = lp->numberOfLights = 1;
  lp->ambientColor = {0.0063f, 0.0063f, 0.0063f, 0};
  lp->cameraPosition = {0, 0, -60};
  lp->hasShadowLight = shadows ? 1 : 0;
  lp->lightViewProjectionMatrix = lightVP;
  // Half a texel of the 1024-wide shadow map: 0.5 / 1024.
  lp->shadowTextureUVDelta = {0.00048828125f, 0.00048828125f};
  const Float4 fog{0, 0, 0, 1};

  // The same pair of tests as in the raw frame: greater-or-equal for the camera's reversed depth,
  // less-or-equal for the shadow map.
  gpu::DepthStencilDesc greater;
  greater.depthFunc = gpu::Comparison::GreaterEqual;
  gpu::DepthStencilDesc lessEqual;
  lessEqual.depthFunc = gpu::Comparison::LessEqual;
  gpu::DepthStencilDesc off;
  off.depthEnable = false;
  gpu::Ref<gpu::DepthStencilState> dsGreater, dsLess, dsOff;
  d.createDepthStencilState(greater, &dsGreater);
  d.createDepthStencilState(lessEqual, &dsLess);
  d.createDepthStencilState(off, &dsOff);
  gpu::SamplerDesc point;
  point.filter = gpu::Filter::MinMagMipPoint;
  gpu::SamplerDesc compare;
  // Filters the results of comparisons, for the shadow map alone; the G-buffer is read with the
  // point sampler, since mixing distances or normals across an edge would give positions on no
  // surface.
  compare.filter = gpu::Filter::ComparisonMinMagMipLinear;
  compare.addressU = compare.addressV = compare.addressW = gpu::AddressMode::Border;
  compare.comparisonFunc = gpu::Comparison::LessEqual;
  gpu::Ref<gpu::SamplerState> pointSampler, compareSampler;
  d.createSamplerState(point, &pointSampler);
  d.createSamplerState(compare, &compareSampler);
  gpu::RasterizerDesc noCull;
  noCull.cullMode = gpu::CullMode::None;
  // This `none` hides the constant of the same name that DeferredCubeFrames passes to drawMesh.
  gpu::Ref<gpu::RasterizerState> back, none;
  d.createRasterizerState(gpu::RasterizerDesc{}, &back);
  d.createRasterizerState(noCull, &none);

  const auto rtv = [](const Texture& x) { return detail::textureRTV(x.id()); };
  const auto srv = [](const Texture& x) { return detail::textureSRV(x.id()); };

  const auto frame = [&] {
    const float zero[4] = {0, 0, 0, 0};
    for (const Texture* x : {&t.gbuffer0(), &t.gbuffer1(), &t.gbuffer2(), &t.lightTexture(), &t.composition3D()})
      c.clearRenderTargetView(rtv(*x), zero);
    c.clearDepthStencilView(detail::textureDSV(t.depth3D().id()), gpu::ClearFlag::Depth | gpu::ClearFlag::Stencil, 0,
                            0);
    // The data does not change between frames but is sent again each time, so the transfer is
    // measured as in the raw frame: 70000 cubes take 4.48 MB of matrices and 1.12 MB of colours.
    upload(c, matrices, world.data(), world.size() * sizeof(Mat4x4));
    upload(c, colours, colour.data(), colour.size() * sizeof(Float4));
    const gpu::Ref<gpu::Buffer> vbs[3] = {vb, matrices, colours};
    const uint32 strides[3] = {sizeof(MeshVertex), 64, 16}, offsets[3] = {0, 0, 0};
    c.iaSetInputLayout(layout);
    c.iaSetVertexBuffers(0, 3, vbs, strides, offsets);
    c.iaSetIndexBuffer(ib, F::R32_Uint, 0);
    c.iaSetPrimitiveTopology(gpu::Topology::TriangleList);
    c.rsSetState(back);
    const gpu::Ref<gpu::ShaderResourceView> noViews[3];
    // A texture cannot be read and drawn into at once. The engine's passes at the end of the
    // previous frame may have left inputs bound, so the slots are emptied before the targets are
    // set.
    c.psSetShaderResources(0, 3, noViews);
    if (shadows) {
      const gpu::Ref<gpu::DepthStencilView> map = detail::textureDSV(t.shadowTexture().id());
      c.clearDepthStencilView(map, gpu::ClearFlag::Depth, 1, 0);
      // No colour targets, just the map's depth view; the G-buffer pass then has to set its own
      // targets and viewport again.
      c.omSetRenderTargets(0, nullptr, map);
      const gpu::Viewport v{0, 0, 1024, 1024, 0, 1};
      c.rsSetViewports(1, &v);
      upload(c, shadowVS, &lightVP, 64);
      c.vsSetConstantBuffers(0, 1, &shadowVS);
      c.vsSetShader(vs(3));
      c.psSetShader(ps(13));
      c.omSetDepthStencilState(dsLess, 0);
      c.drawIndexedInstanced(36, static_cast<uint32>(n), 0, 0, 0);
    }
    const gpu::Viewport v{0, 0, 800, 600, 0, 1};
    c.rsSetViewports(1, &v);
    const gpu::Ref<gpu::RenderTargetView> g[3] = {rtv(t.gbuffer0()), rtv(t.gbuffer1()), rtv(t.gbuffer2())};
    c.omSetRenderTargets(3, g, detail::textureDSV(t.depth3D().id()));
    upload(c, meshVS, &vp, 64);
    upload(c, meshPS, &eye, 16);
    c.vsSetConstantBuffers(0, 1, &meshVS);
    c.psSetConstantBuffers(0, 1, &meshPS);
    c.vsSetShader(vs(2));
    c.psSetShader(ps(11));
    c.omSetDepthStencilState(dsGreater, 0);
    c.drawIndexedInstanced(36, static_cast<uint32>(n), 0, 0, 0);

    // Lighting and composition: no buffers, three vertices each.
    c.iaSetInputLayout(nullptr);
    c.rsSetState(none);
    c.omSetDepthStencilState(dsOff, 0);
    const gpu::Ref<gpu::RenderTargetView> light = rtv(t.lightTexture());
    c.omSetRenderTargets(1, &light, nullptr);
    // The slot order is distance, normals, shadow map, with the comparison sampler in slot 2
    // beside the map. The map is bound even without shadows; `hasShadowLight` then tells the
    // shader so.
    const gpu::Ref<gpu::ShaderResourceView> lightInputs[3] = {srv(t.gbuffer1()), srv(t.gbuffer2()),
                                                              srv(t.shadowTexture())};
    c.psSetShaderResources(0, 3, lightInputs);
    const gpu::Ref<gpu::SamplerState> samplers[3] = {pointSampler, pointSampler, compareSampler};
    c.psSetSamplers(0, 3, samplers);
    upload(c, lightVS, &lv, 80);
    upload(c, lightPS, lp.get(), 6304);
    c.vsSetConstantBuffers(0, 1, &lightVS);
    c.psSetConstantBuffers(0, 1, &lightPS);
    c.vsSetShader(vs(4));
    c.psSetShader(ps(14));
    c.draw(3, 0);
    const gpu::Ref<gpu::RenderTargetView> composed = rtv(t.composition3D());
    c.psSetShaderResources(0, 3, noViews);
    // Replacing the target takes the light texture off the output, which must happen before it is
    // bound as an input two steps below.
    c.omSetRenderTargets(1, &composed, nullptr);
    const gpu::Ref<gpu::ShaderResourceView> finalInputs[2] = {srv(t.gbuffer0()), srv(t.lightTexture())};
    c.psSetShaderResources(0, 2, finalInputs);
    upload(c, finalPS, &fog, 16);
    c.psSetConstantBuffers(0, 1, &finalPS);
    c.vsSetShader(vs(1));
    c.psSetShader(ps(19));
    c.draw(3, 0);
    // Lets go of the G-buffer and light textures, which the next frame clears and draws into.
    c.psSetShaderResources(0, 3, noViews);
    // The copy and read-back as the engine's frame has them: into the 2D scene (with the
    // default anti-aliasing), to the back buffer, present and a waiting capture.
    ITalvoFullScreenTriangle& passes = *TalvoEngine::GetFullScreenTriangle();
    passes.draw3DToScene();
    passes.drawSceneToBackBuffer();
    e.graphics().present();
    e.graphics().getSwapChain()->captureScreen();
  };
  // One frame before the timing, so that work done only on first use does not count in the
  // measured iterations.
  frame();
  for (auto _ : state) frame();
}
// Names and values match those of the raw frame for 1000 and 70000 cubes, so the rows can be set
// side by side by wall time.
BENCHMARK(DeferredThroughGpuLayer)
    ->ArgNames({"N", "shadows"})
    ->ArgsProduct({{1000, 70000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
} // namespace tlv
