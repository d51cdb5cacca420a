/*
 * Keeps everything written in one array plus a position that never passes its end, so a write
 * either appends or cuts the array and continues from there.
 */
#include "io/MemoryWriter.hpp"

#include <cstring>

namespace tlv {

class MemoryWriter::CMemoryWriter {
public:
  Array<Byte> data;
  int64 position = 0;
};

MemoryWriter::MemoryWriter() : pImpl(std::make_shared<CMemoryWriter>()) {}

ByteArray MemoryWriter::retrieve() {
  ByteArray result(std::move(pImpl->data));
  // The moved-from array is put in a known empty state, since the writer may be used again.
  pImpl->data = {};
  pImpl->position = 0;
  return result;
}

bool MemoryWriter::isOpened() const { return true; }

int64 MemoryWriter::size() const { return static_cast<int64>(pImpl->data.size()); }

int64 MemoryWriter::getPos() const { return pImpl->position; }

bool MemoryWriter::setPos(int64 pos) {
  if (pos < 0 || pos > size()) return false;
  pImpl->position = pos;
  return true;
}

std::size_t MemoryWriter::write(const void* src, std::size_t size) {
  if (size == 0 || !src) return 0;
  auto& data = pImpl->data;
  const auto* p = static_cast<const Byte*>(src);
  const auto pos = static_cast<std::size_t>(pImpl->position);
  // With 10 bytes held and position 4, a write of 3 leaves 7 bytes.
  if (pos == data.size()) {
    data.insert(data.end(), p, p + size);
  } else {
    // Everything after the written range goes.
    data.resize(pos + size);
    std::memcpy(data.data() + pos, p, size);
  }
  pImpl->position += static_cast<int64>(size);
  return size;
}

} // namespace tlv
