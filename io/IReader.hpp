#pragma once
// tlv::IReader: the random-access byte source every loader reads from.
#include "core/Types.hpp"

namespace tlv {

// Reads return the number of bytes copied into dst: never more than asked, never more than
// the bytes between the read position and the end. A negative count or a position at or
// beyond the end (or negative) copies nothing. dst must hold the requested count.
class IReader {
public:
  virtual ~IReader() = default;

  virtual bool isOpened() const = 0;
  virtual int64 size() const = 0;
  virtual int64 getPos() const = 0;
  // Refuses pos < 0 and pos > size().
  virtual bool setPos(int64 pos) = 0;
  // Moves by offset (negative allowed); returns the new position.
  virtual int64 skip(int64 offset) = 0;
  // Reads at pos.
  virtual int64 read(void* dst, int64 pos, int64 size) = 0;
  // Reads at the current position and advances it.
  virtual int64 read(void* dst, int64 size) = 0;
  virtual bool supportsLookahead() const = 0;
  // As the reads, leaving the position unchanged.
  virtual int64 lookahead(void* dst, int64 pos, int64 size) const = 0;
  virtual int64 lookahead(void* dst, int64 size) const = 0;

protected:
  IReader() = default;
  IReader(const IReader&) = default;
  IReader(IReader&&) = default;
  IReader& operator=(const IReader&) = default;
  IReader& operator=(IReader&&) = default;
};

} // namespace tlv
