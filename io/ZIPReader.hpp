#pragma once
// tlv::ZIPReader: reads a ZIP archive from a file, an embedded resource or any reader,
// and extracts its entries into files.
#include <memory>

#include "core/String.hpp"
#include "core/Types.hpp"
#include "io/FileSystem.hpp"
#include "io/IReader.hpp"

namespace tlv {

// A handle: copies share the archive; the last one closes it.
//
// Entry names are taken as the archive stores them, as CP932 bytes. An entry whose name
// would leave the target folder (a ".." component, a leading "/" or "\", a drive) is never
// written, nor one whose way below the folder passes a symbolic link or a special file (each
// is logged). Each file is written under a temporary name and renamed once the whole entry
// was read and its CRC matched, so a failed extraction leaves no partial file behind.
class ZIPReader {
public:
  // Not opened.
  ZIPReader();
  // Opens a ZIP file, or a resource path ("/<id>") whose resource is a ZIP archive.
  explicit ZIPReader(const FilePath& path);

  // Opens the archive held by the reader, read whole from its position. Replaces an open archive.
  bool open(const std::shared_ptr<IReader>& reader);
  bool isOpened() const;

  // Writes entry `index` into the folder, named fileName or, when that is empty, by the
  // entry's own name (a name ending with "/" makes a folder).
  bool extract(uint32 index, const FilePath& directory, const String& fileName = String()) const;
  // Writes every entry below the folder (the working directory when empty), keeping their
  // relative paths. False when any entry could not be written.
  bool extractAll(const FilePath& directory) const;

  class CZIPReader;

private:
  std::shared_ptr<CZIPReader> pImpl;
};

} // namespace tlv
