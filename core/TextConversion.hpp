#pragma once
// Conversions between tlv::String (UTF-16) and byte strings, and non-decimal number texts.
#include <string>
#include <string_view>

#include "core/String.hpp"

namespace tlv {

// CP932 ("?" per unmappable code point).
std::string Narrow(const char16_t* data, int32 length);
inline std::string Narrow(const String& s) { return Narrow(s.data(), static_cast<int32>(s.size())); }
// From CP932 (U+30FB per invalid byte).
String Widen(std::string_view bytes);

// Exact UTF-8: lone surrogates and invalid bytes become U+FFFD.
std::string ToUTF8(const char16_t* data, int32 length);
inline std::string ToUTF8(const String& s) { return ToUTF8(s.data(), static_cast<int32>(s.size())); }
String FromUTF8(std::string_view bytes);

String ToString(uint8 value, int32 radix);
String ToString(uint32 value, int32 radix);
String ToHex(uint8 value);

struct PadSpec {
  uint32 width;
  char16_t fill;
};
String Pad(const String& value, PadSpec spec);

// Byte count with a binary unit, e.g. "1.5KiB".
String FormatDataSize(int64 bytes);

namespace detail {
// Latin-1: one byte per code unit (the low 8 bits), one code unit per byte.
std::string narrowAscii(const char16_t* data, int32 length);
String widenAscii(std::string_view bytes);
String toStringRadix(int32 value, int32 radix);
String toHexString(int32 value);
} // namespace detail

} // namespace tlv
