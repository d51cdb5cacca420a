#pragma once
// Rows of another program (the bare one, a peer) that the scene benchmark runs in a process of
// its own for each repetition, so that their repetitions interleave with the engine's in one run.
#include <benchmark/benchmark.h>

#include <string>

namespace scenes {

// What a child is given: the row it runs (`--scene_row=NAME`, `--scene_row_arg=N`) and what its
// parent passes on. The row is empty in the parent.
struct ChildSetting {
  std::string row, argument;
  std::string capture; // the capture file the bare rows draw from
  std::string minTime; // the parent's --benchmark_min_time argument, if any
};
ChildSetting& Child();

using RowFunction = void (*)(benchmark::State&);
using RowArguments = void (*)(benchmark::internal::Benchmark*);

// In the child, registers `run` as a frame row (FrameRow's timing) with the arguments, one
// argument a row at most; in the parent, a row of the same name and arguments whose every
// repetition starts this program as the child of that row and takes the wall and CPU time a
// frame it printed ("peer wall", "peer cpu" in milliseconds; the row's time is the wall time).
void RegisterRow(const char* name, RowFunction run, RowArguments arguments = nullptr);

// In the child: the filter of its row, and the reporter that prints the row for the parent.
std::string ChildRowSpec();
benchmark::BenchmarkReporter& ChildRowReporter();

} // namespace scenes
