#include "io/BinaryWriter.hpp"

#include <cstring>

#include "app/Logger.hpp"
#include "platform/os/Files.hpp"

namespace tlv {

namespace {

constexpr std::size_t BufferSize = 65536;

} // namespace

class BinaryWriter::CBinaryWriter {
public:
  platform::FileHandle file;
  String path;
  Array<Byte> buffer; // allocated on the first buffered write
  std::size_t buffered = 0;
  bool opened = false;
  bool failed = false; // a write since the open did not fully reach the file

  ~CBinaryWriter() { close(); }

  bool open(const FilePath& newPath, OpenMode mode) {
    if (opened) close();
    const FilePath parent = FileSystem::ParentPath(newPath);
    if (!parent.empty() && !FileSystem::Exists(parent)) FileSystem::CreateDirectories(parent);
    // A resource path names nothing a writer can create.
    const auto sys = detail::isResourcePath(newPath) ? std::nullopt : detail::systemPath(newPath);
    if (sys) file = platform::OpenForWriting(*sys, mode == OpenMode::Trunc);
    if (!file.valid()) {
      Logger::WriteMessage(LogLevel::Fail, 20, newPath);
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
    if (platform::WriteFully(file.get(), buffer.data(), n) != n) failed = true;
    buffered = 0;
    return !failed;
  }

  bool close() {
    if (!opened) return true;
    flush();
    Array<Byte>().swap(buffer);
    if (!file.reset()) failed = true;
    opened = false;
    path.clear();
    return !failed;
  }

  std::size_t write(const void* src, std::size_t n) {
    if (!opened || !src || n == 0) return 0;
    if (n >= BufferSize) {
      flush();
      const auto written = platform::WriteFully(file.get(), src, static_cast<int64>(n));
      if (written != static_cast<int64>(n)) failed = true;
      return static_cast<std::size_t>(written);
    }
    if (buffered + n > BufferSize && buffered != 0) flush();
    if (buffer.empty()) buffer.resize(BufferSize);
    std::memcpy(buffer.data() + buffered, src, n);
    buffered += n;
    return n;
  }
};

BinaryWriter::BinaryWriter() : pImpl(std::make_shared<CBinaryWriter>()) {}

BinaryWriter::BinaryWriter(const FilePath& path, OpenMode mode) : BinaryWriter() { pImpl->open(path, mode); }

bool BinaryWriter::open(const FilePath& path, OpenMode mode) { return pImpl->open(path, mode); }

bool BinaryWriter::close() { return pImpl->close(); }

bool BinaryWriter::isOpened() const { return pImpl->opened; }

int64 BinaryWriter::size() const {
  if (!pImpl->opened) return 0;
  pImpl->flush();
  return platform::SizeOf(pImpl->file.get());
}

int64 BinaryWriter::getPos() const {
  if (!pImpl->opened) return 0;
  pImpl->flush();
  return platform::Tell(pImpl->file.get());
}

bool BinaryWriter::setPos(int64 pos) {
  if (!pImpl->opened || pos < 0 || pos > size()) return false;
  pImpl->flush();
  return platform::SeekTo(pImpl->file.get(), pos) == pos;
}

std::size_t BinaryWriter::write(const void* src, std::size_t size) { return pImpl->write(src, size); }

} // namespace tlv
