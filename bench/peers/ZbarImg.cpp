/*
 * Runs one child process over the whole list of pictures, with the separator picture after each,
 * and gathers its standard output through a pipe. The text is then cut into one list per file at
 * the lines that equal the separator's text. The output is read to its end before the child is
 * waited for, since a child blocked on a full pipe would never exit.
 */
#include "ZbarImg.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace tlv::peers {

std::optional<std::vector<std::vector<std::string>>> ReadWithZbarImg(const std::string& program,
                                                                     const std::vector<std::string>& files,
                                                                     const std::string& separator,
                                                                     const std::string& separatorText) {
  // zbarimg --raw -q -Sdisable -Sqrcode.enable FILE SEPARATOR FILE SEPARATOR ...
  std::vector<std::string> args = {program, "--raw", "-q", "-Sdisable", "-Sqrcode.enable"};
  for (const std::string& f : files) {
    args.push_back(f);
    args.push_back(separator);
  }
  // These pointers reach into the strings of `args`, so `args` must not change until the spawn is
  // done.
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (spawned != 0) {
    ::close(out[0]);
    return std::nullopt;
  }
  std::string text;
  char buffer[65536];
  // The read gives 0 only once every write end is closed, which is why the parent closes its own
  // right after the spawn.
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) != 0;) {
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(out[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
  // Status 4 means that some file held no symbol; only a failure to start or to read is an error.
  if (!WIFEXITED(status) || (WEXITSTATUS(status) != 0 && WEXITSTATUS(status) != 4)) return std::nullopt;

  // One line a symbol; the separator's line closes each file.
  std::vector<std::vector<std::string>> result(1);
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    if (line == separatorText)
      result.emplace_back();
    else
      result.back().push_back(line);
  }
  // Drops the list that the last separator opened: two files give two separators and three lists,
  // the third empty.
  result.pop_back();
  if (result.size() != files.size()) return std::nullopt;
  return result;
}

} // namespace tlv::peers
