/*
 * Wraps process-wide facilities: arguments, locale, working directory, library probing and child
 * programs. Arguments come from a mutex-guarded copy once it has been set, and from the proc file
 * system before that. A spawned child gets its own waiting thread, so the caller neither blocks
 * nor learns the exit status.
 */
#include "platform/os/Process.hpp"

#include <cerrno>
#include <clocale>
#include <dlfcn.h>
#include <fstream>
#include <iterator>
#include <mutex>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace tlv::platform {

namespace {

std::mutex argumentsMutex;
bool argumentsSet = false;
std::vector<std::string> arguments;

std::vector<std::string> readProcCmdline() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> result;
  std::string::size_type start = 0;
  // Each argument ends in a null byte, so "a\0\0b\0" yields "a", "" and "b", with no extra empty
  // entry at the end. A last piece without its null is still kept. An unreadable file leaves the
  // list empty.
  while (start < all.size()) {
    const auto end = all.find('\0', start);
    result.push_back(all.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return result;
}

} // namespace

void SetProcessArguments(int argc, const char* const* argv) {
  std::lock_guard lock(argumentsMutex);
  // The strings are copied, so argv need not outlive the call.
  arguments.assign(argv, argv + argc);
  argumentsSet = true;
}

std::vector<std::string> ProcessArguments() {
  {
    std::lock_guard lock(argumentsMutex);
    if (argumentsSet) return arguments;
  }
  return readProcCmdline();
}

std::string SetDefaultLocale() {
  std::string name;
  for (const char* candidate : {"ja_JP.UTF-8", "C.UTF-8"}) {
    if (std::setlocale(LC_ALL, candidate)) {
      name = candidate;
      break;
    }
  }
  // This has to follow the LC_ALL calls, which would overwrite it; it keeps the decimal point a
  // "." in C formatting and parsing.
  std::setlocale(LC_NUMERIC, "C");
  return name;
}

bool SetCurrentDirectory(const std::string& utf8Path) { return ::chdir(utf8Path.c_str()) == 0; }

bool LibraryLoads(const char* soname) {
  // Lazy binding leaves unresolved functions unnoticed here, so true means that the library loads,
  // not that every call into it would work.
  void* handle = ::dlopen(soname, RTLD_LAZY | RTLD_LOCAL);
  if (!handle) return false;
  ::dlclose(handle);
  return true;
}

bool SpawnDetached(const std::string& program, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  // posix_spawnp wants non-const pointers. They point into program and args, which stay alive
  // until the call returns.
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (::posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return false;
  // Without a wait the finished child would stay a zombie. The pid is captured by value because
  // this function returns while the thread is still waiting.
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
  }).detach();
  return true;
}

} // namespace tlv::platform
