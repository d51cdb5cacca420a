/*
 * Reads the index of an archive into a map from member name to size and offset, then hands out
 * readers over the same open archive. The constructor does all the parsing and sets the opened
 * flag only if every record was read; load refuses to work without that flag, so an index left
 * half filled by an error is not used.
 */
#include "io/FileArchive.hpp"

#include <cstring>

#include "services/Logger.hpp"

namespace tlv {

namespace {

constexpr MessageID HeaderUnreadable = 33;
constexpr MessageID WrongMagic = 34;
constexpr MessageID WrongVersion = 35;
constexpr MessageID RecordUnreadable = 36;
constexpr MessageID NameTooLong = 37;
constexpr MessageID MemberMissing = 38;

// The first byte is the lowest: 01 02 00 00 gives 1 + 2 * 256 = 513. The cast on the last byte
// keeps a value of 128 or more from being shifted into the sign bit of an int.
uint32 u32(const uint8* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32>(p[3]) << 24; }

int64 i64(const uint8* p) {
  uint64 v = 0;
  // Starts at the highest byte, so each step moves the earlier bytes up by eight bits.
  for (int i = 7; i >= 0; --i) v = v << 8 | p[i];
  return static_cast<int64>(v);
}

// Reads the header and the index into the implementation; false after logging why not.
bool readIndex(FileArchive::CFileArchive& archive) {
  BinaryReader& reader = *archive.reader;
  uint8 header[FileArchive::HeaderSize];
  reader.setPos(0);
  if (reader.read(header, sizeof header) != sizeof header) {
    Logger::WriteMessage(LogLevel::Fail, HeaderUnreadable);
    return false;
  }
  if (std::memcmp(header, "TLAF", 4) != 0) {
    Logger::WriteMessage(LogLevel::Fail, WrongMagic);
    return false;
  }
  if (u32(header + 4) != 0) {
    Logger::WriteMessage(LogLevel::Fail, WrongVersion);
    return false;
  }
  const uint32 count = u32(header + 8);
  Array<uint8> nameBytes;
  for (uint32 i = 0; i < count; ++i) {
    uint8 record[FileArchive::RecordSize];
    if (reader.read(record, sizeof record) != sizeof record) {
      Logger::WriteMessage(LogLevel::Fail, RecordUnreadable);
      return false;
    }
    const uint32 length = u32(record + 4);
    // Checked before the buffer is sized, which bounds it to 4096 * 2 = 8192 bytes whatever the
    // record says.
    if (length > FileArchive::MaxNameLength) {
      Logger::WriteMessage(LogLevel::Fail, NameTooLong);
      return false;
    }
    // A short read leaves the missing code units zero.
    nameBytes.assign(size_t{length} * 2, 0);
    reader.read(nameBytes.data(), static_cast<int64>(nameBytes.size()));
    String name;
    name.resize(length);
    for (uint32 k = 0; k < length; ++k) name[k] = static_cast<char16_t>(nameBytes[2 * k] | nameBytes[2 * k + 1] << 8);
    const int64 size = i64(record + 8);
    const int64 offset = i64(record + 16);
    // A member with a negative extent cannot be read: it is left out of the index.
    if (size < 0 || offset < 0) continue;
    // With duplicate names the first record wins, as try_emplace leaves an existing entry alone.
    archive.index.try_emplace(std::move(name), size, offset);
  }
  return true;
}

} // namespace

FileArchive::FileArchive(const FilePath& path) : pImpl(std::make_shared<CFileArchive>()) {
  pImpl->reader = std::make_shared<BinaryReader>(path);
  if (!pImpl->reader->isOpened()) return;
  pImpl->opened = readIndex(*pImpl);
}

bool FileArchive::isOpened() const { return pImpl->opened; }

ArchivedFileReader FileArchive::load(const String& name) const {
  if (!pImpl->opened) return {};
  // The index keeps names as stored in the archive, so a member is found only if its stored name
  // is lower-case.
  const auto found = pImpl->index.find(name.lowercased());
  if (found == pImpl->index.end()) {
    Logger::WriteMessage(LogLevel::Fail, MemberMissing, name);
    return {};
  }
  // The pair holds size first, but the reader takes the offset first, hence the swapped order.
  return ArchivedFileReader(pImpl->reader, found->second.second, found->second.first);
}

} // namespace tlv
