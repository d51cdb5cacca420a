// The LÖVE peer inside the scene benchmark: each repetition of LoveSprites/N runs the script of
// bench/peers/love once (one SpriteBatch of N moving sprites) and takes the wall and CPU time a
// frame it prints, as "peer wall" and "peer cpu" (milliseconds, the process's CPU over every
// thread); the row's own time is the frame's wall time.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "bench/ProgramRows.hpp"
#include "bench/game/SceneFrames.hpp"

namespace peers {
namespace {

// "love N wall_ms cpu_ms", or false when the peer printed none.
bool RunLove(int64_t sprites, double& wallMs, double& cpuMs) {
  const std::string command = std::string("SDL_AUDIODRIVER=dummy '") + TLV_LOVE + "' '" + TLV_LOVE_SCRIPT + "' " +
                              std::to_string(sprites) + " 2 2>/dev/null";
  const std::unique_ptr<FILE, int (*)(FILE*)> out(popen(command.c_str(), "r"), pclose);
  if (!out) return false;
  char line[256];
  long n = 0;
  while (std::fgets(line, sizeof line, out.get()))
    if (std::sscanf(line, "love %ld %lf %lf", &n, &wallMs, &cpuMs) == 3 && n == sprites) return true;
  return false;
}

void LoveSprites(benchmark::State& state) {
  bench::ProgramFrames(state, [&](double& wall, double& cpu, std::string& error) {
    if (RunLove(state.range(0), wall, cpu)) return true;
    error = "love printed no frame times";
    return false;
  });
}
BENCHMARK(LoveSprites)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(50000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

} // namespace
} // namespace peers
