// The game's scenes in a window (800 x 600 under Xvfb, llvmpipe), pacing off, in one run: the
// engine running the game's title, run, shop and result scenes and moving 32 x 32 sprites; a
// bare SDL2 + OpenGL program that draws what the engine's frames of each scene drew (captured
// from the engine in a child process: the same textures, vertices and indices) with the least
// state that gives the same picture, checked pixel for pixel against the engine's window before
// the rows run; and the peers found at build time. The bare and peer rows run each repetition in
// a process of their own (--scene_row=NAME), so that with random interleaving their repetitions
// and the engine's alternate. "CPU" is the process's CPU time a frame over every thread (the
// rasteriser's included), "Time" the wall time. Engine rows show both as multiples of the bare
// and peer rows of the same name. Run it in the build folder (it reads the game's Data/) under
// xvfb-run, with TLV_AUDIO_BACKEND=null where there is no sound device; --scene_capture=FILE
// takes the capture from FILE (written by --capture_to=FILE) instead; --scene_pictures=FOLDER
// writes the first frame of each scene as both programs showed it.
#include <benchmark/benchmark.h>

#include <SDL2/SDL.h>
#include <epoxy/gl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "app/EngineEntry.hpp"
#include "app/System.hpp"
#include "bench/BareWindow.hpp"
#include "bench/EngineFrames.hpp"
#include "bench/game/BareScene.hpp"
#include "bench/game/ChildRows.hpp"
#include "bench/game/EngineCapture.hpp"
#include "bench/game/SceneCapture.hpp"
#include "bench/game/SceneFrames.hpp"
#include "bench/peers/Peers.hpp"
#include "bench/render3d/RawGL.hpp"
#include "game/Assets.hpp"
#include "game/GameScene.hpp"
#include "game/GameSound.hpp"
#include "game/ResultScene.hpp"
#include "game/TitleScene.hpp"
#include "platform/os/Process.hpp"
#include "tlv.hpp"

extern char** environ;

namespace {

using namespace scenes;

// The scenes the capture holds, by their rows' names, and the frames it keeps of each: the
// run's girl goes through her four pictures every 20 frames.
const char* const SceneNames[] = {"Title", "Run", "Shop", "Result"};
constexpr int CapturedFrames = 30;

// The bare program: its own window and context, made once for its rows.
struct BareGL {
  struct Vertex {
    float x, y, u, v;
  };
  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;
  GLuint program = 0, vao = 0, vbo = 0, sprite = 0;
  std::vector<CapturedScene> captured;
  std::map<std::string, std::unique_ptr<BareScene>> scenes; // the least state of each

  bool open(std::vector<CapturedScene> capture, std::string& error) {
    captured = std::move(capture);
    if (!bench::OpenBareWindow(Width, Height, 0, window, context)) {
      error = std::string("no OpenGL 4.5 window: ") + SDL_GetError();
      return false;
    }
    for (const CapturedScene& s : captured) {
      auto scene = std::make_unique<BareScene>();
      if (!scene->load(s, 0, error)) return false;
      scenes[s.name] = std::move(scene);
    }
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
    if (!program) {
      error = "the sprite program does not link";
      return false;
    }
    glCreateVertexArrays(1, &vao);
    glCreateBuffers(1, &vbo);
    glNamedBufferData(vbo, 50000 * 6 * sizeof(Vertex), nullptr, GL_STREAM_DRAW);
    glVertexArrayVertexBuffer(vao, 0, vbo, 0, sizeof(Vertex));
    for (GLuint a = 0; a < 2; ++a) {
      glEnableVertexArrayAttrib(vao, a);
      glVertexArrayAttribFormat(vao, a, 2, GL_FLOAT, GL_FALSE, 8 * a);
      glVertexArrayAttribBinding(vao, a, 0);
    }
    const std::vector<uint32_t> texels(SpriteSize * SpriteSize, 0xFF3264C8u);
    glCreateTextures(GL_TEXTURE_2D, 1, &sprite);
    glTextureStorage2D(sprite, 1, GL_RGBA8, SpriteSize, SpriteSize);
    glTextureSubImage2D(sprite, 0, 0, 0, SpriteSize, SpriteSize, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    // Texels land on pixels one to one, so the nearest texel is the picture.
    glTextureParameteri(sprite, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTextureParameteri(sprite, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    return true;
  }
  const CapturedScene* capturedScene(const std::string& name) const {
    for (const CapturedScene& s : captured)
      if (s.name == name) return &s;
    return nullptr;
  }
  // Each scene's frames drawn once and read back from the window: the picture the engine's
  // window showed for that frame, pixel for pixel. With a folder, the first frame of each as
  // both windows showed it goes there (<scene>-engine.png, <scene>-bare.png).
  bool checkPictures(const std::string& folder, std::string& error) {
    for (const CapturedScene& s : captured) {
      BareScene& scene = *scenes[s.name];
      scene.bind();
      for (size_t i = 0; i < scene.frames(); ++i) {
        scene.draw(i);
        SDL_GL_SwapWindow(window);
        const std::vector<uint8_t> rgb = ReadWindowPixels(Width, Height);
        if (i == 0) {
          if (!folder.empty() && !(WritePicture(folder + "/" + s.name + "-engine.png", s.firstPicture, Width, Height) &&
                                   WritePicture(folder + "/" + s.name + "-bare.png", rgb, Width, Height))) {
            error = folder + ": the pictures cannot be written there";
            return false;
          }
          if (rgb.size() != s.firstPicture.size()) {
            error = s.name + ": the window cannot be read";
            return false;
          }
          // Every scene draws something: one colour throughout is a read that saw nothing.
          bool uniform = true;
          for (size_t p = 3; p < rgb.size() && uniform; ++p) uniform = s.firstPicture[p] == s.firstPicture[p % 3];
          if (uniform) {
            error = s.name + ": the engine's picture is one colour throughout";
            return false;
          }
          size_t differ = 0, first = 0;
          int most = 0;
          for (size_t p = 0; p < rgb.size(); p += 3) {
            int d = 0;
            for (size_t c = 0; c < 3; ++c) d = std::max(d, std::abs(rgb[p + c] - s.firstPicture[p + c]));
            if (d > 0 && differ++ == 0) first = p / 3;
            most = std::max(most, d);
          }
          if (differ > 0) {
            error = s.name + ", frame 0: " + std::to_string(differ) + " pixels differ from the engine's (by up to " +
                    std::to_string(most) + " levels), the first at x " + std::to_string(first % Width) + ", y " +
                    std::to_string(first / Width);
            return false;
          }
        }
        if (PictureHash(rgb) != s.frames[i].pictureHash) {
          error = s.name + ", frame " + std::to_string(i) + ": the picture differs from the engine's";
          return false;
        }
      }
      std::fprintf(stderr,
                   "%s: the bare picture of its %zu frames is the engine's (frame 0: %zu draws, %zu blended, %s)\n",
                   s.name.c_str(), scene.frames(), scene.draws(0), scene.blendedDraws(0),
                   scene.clears(0) ? "a clear first" : "no clear");
    }
    return true;
  }
  void close() {
    scenes.clear();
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

// A captured scene's frames in turn, with the least state or with `extra`.
void bareScene(benchmark::State& state, const std::string& name, unsigned extra = 0) {
  BareGL& b = bare();
  std::unique_ptr<BareScene> variant;
  BareScene* scene = b.scenes.count(name) ? b.scenes[name].get() : nullptr;
  if (scene && extra) {
    variant = std::make_unique<BareScene>();
    std::string error;
    scene = variant->load(*b.capturedScene(name), extra, error) ? variant.get() : nullptr;
    if (!scene) state.SkipWithError(error.c_str());
  }
  if (!scene) {
    if (!variant) state.SkipWithError("no capture of the scene");
    return;
  }
  scene->bind();
  // Every frame once first: the rasteriser makes its code for each state when first drawn.
  for (size_t i = 0; i < scene->frames(); ++i) {
    scene->draw(i);
    b.swap();
  }
  size_t frame = 0, draws = 0;
  for (auto _ : state) {
    scene->draw(frame);
    draws += scene->draws(frame);
    b.swap();
    frame = (frame + 1) % scene->frames();
  }
  state.counters["draws/frame"] =
      static_cast<double>(draws) / static_cast<double>(std::max<int64_t>(state.iterations(), 1));
}

void BareTitle(benchmark::State& state) { bareScene(state, "Title"); }
void BareRun(benchmark::State& state) { bareScene(state, "Run"); }
void BareShop(benchmark::State& state) { bareScene(state, "Shop"); }
void BareResult(benchmark::State& state) { bareScene(state, "Result"); }

// The title and the run with more state than their pictures need, to show what each costs on
// the rasteriser.
void BareTitleWith(benchmark::State& state) { bareScene(state, "Title", static_cast<unsigned>(state.range(0))); }
void TitleExtras(benchmark::internal::Benchmark* b) {
  b->ArgName("extra")
      ->DenseRange(1, 8)
      ->Arg(MippedNearest)
      ->Arg(ClearFirst | BlendAll | Trilinear)
      ->Arg(ClearFirst | BlendAll | MippedNearest);
}

void BareRunWith(benchmark::State& state) { bareScene(state, "Run", static_cast<unsigned>(state.range(0))); }
void RunExtras(benchmark::internal::Benchmark* b) {
  b->ArgName("extra")->Arg(BlendAll)->Arg(MippedNearest)->Arg(ClearFirst | BlendAll | MippedNearest);
}

void BareSprites(benchmark::State& state) {
  BareGL& b = bare();
  const int64_t sprites = state.range(0);
  std::vector<BareGL::Vertex> v(static_cast<size_t>(sprites) * 6);
  int64_t frame = 0;
  glUseProgram(b.program);
  glBindVertexArray(b.vao);
  glBindTextureUnit(0, b.sprite);
  glBindSampler(0, 0);
  glDisable(GL_BLEND); // the sprite is opaque
  glClearColor(0, 0, 0, 1);
  const auto step = [&] {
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
    glClear(GL_COLOR_BUFFER_BIT);
    glNamedBufferSubData(b.vbo, 0, static_cast<GLsizeiptr>(v.size() * sizeof(BareGL::Vertex)), v.data());
    // In pieces the software rasteriser's vertex splitter keeps whole (it cuts every 4095
    // vertices), so it fills each sprite's two triangles as one rectangle.
    constexpr GLsizei Piece = 4092;
    for (GLsizei first = 0; first < static_cast<GLsizei>(v.size()); first += Piece)
      glDrawArrays(GL_TRIANGLES, first, std::min(Piece, static_cast<GLsizei>(v.size()) - first));
    b.swap();
  };
  for (int i = 0; i < 3; ++i) step(); // the rasteriser makes its code
  for (auto _ : state) step();
}

// The bare program's rows, each repetition in a process of its own.
void RegisterBareRows() {
  RegisterRow("BareTitle", BareTitle);
  RegisterRow("BareRun", BareRun);
  RegisterRow("BareShop", BareShop);
  RegisterRow("BareResult", BareResult);
  RegisterRow("BareTitleWith", BareTitleWith, TitleExtras);
  RegisterRow("BareRunWith", BareRunWith, RunExtras);
  RegisterRow("BareSprites", BareSprites, SpriteCounts);
}

// The engine: Main runs these on the user thread once the window is up. Whether every picture of
// the game loaded (from Data/ in the working folder): without them a scene draws less than the
// game does, and its rows would time that.
bool engineReady() {
  static const bool loaded = [] {
    bench::EngineReady(Width, Height);
    return RegisterGameAssets();
  }();
  return loaded;
}
constexpr const char* NoPictures = "the game's pictures are not in Data/ here: run in the build folder";

// A scene through the game's scene manager, past its fade-in: use(step), where step() is one
// frame's update and draw.
template <class Scene, class Use>
void managedScene(const char16_t* name, Use&& use) {
  SceneManager manager;
  manager.add<Scene>(name);
  while (manager.transition() != pell::TransitionState::Active) {
    manager.updateAndDraw();
    if (!tlv::System::Update()) return;
  }
  use([&] { manager.updateAndDraw(); });
}

// The run with 20 enemies and 20 bullets on screen (each frame starts from the same state), or
// the shop open over it.
template <class Use>
void gameScene(bool shop, Use&& use) {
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
  use([&] {
    game.enemies.enemies = enemies;
    game.enemies.spawnInterval = -1;
    game.girl.bullets = bullets;
    game.alcohol = 8000;
    game.update();
    game.draw();
  });
  StopSound(u"bgm");
}

// The scene of that name as the engine rows and the capture run it.
template <class Use>
bool playScene(const std::string& name, Use&& use) {
  if (!engineReady()) return false;
  if (name == "Title") managedScene<Title>(u"Title", use);
  if (name == "Result") managedScene<Result>(u"Result", use);
  if (name == "Run" || name == "Shop") gameScene(name == "Shop", use);
  return true;
}

// Runs the scene's frames (its step, then System::Update) for the row, counting heap allocations.
void engineScene(benchmark::State& state, const std::string& name) {
  const bool played = playScene(name, [&](auto&& step) {
    const auto frame = [&] {
      step();
      return tlv::System::Update();
    };
    for (int i = 0; i < 3; ++i) frame(); // the arrays reach their size
    bench::EngineFrames(state, frame);
  });
  if (!played) state.SkipWithError(NoPictures);
}

void EngineTitle(benchmark::State& state) { engineScene(state, "Title"); }
BENCHMARK(EngineTitle)->Apply(FrameRow);

void EngineResult(benchmark::State& state) { engineScene(state, "Result"); }
BENCHMARK(EngineResult)->Apply(FrameRow);

void EngineRun(benchmark::State& state) { engineScene(state, "Run"); }
BENCHMARK(EngineRun)->Apply(FrameRow);

void EngineShop(benchmark::State& state) { engineScene(state, "Shop"); }
BENCHMARK(EngineShop)->Apply(FrameRow);

void EngineSprites(benchmark::State& state) {
  engineReady(); // the sprites need none of the game's pictures
  const tlv::Texture texture(tlv::Array<tlv::Image>{tlv::Image(SpriteSize, SpriteSize, tlv::Color(200, 100, 50))},
                             tlv::TextureDesc::Unmipped);
  const int64_t sprites = state.range(0);
  int64_t frame = 0;
  const auto step = [&] {
    for (int64_t i = 0; i < sprites; ++i) {
      float x = 0, y = 0;
      spritePosition(i, frame, x, y);
      texture.draw(x, y);
    }
    ++frame;
    return tlv::System::Update();
  };
  for (int i = 0; i < 3; ++i) step();
  bench::EngineFrames(state, step);
  if (state.counters["allocs/frame"] != 0) state.SkipWithError("heap allocation in a warmed-up frame");
}
BENCHMARK(EngineSprites)->Apply(SpriteRows);

// The capture process's Main: each scene's frames as the engine rows run them, past the same
// three frames, taken from the engine and written to `path`.
bool captureScenes(const std::string& path) {
  std::vector<CapturedScene> captured;
  for (const char* name : SceneNames) {
    EngineCapture capture(name, Width, Height);
    bool ok = true, ran = false;
    const bool played = playScene(name, [&](auto&& step) {
      ran = true;
      for (int i = 0; i < 3; ++i) {
        step();
        tlv::System::Update();
      }
      for (int i = 0; i < CapturedFrames && ok; ++i) {
        step();
        ok = capture.takeFrame() && tlv::System::Update() && capture.takePicture();
      }
    });
    if (!played) {
      std::fprintf(stderr, "capture: %s\n", NoPictures);
      return false;
    }
    CapturedScene scene;
    if (!ran || !ok || !capture.finish(scene)) {
      std::fprintf(stderr, "capture: %s\n", ran ? capture.error().c_str() : "the engine ended");
      return false;
    }
    captured.push_back(std::move(scene));
  }
  if (!WriteCapture(path, captured)) {
    std::fprintf(stderr, "capture: %s cannot be written\n", path.c_str());
    return false;
  }
  return true;
}

// A file in the temporary folder, removed with the object.
struct TemporaryFile {
  std::string path;
  TemporaryFile() {
    const char* folder = std::getenv("TMPDIR");
    std::string name = std::string(folder && *folder ? folder : "/tmp") + "/scene_capture_XXXXXX";
    const int fd = mkstemp(name.data());
    if (fd < 0) return;
    ::close(fd);
    path = name;
  }
  ~TemporaryFile() {
    if (!path.empty()) unlink(path.c_str());
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
};

// Writes the engine's frames of every scene to `path`, from this program run as the capture
// process.
bool captureInChild(const std::string& path, std::string& error) {
  std::string program = "/proc/self/exe", flag = "--capture_to=" + path;
  char* const arguments[] = {program.data(), flag.data(), nullptr};
  pid_t child = 0;
  if (posix_spawn(&child, program.c_str(), nullptr, nullptr, arguments, environ) != 0) {
    error = "the capture process cannot start";
    return false;
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    error = "the capture process failed (its messages are above)";
    return false;
  }
  return true;
}

// Adds to each engine row its CPU and wall time as multiples of the bare and peer rows of the
// same name ("EngineTitle" against "BareTitle" and "SfmlTitle"). The rows' repetitions run in
// any order, so every row is shown at the end: the others first, then the engine's.
class RatioReporter : public benchmark::ConsoleReporter {
public:
  RatioReporter() : benchmark::ConsoleReporter(OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override { batches_.push_back(runs); }
  void Finalize() override {
    std::map<std::string, std::pair<double, double>> times; // CPU and wall, by key
    for (const std::vector<Run>& batch : batches_) {
      for (const Run& run : batch) {
        const std::string name = key(run);
        if (run.error_occurred || name.rfind("Engine", 0) == 0) continue;
        // A row run as a program of its own reports its times as counters.
        const auto cpu = run.counters.find("peer cpu"), wall = run.counters.find("peer wall");
        times[name] = cpu != run.counters.end() && wall != run.counters.end()
                          ? std::pair<double, double>{cpu->second.value, wall->second.value}
                          : std::pair<double, double>{run.GetAdjustedCPUTime(), run.GetAdjustedRealTime()};
      }
    }
    for (const bool engine : {false, true}) {
      for (std::vector<Run> batch : batches_) {
        if (batch.empty() || (key(batch.front()).rfind("Engine", 0) == 0) != engine) continue;
        for (Run& run : batch) {
          if (!engine || run.error_occurred) continue;
          const std::string name = key(run);
          for (const char* other : {"Bare", "Sfml", "Love"}) {
            const auto found = times.find(other + name.substr(6));
            if (found == times.end() || found->second.first <= 0 || found->second.second <= 0) continue;
            run.counters[std::string("cpu x ") + other] = run.GetAdjustedCPUTime() / found->second.first;
            run.counters[std::string("wall x ") + other] = run.GetAdjustedRealTime() / found->second.second;
          }
        }
        benchmark::ConsoleReporter::ReportRuns(batch);
      }
    }
    batches_.clear();
    benchmark::ConsoleReporter::Finalize();
  }

private:
  // The row's name and arguments with its aggregate, without how it is timed ("EngineSprites/100_median").
  static std::string key(const Run& run) {
    std::string k = run.run_name.function_name;
    if (!run.run_name.args.empty()) k += "/" + run.run_name.args;
    if (!run.aggregate_name.empty()) k += "_" + run.aggregate_name;
    return k;
  }

  std::vector<std::vector<Run>> batches_;
};

benchmark::ConsoleReporter& reporter() {
  static RatioReporter r;
  return r;
}

// Whether the user's filter takes any of the bare rows, which draw from the capture.
bool takesBareRows() {
  const std::string filter = benchmark::GetBenchmarkFilter();
  if (filter.empty() || filter == "." || filter == "all" || filter.front() == '-') return true;
  const std::regex re(filter);
  for (const char* name :
       {"BareTitle/iterations:1/manual_time", "BareRun/iterations:1/manual_time", "BareShop/iterations:1/manual_time",
        "BareResult/iterations:1/manual_time", "BareTitleWith/extra:1/iterations:1/manual_time",
        "BareRunWith/extra:2/iterations:1/manual_time"})
    if (std::regex_search(name, re)) return true;
  for (const int64_t sprites : SpriteCountList)
    if (std::regex_search("BareSprites/" + std::to_string(sprites) + "/iterations:1/manual_time", re)) return true;
  return false;
}

// The value of "--name=value" among the arguments, taken out of them; empty when absent.
std::string takeArgument(int& argc, char** argv, const std::string& name) {
  const std::string prefix = "--" + name + "=";
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], prefix.c_str(), prefix.size()) != 0) continue;
    std::string value = argv[i] + prefix.size();
    std::copy(argv + i + 1, argv + argc + 1, argv + i);
    --argc;
    return value;
  }
  return {};
}

// The argument "--name=value" itself, left among the arguments; empty when absent.
std::string findArgument(int argc, char** argv, const std::string& name) {
  const std::string prefix = "--" + name + "=";
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], prefix.c_str(), prefix.size()) == 0) return argv[i];
  return {};
}

// The child of one bare or peer row: runs it in its own window and prints its times.
int runChildRow(const std::string& capture) {
  // A large block freed moves the allocator's thresholds up to its size, where the engine's
  // process has them once it has freed its decoded pictures. Without it the rasteriser's
  // per-frame blocks went back to the system after every frame and came again (some 40 heap
  // moves a frame at 10,000 sprites; twice the run scene's frame).
  {
    std::vector<uint8_t> block(size_t{16} << 20, 1);
    benchmark::DoNotOptimize(block.data());
  }
  if (Child().row.rfind("Sfml", 0) == 0) {
    peers::RunSpecifiedPeers(ChildRowReporter(), ChildRowSpec());
    return 0;
  }
  std::string error;
  std::vector<CapturedScene> captured = ReadCapture(capture, error);
  if (captured.empty() || !bare().open(std::move(captured), error)) {
    std::printf("error %s\n", error.c_str());
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks(&ChildRowReporter(), ChildRowSpec());
  bare().close();
  return 0;
}

// Runs `main` on the engine's user thread; its result, false when the engine failed.
bool runOnEngine(int argc, char** argv, std::function<void()> main) {
  tlv::platform::SetProcessArguments(argc, argv);
  tlv::detail::EntryOptions options;
  options.main = std::move(main);
  return tlv::detail::runEngine(options) == 0;
}

} // namespace

int main(int argc, char** argv) {
  const std::string captureTo = takeArgument(argc, argv, "capture_to");
  const std::string captureFrom = takeArgument(argc, argv, "scene_capture");
  const std::string pictures = takeArgument(argc, argv, "scene_pictures");
  Child().row = takeArgument(argc, argv, "scene_row");
  Child().argument = takeArgument(argc, argv, "scene_row_arg");
  Child().minTime = findArgument(argc, argv, "benchmark_min_time");
  RegisterBareRows();
  peers::RegisterPeerRows();
  benchmark::Initialize(&argc, argv);
  if (!Child().row.empty()) return runChildRow(captureFrom);
  // A connection held for the whole run: the X server that xvfb-run starts resets when its last
  // client leaves, and the next program's window would find no server.
  const scenes::HeldDisplay held;
  if (!held.open()) {
    std::fprintf(stderr, "scene_frame_bench needs a display (run it under xvfb-run)\n");
    return 1;
  }
  if (!captureTo.empty()) {
    static bool captured = false;
    static std::string path;
    path = captureTo;
    return runOnEngine(argc, argv, [] { captured = captureScenes(path); }) && captured ? 0 : 1;
  }
  // The capture the bare rows draw from, and their pictures checked against the engine's, before
  // any row runs.
  std::string error;
  const TemporaryFile file;
  if (takesBareRows()) {
    Child().capture = captureFrom.empty() ? file.path : captureFrom;
    if (Child().capture.empty()) error = "no temporary file for the capture";
    std::vector<CapturedScene> captured;
    if (error.empty() && (!captureFrom.empty() || captureInChild(file.path, error)))
      captured = ReadCapture(Child().capture, error);
    if (!captured.empty() && bare().open(std::move(captured), error)) bare().checkPictures(pictures, error);
    bare().close();
  }
  if (!error.empty()) {
    std::fprintf(stderr, "scene_frame_bench: %s\n", error.c_str());
    return 1;
  }
  // Every row in one run on the engine's user thread: the bare and peer rows start their own
  // processes, so their repetitions interleave with the engine's.
  const bool ran = runOnEngine(argc, argv, [] { benchmark::RunSpecifiedBenchmarks(&reporter()); });
  benchmark::Shutdown();
  return ran ? 0 : 1;
}
