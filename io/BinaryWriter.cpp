/*
 * Gathers small writes in a buffer and sends them to a pending replacement (Trunc) or to the
 * target itself (Append); fd() picks the one in use. Calls that ask for or move the position flush
 * first, because buffered bytes are not in the file yet. Write errors collect in failed until
 * finish, which commits the replacement only if there were none.
 */
#include "io/BinaryWriter.hpp"

#include <cstring>

#include "platform/os/Files.hpp"
#include "platform/os/PendingFile.hpp"
#include "services/Logger.hpp"

namespace tlv {

namespace {

constexpr std::size_t BufferSize = 65536;
constexpr MessageID OpenFailed = 20;

// Adds the reason only for a target that is no regular file; open logs its general message after
// this in either case.
void logRefusal(platform::SaveError error, const FilePath& path) {
  if (error == platform::SaveError::NotRegular)
    Logger::Write(LogLevel::Fail, u"BinaryWriter \"" + path + u"\" は通常のファイルではないため、書き込みません。");
}

} // namespace

class BinaryWriter::CBinaryWriter {
public:
  platform::PendingFile replacement; // Trunc: the new file that replaces the target at close
  platform::FileHandle file;         // Append: the target itself
  String path;
  Array<Byte> buffer; // allocated on the first buffered write
  std::size_t buffered = 0;
  bool opened = false;
  bool failed = false; // a write since the open did not fully reach the file

  // Dropping the last handle saves too, but its result is lost: call close() to learn whether the
  // file was written.
  ~CBinaryWriter() { close(); }

  int fd() const { return replacement.valid() ? replacement.fd() : file.get(); }

  bool open(const FilePath& newPath, OpenMode mode) {
    if (opened) close();
    const FilePath parent = FileSystem::ParentPath(newPath);
    if (!parent.empty() && !FileSystem::Exists(parent)) FileSystem::CreateDirectories(parent);
    // A resource path names nothing a writer can create.
    const auto sys = detail::isResourcePath(newPath) ? std::nullopt : detail::systemPath(newPath);
    // Stays Failed for a path without a system form, so only the general message is logged.
    platform::SaveError error = platform::SaveError::Failed;
    if (sys && mode == OpenMode::Trunc) {
      replacement = platform::PendingFile::Begin(*sys, error);
    } else if (sys) {
      file = platform::OpenForWriting(*sys, false);
      const platform::FileKind kind = platform::Status(*sys).kind;
      if (kind == platform::FileKind::Directory || kind == platform::FileKind::Other)
        error = platform::SaveError::NotRegular;
    }
    if (!replacement.valid() && !file.valid()) {
      logRefusal(error, newPath);
      Logger::WriteMessage(LogLevel::Fail, OpenFailed, newPath);
      return false;
    }
    if (mode == OpenMode::Append) platform::SeekToEnd(file.get());
    path = newPath;
    opened = true;
    failed = false;
    return true;
  }

  bool flush() {
    if (buffered == 0) return !failed;
    const auto n = static_cast<int64>(buffered);
    if (platform::WriteFully(fd(), buffer.data(), n) != n) failed = true;
    // Emptied even after a failed write: the bytes are not tried again, and failed keeps the loss
    // on record.
    buffered = 0;
    return !failed;
  }

  // Ends the writing; the replacement takes the target's place when `keep` and nothing failed.
  bool finish(bool keep) {
    // Nothing is open, so nothing can fail: a second close() gives true whatever the first one
    // gave.
    if (!opened) return true;
    // Must come before the buffer is dropped, and before failed decides about the commit.
    if (keep) flush();
    buffered = 0;
    // The swap frees the 64 KiB, which a handle kept after closing would otherwise still hold.
    Array<Byte>().swap(buffer);
    if (replacement.valid()) {
      if (keep && !failed) {
        if (!replacement.commit()) failed = true;
      } else {
        replacement.discard();
      }
    } else if (!file.reset()) {
      // Some systems report a write error only when the file is closed, so that counts as well.
      failed = true;
    }
    opened = false;
    path.clear();
    return keep && !failed;
  }

  bool close() { return finish(true); }

  void discard() {
    // Appended bytes are in place already: the buffered rest follows them.
    if (file.valid()) flush();
    finish(false);
  }

  std::size_t write(const void* src, std::size_t n) {
    if (!opened || !src || n == 0) return 0;
    if (n >= BufferSize) {
      // Large blocks bypass the buffer; what it holds was written earlier and has to reach the
      // file first.
      flush();
      const auto written = platform::WriteFully(fd(), src, static_cast<int64>(n));
      if (written != static_cast<int64>(n)) failed = true;
      return static_cast<std::size_t>(written);
    }
    // With 60000 bytes buffered, 10000 more would pass 65536, so the buffer is emptied first. As n
    // is below BufferSize here, it then fits.
    if (buffered + n > BufferSize && buffered != 0) flush();
    if (buffer.empty()) buffer.resize(BufferSize);
    std::memcpy(buffer.data() + buffered, src, n);
    buffered += n;
    // The bytes are accepted, not yet in the file; an error shows at a later flush or at close().
    return n;
  }
};

BinaryWriter::BinaryWriter() : pImpl(std::make_shared<CBinaryWriter>()) {}

BinaryWriter::BinaryWriter(const FilePath& path, OpenMode mode) : BinaryWriter() { pImpl->open(path, mode); }

bool BinaryWriter::open(const FilePath& path, OpenMode mode) { return pImpl->open(path, mode); }

bool BinaryWriter::close() { return pImpl->close(); }

void BinaryWriter::discard() { pImpl->discard(); }

bool BinaryWriter::isOpened() const { return pImpl->opened; }

int64 BinaryWriter::size() const {
  if (!pImpl->opened) return 0;
  pImpl->flush();
  return platform::SizeOf(pImpl->fd());
}

int64 BinaryWriter::getPos() const {
  if (!pImpl->opened) return 0;
  pImpl->flush();
  return platform::Tell(pImpl->fd());
}

bool BinaryWriter::setPos(int64 pos) {
  if (!pImpl->opened || pos < 0 || pos > size()) return false;
  // Buffered bytes belong at the old position, so they must be out before the move.
  pImpl->flush();
  return platform::SeekTo(pImpl->fd(), pos) == pos;
}

std::size_t BinaryWriter::write(const void* src, std::size_t size) { return pImpl->write(src, size); }

} // namespace tlv
