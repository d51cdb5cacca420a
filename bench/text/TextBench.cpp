// Text on the recording fake: a cached Japanese text against direct draws of its cells (with a
// check that a warmed-up draw allocates nothing), and 500 kanji prepared into an empty atlas.
// The bare FreeType baseline of the second is in bench/platform/FreeTypeBaseline.cpp.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "app/EngineFactories.hpp"
#include "graphics/CD3D11.hpp"
#include "graphics/CD3D11Renderer2D.hpp"
#include "platform/gpu/fake/FakeBackend.hpp"
#include "services/TalvoEngine.hpp"
#include "text/CFont.hpp"

#include "bench/CountingAllocator.hpp"

namespace tlv {
namespace {

struct Engine {
  std::unique_ptr<TalvoEngine> engine;
  bool ready = false;

  Engine() {
    setenv("TLV_GPU_BACKEND", "fake", 1);
    gpu::FakeBackend::InUse();
    engine = std::make_unique<TalvoEngine>(EngineFactories());
    setenv("TLV_FONTS_BACKEND", "freetype", 1);
    ready = graphics().init(D3D11Device::Settings{}) && graphics().resizeBuffers({800, 600}) &&
            fonts().registerFontFile(u"/usr/share/fonts/truetype/umeplus/umeplus-p-gothic.ttf");
  }
  ~Engine() { engine.reset(); }
  CD3D11& graphics() { return *static_cast<CD3D11*>(TalvoEngine::GetGraphics()); }
  CD3D11Renderer2D& renderer() { return *static_cast<CD3D11Renderer2D*>(TalvoEngine::GetRenderer2D()); }
  CFont& fonts() { return *static_cast<CFont*>(TalvoEngine::GetFont()); }
};

// 200 code units of kana and kanji, some repeated.
String japaneseText() {
  const String words = u"ヌモリは夜の森を走り、光るカードをめくって遠くまで進む。敵に触れると走りは終わる。";
  String text;
  while (text.size() < 200) text += words;
  text.resize(200);
  return text;
}

void CachedText(benchmark::State& state) {
  Engine e;
  if (!e.ready) return state.SkipWithError("no device or font");
  const Font font(24, u"UmePlus P Gothic");
  const String text = japaneseText();
  font.draw(text, {0, 0}); // warm-up: the cells and the renderer's arrays
  e.renderer().flush();
  font.draw(text, {0, 0});
  e.renderer().flush();
  long allocated = 0;
  for (auto _ : state) {
    const long before = allocations.load(std::memory_order_relaxed);
    benchmark::DoNotOptimize(font.draw(text, {10, 20}));
    allocated += allocations.load(std::memory_order_relaxed) - before;
    state.PauseTiming();
    e.renderer().flush();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * 200);
  if (allocated != 0) state.SkipWithError("heap allocation while drawing a cached text");
}
BENCHMARK(CachedText);

// The same cells drawn one by one as texture regions: the floor the text path is held to.
void DirectRegions(benchmark::State& state) {
  Engine e;
  if (!e.ready) return state.SkipWithError("no device or font");
  const Font font(24, u"UmePlus P Gothic");
  const String text = japaneseText();
  std::vector<TextureRegion> cells;
  std::vector<Vec2> at;
  double x = 10;
  for (const char16_t c : text) {
    cells.push_back(e.fonts().getGlyphRegion(font.id(), c));
    at.push_back({x, 20});
    x += 24;
  }
  for (size_t i = 0; i < cells.size(); ++i) cells[i].draw(at[i], Color(255, 255, 255));
  e.renderer().flush();
  for (auto _ : state) {
    for (size_t i = 0; i < cells.size(); ++i) benchmark::DoNotOptimize(cells[i].draw(at[i], Color(255, 255, 255)));
    state.PauseTiming();
    e.renderer().flush();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * 200);
}
BENCHMARK(DirectRegions);

// 500 distinct kanji rendered and uploaded into a new font's empty atlas.
void PrepareKanji(benchmark::State& state) {
  Engine e;
  if (!e.ready) return state.SkipWithError("no device or font");
  String kanji;
  for (char16_t c = 0x4E00; kanji.size() < 500; ++c) kanji.push_back(c);
  for (auto _ : state) {
    state.PauseTiming();
    const uint32 id = e.fonts().create(u"UmePlus P Gothic", 24, FontStyle::Regular);
    FontData& f = *e.fonts().find(id);
    state.ResumeTiming();
    benchmark::DoNotOptimize(e.fonts().prepareGlyphs(f, kanji));
    state.PauseTiming();
    e.fonts().release(id);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * 500);
}
BENCHMARK(PrepareKanji)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace tlv
