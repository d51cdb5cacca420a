#pragma once
// tlv::ByteArray: an owned byte buffer read as an IReader.
#include "core/Array.hpp"
#include "core/String.hpp"
#include "io/IReader.hpp"
#include "io/IWriter.hpp"
#include <cstddef>
#include <memory>

namespace tlv {

// A handle: copies share the bytes and the position.
class ByteArray : public IReader {
public:
  // Empty, not opened.
  ByteArray();
  // Takes the bytes over; opened, position 0.
  explicit ByteArray(Array<Byte>&& bytes);
  // Copies size bytes; a null src gives an empty ByteArray that is not opened.
  ByteArray(const void* src, std::size_t size);

  ByteArray(const ByteArray&) = default;
  ByteArray(ByteArray&&) noexcept = default;
  ByteArray& operator=(const ByteArray&) = default;
  ByteArray& operator=(ByteArray&&) noexcept = default;
  ~ByteArray() override;

  // Replaces the content; opened, position 0. Always true.
  bool assign(Array<Byte>&& bytes);
  // Replaces the content by a copy; a null src empties it, closes it and gives false.
  bool assign(const void* src, std::size_t size);

  // First byte, or null when there is no storage.
  const Byte* data() const;
  Byte* data();

  // Writes all bytes to a file (created, with missing parent folders); true when everything reached it.
  bool save(const String& path) const;

  bool isOpened() const override;
  int64 size() const override;
  int64 getPos() const override;
  bool setPos(int64 pos) override;
  int64 skip(int64 offset) override;
  int64 read(void* dst, int64 pos, int64 size) override;
  int64 read(void* dst, int64 size) override;
  bool supportsLookahead() const override;
  int64 lookahead(void* dst, int64 pos, int64 size) const override;
  int64 lookahead(void* dst, int64 size) const override;

  class CByteArray;

private:
  std::shared_ptr<CByteArray> pImpl;
};

} // namespace tlv
