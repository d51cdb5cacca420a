// The fixed cost of a frame in a window (800 x 600, run under Xvfb on llvmpipe), in one run:
// a bare SDL2 + OpenGL 4.5 program (one clear and one swap; one draw of N sprites from one
// vertex buffer) first, then the engine in the same window size (System::Update with nothing
// drawn; N sprites through the drawing API; a frame of every 2D shape), pacing off. Each engine
// row shows its time as a multiple of its bare counterpart ("x bare"). Times are wall-clock: most
// of a frame's work runs on the rasteriser's threads and the X server. Warmed-up engine frames
// must not allocate. Run with SDL_AUDIODRIVER=dummy where there is no sound device.
#include <benchmark/benchmark.h>

#include <SDL2/SDL.h>
#include <epoxy/gl.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "app/EngineEntry.hpp"
#include "app/System.hpp"
#include "core/Line.hpp"
#include "core/RoundRect.hpp"
#include "graphics/CD3D11.hpp"
#include "graphics/CD3D11Renderer2D.hpp"
#include "graphics/Texture.hpp"
#include "image/Image.hpp"
#include "platform/os/Process.hpp"
#include "services/TalvoEngine.hpp"
#include "services/Window.hpp"

#include "bench/BareWindow.hpp"
#include "bench/CountingAllocator.hpp"
#include "bench/EngineFrames.hpp"
#include "bench/render3d/RawGL.hpp"

namespace {

constexpr int Width = 800, Height = 600, SpriteSize = 32;

// Where sprite i lies, for both programs.
void spritePosition(int64_t i, float& x, float& y) {
  x = static_cast<float>((i * 37) % (Width - SpriteSize));
  y = static_cast<float>((i * 53) % (Height - SpriteSize));
}

// The bare program: its own window and context, made once for its benchmarks.
struct BareGL {
  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;
  GLuint program = 0, vao = 0, vbo = 0, texture = 0;

  bool open() {
    if (!bench::OpenBareWindow(Width, Height, 1, window, context)) return false; // paced as the engine's window
    const char* vs = R"(#version 450
layout(location = 0) in vec2 position;
layout(location = 1) in vec2 texcoord;
layout(location = 2) in vec4 colour;
out vec2 vTexcoord;
out vec4 vColour;
void main() {
  gl_Position = vec4(position.x / 400.0 - 1.0, 1.0 - position.y / 300.0, 0.0, 1.0);
  vTexcoord = texcoord;
  vColour = colour;
})";
    const char* fs = R"(#version 450
layout(binding = 0) uniform sampler2D image;
in vec2 vTexcoord;
in vec4 vColour;
out vec4 colour;
void main() { colour = texture(image, vTexcoord) * vColour; })";
    program = tlv::bench::linkProgram(vs, fs);
    if (!program) return false;
    glCreateVertexArrays(1, &vao);
    glCreateBuffers(1, &vbo);
    glNamedBufferData(vbo, 10000 * 6 * sizeof(Vertex), nullptr, GL_STREAM_DRAW);
    glVertexArrayVertexBuffer(vao, 0, vbo, 0, sizeof(Vertex));
    glEnableVertexArrayAttrib(vao, 0);
    glEnableVertexArrayAttrib(vao, 1);
    glEnableVertexArrayAttrib(vao, 2);
    glVertexArrayAttribFormat(vao, 0, 2, GL_FLOAT, GL_FALSE, 0);
    glVertexArrayAttribFormat(vao, 1, 2, GL_FLOAT, GL_FALSE, 8);
    glVertexArrayAttribFormat(vao, 2, 4, GL_UNSIGNED_BYTE, GL_TRUE, 16);
    for (GLuint a = 0; a < 3; ++a) glVertexArrayAttribBinding(vao, a, 0);
    glCreateTextures(GL_TEXTURE_2D, 1, &texture);
    glTextureStorage2D(texture, 1, GL_RGBA8, SpriteSize, SpriteSize);
    std::vector<uint32_t> texels(SpriteSize * SpriteSize, 0xFF3264C8u);
    glTextureSubImage2D(texture, 0, 0, 0, SpriteSize, SpriteSize, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    glTextureParameteri(texture, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTextureParameteri(texture, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glViewport(0, 0, Width, Height);
    return true;
  }
  void close() {
    if (context) SDL_GL_DeleteContext(context);
    if (window) SDL_DestroyWindow(window);
    SDL_Quit();
    context = nullptr;
    window = nullptr;
  }
  void pump() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {}
  }

  struct Vertex {
    float x, y, u, v;
    uint32_t colour;
  };
  std::vector<Vertex> vertices;
};

BareGL& bare() {
  static BareGL b;
  return b;
}

void BareClearAndSwap(benchmark::State& state) {
  BareGL& b = bare();
  for (auto _ : state) {
    glClearColor(11 / 255.0f, 22 / 255.0f, 33 / 255.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    SDL_GL_SwapWindow(b.window);
    b.pump();
  }
}
BENCHMARK(BareClearAndSwap)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();

void BareSprites(benchmark::State& state) {
  BareGL& b = bare();
  const int64_t sprites = state.range(0);
  b.vertices.resize(static_cast<size_t>(sprites) * 6);
  for (auto _ : state) {
    for (int64_t i = 0; i < sprites; ++i) {
      float x = 0, y = 0;
      spritePosition(i, x, y);
      const float r = x + SpriteSize, btm = y + SpriteSize;
      const uint32_t colour = 0xFF000000u | static_cast<uint32_t>(i * 2654435761u & 0xFFFFFFu);
      BareGL::Vertex* v = &b.vertices[static_cast<size_t>(i) * 6];
      v[0] = {x, y, 0, 0, colour};
      v[1] = {r, y, 1, 0, colour};
      v[2] = {x, btm, 0, 1, colour};
      v[3] = v[2];
      v[4] = v[1];
      v[5] = {r, btm, 1, 1, colour};
    }
    glClearColor(11 / 255.0f, 22 / 255.0f, 33 / 255.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glNamedBufferSubData(b.vbo, 0, static_cast<GLsizeiptr>(b.vertices.size() * sizeof(BareGL::Vertex)),
                         b.vertices.data());
    glUseProgram(b.program);
    glBindVertexArray(b.vao);
    glBindTextureUnit(0, b.texture);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(sprites * 6));
    SDL_GL_SwapWindow(b.window);
    b.pump();
  }
  state.SetItemsProcessed(state.iterations() * sprites);
}
BENCHMARK(BareSprites)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();

// The engine: Main runs these on the user thread once the window is up.
void engineReady() { bench::EngineReady(Width, Height); }

void EngineEmptyFrame(benchmark::State& state) {
  engineReady();
  const long allocated = bench::EngineFrames(state, [] { return tlv::System::Update(); });
  if (allocated != 0) state.SkipWithError("heap allocation in a warmed-up frame");
}
BENCHMARK(EngineEmptyFrame)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();

void EngineSprites(benchmark::State& state) {
  engineReady();
  const tlv::Texture texture(tlv::Array<tlv::Image>{tlv::Image(SpriteSize, SpriteSize, tlv::Color(200, 100, 50))},
                             tlv::TextureDesc::Unmipped);
  const int64_t sprites = state.range(0);
  const auto frame = [&] {
    for (int64_t i = 0; i < sprites; ++i) {
      float x = 0, y = 0;
      spritePosition(i, x, y);
      const uint32_t c = static_cast<uint32_t>(i * 2654435761u);
      texture.draw(x, y, tlv::Color(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF));
    }
    return tlv::System::Update();
  };
  frame();
  frame(); // the arrays reach their size
  const long allocated = bench::EngineFrames(state, frame);
  state.SetItemsProcessed(state.iterations() * sprites);
  if (allocated != 0) state.SkipWithError("heap allocation in a warmed-up frame");
}
BENCHMARK(EngineSprites)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();

// A frame of every 2D shape the drawing API offers, round rects and their frames included.
void EngineShapes(benchmark::State& state) {
  engineReady();
  const tlv::Texture texture(tlv::Array<tlv::Image>{tlv::Image(SpriteSize, SpriteSize, tlv::Color(200, 100, 50))},
                             tlv::TextureDesc::Unmipped);
  const tlv::Color white(255, 255, 255);
  const tlv::Vec2 path[] = {{10, 500}, {60, 540}, {110, 500}, {160, 560}, {210, 520}};
  const auto frame = [&] {
    for (int i = 0; i < 20; ++i) {
      const double x = 20.0 + i * 36, y = 20.0 + (i % 4) * 10;
      tlv::Rect{static_cast<tlv::int32>(x), static_cast<tlv::int32>(y), 30, 20}.draw(white);
      tlv::Rect{static_cast<tlv::int32>(x), static_cast<tlv::int32>(y + 40), 30, 20}.drawFrame(1, 1, white);
      tlv::RoundRect{x, y + 80, 30, 20, 6}.draw(white);
      tlv::RoundRect{x, y + 120, 30, 20, 6}.drawFrame(1, 2, white);
      tlv::RoundRect{x, y + 160, 200, 150, 60}.draw(white);
      tlv::Line{{x, y + 330}, {x + 30, y + 350}}.draw(white);
      tlv::RoundRect{x, y + 360, 30, 16, 5}.drawTopRounded(white);
      texture.draw(x, y + 380, white);
    }
    tlv::TalvoEngine::GetRenderer2D()->addLineString(path, 5, tlv::none, 3, white, false);
    tlv::Circle{400, 300, 120}.draw(white);
    tlv::TalvoEngine::GetRenderer2D()->addCircleFrame({400, 300}, 130, 4, white);
    return tlv::System::Update();
  };
  frame();
  frame();
  const long allocated = bench::EngineFrames(state, frame);
  if (allocated != 0) state.SkipWithError("heap allocation in a warmed-up frame");
}
BENCHMARK(EngineShapes)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();

// The bare row an engine row is set against: "EngineEmptyFrame" against "BareClearAndSwap",
// "EngineSprites/N" against "BareSprites/N"; empty for rows without one.
std::string bareCounterpart(const std::string& name) {
  if (name.rfind("Bare", 0) == 0) return name;
  if (name.rfind("EngineEmptyFrame", 0) == 0) return "BareClearAndSwap" + name.substr(16);
  if (name.rfind("EngineSprites", 0) == 0) return "BareSprites" + name.substr(13);
  return {};
}

// Prints the rows and adds "x bare" to each engine row whose bare counterpart ran before it.
class RatioReporter : public benchmark::ConsoleReporter {
public:
  RatioReporter() : benchmark::ConsoleReporter(OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    std::vector<Run> shown = runs;
    for (Run& run : shown) {
      if (run.error_occurred) continue;
      const std::string name = run.benchmark_name();
      if (name.rfind("Bare", 0) == 0) {
        bareTimes_[name] = run.GetAdjustedRealTime();
        continue;
      }
      const auto bare = bareTimes_.find(bareCounterpart(name));
      if (bare != bareTimes_.end() && bare->second > 0)
        run.counters["x bare"] = run.GetAdjustedRealTime() / bare->second;
    }
    benchmark::ConsoleReporter::ReportRuns(shown);
  }

private:
  std::map<std::string, double> bareTimes_;
};

// One reporter for both phases (the library's default one does not outlive its first run).
benchmark::ConsoleReporter& reporter() {
  static RatioReporter r;
  return r;
}

} // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // A filter of one phase ("Bare..." or "Engine...") runs that phase only.
  const std::string filter = benchmark::GetBenchmarkFilter();
  const bool chosen = !filter.empty() && filter != "." && filter != "all";
  const bool runBare = !chosen || filter.rfind("Bare", 0) == 0;
  const bool runEngine = !chosen || filter.rfind("Engine", 0) == 0;
  static std::string engineSpec;
  engineSpec = chosen ? filter : "^Engine";
  if (!std::getenv("DISPLAY")) {
    std::fprintf(stderr, "frame_cost_bench needs a display (run it under xvfb-run)\n");
    return 1;
  }
  if (runBare) {
    if (!bare().open()) {
      std::fprintf(stderr, "no OpenGL 4.5 window: %s\n", SDL_GetError());
      return 1;
    }
    benchmark::RunSpecifiedBenchmarks(&reporter(), chosen ? filter : "^Bare");
    bare().close();
  }
  if (!runEngine) return 0;

  tlv::platform::SetProcessArguments(argc, argv);
  tlv::detail::EntryOptions options;
  options.main = [] { benchmark::RunSpecifiedBenchmarks(&reporter(), engineSpec); };
  const int status = tlv::detail::runEngine(options);
  benchmark::Shutdown();
  return status == 0 ? 0 : 1;
}
