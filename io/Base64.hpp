#pragma once
// Base64 text of bytes.
#include "core/String.hpp"
#include "io/ByteArray.hpp"

namespace tlv::Base64 {

// RFC 4648 alphabet with "=" padding: 4 characters per started group of 3 bytes.
String Encode(const ByteArray& bytes);

} // namespace tlv::Base64
