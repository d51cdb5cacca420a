#pragma once
// MD5 digests (RFC 1321) of byte blocks and of texts.
#include <array>
#include <cstddef>

#include "core/String.hpp"
#include "core/Types.hpp"

namespace tlv {

struct MD5Value {
  std::array<uint8, 16> value{};

  // 32 lower-case hexadecimal digits, two per byte in digest order.
  String asString() const;
  bool operator==(const MD5Value&) const = default;
};

namespace MD5 {

MD5Value FromBinary(const void* data, std::size_t size);
// The digest of the text's UTF-16LE code units (two bytes each, no terminator).
MD5Value FromText(const String& text);

} // namespace MD5

} // namespace tlv
