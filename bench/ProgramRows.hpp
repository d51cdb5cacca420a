#pragma once
// Rows timed by another program: each iteration runs it once and takes the wall and CPU
// milliseconds a frame it reports (the process's CPU over every thread) as "peer wall" and
// "peer cpu"; the row's own time is the frame's wall time (the row uses manual time).
#include <benchmark/benchmark.h>

#include <string>

namespace bench {

// `run(wallMs, cpuMs, error)` runs the program once; false (with `error` said) skips the row.
template <class Run>
void ProgramFrames(benchmark::State& state, Run&& run) {
  for (auto _ : state) {
    double wall = 0, cpu = 0;
    std::string error;
    if (!run(wall, cpu, error)) {
      state.SkipWithError(error.c_str());
      break;
    }
    state.SetIterationTime(wall / 1000.0);
    state.counters["peer wall"] = wall;
    state.counters["peer cpu"] = cpu;
  }
}

} // namespace bench
