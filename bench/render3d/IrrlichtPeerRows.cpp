// The Irrlicht peer of the forward cube frames in the same run as the engine's: each repetition
// of IrrlichtCubes/N/readBack runs the peer's program (bench/peers/IrrlichtCubes.cpp) once for N
// cubes, its frames read back or not (as the engine's CubeFrames and CubeFramesInAWindow), and
// takes the wall and CPU milliseconds a frame it reports (the process's CPU over every thread) as
// "peer wall" and "peer cpu"; the row's own time is the frame's wall time. With random
// interleaving the peer's repetitions alternate in time with the engine's.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "bench/ProgramRows.hpp"
#include "bench/render3d/Engine3D.hpp"

namespace {

// The peer's CSV line for its row, "name",iterations,real_time,cpu_time,ms,...; false when it
// printed none.
bool RunIrrlicht(int64_t cubes, int64_t readBack, double& wallMs, double& cpuMs) {
  const std::string row =
      "IrrlichtCubeFrames/N:" + std::to_string(cubes) + "/readBack:" + std::to_string(readBack) + "/";
  const std::string command = "DISPLAY='" + tlv::bench::StartDisplay + "' '" + TLV_IRRLICHT_PEER +
                              "' '--benchmark_filter=^" + row +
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
    if (RunIrrlicht(state.range(0), state.range(1), wall, cpu)) return true;
    error = "the Irrlicht peer printed no frame times";
    return false;
  });
}
BENCHMARK(IrrlichtCubes)
    ->ArgNames({"N", "readBack"})
    ->ArgsProduct({{100, 1000, 10000}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

} // namespace
