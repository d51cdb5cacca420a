#pragma once
// tlv::BinaryWriter: writes a file through a 64 KiB buffer.
#include <memory>

#include "io/FileSystem.hpp"
#include "io/IWriter.hpp"

namespace tlv {

enum class OpenMode : int32 {
  Trunc = 0,  // create the file, or cut it to 0 bytes
  Append = 1, // open or create the file and start at its end
};

// A handle: copies share the file and its position; the last one flushes and closes it.
class BinaryWriter : public IWriter {
public:
  // Not opened.
  BinaryWriter();
  BinaryWriter(const FilePath& path, OpenMode mode = OpenMode::Trunc);

  // Closes an open file first; creates missing parent folders.
  bool open(const FilePath& path, OpenMode mode = OpenMode::Trunc);
  // Flushes and closes; false when any write since the open did not fully reach the file.
  bool close();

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
