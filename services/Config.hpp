#pragma once
// Settings as the game meets them: the setter a setting is registered with, and the one reading
// of a boolean setting's text.
#include <functional>
#include <string_view>

#include "core/Optional.hpp"
#include "core/String.hpp"

namespace tlv {

// Applies a setting's text to its component; false refuses the text.
using ConfigSetter = std::function<bool(const String&)>;

// "true" or "false" after trimming and lower-casing; anything else nothing.
Optional<bool> ParseBool(const String& text);

namespace detail {

// Reads a number from the start of the text the way the C library does in base 0 (leading blanks,
// a sign, "0x" for hexadecimal, a leading "0" for octal; text after the number ignored), with the
// 32-bit limits of a long: overflow gives INT32_MAX or INT32_MIN. Nothing when no digit was read.
Optional<int32> parseInt32Base0(std::u16string_view text);
// Likewise for an unsigned long of 32 bits: a minus sign negates modulo 2^32; overflow gives UINT32_MAX.
Optional<uint32> parseUInt32Base0(std::u16string_view text);

} // namespace detail

} // namespace tlv
