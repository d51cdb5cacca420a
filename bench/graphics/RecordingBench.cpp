// Screen recording's cost in present on OpenGL (llvmpipe) at 800 x 600, pacing off: a frame of
// clear, flush and present, without recording and while recording H.264 at 60/1 (capture,
// conversion and encoding included).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include "app/EngineFactories.hpp"
#include "core/TextConversion.hpp"
#include "graphics/CD3D11.hpp"
#include "graphics/CD3D11Renderer2D.hpp"
#include "media/CMF.hpp"
#include "services/TalvoEngine.hpp"

namespace tlv {
namespace {

void PresentFrames(benchmark::State& state) {
  setenv("TLV_GPU_BACKEND", "gl", 1);
  unsetenv("DISPLAY");
  TalvoEngine::Factories factories = EngineFactories();
  factories.set<ITalvoMF>([]() -> ITalvoMF* {
    auto* mf = new CMF;
    mf->init();
    return mf;
  });
  auto engine = std::make_unique<TalvoEngine>(factories);
  auto& graphics = *static_cast<CD3D11*>(TalvoEngine::GetGraphics());
  if (!graphics.init(D3D11Device::Settings{}) || !graphics.resizeBuffers({800, 600})) {
    state.SkipWithError("no OpenGL device");
    return;
  }
  graphics.getSwapChain()->getSwapChain()->setPacing(false);
  auto& renderer = *static_cast<CD3D11Renderer2D*>(TalvoEngine::GetRenderer2D());
  const bool recording = state.range(0) != 0;
  const std::string path =
      (std::filesystem::temp_directory_path() / ("tlv-bench-rec-" + std::to_string(::getpid()) + ".mp4")).string();
  if (recording && !graphics.getSwapChain()->startRecording(FromUTF8(path), {800, 600})) {
    state.SkipWithError("recording did not start");
    return;
  }
  int32 i = 0;
  const auto frame = [&] {
    graphics.clear();
    // A bar that moves, so the encoder has changes to code.
    renderer.addRect({static_cast<float>(i % 700), 100, static_cast<float>(i % 700 + 100), 500}, Color(230, 80, 40));
    ++i;
    graphics.flush();
    benchmark::DoNotOptimize(graphics.present());
  };
  frame();
  for (auto _ : state) frame();
  graphics.getSwapChain()->stopRecording();
  engine.reset();
  std::filesystem::remove(path);
}
BENCHMARK(PresentFrames)->ArgName("recording")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace tlv
