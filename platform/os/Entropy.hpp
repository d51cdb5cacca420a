#pragma once
// Bytes from the system's cryptographic random source.
#include <cstddef>

namespace tlv::platform {

// Fills `size` bytes; throws std::system_error when the source fails.
void FillRandomBytes(void* dst, std::size_t size);

} // namespace tlv::platform
