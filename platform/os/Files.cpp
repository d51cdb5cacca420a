/*
 * Wraps POSIX calls and std::filesystem so that a failed system call comes back as a value: an
 * invalid FileHandle, an empty string, false, -1, 0 or a short count. OpenForReading and
 * OpenForWriting share OpenRegular and return a FileHandle that owns the descriptor, while the
 * read, write and seek functions borrow the bare number from get(). RemoveAll and MountPoint first
 * make their path absolute.
 */
#include "platform/os/Files.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace tlv::platform {

namespace {

// Largest piece handed to one read or write call (Linux serves at most about 2 GiB a call).
constexpr std::int64_t MaxPiece = std::int64_t{1} << 30;

} // namespace

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
  if (this != &other) {
    // The descriptor held so far is closed first; the self check keeps an object from closing its
    // own.
    reset();
    fd_ = other.release();
  }
  return *this;
}

FileHandle::~FileHandle() { reset(); }

int FileHandle::release() noexcept {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

bool FileHandle::reset() noexcept {
  if (fd_ < 0) return true;
  const int rc = ::close(fd_);
  fd_ = -1;
  // Linux has already freed the descriptor when close reports EINTR, so this counts as closed and
  // is not tried again: the number may belong to another file by then.
  return rc == 0 || errno == EINTR;
}

FileStatus Status(const std::string& path) {
  struct stat st {};
  // A missing path and a link to nothing both give the default, FileKind::None with size 0.
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return {};
  if (S_ISDIR(st.st_mode)) return {FileKind::Directory, 0};
  if (S_ISREG(st.st_mode)) return {FileKind::File, static_cast<std::int64_t>(st.st_size)};
  return {FileKind::Other, static_cast<std::int64_t>(st.st_size)};
}

namespace {

// Opens without waiting (a FIFO's open would wait for its other end), keeps regular files
// only, then makes the descriptor blocking again.
FileHandle OpenRegular(const std::string& path, int flags) {
  if (path.empty()) return {};
  FileHandle h(::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0666));
  if (!h.valid()) return {};
  struct stat st {};
  // Asks the descriptor and not the path, so the file checked is the file returned even if the
  // path is renamed meanwhile.
  if (::fstat(h.get(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  const int status = ::fcntl(h.get(), F_GETFL);
  if (status < 0 || ::fcntl(h.get(), F_SETFL, status & ~O_NONBLOCK) != 0) return {};
  return h;
}

} // namespace

FileHandle OpenForReading(const std::string& path) { return OpenRegular(path, O_RDONLY); }

FileHandle OpenForWriting(const std::string& path, bool truncate) {
  FileHandle h = OpenRegular(path, O_WRONLY | O_CREAT);
  if (!h.valid()) return {};
  // No second writer while this one is open.
  // (A file system without locks does not stop the open.)
  if (::flock(h.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) return {};
  // Cutting waits until the lock was tried, which is why O_TRUNC is not among the open flags: a
  // refused open must leave the other writer's bytes alone.
  if (truncate && ::ftruncate(h.get(), 0) != 0) return {};
  return h;
}

std::int64_t ReadFully(int fd, void* dst, std::int64_t count) {
  auto* p = static_cast<unsigned char*>(dst);
  std::int64_t done = 0;
  while (done < count) {
    // A count of 2.5 GiB goes out as pieces of at most 1 GiB, 1 GiB and 0.5 GiB; a short read just
    // makes the next piece start earlier.
    const auto piece = static_cast<std::size_t>(std::min(count - done, MaxPiece));
    const ssize_t n = ::read(fd, p + done, piece);
    if (n < 0 && errno == EINTR) continue;
    // End of file (0) and an error (-1) both end the loop, so a short count alone does not tell
    // them apart.
    if (n <= 0) break;
    done += n;
  }
  return done;
}

std::int64_t ReadFullyAt(int fd, void* dst, std::int64_t offset, std::int64_t count) {
  auto* p = static_cast<unsigned char*>(dst);
  std::int64_t done = 0;
  while (done < count) {
    const auto piece = static_cast<std::size_t>(std::min(count - done, MaxPiece));
    // The position is worked out afresh for each piece: with offset 100 and 40 bytes done, the
    // next read starts at 140.
    const ssize_t n = ::pread(fd, p + done, piece, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += n;
  }
  return done;
}

std::int64_t WriteFully(int fd, const void* src, std::int64_t count) {
  const auto* p = static_cast<const unsigned char*>(src);
  std::int64_t done = 0;
  while (done < count) {
    const auto piece = static_cast<std::size_t>(std::min(count - done, MaxPiece));
    const ssize_t n = ::write(fd, p + done, piece);
    if (n < 0 && errno == EINTR) continue;
    // A write that takes 0 bytes stops the loop as an error does, or it could spin forever.
    if (n <= 0) break;
    done += n;
  }
  return done;
}

std::int64_t SeekTo(int fd, std::int64_t pos) {
  if (pos < 0) return -1;
  return static_cast<std::int64_t>(::lseek(fd, static_cast<off_t>(pos), SEEK_SET));
}

std::int64_t SeekToEnd(int fd) { return static_cast<std::int64_t>(::lseek(fd, 0, SEEK_END)); }

std::int64_t Tell(int fd) { return static_cast<std::int64_t>(::lseek(fd, 0, SEEK_CUR)); }

// An empty file gives 0 too, so 0 is no proof of a failed query.
std::int64_t SizeOf(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return 0;
  return static_cast<std::int64_t>(st.st_size);
}

std::string AbsolutePath(const std::string& path) {
  if (path.empty()) return {};
  std::error_code ec;
  fs::path p = fs::absolute(fs::path(path), ec);
  if (ec) return {};
  return p.lexically_normal().string();
}

std::string CurrentDirectory() {
  std::error_code ec;
  fs::path p = fs::current_path(ec);
  return ec ? std::string() : p.string();
}

// Sums the sizes file by file. A folder that cannot be walked gives 0, subfolders without
// permission are skipped, and a file with two hard links below the folder counts twice.
std::int64_t DirectoryTotal(const std::string& path) {
  std::error_code ec;
  fs::recursive_directory_iterator it(path, fs::directory_options::skip_permission_denied, ec);
  if (ec) return 0;
  std::int64_t total = 0;
  for (const fs::recursive_directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    struct stat st {};
    // lstat: a link counts as nothing, and the iterator does not descend into linked folders.
    if (::lstat(it->path().c_str(), &st) == 0 && S_ISREG(st.st_mode)) total += static_cast<std::int64_t>(st.st_size);
  }
  return total;
}

bool CreateDirectories(const std::string& path) {
  if (path.empty()) return false;
  std::error_code ec;
  fs::create_directories(fs::path(path), ec);
  if (ec) return false;
  // Looks again at what is there now; Status follows links, so a link to a folder is accepted.
  return Status(path).kind == FileKind::Directory;
}

bool RemoveAll(const std::string& path) {
  const std::string full = AbsolutePath(path);
  // Tested after ".." is resolved, so "/a/.." is recognised as "/" and refused.
  if (full.empty() || fs::path(full).relative_path().empty()) return false;
  struct stat st {};
  // remove_all reports no error for a missing path, so this check is what makes that case false.
  // lstat lets a link to nothing count as present.
  if (::lstat(full.c_str(), &st) != 0) return false;
  std::error_code ec;
  fs::remove_all(fs::path(full), ec);
  return !ec;
}

std::string TempDirectory() {
  std::error_code ec;
  fs::path p = fs::temp_directory_path(ec);
  if (ec) return {};
  return p.string();
}

std::string CreateTempFile(const std::string& folder) {
  if (folder.empty()) return {};
  std::string pattern = folder;
  if (pattern.back() != '/') pattern += '/';
  pattern += "tmpXXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  // mkostemps writes the chosen letters over the six X in place, hence the writable,
  // zero-terminated copy; the 0 says that no suffix follows them.
  FileHandle h(::mkostemps(buffer.data(), 0, O_CLOEXEC));
  if (!h.valid()) return {};
  // Only the name is handed back: the descriptor closes here and the empty file stays for the
  // caller to open and remove.
  return std::string(buffer.data());
}

std::string ExecutablePath() {
  std::error_code ec;
  fs::path p = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : p.string();
}

std::string MountPoint(const std::string& path) {
  fs::path p(AbsolutePath(path));
  if (p.empty()) return {};
  struct stat st {};
  // The nearest existing ancestor stands for a path that does not exist yet.
  while (::stat(p.c_str(), &st) != 0) {
    if (p == p.root_path()) return {};
    p = p.parent_path();
  }
  const dev_t dev = st.st_dev;
  // Climbs while the parent is on the same device. With a disk mounted at /mnt/data, /mnt/data/a/b
  // climbs to /mnt/data and stops, because /mnt has another device number; the result is
  // "/mnt/data/".
  while (p != p.root_path()) {
    const fs::path parent = p.parent_path();
    struct stat pst {};
    if (::stat(parent.c_str(), &pst) != 0 || pst.st_dev != dev) break;
    p = parent;
  }
  std::string result = p.string();
  if (result.empty() || result.back() != '/') result += '/';
  return result;
}

} // namespace tlv::platform
