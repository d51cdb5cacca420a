// The game's scenes in a window (800 x 600 under Xvfb, llvmpipe), pacing off, in one run:
// a bare SDL2 + OpenGL program that draws the title's textures at the same places with the
// least state that gives the same picture (no clear, for the background covers the window;
// blending only for the textures with transparency), the peers found at build time, then the
// engine running the game's title, run, shop and result scenes, and moving 32 x 32 sprites.
// "CPU" is the process's CPU time a frame over every thread (the rasteriser's included),
// "Time" the wall time. Engine rows show both as multiples of the bare and peer rows of the
// same name. Run it in the build folder (it reads the game's Data/) under xvfb-run, with
// TLV_AUDIO_BACKEND=null where there is no sound device.
#include <benchmark/benchmark.h>

#include <SDL2/SDL.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "app/EngineEntry.hpp"
#include "app/System.hpp"
#include "bench/BareWindow.hpp"
#include "bench/CountingAllocator.hpp"
#include "bench/EngineFrames.hpp"
#include "bench/game/SceneFrames.hpp"
#include "bench/peers/Peers.hpp"
#include "bench/render3d/RawGL.hpp"
#include "game/Assets.hpp"
#include "game/GameScene.hpp"
#include "game/GameSound.hpp"
#include "game/ResultScene.hpp"
#include "game/TitleScene.hpp"
#include "graphics/CD3D11.hpp"
#include "platform/os/Process.hpp"
#include "services/TalvoEngine.hpp"
#include "services/Window.hpp"
#include "tlv.hpp"

namespace {

using namespace scenes;

// The bare program: its own window and context, made once for its rows.
struct BareGL {
  struct Vertex {
    float x, y, u, v;
  };
  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;
  GLuint program = 0, vao = 0, vbo = 0, sprite = 0;
  std::vector<GLuint> title;
  std::vector<Vertex> vertices;

  bool open() {
    if (!bench::OpenBareWindow(Width, Height, 0, window, context)) return false;
    const char* vs = R"(#version 450
layout(location = 0) in vec2 position;
layout(location = 1) in vec2 texcoord;
out vec2 vTexcoord;
void main() {
  gl_Position = vec4(position.x / 400.0 - 1.0, 1.0 - position.y / 300.0, 0.0, 1.0);
  vTexcoord = texcoord;
})";
    const char* fs = R"(#version 450
layout(binding = 0) uniform sampler2D image;
in vec2 vTexcoord;
out vec4 colour;
void main() { colour = texture(image, vTexcoord); })";
    program = tlv::bench::linkProgram(vs, fs);
    if (!program) return false;
    glCreateVertexArrays(1, &vao);
    glCreateBuffers(1, &vbo);
    glNamedBufferData(vbo, (50000 + 16) * 6 * sizeof(Vertex), nullptr, GL_STREAM_DRAW);
    glVertexArrayVertexBuffer(vao, 0, vbo, 0, sizeof(Vertex));
    for (GLuint a = 0; a < 2; ++a) {
      glEnableVertexArrayAttrib(vao, a);
      glVertexArrayAttribFormat(vao, a, 2, GL_FLOAT, GL_FALSE, 8 * a);
      glVertexArrayAttribBinding(vao, a, 0);
    }
    for (const Placed& p : TitlePicture) {
      const Picture picture = ReadPicture(p.file);
      if (picture.rgba.empty()) return false;
      title.push_back(makeTexture(picture.width, picture.height, picture.rgba.data()));
      addQuad(static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(picture.width),
              static_cast<float>(picture.height));
    }
    const std::vector<uint32_t> texels(SpriteSize * SpriteSize, 0xFF3264C8u);
    sprite = makeTexture(SpriteSize, SpriteSize, texels.data());
    glNamedBufferSubData(vbo, 0, static_cast<GLsizeiptr>(vertices.size() * sizeof(Vertex)), vertices.data());
    glViewport(0, 0, Width, Height);
    glUseProgram(program);
    glBindVertexArray(vao);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    return true;
  }
  // Texels land on pixels one to one, so the nearest texel is the picture.
  static GLuint makeTexture(int w, int h, const void* rgba) {
    GLuint t = 0;
    glCreateTextures(GL_TEXTURE_2D, 1, &t);
    glTextureStorage2D(t, 1, GL_RGBA8, w, h);
    glTextureSubImage2D(t, 0, 0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    glTextureParameteri(t, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTextureParameteri(t, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    return t;
  }
  void addQuad(float x, float y, float w, float h) {
    const float r = x + w, b = y + h;
    vertices.insert(vertices.end(),
                    {{x, y, 0, 0}, {r, y, 1, 0}, {x, b, 0, 1}, {x, b, 0, 1}, {r, y, 1, 0}, {r, b, 1, 1}});
  }
  void close() {
    if (context) SDL_GL_DeleteContext(context);
    if (window) SDL_DestroyWindow(window);
    SDL_Quit();
    context = nullptr;
    window = nullptr;
  }
  void swap() {
    SDL_GL_SwapWindow(window);
    SDL_Event e;
    while (SDL_PollEvent(&e)) {}
  }
};

BareGL& bare() {
  static BareGL b;
  return b;
}

void BareTitle(benchmark::State& state) {
  BareGL& b = bare();
  for (auto _ : state) {
    for (size_t i = 0; i < b.title.size(); ++i) {
      TitlePicture[i].transparent ? glEnable(GL_BLEND) : glDisable(GL_BLEND);
      glBindTextureUnit(0, b.title[i]);
      glDrawArrays(GL_TRIANGLES, static_cast<GLint>(i * 6), 6);
    }
    b.swap();
  }
}
BENCHMARK(BareTitle)->Apply(FrameRow);

// The title with more state than its picture needs, to show what each costs on the rasteriser:
// a clear first, blending for every texture, linear filtering, mipmaps sampled trilinearly or
// by the nearest texel of the nearest level.
enum Extra { ClearFirst = 1, BlendAll = 2, Linear = 4, Trilinear = 8, MippedNearest = 16 };
void BareTitleWith(benchmark::State& state) {
  BareGL& b = bare();
  const auto extra = state.range(0);
  std::vector<GLuint> textures = b.title;
  if (extra & (Trilinear | MippedNearest)) {
    // The same pictures with their mipmaps, as a texture asset holds them.
    glCreateTextures(GL_TEXTURE_2D, static_cast<GLsizei>(textures.size()), textures.data());
    for (size_t i = 0; i < textures.size(); ++i) {
      const Picture picture = ReadPicture(TitlePicture[i].file);
      int levels = 1;
      while ((std::max(picture.width, picture.height) >> levels) > 0) ++levels;
      glTextureStorage2D(textures[i], levels, GL_RGBA8, picture.width, picture.height);
      glTextureSubImage2D(textures[i], 0, 0, 0, picture.width, picture.height, GL_RGBA, GL_UNSIGNED_BYTE,
                          picture.rgba.data());
      glGenerateTextureMipmap(textures[i]);
    }
  }
  for (GLuint t : textures) {
    glTextureParameteri(t, GL_TEXTURE_MIN_FILTER,
                        extra & Trilinear ? GL_LINEAR_MIPMAP_LINEAR
                        : extra & Linear  ? GL_LINEAR
                                          : GL_NEAREST);
    glTextureParameteri(t, GL_TEXTURE_MAG_FILTER, extra & (Linear | Trilinear) ? GL_LINEAR : GL_NEAREST);
  }
  for (auto _ : state) {
    if (extra & ClearFirst) glClear(GL_COLOR_BUFFER_BIT);
    for (size_t i = 0; i < b.title.size(); ++i) {
      TitlePicture[i].transparent || extra& BlendAll ? glEnable(GL_BLEND) : glDisable(GL_BLEND);
      glBindTextureUnit(0, textures[i]);
      glDrawArrays(GL_TRIANGLES, static_cast<GLint>(i * 6), 6);
    }
    b.swap();
  }
  if (extra & (Trilinear | MippedNearest)) glDeleteTextures(static_cast<GLsizei>(textures.size()), textures.data());
  for (GLuint t : b.title) {
    glTextureParameteri(t, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTextureParameteri(t, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  }
}
BENCHMARK(BareTitleWith)
    ->ArgName("extra")
    ->DenseRange(1, 7)
    ->Arg(ClearFirst | BlendAll | Trilinear)
    ->Arg(ClearFirst | BlendAll | MippedNearest)
    ->Apply(FrameRow);

void BareSprites(benchmark::State& state) {
  BareGL& b = bare();
  const int64_t sprites = state.range(0);
  std::vector<BareGL::Vertex> v(static_cast<size_t>(sprites) * 6);
  int64_t frame = 0;
  glDisable(GL_BLEND); // the sprite is opaque
  for (auto _ : state) {
    for (int64_t i = 0; i < sprites; ++i) {
      float x = 0, y = 0;
      spritePosition(i, frame, x, y);
      const float r = x + SpriteSize, btm = y + SpriteSize;
      BareGL::Vertex* q = &v[static_cast<size_t>(i) * 6];
      q[0] = {x, y, 0, 0};
      q[1] = {r, y, 1, 0};
      q[2] = {x, btm, 0, 1};
      q[3] = q[2];
      q[4] = q[1];
      q[5] = {r, btm, 1, 1};
    }
    ++frame;
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    const GLintptr offset = static_cast<GLintptr>(b.vertices.size() * sizeof(BareGL::Vertex));
    glNamedBufferSubData(b.vbo, offset, static_cast<GLsizeiptr>(v.size() * sizeof(BareGL::Vertex)), v.data());
    glBindTextureUnit(0, b.sprite);
    glDrawArrays(GL_TRIANGLES, static_cast<GLint>(b.vertices.size()), static_cast<GLsizei>(v.size()));
    b.swap();
  }
}
BENCHMARK(BareSprites)->Apply(SpriteRows);

// The engine: Main runs these on the user thread once the window is up.
void engineReady() {
  static bool done = false;
  if (done) return;
  done = true;
  bench::EngineReady(Width, Height);
  RegisterGameAssets();
}

// Runs `frame` (a scene step, then System::Update) for the row, counting heap allocations.
template <class Frame>
void runFrames(benchmark::State& state, Frame&& frame) {
  for (int i = 0; i < 3; ++i) frame(); // the arrays reach their size
  bench::EngineFrames(state, frame);
}

// A scene through the game's scene manager, past its fade-in.
template <class Scene>
void managedScene(benchmark::State& state, const char16_t* name) {
  engineReady();
  SceneManager manager;
  manager.add<Scene>(name);
  while (manager.transition() != pell::TransitionState::Active) {
    manager.updateAndDraw();
    if (!tlv::System::Update()) return;
  }
  runFrames(state, [&] {
    manager.updateAndDraw();
    return tlv::System::Update();
  });
}

void EngineTitle(benchmark::State& state) { managedScene<Title>(state, u"Title"); }
BENCHMARK(EngineTitle)->Apply(FrameRow);

void EngineResult(benchmark::State& state) { managedScene<Result>(state, u"Result"); }
BENCHMARK(EngineResult)->Apply(FrameRow);

// The run with 20 enemies and 20 bullets on screen (each frame starts from the same state), or
// the shop open over it.
void gameScene(benchmark::State& state, bool shop) {
  engineReady();
  Game game;
  game.init();
  std::vector<Enemy> enemies;
  std::vector<Bullet> bullets;
  for (int i = 0; i < 20; ++i) enemies.emplace_back(250.0 + 25 * i, 420 + i % 20, 1 + i % 4);
  for (auto& e : enemies) e.touched = true;
  // High above the enemies: they fly without hitting.
  for (int i = 0; i < 20; ++i)
    bullets.push_back({{150.0 + 30 * i, 60}, 15.0, 1 + i % 4, false, {150.0 + 30 * i, 60, 10}});
  game.shopOpen = shop;
  runFrames(state, [&] {
    game.enemies.enemies = enemies;
    game.enemies.spawnInterval = -1;
    game.girl.bullets = bullets;
    game.alcohol = 8000;
    game.update();
    game.draw();
    return tlv::System::Update();
  });
  StopSound(u"bgm");
}

void EngineRun(benchmark::State& state) { gameScene(state, false); }
BENCHMARK(EngineRun)->Apply(FrameRow);

void EngineShop(benchmark::State& state) { gameScene(state, true); }
BENCHMARK(EngineShop)->Apply(FrameRow);

void EngineSprites(benchmark::State& state) {
  engineReady();
  const tlv::Texture texture(tlv::Array<tlv::Image>{tlv::Image(SpriteSize, SpriteSize, tlv::Color(200, 100, 50))},
                             tlv::TextureDesc::Unmipped);
  const int64_t sprites = state.range(0);
  int64_t frame = 0;
  runFrames(state, [&] {
    for (int64_t i = 0; i < sprites; ++i) {
      float x = 0, y = 0;
      spritePosition(i, frame, x, y);
      texture.draw(x, y);
    }
    ++frame;
    return tlv::System::Update();
  });
  if (state.counters["allocs/frame"] != 0) state.SkipWithError("heap allocation in a warmed-up frame");
}
BENCHMARK(EngineSprites)->Apply(SpriteRows);

// Adds to each engine row its CPU and wall time as multiples of the bare and peer rows of the
// same name ("EngineTitle" against "BareTitle" and "SfmlTitle") that ran before it.
class RatioReporter : public benchmark::ConsoleReporter {
public:
  RatioReporter() : benchmark::ConsoleReporter(OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    std::vector<Run> shown = runs;
    for (Run& run : shown) {
      if (run.error_occurred) continue;
      const std::string name = run.benchmark_name();
      if (name.rfind("Engine", 0) != 0) {
        times_[name] = {run.GetAdjustedCPUTime(), run.GetAdjustedRealTime()};
        continue;
      }
      for (const char* other : {"Bare", "Sfml"}) {
        const auto found = times_.find(other + name.substr(6));
        if (found == times_.end() || found->second.first <= 0 || found->second.second <= 0) continue;
        run.counters[std::string("cpu x ") + other] = run.GetAdjustedCPUTime() / found->second.first;
        run.counters[std::string("wall x ") + other] = run.GetAdjustedRealTime() / found->second.second;
      }
    }
    benchmark::ConsoleReporter::ReportRuns(shown);
  }

private:
  std::map<std::string, std::pair<double, double>> times_;
};

benchmark::ConsoleReporter& reporter() {
  static RatioReporter r;
  return r;
}

// The rows of one program: those that start with `prefix` and then match the user's filter; none
// when the filter names another program ("Engine", "Bare" or "Sfml" first).
std::string phaseSpec(const std::string& prefix) {
  std::string filter = benchmark::GetBenchmarkFilter();
  if (filter.empty() || filter == "." || filter == "all") return "^" + prefix;
  if (filter.front() == '^') filter.erase(0, 1);
  for (const std::string program : {"Bare", "Sfml", "Engine"})
    if (filter.rfind(program, 0) == 0) return program == prefix ? "^" + filter : std::string();
  return "^" + prefix + ".*(" + filter + ")";
}

// Runs the rows `spec` names, if any.
template <class Run>
void runPhase(const std::string& spec, Run&& run) {
  if (!spec.empty()) run(spec);
}

} // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // A connection held for the whole run: the X server that xvfb-run starts resets when its last
  // client leaves, and the next program's window would find no server.
  const scenes::HeldDisplay held;
  if (!held.open()) {
    std::fprintf(stderr, "scene_frame_bench needs a display (run it under xvfb-run)\n");
    return 1;
  }
  bool opened = true;
  runPhase(phaseSpec("Bare"), [&](const std::string& spec) {
    opened = bare().open();
    if (opened) benchmark::RunSpecifiedBenchmarks(&reporter(), spec);
    bare().close();
  });
  if (!opened) {
    std::fprintf(stderr, "no OpenGL 4.5 window, or no Data/ here: %s\n", SDL_GetError());
    return 1;
  }
  runPhase(phaseSpec("Sfml"), [](const std::string& spec) { peers::RunSpecifiedPeers(reporter(), spec); });

  static std::string engineSpec;
  engineSpec = phaseSpec("Engine");
  if (engineSpec.empty()) return 0;
  tlv::platform::SetProcessArguments(argc, argv);
  tlv::detail::EntryOptions options;
  options.main = [] { benchmark::RunSpecifiedBenchmarks(&reporter(), engineSpec); };
  const int status = tlv::detail::runEngine(options);
  benchmark::Shutdown();
  return status == 0 ? 0 : 1;
}
