// Loading an OBJ of 100,000 triangles (written here, with texture coordinates, and with or
// without normals) through CModel::create on the recording fake, against tinyobjloader's LoadObj
// alone on the same file in the same run; and refusing a face of a million corners, against
// reading its file.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <tiny_obj_loader.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/EngineFactories.hpp"
#include "core/TextConversion.hpp"
#include "graphics/CD3D11.hpp"
#include "platform/gpu/fake/FakeBackend.hpp"
#include "render3d/CModel.hpp"
#include "services/TalvoEngine.hpp"

namespace tlv {
namespace {

constexpr int Columns = 250, Rows = 200; // 50,000 quads, two triangles each

// Both benchmarks see one allocator regime: with glibc's moving mmap threshold, whichever ran
// first paid page faults for every large vector the loader grows, and the other did not.
const bool fixedAllocator = [] {
  mallopt(M_MMAP_THRESHOLD, 256 << 20);
  mallopt(M_TRIM_THRESHOLD, 512 << 20);
  return true;
}();

// The files written, removed at exit.
struct Written {
  std::vector<std::string> paths;
  ~Written() {
    std::error_code ec;
    for (const std::string& p : paths) std::filesystem::remove(p, ec);
  }
} written;

// A grid in the XY plane, written once per variant into the temporary folder.
std::string writeGrid(bool normals) {
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("tlv-bench-grid-" + std::to_string(getpid()) + (normals ? "-vn.obj" : ".obj")))
                               .string();
  if (std::filesystem::exists(path)) return path;
  written.paths.push_back(path);
  std::ofstream out(path);
  out << "g grid\n";
  for (int y = 0; y <= Rows; ++y)
    for (int x = 0; x <= Columns; ++x) out << "v " << x * 0.01 << ' ' << y * 0.01 << " 0\n";
  for (int y = 0; y <= Rows; ++y)
    for (int x = 0; x <= Columns; ++x) out << "vt " << double(x) / Columns << ' ' << double(y) / Rows << "\n";
  if (normals) out << "vn 0 0 -1\n";
  const auto corner = [&](int x, int y) {
    const int i = y * (Columns + 1) + x + 1;
    return normals ? std::to_string(i) + "/" + std::to_string(i) + "/1" : std::to_string(i) + "/" + std::to_string(i);
  };
  for (int y = 0; y < Rows; ++y)
    for (int x = 0; x < Columns; ++x) {
      out << "f " << corner(x, y) << ' ' << corner(x, y + 1) << ' ' << corner(x + 1, y + 1) << "\n";
      out << "f " << corner(x, y) << ' ' << corner(x + 1, y + 1) << ' ' << corner(x + 1, y) << "\n";
    }
  return path;
}

struct Engine {
  std::unique_ptr<TalvoEngine> engine;
  bool ready = false;
  Engine() {
    setenv("TLV_GPU_BACKEND", "fake", 1);
    gpu::FakeBackend::InUse();
    engine = std::make_unique<TalvoEngine>(EngineFactories());
    ready = static_cast<CD3D11*>(TalvoEngine::GetGraphics())->init(D3D11Device::Settings{});
  }
};

void CreateModel(benchmark::State& state) {
  Engine e;
  if (!e.ready) {
    state.SkipWithError("no device");
    return;
  }
  const FilePath path = FromUTF8(writeGrid(state.range(0) != 0));
  ITalvoModel& models = *TalvoEngine::GetModel();
  size_t nodes = 0;
  for (auto _ : state) {
    const uint32 id = models.create(path);
    nodes = models.getNodes(id).size();
    state.PauseTiming();
    models.release(id);
    state.ResumeTiming();
  }
  if (nodes != 1) state.SkipWithError("the grid did not load as one node");
  state.counters["triangles"] = Columns * Rows * 2;
}
BENCHMARK(CreateModel)->ArgName("normals")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void LoaderAlone(benchmark::State& state) {
  const std::string path = writeGrid(state.range(0) != 0);
  const std::string base = std::filesystem::path(path).parent_path().string() + "/";
  const auto load = [&] {
    tinyobj::attrib_t attrib;
    std::vector<tinyobj::shape_t> shapes;
    std::vector<tinyobj::material_t> materials;
    std::string warning, error;
    const bool ok =
        tinyobj::LoadObj(&attrib, &shapes, &materials, &warning, &error, path.c_str(), base.c_str(), true, false);
    benchmark::DoNotOptimize(ok);
    benchmark::DoNotOptimize(shapes.data());
  };
  for (auto _ : state) load();
  state.counters["triangles"] = Columns * Rows * 2;
}
BENCHMARK(LoaderAlone)->ArgName("normals")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// One face of a million corners (each "1") in a 2 MB file: the model component refuses it, against
// reading the file's bytes alone, in the same run.
std::string writeHugeFace() {
  const std::string path =
      (std::filesystem::temp_directory_path() / ("tlv-bench-face-" + std::to_string(getpid()) + ".obj")).string();
  if (std::filesystem::exists(path)) return path;
  written.paths.push_back(path);
  std::ofstream out(path);
  out << "v 0 0 0\nf";
  for (int i = 0; i < 1000000; ++i) out << " 1";
  out << "\n";
  return path;
}

void RefuseHugeFace(benchmark::State& state) {
  Engine e;
  if (!e.ready) {
    state.SkipWithError("no device");
    return;
  }
  const FilePath path = FromUTF8(writeHugeFace());
  ITalvoModel& models = *TalvoEngine::GetModel();
  uint32 id = 0;
  for (auto _ : state) {
    id = models.create(path);
    benchmark::DoNotOptimize(id);
  }
  if (id != 0) state.SkipWithError("the face was not refused");
}
BENCHMARK(RefuseHugeFace)->Unit(benchmark::kMillisecond);

void ReadHugeFaceAlone(benchmark::State& state) {
  const std::string path = writeHugeFace();
  std::vector<char> bytes(std::size_t{1} << 16);
  for (auto _ : state) {
    std::ifstream in(path, std::ios::binary);
    std::size_t total = 0;
    while (in.read(bytes.data(), static_cast<std::streamsize>(bytes.size())) || in.gcount() > 0)
      total += static_cast<std::size_t>(in.gcount());
    benchmark::DoNotOptimize(total);
  }
}
BENCHMARK(ReadHugeFaceAlone)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace tlv
