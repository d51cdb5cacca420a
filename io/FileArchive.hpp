#pragma once
// tlv::FileArchive: the engine's own uncompressed archive ("TLAF"), a file on disk or an
// embedded resource. The index is read once at construction; members are handed out as
// readers that read the archive in place.
//
// Layout (little-endian): "TLAF", uint32 version 0, uint32 entry count, 12 reserved bytes; then
// per entry uint32 reserved, uint32 name length (UTF-16 units, at most 4096), int64 size,
// int64 offset from the start of the archive, and the name in UTF-16LE.
#include <memory>
#include <unordered_map>
#include <utility>

#include "core/String.hpp"
#include "io/ArchivedFileReader.hpp"
#include "io/BinaryReader.hpp"
#include "io/FileSystem.hpp"

namespace tlv {

class FileArchive {
public:
  static constexpr uint32 HeaderSize = 24;
  static constexpr uint32 RecordSize = 24;
  static constexpr uint32 MaxNameLength = 4096;

  // Opens the archive; isOpened tells whether its whole index was read.
  explicit FileArchive(const FilePath& path);

  bool isOpened() const;
  // An independent reader of the member (the name is lower-cased before the look-up); one that
  // names no member when the archive is closed or lacks the name.
  ArchivedFileReader load(const String& name) const;

  struct CFileArchive {
    std::shared_ptr<BinaryReader> reader;
    std::unordered_map<String, std::pair<int64, int64>> index; // name -> (size, offset)
    bool opened = false;
  };

private:
  std::shared_ptr<CFileArchive> pImpl;
};

} // namespace tlv
