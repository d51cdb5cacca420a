/*
 * Serves bytes in memory through the reader operations. Content, position and the opened flag live
 * in a CByteArray shared by copies of the handle, so an assign or a move through one copy shows in
 * the others. copyRange does the bounded copying, and its callers choose the start and whether the
 * position follows. A moved-from handle has a null pImpl: it reads as empty, and assign gives it
 * new state.
 */
#include "io/ByteArray.hpp"

#include <algorithm>
#include <cstring>

#include "io/BinaryWriter.hpp"

namespace tlv {

// Between calls position stays within 0 and size(); replacing the content therefore sets it back
// to 0.
class ByteArray::CByteArray {
public:
  Array<Byte> data;
  int64 position = 0;
  bool opened = false;

  int64 size() const { return static_cast<int64>(data.size()); }

  // Bytes copied from pos: min(count, size - pos), none for a null dst or a negative pos or count.
  int64 copyRange(void* dst, int64 pos, int64 count) const {
    if (!dst || pos < 0 || count <= 0 || pos >= size()) return 0;
    const int64 n = std::min(count, size() - pos);
    std::memcpy(dst, data.data() + pos, static_cast<std::size_t>(n));
    return n;
  }
};

ByteArray::ByteArray() : pImpl(std::make_shared<CByteArray>()) {}

ByteArray::ByteArray(Array<Byte>&& bytes) : ByteArray() { assign(std::move(bytes)); }

ByteArray::ByteArray(const void* src, std::size_t size) : ByteArray() {
  if (src) assign(src, size);
}

ByteArray::~ByteArray() = default;

bool ByteArray::assign(Array<Byte>&& bytes) {
  if (!pImpl) pImpl = std::make_shared<CByteArray>();
  pImpl->data = std::move(bytes);
  pImpl->position = 0;
  pImpl->opened = true;
  return true;
}

bool ByteArray::assign(const void* src, std::size_t size) {
  if (!pImpl) pImpl = std::make_shared<CByteArray>();
  pImpl->position = 0;
  if (!src) {
    // Swapping with an empty array releases the storage as well as the content.
    Array<Byte>().swap(pImpl->data);
    pImpl->opened = false;
    return false;
  }
  const auto* p = static_cast<const Byte*>(src);
  pImpl->data.assign(p, p + size);
  // A size of 0 with a non-null src also counts as opened, though data() then gives null.
  pImpl->opened = true;
  return true;
}

const Byte* ByteArray::data() const { return pImpl && !pImpl->data.empty() ? pImpl->data.data() : nullptr; }

Byte* ByteArray::data() { return pImpl && !pImpl->data.empty() ? pImpl->data.data() : nullptr; }

bool ByteArray::save(const String& path) const {
  BinaryWriter writer(path, OpenMode::Trunc);
  const int64 n = size();
  if (n == 0) return true;
  // The count tells what the writer took; content under 64 KiB may still sit in its buffer.
  const bool written = static_cast<int64>(writer.write(data(), static_cast<std::size_t>(n))) == n;
  // The final flush can fail too (a full disk): it counts.
  const bool closed = writer.close();
  return written && closed;
}

bool ByteArray::isOpened() const { return pImpl && pImpl->opened; }

int64 ByteArray::size() const { return pImpl ? pImpl->size() : 0; }

int64 ByteArray::getPos() const { return pImpl ? pImpl->position : 0; }

bool ByteArray::setPos(int64 pos) {
  if (!pImpl || pos < 0 || pos > pImpl->size()) return false;
  pImpl->position = pos;
  return true;
}

int64 ByteArray::skip(int64 offset) {
  if (!pImpl) return 0;
  const int64 n = pImpl->size();
  const int64 p = pImpl->position;
  // Clamped without overflow for any offset.
  pImpl->position = offset >= 0 ? (offset > n - p ? n : p + offset) : (offset < -p ? 0 : p + offset);
  return pImpl->position;
}

int64 ByteArray::read(void* dst, int64 pos, int64 size) {
  if (!pImpl || !dst) return 0;
  const int64 n = pImpl->copyRange(dst, pos, size);
  // With 10 bytes, a read of 5 at 8 copies 2 and ends at 10; a read at 12 copies none and ends at
  // 10. A negative pos leaves the position alone.
  if (pos >= 0) pImpl->position = std::min(pos, pImpl->size()) + n;
  return n;
}

int64 ByteArray::read(void* dst, int64 size) {
  if (!pImpl) return 0;
  const int64 n = pImpl->copyRange(dst, pImpl->position, size);
  pImpl->position += n;
  return n;
}

bool ByteArray::supportsLookahead() const { return true; }

int64 ByteArray::lookahead(void* dst, int64 pos, int64 size) const {
  return pImpl ? pImpl->copyRange(dst, pos, size) : 0;
}

int64 ByteArray::lookahead(void* dst, int64 size) const {
  // Starts at the position but does not advance it, so a following read gives the same bytes.
  return pImpl ? pImpl->copyRange(dst, pImpl->position, size) : 0;
}

} // namespace tlv
