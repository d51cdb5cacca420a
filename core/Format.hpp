/*
 * Builds one text from a list of arguments of mixed types. Overloads of formatAppend, picked at
 * compile time, each add their argument to a shared FormatState or change its settings. The
 * arguments are handled from left to right, so a DecimalPlaces affects just the floating-point
 * values that follow it in the same call.
 */
#pragma once
// tlv::Format: the variadic text builder.
#include <concepts>
#include <type_traits>

#include "core/String.hpp"

namespace tlv {

// Sets the number of decimal places for the double arguments after it.
struct DecimalPlaces {
  int32 value;
};

namespace detail {

// The engine's double formatter: `places` decimals, trailing zeros and a trailing point dropped.
String formatDouble(double value, int32 places);

struct FormatState {
  String text;
  // Applies until a DecimalPlaces argument replaces it.
  int32 places = 5;
};

inline void formatAppend(FormatState& s, const String& v) { s.text.append(v); }
inline void formatAppend(FormatState& s, const std::u16string& v) { s.text.append(v); }
// A null pointer adds nothing.
inline void formatAppend(FormatState& s, const char16_t* v) {
  if (v) s.text.append(v);
}
inline void formatAppend(FormatState& s, std::u16string_view v) { s.text.append(v); }
inline void formatAppend(FormatState& s, char16_t v) { s.text.std::u16string::push_back(v); }
// Adds no text.
inline void formatAppend(FormatState& s, DecimalPlaces p) { s.places = p.value; }
inline void formatAppend(FormatState& s, double v) { s.text.append(formatDouble(v, s.places)); }
inline void formatAppend(FormatState& s, float v) { s.text.append(formatDouble(v, s.places)); }
template <std::integral I>
requires(!std::same_as<I, char16_t> && !std::same_as<I, bool> &&
         !std::same_as<I, char>) void formatAppend(FormatState& s, I v) {
  // Room for the 20 digits of the largest uint64, or a sign and 19 digits; the digits are filled
  // in from the end.
  char16_t buf[21];
  char16_t* end = buf + 21;
  if constexpr (std::is_signed_v<I>) {
    const auto w = static_cast<int64>(v);
    // Negating as unsigned keeps the lowest int64 valid, whose magnitude does not fit in int64.
    const uint64 mag = w < 0 ? 0u - static_cast<uint64>(w) : static_cast<uint64>(w);
    char16_t* p = uintToDecimalBackward(mag, end);
    if (w < 0) *--p = u'-';
    s.text.append(p, static_cast<String::size_type>(end - p));
  } else {
    char16_t* p = uintToDecimalBackward(static_cast<uint64>(v), end);
    s.text.append(p, static_cast<String::size_type>(end - p));
  }
}

} // namespace detail

template <class... Args>
String Format(const Args&... args) {
  detail::FormatState state;
  (detail::formatAppend(state, args), ...);
  return std::move(state.text);
}

} // namespace tlv
