#pragma once
// The codec libraries' reader callbacks over an IReader, with the C library's seek origins.
#include <algorithm>

#include "io/IReader.hpp"

namespace tlv::detail {

// Reads up to size bytes (fewer at the end); returns the count.
inline int64 readerRead(IReader& reader, void* dst, int64 size) {
  const int64 left = std::max<int64>(0, reader.size() - reader.getPos());
  const int64 n = std::clamp<int64>(size, 0, left);
  return n > 0 ? std::max<int64>(0, reader.read(dst, n)) : 0;
}

// Origin 0 from the start, 1 from the position, 2 from the end. A target outside 0 .. size
// is clamped to it and gives -1, as does another origin; otherwise the new position.
inline int64 readerSeek(IReader& reader, int64 offset, int origin) {
  int64 base = 0;
  switch (origin) {
  case 0: base = 0; break;
  case 1: base = reader.getPos(); break;
  case 2: base = reader.size(); break;
  default: return -1;
  }
  const int64 size = reader.size();
  // Saturate instead of overflowing on hostile offsets.
  int64 target = 0;
  if (__builtin_add_overflow(base, offset, &target)) target = offset < 0 ? -1 : size + 1;
  if (target < 0) {
    reader.setPos(0);
    return -1;
  }
  if (target > size) {
    reader.setPos(size);
    return -1;
  }
  reader.setPos(target);
  return target;
}

} // namespace tlv::detail
