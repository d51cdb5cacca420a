#pragma once
// Reading a whole byte source into memory, for the codecs that decode from a buffer.
#include <vector>

#include "io/IReader.hpp"

namespace tlv::detail {

// The bytes from the reader's position to its end. False when the reader is not open or
// delivers fewer bytes than it announced.
bool readAll(IReader& reader, std::vector<unsigned char>& bytes);

} // namespace tlv::detail
