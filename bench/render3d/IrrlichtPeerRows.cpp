// The Irrlicht peer of the forward cube frames in the same run as the engine's: each repetition
// of IrrlichtCubes/N runs the peer's program (bench/peers/IrrlichtCubes.cpp) once for N cubes and
// takes the wall and CPU milliseconds a frame it reports (the process's CPU over every thread) as
// "peer wall" and "peer cpu"; the row's own time is the frame's wall time. With random
// interleaving the peer's repetitions alternate in time with the engine's.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "bench/ProgramRows.hpp"

namespace {

// The X display the benchmark started with: the engine's rows draw headless and take DISPLAY
// out of the environment, and the peer draws into a window.
const std::string StartDisplay = [] {
  const char* display = std::getenv("DISPLAY");
  return std::string(display ? display : "");
}();

// The peer's CSV line for its row, "name",iterations,real_time,cpu_time,ms,...; false when it
// printed none.
bool RunIrrlicht(int64_t cubes, double& wallMs, double& cpuMs) {
  const std::string row = "IrrlichtCubeFrames/N:" + std::to_string(cubes) + "/";
  const std::string command = "DISPLAY='" + StartDisplay + "' '" + TLV_IRRLICHT_PEER + "' '--benchmark_filter=^" + row +
                              "' --benchmark_min_time=0.5 --benchmark_format=csv 2>/dev/null";
  const std::unique_ptr<FILE, int (*)(FILE*)> out(popen(command.c_str(), "r"), pclose);
  if (!out) return false;
  char line[512];
  while (std::fgets(line, sizeof line, out.get())) {
    const std::string text = line;
    if (text.rfind("\"" + row, 0) != 0) continue;
    const size_t quote = text.find('"', 1);
    long iterations = 0;
    char unit[8] = {};
    if (quote != std::string::npos &&
        std::sscanf(text.c_str() + quote + 1, ",%ld,%lf,%lf,%7[a-z]", &iterations, &wallMs, &cpuMs, unit) == 4 &&
        std::string(unit) == "ms")
      return true;
  }
  return false;
}

void IrrlichtCubes(benchmark::State& state) {
  bench::ProgramFrames(state, [&](double& wall, double& cpu, std::string& error) {
    if (RunIrrlicht(state.range(0), wall, cpu)) return true;
    error = "the Irrlicht peer printed no frame times";
    return false;
  });
}
BENCHMARK(IrrlichtCubes)
    ->ArgName("N")
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

} // namespace
