#pragma once
// Targets that are no regular files, made in a test's own folder: a FIFO, and (as root) a
// character device node of its own with the numbers of /dev/null, so no real device is touched.
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <string>

namespace tlv::test {

struct SpecialNode {
  const char* what;
  bool (*make)(const std::string& path);
  bool (*is)(const std::string& path);
};

inline bool MakeFifo(const std::string& path) { return ::mkfifo(path.c_str(), 0600) == 0; }
inline bool MakeNullDevice(const std::string& path) {
  return ::mknod(path.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
}
inline bool IsFifo(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}
inline bool IsCharDevice(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

// The two nodes; a test skips the device where mknod is refused (not root).
inline const SpecialNode SpecialNodes[] = {
    {"a FIFO", MakeFifo, IsFifo},
    {"a character device", MakeNullDevice, IsCharDevice},
};

// Permission bits of a file (links not followed).
inline unsigned ModeOf(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? static_cast<unsigned>(st.st_mode & 07777) : 0u;
}

} // namespace tlv::test
