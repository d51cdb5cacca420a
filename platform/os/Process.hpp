#pragma once
// The process: its arguments, locale, working directory, libraries and child programs.
#include <string>
#include <vector>

namespace tlv::platform {

// Keeps the arguments main() received; ProcessArguments() reads /proc/self/cmdline until then.
void SetProcessArguments(int argc, const char* const* argv);
// The process's arguments as UTF-8 bytes, the program first.
std::vector<std::string> ProcessArguments();

// "ja_JP.UTF-8", else "C.UTF-8", with numbers as in "C"; returns the name that was set
// (empty when neither exists). Never fails.
std::string SetDefaultLocale();

bool SetCurrentDirectory(const std::string& utf8Path);

// True when the shared library of that soname can be loaded; it is unloaded again at once.
bool LibraryLoads(const char* soname);

// Starts `program` (searched in PATH) with the arguments, never through a shell; the child is
// reaped in the background. False when it cannot be started.
bool SpawnDetached(const std::string& program, const std::vector<std::string>& arguments);

} // namespace tlv::platform
