#pragma once
// tlv::MemoryWriter: a growing byte array written as an IWriter.
#include <memory>

#include "io/ByteArray.hpp"
#include "io/IWriter.hpp"

namespace tlv {

// A handle: copies share the bytes and the position. Always open.
class MemoryWriter : public IWriter {
public:
  MemoryWriter();

  // Moves the bytes written so far into an opened ByteArray; the writer is empty afterwards.
  ByteArray retrieve();

  bool isOpened() const override;
  int64 size() const override;
  int64 getPos() const override;
  bool setPos(int64 pos) override;
  // A write before the end replaces everything from the position on: the data ends after it.
  std::size_t write(const void* src, std::size_t size) override;
  using IWriter::write;

  class CMemoryWriter;

private:
  std::shared_ptr<CMemoryWriter> pImpl;
};

} // namespace tlv
