#pragma once
// Fixed-width integer names used throughout the engine.
#include <cstddef>
#include <cstdint>

namespace tlv {

using int8 = std::int8_t;
using int16 = std::int16_t;
using int32 = std::int32_t;
using int64 = std::int64_t;
using uint8 = std::uint8_t;
using uint16 = std::uint16_t;
using uint32 = std::uint32_t;
using uint64 = std::uint64_t;

} // namespace tlv
