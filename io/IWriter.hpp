#pragma once
// tlv::IWriter: the byte sink every encoder and saver writes to.
#include "core/Array.hpp"
#include "core/Types.hpp"
#include <cstddef>

namespace tlv {

// One byte of a byte array.
using Byte = uint8;

class IWriter {
public:
  virtual ~IWriter() = default;

  virtual bool isOpened() const = 0;
  virtual int64 size() const = 0;
  virtual int64 getPos() const = 0;
  // Refuses pos < 0 and pos > size().
  virtual bool setPos(int64 pos) = 0;
  // Writes size bytes at the position and advances it; returns the number of bytes taken.
  virtual std::size_t write(const void* src, std::size_t size) = 0;

  // The whole array; 0 for an empty one.
  std::size_t write(const Array<Byte>& bytes) { return bytes.empty() ? 0 : write(bytes.data(), bytes.size()); }

protected:
  IWriter() = default;
  IWriter(const IWriter&) = default;
  IWriter(IWriter&&) = default;
  IWriter& operator=(const IWriter&) = default;
  IWriter& operator=(IWriter&&) = default;
};

} // namespace tlv
