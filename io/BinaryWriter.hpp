#pragma once
// tlv::BinaryWriter: writes a file through a 64 KiB buffer. A file opened to replace (Trunc) is
// written beside its target and takes the target's place at close, so a failed save leaves the
// previous file as it was.
#include <memory>

#include "io/FileSystem.hpp"
#include "io/IWriter.hpp"

namespace tlv {

enum class OpenMode : int32 {
  Trunc = 0,  // create the file, or replace it whole at close
  Append = 1, // open or create the file and write in place from its end
};

// A handle: copies share the file and its position; the last one flushes and closes it.
class BinaryWriter : public IWriter {
public:
  // Not opened.
  BinaryWriter();
  BinaryWriter(const FilePath& path, OpenMode mode = OpenMode::Trunc);

  // Closes an open file first; creates missing parent folders. A target that exists and is no
  // regular file (a folder, a device, a FIFO) is refused; a symbolic link is written through.
  bool open(const FilePath& path, OpenMode mode = OpenMode::Trunc);
  // Flushes and closes; false when any write since the open did not fully reach the file, and
  // then a replaced file stays as it was.
  bool close();
  // Closes without saving: a replaced file stays as it was; a file opened to append keeps
  // what was written.
  void discard();

  bool isOpened() const override;
  int64 size() const override;
  int64 getPos() const override;
  bool setPos(int64 pos) override;
  std::size_t write(const void* src, std::size_t size) override;
  using IWriter::write;

  class CBinaryWriter;

private:
  std::shared_ptr<CBinaryWriter> pImpl;
};

} // namespace tlv
