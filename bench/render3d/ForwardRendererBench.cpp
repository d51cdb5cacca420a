// The forward renderer: nanoseconds per recorded drawMesh on the recording fake (with a check
// that a warmed-up frame allocates nothing), and whole frames of N unit cubes on OpenGL
// (llvmpipe) at 800 x 600, pacing off, with the forward draw calls per frame, beside the same
// cubes drawn in raw OpenGL on the engine's own context.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <vector>

#include "app/CProfiler.hpp"
#include "app/TalvoEngine.hpp"
#include "graphics/CD3D11.hpp"
#include "platform/gpu/fake/FakeBackend.hpp"
#include "render3d/CD3D11ForwardRenderer.hpp"
#include "render3d/CPrimitive.hpp"
#include "render3d/MeshData.hpp"

#include "bench/CountingAllocator.hpp"

namespace tlv {
namespace {

struct Engine {
  std::unique_ptr<TalvoEngine> engine;
  bool ready = false;

  explicit Engine(bool onFake) {
    if (onFake) {
      setenv("TLV_GPU_BACKEND", "fake", 1);
      gpu::FakeBackend::InUse();
    } else {
      setenv("TLV_GPU_BACKEND", "gl", 1);
      unsetenv("DISPLAY");
    }
    engine = std::make_unique<TalvoEngine>();
    ready = graphics().init(D3D11Device::Settings{}) && graphics().resizeBuffers({800, 600});
  }
  ~Engine() { engine.reset(); }
  CD3D11& graphics() { return *static_cast<CD3D11*>(TalvoEngine::GetGraphics()); }
  CD3D11ForwardRenderer& forward() { return *static_cast<CD3D11ForwardRenderer*>(TalvoEngine::GetForwardRenderer()); }
  const Mesh& cube() { return TalvoEngine::GetPrimitive()->getMesh(1); }
};

Mat4x4 at(double x, double y, double z) {
  Mat4x4 m = Mat4x4::Identity();
  m.r[3] = {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z), 1};
  return m;
}

// Records N drawMesh calls of one mesh (merged) or of two meshes alternating; the flush is
// outside the timing. Frames after the first must not allocate while recording.
void RecordDrawMesh(benchmark::State& state) {
  Engine e(true);
  if (!e.ready) {
    state.SkipWithError("no device");
    return;
  }
  const bool alternating = state.range(0) != 0;
  const int draws = 1000;
  const Mesh& a = e.cube();
  const Mesh& b = TalvoEngine::GetPrimitive()->getMesh(2);
  CD3D11ForwardRenderer& r = e.forward();
  const ColorF colour(0.8, 0.4, 0.2, 1);
  const auto frame = [&] {
    for (int i = 0; i < draws; ++i) {
      const Mesh& m = alternating && i % 2 ? b : a;
      r.drawMesh(m, 0, m.indexCount(), none, at(i % 40, i / 40, 10), colour);
    }
  };
  frame();
  r.flush();
  long allocated = 0;
  for (auto _ : state) {
    const long before = allocations.load(std::memory_order_relaxed);
    frame();
    allocated += allocations.load(std::memory_order_relaxed) - before;
    state.PauseTiming();
    r.flush();
    state.ResumeTiming();
  }
  state.counters["ns/drawMesh"] = benchmark::Counter(static_cast<double>(state.iterations() * draws),
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  if (allocated != 0) state.SkipWithError("heap allocation while recording a warmed-up frame");
}
BENCHMARK(RecordDrawMesh)->ArgName("alternating")->Arg(0)->Arg(1);

// A frame: clear, N drawMesh of the unit cube in view, the graphics flush (the forward replay and
// the composition), present and a waiting capture.
void CubeFrames(benchmark::State& state) {
  Engine e(false);
  if (!e.ready) {
    state.SkipWithError("no OpenGL device");
    return;
  }
  e.graphics().getSwapChain()->getSwapChain()->setPacing(false);
  const int n = static_cast<int>(state.range(0));
  CD3D11ForwardRenderer& r = e.forward();
  r.setCamera(Camera::Perspective({0, 0, -60}, {0, 0, 0}, {0, 1, 0}, 60, 0.1, 1000));
  const Mesh& cube = e.cube();
  const ColorF colour(0.8, 0.4, 0.2, 1);
  ITalvoProfiler& profiler = *TalvoEngine::GetProfiler();
  const auto frame = [&] {
    e.graphics().clear();
    for (int i = 0; i < n; ++i) r.drawMesh(cube, 0, cube.indexCount(), none, at(i % 60 - 30, (i / 60) % 40 - 20, i / 2400), colour);
    e.graphics().flush();
    e.graphics().present();
    e.graphics().getSwapChain()->captureScreen();
  };
  frame();
  profiler.beginFrameCounters();
  int64 forwardDraws = 0;
  for (auto _ : state) {
    frame();
    profiler.beginFrameCounters();
    forwardDraws += profiler.getPreviousCounters()[1];
  }
  // The time column is the frame time in milliseconds.
  state.counters["forward draws/frame"] =
      static_cast<double>(forwardDraws) / static_cast<double>(std::max<int64>(1, state.iterations()));
}
BENCHMARK(CubeFrames)->ArgName("N")->Arg(1000)->Arg(70000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The reference frame in raw OpenGL on the engine's context: the unit cube's vertices and
// indices, the same N matrices and colours uploaded each frame; clear a colour (sRGB) and depth
// target of the scene size, one instanced draw with a minimal lit shader, one full-screen copy
// into an 800 x 600 target and a waiting read-back.
GLuint compile(GLenum stage, const char* source) {
  const GLuint shader = glCreateShader(stage);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  return shader;
}

GLuint link(const char* vs, const char* fs) {
  const GLuint program = glCreateProgram();
  const GLuint v = compile(GL_VERTEX_SHADER, vs), f = compile(GL_FRAGMENT_SHADER, fs);
  glAttachShader(program, v);
  glAttachShader(program, f);
  glLinkProgram(program);
  glDeleteShader(v);
  glDeleteShader(f);
  GLint ok = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  return ok ? program : 0;
}

constexpr const char* kLitVS = R"(#version 450
layout(location = 0) in vec3 position;
layout(location = 1) in vec3 normal;
layout(location = 3) in vec4 m0;
layout(location = 4) in vec4 m1;
layout(location = 5) in vec4 m2;
layout(location = 6) in vec4 m3;
layout(location = 7) in vec4 colour;
layout(location = 0) uniform mat4 viewProjection;
out vec4 vColour;
void main() {
  const mat4 world = mat4(m0, m1, m2, m3);
  gl_Position = viewProjection * (world * vec4(position, 1.0));
  const vec3 n = normalize(mat3(world) * normal);
  vColour = vec4((0.1 + clamp(dot(n, normalize(vec3(0.1, 0.5, -0.9))), 0.0, 1.0)) * colour.rgb, colour.a);
})";
constexpr const char* kLitFS = R"(#version 450
in vec4 vColour;
layout(location = 0) out vec4 outColour;
void main() { outColour = vColour; })";
constexpr const char* kCopyVS = R"(#version 450
out vec2 uv;
void main() {
  const vec2 p = vec2((gl_VertexID << 1) & 2, gl_VertexID & 2);
  uv = p;
  gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
})";
constexpr const char* kCopyFS = R"(#version 450
layout(binding = 0) uniform sampler2D source;
in vec2 uv;
layout(location = 0) out vec4 outColour;
void main() { outColour = texture(source, uv); })";

void RawGLCubeFrames(benchmark::State& state) {
  Engine e(false);
  if (!e.ready) {
    state.SkipWithError("no OpenGL device");
    return;
  }
  const int n = static_cast<int>(state.range(0));
  const MeshData box = MeshData::Box(1.0, false);
  const Camera camera = Camera::Perspective({0, 0, -60}, {0, 0, 0}, {0, 1, 0}, 60, 0.1, 1000);
  const Mat4x4 viewProjection = camera.viewProjectionMatrix(800.0 / 600.0);
  std::vector<Mat4x4> matrices(static_cast<size_t>(n));
  std::vector<Float4> colours(static_cast<size_t>(n), Float4{0.8f, 0.4f, 0.2f, 1});

  const GLuint lit = link(kLitVS, kLitFS), copy = link(kCopyVS, kCopyFS);
  if (!lit || !copy) {
    state.SkipWithError("reference shaders do not link");
    return;
  }
  GLuint buffers[4], vao = 0, empty = 0, textures[3], framebuffers[2];
  glCreateBuffers(4, buffers);
  glNamedBufferStorage(buffers[0], static_cast<GLsizeiptr>(box.vertices.size() * sizeof(MeshVertex)), box.vertices.data(), 0);
  glNamedBufferStorage(buffers[1], static_cast<GLsizeiptr>(box.indices.size() * sizeof(uint32)), box.indices.data(), 0);
  glNamedBufferStorage(buffers[2], static_cast<GLsizeiptr>(matrices.size() * sizeof(Mat4x4)), nullptr, GL_DYNAMIC_STORAGE_BIT);
  glNamedBufferStorage(buffers[3], static_cast<GLsizeiptr>(colours.size() * sizeof(Float4)), nullptr, GL_DYNAMIC_STORAGE_BIT);
  glCreateVertexArrays(1, &vao);
  glCreateVertexArrays(1, &empty);
  glVertexArrayVertexBuffer(vao, 0, buffers[0], 0, sizeof(MeshVertex));
  glVertexArrayVertexBuffer(vao, 1, buffers[2], 0, sizeof(Mat4x4));
  glVertexArrayVertexBuffer(vao, 2, buffers[3], 0, sizeof(Float4));
  glVertexArrayBindingDivisor(vao, 1, 1);
  glVertexArrayBindingDivisor(vao, 2, 1);
  glVertexArrayElementBuffer(vao, buffers[1]);
  const auto attribute = [&](GLuint location, GLint size, GLuint offset, GLuint binding) {
    glEnableVertexArrayAttrib(vao, location);
    glVertexArrayAttribFormat(vao, location, size, GL_FLOAT, GL_FALSE, offset);
    glVertexArrayAttribBinding(vao, location, binding);
  };
  attribute(0, 3, 0, 0);
  attribute(1, 3, 12, 0);
  for (GLuint row = 0; row < 4; ++row) attribute(3 + row, 4, 16 * row, 1);
  attribute(7, 4, 0, 2);

  glCreateTextures(GL_TEXTURE_2D, 3, textures);
  glTextureStorage2D(textures[0], 1, GL_SRGB8_ALPHA8, 800, 600);
  glTextureStorage2D(textures[1], 1, GL_DEPTH32F_STENCIL8, 800, 600);
  glTextureStorage2D(textures[2], 1, GL_RGBA8, 800, 600);
  glTextureParameteri(textures[0], GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTextureParameteri(textures[0], GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glCreateFramebuffers(2, framebuffers);
  glNamedFramebufferTexture(framebuffers[0], GL_COLOR_ATTACHMENT0, textures[0], 0);
  glNamedFramebufferTexture(framebuffers[0], GL_DEPTH_STENCIL_ATTACHMENT, textures[1], 0);
  glNamedFramebufferTexture(framebuffers[1], GL_COLOR_ATTACHMENT0, textures[2], 0);
  std::vector<uint8> pixels(800 * 600 * 4);

  const auto frame = [&] {
    for (int i = 0; i < n; ++i) matrices[static_cast<size_t>(i)] = at(i % 60 - 30, (i / 60) % 40 - 20, i / 2400);
    glNamedBufferSubData(buffers[2], 0, static_cast<GLsizeiptr>(matrices.size() * sizeof(Mat4x4)), matrices.data());
    glNamedBufferSubData(buffers[3], 0, static_cast<GLsizeiptr>(colours.size() * sizeof(Float4)), colours.data());
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffers[0]);
    glViewport(0, 0, 800, 600);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    const float background[4] = {0, 0, 0, 1};
    glClearNamedFramebufferfv(framebuffers[0], GL_COLOR, 0, background);
    glClearNamedFramebufferfi(framebuffers[0], GL_DEPTH_STENCIL, 0, 0.0f, 0);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_GREATER);
    glEnable(GL_CULL_FACE);
    glUseProgram(lit);
    glProgramUniformMatrix4fv(lit, 0, 1, GL_FALSE, &viewProjection.r[0].x);
    glBindVertexArray(vao);
    glDrawElementsInstanced(GL_TRIANGLES, static_cast<GLsizei>(box.indices.size()), GL_UNSIGNED_INT, nullptr, n);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffers[1]);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glUseProgram(copy);
    glBindTextureUnit(0, textures[0]);
    glBindVertexArray(empty);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glReadPixels(0, 0, 800, 600, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  };
  frame();
  for (auto _ : state) {
    frame();
    benchmark::DoNotOptimize(pixels.data());
  }
  // The lit cubes reached the copy: not every pixel is the background.
  size_t lit_pixels = 0;
  for (size_t i = 0; i < pixels.size(); i += 4) lit_pixels += pixels[i] != 0;
  state.counters["lit pixels"] = static_cast<double>(lit_pixels);

  glBindVertexArray(0);
  glUseProgram(0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glBindTextureUnit(0, 0);
  glDeleteFramebuffers(2, framebuffers);
  glDeleteTextures(3, textures);
  glDeleteVertexArrays(1, &vao);
  glDeleteVertexArrays(1, &empty);
  glDeleteBuffers(4, buffers);
  glDeleteProgram(lit);
  glDeleteProgram(copy);
}
BENCHMARK(RawGLCubeFrames)->ArgName("N")->Arg(1000)->Arg(70000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace tlv
