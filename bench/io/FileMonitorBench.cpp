// The file monitor's update: the cost of one change event with 1 to 10000 monitors in its folder.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/TextConversion.hpp"
#include "io/CFileMonitor.hpp"

namespace {

namespace fs = std::filesystem;
using namespace tlv;

// Measures how long the monitor's update takes after a fixed batch of files has been touched in a
// new temporary folder. The benchmark argument sets how many monitors are registered there, while
// the batch stays the same, so rates for different arguments compare directly per touched file.
constexpr int EventsPerUpdate = 64;

void BM_FileMonitorUpdatePerEvent(benchmark::State& state) {
  const int monitors = static_cast<int>(state.range(0));
  // mkdtemp replaces the trailing X characters in place, so this string becomes the real folder
  // name.
  std::string pattern = (fs::temp_directory_path() / "tlv-monitor-bench-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const fs::path folder = pattern;
  // The files that change; the first monitors watch them, the others watch names nearby.
  std::vector<std::string> changing;
  for (int i = 0; i < EventsPerUpdate; ++i) {
    changing.push_back((folder / ("e" + std::to_string(i))).string());
    const int fd = ::open(changing.back().c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0) ::close(fd);
  }
  {
    // The inner scope destroys the monitor before its folder is deleted.
    CFileMonitor monitor;
    monitor.init();
    for (int i = 0; i < monitors; ++i) {
      // With 100 monitors, e0 to e63 are touched files and m64 to m99 are names this benchmark
      // never creates.
      const std::string name = i < EventsPerUpdate ? "e" + std::to_string(i) : "m" + std::to_string(i);
      monitor.add(FromUTF8((folder / name).string()));
    }
    for (auto _ : state) {
      state.PauseTiming();
      // A null time means now; the touching is done with the timer paused.
      for (const std::string& file : changing) ::utimensat(AT_FDCWD, file.c_str(), nullptr, 0);
      state.ResumeTiming();
      monitor.update();
    }
  }
  state.SetItemsProcessed(state.iterations() * EventsPerUpdate);
  std::error_code ec;
  fs::remove_all(folder, ec);
}
BENCHMARK(BM_FileMonitorUpdatePerEvent)->Arg(1)->Arg(100)->Arg(1000)->Arg(10000);

} // namespace
