#pragma once
// Conversions between tlv::String (UTF-16) and byte strings, and non-decimal number texts.
#include <string>
#include <string_view>

#include "core/String.hpp"

namespace tlv {

// To CP932 ("?" per code point without a mapping).
std::string Narrow(const char16_t* data, int32 length);
inline std::string Narrow(const String& s) { return Narrow(s.data(), static_cast<int32>(s.size())); }
// From CP932 (U+30FB per invalid byte).
String Widen(std::string_view bytes);

// Exact UTF-8: lone surrogates and invalid bytes become U+FFFD.
std::string ToUTF8(const char16_t* data, int32 length);
inline std::string ToUTF8(const String& s) { return ToUTF8(s.data(), static_cast<int32>(s.size())); }
String FromUTF8(std::string_view bytes);

// Digits of the value in the radix (2 to 36), lower-case letters past 9, no leading zeros.
String ToString(uint8 value, int32 radix);
String ToString(uint32 value, int32 radix);
// Lower-case hexadecimal digits, no padding: 10 gives "a".
String ToHex(uint8 value);

struct PadSpec {
  uint32 width;
  char16_t fill;
};
// The value left-padded with the fill to the width.
String Pad(const String& value, PadSpec spec);

// Byte count with a binary unit, e.g. "1.5KiB".
String FormatDataSize(int64 bytes);

namespace detail {

// Code pages the conversions know: the system's and the thread's multibyte page (both CP932), and UTF-8.
inline constexpr uint32 CodePageSystem = 0;
inline constexpr uint32 CodePageThread = 3;
inline constexpr uint32 CodePageUTF8 = 65001;

// Empty when the code page is unknown or the converter is unavailable.
std::string toNarrow(const char16_t* data, int32 length, uint32 codePage);
String toWide(std::string_view bytes, uint32 codePage);

// Latin-1: one byte per code unit (the low 8 bits), one code unit per byte.
std::string narrowAscii(const char16_t* data, int32 length);
String widenAscii(std::string_view bytes);
// Signed only in radix 10; other radixes write the 32-bit pattern, so -1 in radix 16 is "ffffffff".
String toStringRadix(int32 value, int32 radix);
String toHexString(int32 value);

} // namespace detail

} // namespace tlv
