#pragma once
// Files and folders on the host system. Paths are UTF-8 with "/" separators.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace tlv::platform {

// Owns one file descriptor; closes it on destruction.
class FileHandle {
public:
  FileHandle() noexcept = default;
  explicit FileHandle(int fd) noexcept : fd_(fd) {}
  FileHandle(FileHandle&& other) noexcept : fd_(other.release()) {}
  FileHandle& operator=(FileHandle&& other) noexcept;
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle();

  bool valid() const noexcept { return fd_ >= 0; }
  int get() const noexcept { return fd_; }
  int release() noexcept;
  // Closes now; false when the system reports an error (data may not have reached the disk).
  bool reset() noexcept;

private:
  int fd_ = -1;
};

enum class FileKind { None, File, Directory, Other };

struct FileStatus {
  FileKind kind = FileKind::None;
  std::int64_t size = 0;
};

// Follows symbolic links.
FileStatus Status(const std::string& path);

// Both opens take regular files only: a folder, FIFO, socket or device is refused at once,
// never waited on.
// An existing regular file, for reading (others may read and write it meanwhile).
FileHandle OpenForReading(const std::string& path);
// For writing, created when missing; truncate cuts it to 0 bytes. Refused while another
// writer holds the file.
FileHandle OpenForWriting(const std::string& path, bool truncate);

// Reads until count bytes, the end of the file or an error; the file pointer advances.
// Any count is served, in pieces the system accepts.
std::int64_t ReadFully(int fd, void* dst, std::int64_t count);
// As ReadFully at offset, leaving the file pointer alone.
std::int64_t ReadFullyAt(int fd, void* dst, std::int64_t offset, std::int64_t count);
// Writes until everything is written or an error; returns the count written.
std::int64_t WriteFully(int fd, const void* src, std::int64_t count);

// New position, or -1 when the system refuses (the position is unchanged then).
std::int64_t SeekTo(int fd, std::int64_t pos);
std::int64_t SeekToEnd(int fd);
std::int64_t Tell(int fd);
// Size of an open file; 0 when it cannot be queried.
std::int64_t SizeOf(int fd);

// Absolute (against the working directory) with ".", ".." and doubled "/" removed lexically.
std::string AbsolutePath(const std::string& path);
std::string CurrentDirectory();
// Total size of the regular files below a folder, symbolic links not followed.
std::int64_t DirectoryTotal(const std::string& path);
// Every missing folder of the chain; an existing folder is no failure.
bool CreateDirectories(const std::string& path);
// The file, or the folder with everything in it. Refuses the root folder.
bool RemoveAll(const std::string& path);
// $TMPDIR or /tmp; empty when that is no folder.
std::string TempDirectory();
// Creates a new empty file "tmpXXXXXX" (mode 0600) in folder; empty on failure.
std::string CreateTempFile(const std::string& folder);
std::string ExecutablePath();
// Mount point of the file system holding path (its nearest existing ancestor), ending with "/".
std::string MountPoint(const std::string& path);

} // namespace tlv::platform
