/*
 * Builds the path of a per-user state folder and keeps marker files in it, where a marker's
 * existence is the whole information. Both marker functions first check the name, then open the
 * folder once and do the remaining work relative to that descriptor. Creation also makes the
 * missing folders beforehand, and finishes with the same ownership and type test that the
 * existence check uses. Two small queries for the user id and the root file system id stand apart
 * from this.
 */
#include "platform/os/PrivateState.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace tlv::platform {

namespace {

// Owns one descriptor and closes it on scope exit. A negative value is accepted and means nothing
// is held, so the result of a failed open can be passed straight in. Copying is disabled because
// two owners would close the same number twice.
class Fd {
public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }

private:
  int fd_;
};

// The folder, opened without following a final link, when it is the user's and private to them.
int openPrivateFolder(std::string folder) {
  // A trailing slash would make the call follow a final link.
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st {};
  // The checks run on the open descriptor, which the callers go on using, so renaming the path
  // afterwards cannot switch folders between check and use. Mode 0755 passes, since 0755 & 0022 is
  // 0; 0775 leaves 0020 and is refused.
  if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & (S_IWGRP | S_IWOTH))) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool markerCounts(int folderFd, const std::string& name) {
  struct stat st {};
  if (::fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  return S_ISREG(st.st_mode) && st.st_uid == ::getuid();
}

// Makes one level at a time: "/a/b/" gives mkdir of "/a", "/a/b" and "/a/b/". Starting at 1 skips
// the empty part before the leading slash. Existing levels are accepted with the mode they have.
bool makeFolders(const std::string& folder) {
  for (std::size_t pos = 1; pos <= folder.size(); ++pos) {
    if (pos != folder.size() && folder[pos] != '/') continue;
    const std::string part = folder.substr(0, pos);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return true;
}

// The name must be a single path component, otherwise the *at calls could reach outside the opened
// folder.
bool validName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

} // namespace

std::optional<std::string> StateDirectory() {
  const char* state = std::getenv("XDG_STATE_HOME");
  // An unset, empty or relative value falls through to HOME. "/x" and "/x/" both give "/x/Talvo/".
  if (state && state[0] == '/') {
    std::string folder = state;
    if (folder.back() != '/') folder += '/';
    return folder + "Talvo/";
  }
  const char* home = std::getenv("HOME");
  if (!home || home[0] != '/') return std::nullopt;
  std::string folder = home;
  if (folder.back() != '/') folder += '/';
  return folder + ".local/state/Talvo/";
}

bool PrivateMarkerExists(const std::string& folder, const std::string& name) {
  if (!validName(name)) return false;
  const Fd dir(openPrivateFolder(folder));
  return dir.valid() && markerCounts(dir.get(), name);
}

bool CreatePrivateMarker(const std::string& folder, const std::string& name) {
  if (!validName(name) || folder.empty() || !makeFolders(folder)) return false;
  const Fd dir(openPrivateFolder(folder));
  if (!dir.valid()) return false;
  const Fd file(::openat(dir.get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  // An entry that already exists is not yet a failure: markerCounts decides, so the user's own
  // regular file gives true and a link gives false.
  if (!file.valid() && errno != EEXIST) return false;
  return markerCounts(dir.get(), name);
}

std::uint32_t CurrentUserId() { return ::getuid(); }

std::optional<std::uint64_t> RootFileSystemId() {
  struct statvfs st {};
  if (::statvfs("/", &st) != 0 || st.f_fsid == 0) return std::nullopt;
  return static_cast<std::uint64_t>(st.f_fsid);
}

} // namespace tlv::platform
