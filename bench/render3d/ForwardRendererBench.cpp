// The forward renderer: nanoseconds per recorded drawMesh on the recording fake (with a check
// that a warmed-up frame allocates nothing), and whole frames of N unit cubes on OpenGL
// (llvmpipe) at 800 x 600, pacing off, with the forward draw calls per frame, beside the same
// cubes drawn in raw OpenGL on the engine's own context or presented into a window of its own.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/CProfiler.hpp"
#include "graphics/CD3D11.hpp"
#include "platform/gpu/fake/FakeBackend.hpp"
#include "platform/window/sdl/SdlWindow.hpp"
#include "render3d/CD3D11DeferredRenderer.hpp"
#include "render3d/CD3D11ForwardRenderer.hpp"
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
using Engine = bench::Engine3D;

CD3D11ForwardRenderer& forward() { return *static_cast<CD3D11ForwardRenderer*>(TalvoEngine::GetForwardRenderer()); }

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
  CD3D11ForwardRenderer& r = forward();
  const ColorF colour(0.8, 0.4, 0.2, 1);
  const auto frame = [&] {
    for (int i = 0; i < draws; ++i) {
      const Mesh& m = alternating && i % 2 ? b : a;
      r.drawMesh(m, 0, m.indexCount(), none, bench::translation(i % 40, i / 40, 10), colour);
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

// Frames of N unit cubes in view, with the 3D image's anti-aliasing of the row (the default, 1,
// or none, 0, which makes its pass a copy like the reference's): clear, the drawMesh calls, the
// graphics flush (the forward replay and the composition), present, then `end` of the frame.
template <class End>
void cubeFrames(benchmark::State& state, Engine& e, End&& end) {
  if (!e.ready) {
    state.SkipWithError("no OpenGL device");
    return;
  }
  const int n = static_cast<int>(state.range(0));
  TalvoEngine::GetDeferredRenderer()->setAntiAliasing(static_cast<int32>(state.range(1)));
  CD3D11ForwardRenderer& r = forward();
  r.setCamera(Camera::Perspective({0, 0, -60}, {0, 0, 0}, {0, 1, 0}, 60, 0.1, 1000));
  const Mesh& cube = e.cube();
  const ColorF colour(0.8, 0.4, 0.2, 1);
  const auto frame = [&] {
    e.graphics().clear();
    for (int i = 0; i < n; ++i) r.drawMesh(cube, 0, cube.indexCount(), none, cubeAt(i), colour);
    e.graphics().flush();
    e.graphics().present();
    end();
  };
  // The time column is the frame time in milliseconds.
  bench::timeCountedFrames(state, frame, 1, "forward draws/frame");
}

// Headless, each frame ending with a waiting capture.
void CubeFrames(benchmark::State& state) {
  Engine e(false);
  cubeFrames(state, e, [&] { e.graphics().getSwapChain()->captureScreen(); });
}
BENCHMARK(CubeFrames)
    ->ArgNames({"N", "antialiasing"})
    ->ArgsProduct({{100, 1000, 10000, 70000}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

// Presented into a window, as a game shows them and as the peer's program does: the swap ends
// each frame (the software rasteriser's swap copies the finished picture out), so no capture
// waits for it; the window's events are read after it.
void CubeFramesInAWindow(benchmark::State& state) {
  Engine e{bench::InAWindow{}};
  cubeFrames(state, e, [&] { e.pump(); });
}
BENCHMARK(CubeFramesInAWindow)
    ->ArgNames({"N", "antialiasing"})
    ->ArgsProduct({{100, 1000, 10000}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

// The reference frame in raw OpenGL on the engine's context: the unit cube's vertices and
// indices, the same N matrices and colours uploaded each frame; clear a colour (sRGB) and depth
// target of the scene size, one instanced draw with a minimal lit shader, one full-screen copy
// into an 800 x 600 target and a waiting read-back.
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

// The cheapest passes that give the engine's pixels, for the floor of its frame: its gamma copy
// of the stored levels (the picture of mode 0; the engine's levelsToGamma, which @GAMMA@ stands
// for, read from resources/shaders/common/gamma.glsl) and its first smoothing draw, that copy with the edge test
// and the stencil mark (the part of modes 1 and 2 that every pixel pays).
constexpr const char* kLevelsFS = R"(#version 450
#extension GL_ARB_shader_stencil_export : enable
layout(binding = 0) uniform sampler2D source;
in vec2 uv;
layout(location = 0) out vec4 outColour;
@GAMMA@
#ifndef MARK
void main() { outColour = vec4(levelsToGamma(texture(source, uv).rgb), 1.0); }
#else
float lumaAt(ivec2 p, ivec2 offset) {
  return texelFetch(source, clamp(p + offset, ivec2(0), textureSize(source, 0) - 1), 0).a;
}
void main() {
  const ivec2 size = textureSize(source, 0);
  const ivec2 p = clamp(ivec2(floor(uv * vec2(size))), ivec2(0), size - 1);
  const vec4 centre = texelFetch(source, p, 0);
  const vec2 toPartner = mix(vec2(-1.0), vec2(1.0), equal(ivec2(gl_FragCoord.xy) & 1, ivec2(0)));
  const float across = centre.a + toPartner.x * dFdxFine(centre.a);
  const float along = centre.a + toPartner.y * dFdyFine(centre.a);
  const ivec2 away = -ivec2(toPartner) * ivec2(1, dFdyFine(uv.y) > 0.0 ? 1 : -1);
  const float w = lumaAt(p, ivec2(away.x, 0)), n = lumaAt(p, ivec2(0, away.y));
  const float hi = max(centre.a, max(max(across, along), max(w, n)));
  const float lo = min(centre.a, min(min(across, along), min(w, n)));
  gl_FragStencilRefARB = hi - lo + 1.0e-6 >= max(0.0833, hi * 0.166) ? 1 : 0;
  outColour = vec4(levelsToGamma(centre.rgb), 1.0);
}
#endif
)";

// The engine's gamma functions, as its shader sources hold them.
std::string GammaFunctions() {
  std::ifstream in(TLV_SHADER_COMMON_DIR "/gamma.glsl");
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The pixel program of pass 1 (the gamma copy) or 2 (with the edge mark).
std::string LevelsFS(int pass) {
  std::string levels = kLevelsFS;
  levels.replace(levels.find("@GAMMA@"), 7, GammaFunctions());
  if (pass == 2) levels.insert(levels.find("layout(binding"), "#define MARK\n");
  return levels;
}

// N instanced cubes and the 3D image they are drawn into: an sRGB colour and a depth-stencil
// target of 800 x 600.
struct CubeImage {
  explicit CubeImage(int n) : cubes(n) {
    colour = targets.texture(GL_SRGB8_ALPHA8, 800, 600);
    framebuffer = targets.framebuffer({colour}, targets.texture(GL_DEPTH32F_STENCIL8, 800, 600));
  }
  bench::InstancedCube cubes;
  bench::Targets targets;
  GLuint colour = 0, framebuffer = 0;
};

constexpr float Black[4] = {0, 0, 0, 1};

// The lit cubes drawn into the bound target, cleared first to black and depth 0 (the far end).
void DrawLitCubes(const bench::InstancedCube& cubes, GLuint lit, const Mat4x4& viewProjection) {
  glDepthMask(GL_TRUE);
  glClearBufferfv(GL_COLOR, 0, Black);
  glClearBufferfi(GL_DEPTH_STENCIL, 0, 0.0f, 0);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_GREATER);
  glEnable(GL_CULL_FACE);
  glUseProgram(lit);
  glProgramUniformMatrix4fv(lit, 0, 1, GL_FALSE, &viewProjection.r[0].x);
  cubes.draw();
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
}

// The stored levels of an sRGB image: a unorm view of it, read nearest (the caller deletes it).
GLuint StoredLevels(GLuint srgbImage) {
  GLuint view = 0;
  glGenTextures(1, &view);
  glTextureView(view, GL_TEXTURE_2D, srgbImage, GL_RGBA8, 0, 1, 0, 1);
  glTextureParameteri(view, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTextureParameteri(view, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  return view;
}

// pass: 0 the plain copy, 1 the gamma copy of the stored levels, 2 that copy with the edge mark.
void RawGLFrames(benchmark::State& state, int pass) {
  Engine e(false);
  if (!e.ready) {
    state.SkipWithError("no OpenGL device");
    return;
  }
  const int n = static_cast<int>(state.range(0));
  const Camera camera = Camera::Perspective({0, 0, -60}, {0, 0, 0}, {0, 1, 0}, 60, 0.1, 1000);
  const Mat4x4 viewProjection = camera.viewProjectionMatrix(800.0 / 600.0);
  std::vector<Mat4x4> matrices(static_cast<size_t>(n));
  std::vector<Float4> colours(static_cast<size_t>(n), Float4{0.8f, 0.4f, 0.2f, 1});

  const GLuint lit = bench::linkProgram(kLitVS, kLitFS),
               copy = bench::linkProgram(bench::kFullScreenVS, pass == 0 ? bench::kCopyFS : LevelsFS(pass).c_str());
  if (!lit || !copy) {
    state.SkipWithError("reference shaders do not link");
    return;
  }
  CubeImage image(n);
  const bench::InstancedCube& cubes = image.cubes;
  bench::Targets& targets = image.targets;
  const GLuint colour = image.colour, scene = image.framebuffer;
  GLuint empty = 0;
  glCreateVertexArrays(1, &empty);
  const GLuint outputColour = targets.texture(GL_RGBA8, 800, 600);
  const GLuint output = pass == 2 ? targets.framebuffer({outputColour}, targets.texture(GL_DEPTH24_STENCIL8, 800, 600))
                                  : targets.framebuffer({outputColour}, 0);
  const GLuint stored = StoredLevels(colour);
  std::vector<uint8> pixels(800 * 600 * 4);

  const auto frame = [&] {
    for (int i = 0; i < n; ++i) matrices[static_cast<size_t>(i)] = cubeAt(i);
    cubes.upload(matrices, colours);
    glBindFramebuffer(GL_FRAMEBUFFER, scene);
    glViewport(0, 0, 800, 600);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    DrawLitCubes(cubes, lit, viewProjection);
    glBindFramebuffer(GL_FRAMEBUFFER, output);
    if (pass == 2) {
      glEnable(GL_STENCIL_TEST);
      glStencilFunc(GL_ALWAYS, 0, 0xFF);
      glStencilOp(GL_REPLACE, GL_REPLACE, GL_REPLACE);
      glStencilMask(0xFF);
    }
    glUseProgram(copy);
    glBindTextureUnit(0, pass == 0 ? colour : stored);
    glBindVertexArray(empty);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glDisable(GL_STENCIL_TEST);
    glReadPixels(0, 0, 800, 600, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  };
  bench::timeRawFrames(state, frame, pixels, empty);
  glDeleteTextures(1, &stored);
  glDeleteProgram(lit);
  glDeleteProgram(copy);
}

void RawGLCubeFrames(benchmark::State& state) { RawGLFrames(state, 0); }
BENCHMARK(RawGLCubeFrames)
    ->ArgName("N")
    ->Arg(100)
    ->Arg(1000)
    ->Arg(70000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

// The red levels of an RGBA8 read-back added up: equal sums, the same picture within rounding.
double RedSum(const std::vector<uint8>& pixels) {
  double sum = 0;
  for (size_t i = 0; i < pixels.size(); i += 4) sum += pixels[i];
  return sum;
}

// The window pixels (from the bottom left) of the first n cubes on the engine's region tiles, two pixels
// around, in an 800 x 600 window; none where that is more than an eighth of the window.
std::optional<Rect> CubeBounds(int n, const Mat4x4& viewProjection) {
  float left = 800, right = 0, bottom = 600, top = 0;
  for (int i = 0; i < n; ++i) {
    const Float4 centre = cubeAt(i).r[3];
    for (int corner = 0; corner < 8; ++corner) {
      const float p[4] = {centre.x + (corner & 1 ? 0.5f : -0.5f), centre.y + (corner & 2 ? 0.5f : -0.5f),
                          centre.z + (corner & 4 ? 0.5f : -0.5f), 1};
      float clip[4] = {};
      for (int k = 0; k < 4; ++k) {
        const Float4& row = viewProjection.r[k];
        clip[0] += p[k] * row.x;
        clip[1] += p[k] * row.y;
        clip[3] += p[k] * row.w;
      }
      const float x = (clip[0] / clip[3] * 0.5f + 0.5f) * 800, y = (clip[1] / clip[3] * 0.5f + 0.5f) * 600;
      left = std::min(left, x - 2);
      right = std::max(right, x + 2);
      bottom = std::min(bottom, y - 2);
      top = std::max(top, y + 2);
    }
  }
  constexpr int T = D3D11RenderTarget::RegionTile;
  const int x0 = std::max(0, static_cast<int>(left) / T * T), x1 = std::min(800, (static_cast<int>(right) + T) / T * T);
  const int y0 = std::max(0, static_cast<int>(bottom) / T * T), y1 = std::min(600, (static_cast<int>(top) + T) / T * T);
  if (x1 <= x0 || y1 <= y0 || (x1 - x0) * (y1 - y0) * 8 > 800 * 600) return std::nullopt;
  return Rect{x0, y0, x1 - x0, y1 - y0};
}

// The reference frame presented into a window of 800 x 600 of its own (an SDL window and context,
// pacing off), each frame ended by the swap and the window's events read. `way` 0, straight: the
// cubes drawn into a window with depth, their pixel program writing the gamma levels, as the peer
// draws into its window; 1, through an image as the engine's frame of antialiasing 0: the cubes
// drawn into a colour (sRGB writes) and depth image, and its gamma copy of the stored levels drawn
// into a window without depth, as the engine's window is; 2, the same with a plain copy, the
// cheapest full-screen pass; 3, the image drawn and not shown, the frame without its full-screen
// pass; 4, as the engine's window frame is drawn: way 1 with the window cleared to the background
// and the copy inside the cubes' bounds alone (on 16-pixel tiles, two pixels around; the whole
// window where that is more than an eighth of it). Ways 0, 1 and 4 show the same picture: their
// "lit pixels" and "red sum" agree. Ways 5 and 6 split way 4's pass into the window: 5 copies the
// tiles into a window never cleared (the least a frame through an image draws into its window),
// 6 only clears the window (the cost of a window scene of its own).
void RawGLCubeFramesInAWindow(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const int way = static_cast<int>(state.range(1));
  if (bench::StartDisplay.empty() || setenv("DISPLAY", bench::StartDisplay.c_str(), 1) != 0) {
    state.SkipWithError("no X display");
    return;
  }
  // The GL drivers stay loaded when SDL lets its library go, for the rows after this one.
  gpu::PrepareDrivers();
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    state.SkipWithError("no X display");
    return;
  }
  platform::window::AskForWindowFramebuffer();
  if (way == 0) SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  std::unique_ptr<SDL_Window, void (*)(SDL_Window*)> window(
      SDL_CreateWindow("raw", 0, 0, 800, 600, SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN), SDL_DestroyWindow);
  std::unique_ptr<void, void (*)(SDL_GLContext)> context(window ? SDL_GL_CreateContext(window.get()) : nullptr,
                                                         SDL_GL_DeleteContext);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
  const auto close = [&] {
    context.reset();
    window.reset();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  };
  if (!context || SDL_GL_MakeCurrent(window.get(), context.get()) != 0) {
    state.SkipWithError("no OpenGL 4.5 window");
    close();
    return;
  }
  SDL_GL_SetSwapInterval(0);
  const Camera camera = Camera::Perspective({0, 0, -60}, {0, 0, 0}, {0, 1, 0}, 60, 0.1, 1000);
  const Mat4x4 viewProjection = camera.viewProjectionMatrix(800.0 / 600.0);
  std::vector<Mat4x4> matrices(static_cast<size_t>(n));
  const std::vector<Float4> colours(static_cast<size_t>(n), Float4{0.8f, 0.4f, 0.2f, 1});
  std::string litGamma = kLitFS;
  litGamma.replace(litGamma.find("void main() { outColour = vColour; }"), std::string::npos,
                   GammaFunctions() + "void main() { outColour = vec4(toGammaUnit(vColour.rgb), vColour.a); }");
  const GLuint lit = bench::linkProgram(kLitVS, way == 0 ? litGamma.c_str() : kLitFS),
               copy = bench::linkProgram(bench::kFullScreenVS, way == 2 ? bench::kCopyFS : LevelsFS(1).c_str());
  std::vector<uint8> pixels(800 * 600 * 4);
  if (lit && copy) {
    const CubeImage cubeImage(n);
    const bench::InstancedCube& cubes = cubeImage.cubes;
    const GLuint colour = cubeImage.colour, image = cubeImage.framebuffer;
    GLuint empty = 0;
    glCreateVertexArrays(1, &empty);
    const GLuint stored = StoredLevels(colour);
    const std::optional<Rect> bounds = CubeBounds(n, viewProjection);
    const auto frame = [&](bool read) {
      for (int i = 0; i < n; ++i) matrices[static_cast<size_t>(i)] = cubeAt(i);
      cubes.upload(matrices, colours);
      glBindFramebuffer(GL_FRAMEBUFFER, way == 0 ? 0 : image);
      glViewport(0, 0, 800, 600);
      if (way != 0) glEnable(GL_FRAMEBUFFER_SRGB);
      DrawLitCubes(cubes, lit, viewProjection);
      glDisable(GL_FRAMEBUFFER_SRGB);
      glBindFramebuffer(GL_FRAMEBUFFER, 0);
      if (way == 4 || way == 6) glClearBufferfv(GL_COLOR, 0, Black);
      const bool tiles = way == 4 || way == 5;
      if (way == 1 || way == 2 || tiles) {
        glUseProgram(copy);
        glBindTextureUnit(0, way == 2 ? colour : stored);
        glBindVertexArray(empty);
        if (tiles && bounds) {
          glEnable(GL_SCISSOR_TEST);
          glScissor(bounds->x, bounds->y, bounds->w, bounds->h);
        }
        glDrawArrays(GL_TRIANGLES, 0, 3);
        glDisable(GL_SCISSOR_TEST);
      }
      if (read) {
        glReadPixels(0, 0, 800, 600, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return;
      }
      SDL_GL_SwapWindow(window.get());
      SDL_Event event;
      while (SDL_PollEvent(&event)) {}
    };
    frame(false);
    for (auto _ : state) frame(false);
    // The picture of the last frame, drawn again and read from the window before its swap.
    frame(true);
    glDeleteTextures(1, &stored);
    glDeleteVertexArrays(1, &empty);
  } else {
    state.SkipWithError("reference shaders do not link");
  }
  glDeleteProgram(lit);
  glDeleteProgram(copy);
  close();
  if (way == 3 || way == 5 || way == 6) return;
  state.counters["lit pixels"] = static_cast<double>(bench::litPixels(pixels));
  state.counters["red sum"] = RedSum(pixels);
}
BENCHMARK(RawGLCubeFramesInAWindow)
    ->ArgNames({"N", "way"})
    ->ArgsProduct({{100, 1000, 10000}, {0, 1, 2, 3, 4, 5, 6}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

// The reference frame with the cheapest passes that give the engine's pixels in its place: 1 the
// gamma copy of mode 0, 2 the first draw of modes 1 and 2.
void RawGLExactPassFrames(benchmark::State& state) { RawGLFrames(state, static_cast<int>(state.range(1))); }
BENCHMARK(RawGLExactPassFrames)
    ->ArgNames({"N", "pass"})
    ->ArgsProduct({{100, 1000}, {1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

// The 3D image's pass to the scene alone, on the image of a forward frame of 1000 cubes, with the
// default anti-aliasing (1) or none (0), each pass waited for.
void SmoothingPassOf(benchmark::State& state, bool levels) {
  Engine e(false);
  if (!e.ready) {
    state.SkipWithError("no OpenGL device");
    return;
  }
  TalvoEngine::GetDeferredRenderer()->setAntiAliasing(static_cast<int32>(state.range(0)));
  CD3D11ForwardRenderer& r = forward();
  r.setCamera(Camera::Perspective({0, 0, -60}, {0, 0, 0}, {0, 1, 0}, 60, 0.1, 1000));
  const Mesh& cube = e.cube();
  e.graphics().clear();
  for (int i = 0; i < 1000; ++i) r.drawMesh(cube, 0, cube.indexCount(), none, cubeAt(i), ColorF(0.8, 0.4, 0.2, 1));
  e.graphics().flush();
  auto& passes = *static_cast<CFullScreenTriangle*>(TalvoEngine::GetFullScreenTriangle());
  passes.allowLevels(levels);
  const auto pass = [&] {
    passes.draw3DToScene();
    glFinish();
  };
  bench::timeCountedFrames(state, pass, 1, "forward draws/frame");
}
void SmoothingPass(benchmark::State& state) { SmoothingPassOf(state, true); }
BENCHMARK(SmoothingPass)
    ->ArgName("antialiasing")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

// The same pass through the programs that read the 3D image decoded (the device's sRGB reads):
// where the device gives every level as they do, the engine reads the stored levels instead.
void SmoothingPassOfTheDecodedImage(benchmark::State& state) { SmoothingPassOf(state, false); }
BENCHMARK(SmoothingPassOfTheDecodedImage)
    ->ArgName("antialiasing")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

// The bare reference of the pass: two plain copies of an 800 x 600 image (sRGB, as the 3D
// image) into an 800 x 600 target, waited for.
void TwoPlainCopies(benchmark::State& state) {
  Engine e(false);
  if (!e.ready) {
    state.SkipWithError("no OpenGL device");
    return;
  }
  const GLuint copy = bench::linkProgram(bench::kFullScreenVS, bench::kCopyFS);
  if (!copy) {
    state.SkipWithError("reference shaders do not link");
    return;
  }
  GLuint empty = 0;
  glCreateVertexArrays(1, &empty);
  bench::Targets targets;
  const GLuint source = targets.texture(GL_SRGB8_ALPHA8, 800, 600);
  const GLuint output = targets.framebuffer({targets.texture(GL_RGBA8, 800, 600)}, 0);
  const float grey[4] = {0.5f, 0.5f, 0.5f, 1};
  glClearTexImage(source, 0, GL_RGBA, GL_FLOAT, grey);
  std::vector<uint8> pixels(4);
  const auto frame = [&] {
    glBindFramebuffer(GL_FRAMEBUFFER, output);
    glViewport(0, 0, 800, 600);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_CULL_FACE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glUseProgram(copy);
    glBindTextureUnit(0, source);
    glBindVertexArray(empty);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  };
  bench::timeRawFrames(state, frame, pixels, empty);
  glDeleteProgram(copy);
}
BENCHMARK(TwoPlainCopies)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

} // namespace
} // namespace tlv
