// Texture lookups by asset name, as the game's draw makes them every frame (24 names), against
// the same names looked up in a plain hash map of textures whose handle is copied. Both run in
// one process on the recording GPU fake, with the textures loaded from files beforehand.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/EngineFactories.hpp"
#include "asset/TextureAsset.hpp"
#include "core/TextConversion.hpp"
#include "graphics/CD3D11.hpp"
#include "image/Image.hpp"
#include "io/CFileMonitor.hpp"
#include "platform/gpu/fake/FakeBackend.hpp"
#include "services/TalvoEngine.hpp"

namespace tlv {
namespace {

const char* const Names[] = {"title",       "title_logo",   "click",       "sky",         "mountain",    "tree1",
                             "tree2",       "ground",       "girl1",       "girl2",       "girl3",       "enemy1",
                             "enemy2",      "enemy3",       "bullet",      "card_back",   "card_front",  "card_panel",
                             "gauge_frame", "gauge_alchol", "result_back", "result_logo", "button_shop", "button_back"};

// An engine on the fake device with 24 texture assets registered and loaded, and the same
// textures in a plain map.
struct Scene {
  bool onFake = [] {
    setenv("TLV_GPU_BACKEND", "fake", 1);
    return gpu::FakeBackend::InUse() != nullptr;
  }();
  std::unique_ptr<TalvoEngine> engine = std::make_unique<TalvoEngine>(EngineFactories());
  std::string folder;
  std::vector<String> names;
  std::unordered_map<String, Texture> plain;
  bool ready = false;

  Scene() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tlv-asset-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return;
    folder = pattern;
    auto* graphics = static_cast<CD3D11*>(TalvoEngine::GetGraphics());
    if (!graphics->init(D3D11Device::Settings{}) || !TalvoEngine::GetFileMonitor()->init()) return;
    ready = true;
    for (const char* n : Names) {
      const String path = FromUTF8(folder + "/" + n + ".png");
      ready = ready && Image(32, 32, Color(200, 100, 50)).save(path) && TextureAsset::Register(FromUTF8(n), path);
      names.push_back(FromUTF8(n));
    }
    ready = ready && TextureAsset::PreloadAll();
    for (const String& n : names) plain.emplace(n, TextureAsset(n));
  }
  ~Scene() {
    plain.clear();
    engine.reset();
    std::error_code ec;
    if (!folder.empty()) std::filesystem::remove_all(folder, ec);
  }
};

Scene& scene() {
  static Scene s;
  return s;
}

void TextureAssetLookups(benchmark::State& state) {
  Scene& s = scene();
  if (!s.ready) {
    state.SkipWithError("no engine");
    return;
  }
  for (auto _ : state) {
    for (const String& name : s.names) {
      const TextureAsset texture(name);
      benchmark::DoNotOptimize(texture.id());
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(s.names.size()));
}
BENCHMARK(TextureAssetLookups);

void PlainMapLookups(benchmark::State& state) {
  Scene& s = scene();
  if (!s.ready) {
    state.SkipWithError("no engine");
    return;
  }
  for (auto _ : state) {
    for (const String& name : s.names) {
      const Texture texture = s.plain.find(name)->second;
      benchmark::DoNotOptimize(texture.id());
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(s.names.size()));
}
BENCHMARK(PlainMapLookups);

} // namespace
} // namespace tlv
