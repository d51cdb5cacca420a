/*
 * Reads a file or an embedded resource through one set of operations. The form of the path decides
 * at open which one it is, and later calls branch on isResource(). A file's position lives in its
 * system handle, a resource's in resourcePosition. The public methods forward to the shared
 * CBinaryReader, where setPos adds a limit to the known size and skip guards the sum against
 * overflow.
 */
#include "io/BinaryReader.hpp"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <span>

#include "core/Optional.hpp"
#include "platform/os/Files.hpp"
#include "platform/os/Resources.hpp"
#include "services/Logger.hpp"

namespace tlv {

// The state that copies of a handle share. While opened is false, size is 0 and the read and seek
// calls do nothing.
class BinaryReader::CBinaryReader {
public:
  platform::FileHandle file;
  int64 size = 0;
  String path;
  Optional<String> resourcePath;
  const Byte* resourceData = nullptr; // in the executable image, never freed
  int64 resourcePosition = 0;
  bool opened = false;

  // Runs only from the constructor, so there is no earlier source to close.
  void open(const FilePath& p) {
    if (detail::isResourcePath(p)) {
      openResource(p);
      return;
    }
    const auto sys = detail::systemPath(p);
    // A path without a system form leaves file invalid and ends in the same failure message as a
    // file that cannot be opened.
    if (sys) file = platform::OpenForReading(*sys);
    if (!file.valid()) {
      Logger::WriteMessage(LogLevel::Fail, 14, p);
      return;
    }
    path = p;
    size = platform::SizeOf(file.get());
    opened = true;
  }

  void openResource(const FilePath& p) {
    uint32 id = 0;
    // Reads the decimal id after the slash: "/123" gives 1, 12, 123. The characters are not
    // checked here; the loop relies on the isResourcePath test in open.
    for (std::size_t i = 1; i < p.size(); ++i) id = id * 10 + static_cast<uint32>(p[i] - u'0');
    const auto data = id <= 65535 ? platform::FindResource(id) : std::nullopt;
    if (!data) {
      Logger::WriteMessage(LogLevel::Fail, 17, p);
      return;
    }
    resourceData = reinterpret_cast<const Byte*>(data->data());
    size = static_cast<int64>(data->size());
    resourcePath = p;
    resourcePosition = 0;
    opened = true;
  }

  void close() {
    if (!opened) return;
    // A null pointer also ends the resource mode, as isResource tests nothing else.
    resourceData = nullptr;
    resourcePosition = 0;
    file.reset();
    opened = false;
    size = 0;
    path.clear();
    resourcePath.reset();
  }

  bool isResource() const { return resourceData != nullptr; }

  int64 getPos() const {
    if (!opened) return 0;
    if (isResource()) return resourcePosition;
    const int64 pos = platform::Tell(file.get());
    return pos < 0 ? 0 : pos;
  }

  // The new position; a file's may lie beyond its end, a refused move leaves it unchanged.
  int64 seek(int64 pos) {
    if (!opened) return 0;
    // A resource position is held inside the data: with size 10, seek(15) gives 10.
    if (isResource()) return resourcePosition = std::clamp<int64>(pos, 0, size);
    const int64 result = platform::SeekTo(file.get(), pos);
    return result < 0 ? getPos() : result;
  }

  int64 copyResource(void* dst, int64 pos, int64 count) const {
    if (!dst || pos < 0 || count <= 0 || pos >= size) return 0;
    // Comparing with size - pos avoids the sum pos + count, which could overflow for a huge count.
    const int64 n = std::min(count, size - pos);
    std::memcpy(dst, resourceData + pos, static_cast<std::size_t>(n));
    return n;
  }

  int64 read(void* dst, int64 count) {
    if (!opened || !dst || count <= 0) return 0;
    if (isResource()) {
      const int64 n = copyResource(dst, resourcePosition, count);
      resourcePosition += n;
      return n;
    }
    return platform::ReadFully(file.get(), dst, count);
  }

  int64 readAt(void* dst, int64 pos, int64 count) {
    if (!opened || !dst || pos < 0) return 0;
    if (isResource()) {
      const int64 n = copyResource(dst, pos, count);
      // The position ends after the bytes copied: with size 10, a read of 5 at 8 copies 2 and ends
      // at 10; a read at 20 copies none and also ends at 10.
      resourcePosition = std::min(pos, size) + n;
      return n;
    }
    seek(pos);
    return read(dst, count);
  }

  int64 lookahead(void* dst, int64 pos, int64 count) const {
    if (!opened || !dst || pos < 0 || count <= 0) return 0;
    if (isResource()) return copyResource(dst, pos, count);
    return platform::ReadFullyAt(file.get(), dst, pos, count);
  }
};

BinaryReader::BinaryReader() : pImpl(std::make_shared<CBinaryReader>()) {}

BinaryReader::BinaryReader(const FilePath& path) : BinaryReader() { pImpl->open(path); }

void BinaryReader::close() { pImpl->close(); }

ByteArray BinaryReader::readAll() {
  // A source that is closed or cannot return to 0 gives a ByteArray that is not opened; an empty
  // file gives an opened one of size 0.
  if (!pImpl->opened || pImpl->seek(0) != 0) return ByteArray();
  Array<Byte> bytes(static_cast<std::size_t>(pImpl->size));
  // A file that shrank since the open leaves the tail zero.
  pImpl->read(bytes.data(), pImpl->size);
  return ByteArray(std::move(bytes));
}

bool BinaryReader::isOpened() const { return pImpl->opened; }

int64 BinaryReader::size() const { return pImpl->size; }

int64 BinaryReader::getPos() const { return pImpl->getPos(); }

bool BinaryReader::setPos(int64 pos) {
  if (!pImpl->opened || pos < 0 || pos > pImpl->size) return false;
  // seek reports the position reached, not an error code, so the comparison is what detects a
  // refused move.
  return pImpl->seek(pos) == pos;
}

int64 BinaryReader::skip(int64 offset) {
  const int64 pos = pImpl->getPos();
  // Before the start the move is refused; the position stays.
  if (offset < -pos) return pImpl->isResource() ? pImpl->seek(0) : pos;
  // From position 5, an offset of the int64 maximum exceeds the room by 5, so the target is capped
  // at the maximum.
  const int64 room = std::numeric_limits<int64>::max() - pos;
  return pImpl->seek(offset > room ? std::numeric_limits<int64>::max() : pos + offset);
}

int64 BinaryReader::read(void* dst, int64 pos, int64 size) { return pImpl->readAt(dst, pos, size); }

int64 BinaryReader::read(void* dst, int64 size) { return pImpl->read(dst, size); }

bool BinaryReader::supportsLookahead() const { return true; }

int64 BinaryReader::lookahead(void* dst, int64 pos, int64 size) const { return pImpl->lookahead(dst, pos, size); }

int64 BinaryReader::lookahead(void* dst, int64 size) const { return pImpl->lookahead(dst, pImpl->getPos(), size); }

} // namespace tlv
