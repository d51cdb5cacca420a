/*
 * Runs a benchmark row in a fresh process of the same executable and carries its times back to the
 * parent's row of the same name. RegisterRow() picks the side by whether Child().row is set, so
 * the setting must be filled before any row is registered. The two sides meet only as text on a
 * pipe: LineReporter prints what runChildRow() parses, so the two formats must change together.
 */
#include "bench/game/ChildRows.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "bench/ProgramRows.hpp"
#include "bench/game/SceneFrames.hpp"

extern char** environ;

namespace scenes {
namespace {

// The child's output, read to its end; false when it cannot start or fails.
bool runProgram(std::vector<std::string> arguments, std::string& out) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
  // The engine's and the driver's lines go to standard error; the parent's console stays clean.
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  // The pointers reach into the by-value copy of the arguments, which must stay unchanged until
  // posix_spawn() returns.
  for (std::string& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  const bool started = posix_spawn(&child, "/proc/self/exe", &actions, nullptr, argv.data(), environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  // While the parent holds its own write end, read() would never report the end of the output.
  close(pipeEnds[1]);
  char buffer[4096];
  ssize_t n = 0;
  // The output is drained before waitpid(), because a child blocked on a full pipe would never
  // exit.
  while (started && (n = read(pipeEnds[0], buffer, sizeof buffer)) != 0) {
    if (n > 0)
      out.append(buffer, static_cast<size_t>(n));
    else if (errno != EINTR)
      break;
  }
  close(pipeEnds[0]);
  int status = 0;
  return started && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// One run of the row in a child: its wall and CPU milliseconds a frame.
bool runChildRow(const std::string& name, const std::string& argument, double& wallMs, double& cpuMs,
                 std::string& error) {
  std::vector<std::string> arguments = {"/proc/self/exe", "--scene_row=" + name};
  if (!argument.empty()) arguments.push_back("--scene_row_arg=" + argument);
  if (!Child().capture.empty()) arguments.push_back("--scene_capture=" + Child().capture);
  if (!Child().minTime.empty()) arguments.push_back(Child().minTime);
  std::string out;
  const bool ran = runProgram(arguments, out);
  // An error line wins over any times and over the exit status. For "error no file\n" at 0, the
  // newline is at 13, so 13 - 0 - 6 = 7 characters remain: "no file".
  size_t at = out.find("error ");
  if (at != std::string::npos) {
    error = out.substr(at + 6, out.find('\n', at) - at - 6);
    return false;
  }
  at = out.find("row ");
  if (!ran || at == std::string::npos || std::sscanf(out.c_str() + at, "row %*s %lf %lf", &wallMs, &cpuMs) != 2) {
    error = "the row's process printed no times";
    return false;
  }
  return true;
}

// Prints each run of the child's row as "row NAME WALL_MS CPU_MS", or "error TEXT".
class LineReporter : public benchmark::BenchmarkReporter {
public:
  bool ReportContext(const Context&) override { return true; }
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred) {
        std::printf("error %s\n", run.error_message.c_str());
      } else {
        std::printf("row %s %.6f %.6f\n", run.benchmark_name().c_str(), run.GetAdjustedRealTime(),
                    run.GetAdjustedCPUTime());
      }
    }
    std::fflush(stdout);
  }
};

} // namespace

ChildSetting& Child() {
  static ChildSetting setting;
  return setting;
}

void RegisterRow(const char* name, RowFunction run, RowArguments arguments) {
  if (!Child().row.empty()) {
    auto* row = benchmark::RegisterBenchmark(name, run);
    if (arguments) row->Apply(arguments);
    FrameRow(row);
    return;
  }
  // A row registered without arguments has no range(0) to read, so the lambda asks for it only
  // when there is one.
  const bool hasArgument = arguments != nullptr;
  auto* row = benchmark::RegisterBenchmark(name, [row = std::string(name), hasArgument](benchmark::State& state) {
    const std::string argument = hasArgument ? std::to_string(state.range(0)) : std::string();
    bench::ProgramFrames(state, [&](double& wall, double& cpu, std::string& error) {
      return runChildRow(row, argument, wall, cpu, error);
    });
  });
  if (arguments) row->Apply(arguments);
  row->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
}

std::string ChildRowSpec() {
  // "BareTitle/process_time/real_time", "BareSprites/100/..." or "BareTitleWith/extra:3/...".
  if (Child().argument.empty()) return "^" + Child().row + "/process_time";
  // Row BareSprites with argument 100 gives "^BareSprites/([A-Za-z]+:)?100/". The optional group
  // admits a named argument such as "extra:", and the closing slash keeps 100 from also matching
  // 1000.
  return "^" + Child().row + "/([A-Za-z]+:)?" + Child().argument + "/";
}

benchmark::BenchmarkReporter& ChildRowReporter() {
  static LineReporter reporter;
  return reporter;
}

} // namespace scenes
