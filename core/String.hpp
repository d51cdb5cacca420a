#pragma once
// tlv::String: the engine's text type, a sequence of UTF-16 code units.
#include <string>
#include <string_view>
#include <utility>

#include "core/Types.hpp"

namespace tlv {

class String : public std::u16string {
public:
  // Longest String: a longer result throws std::length_error.
  static constexpr size_type MaxLength = 2147483646;

  String() noexcept = default;
  String(const char16_t* text) : std::u16string(text ? text : u"") {}
  String(const char16_t* text, size_type length) : std::u16string(text, length) {}
  String(size_type count, char16_t unit) : std::u16string(count, unit) {}
  String(const std::u16string& s) : std::u16string(s) {}
  String(std::u16string&& s) noexcept : std::u16string(std::move(s)) {}
  explicit String(std::u16string_view s) : std::u16string(s) {}
  template <class It>
  String(It first, It last) : std::u16string(first, last) {}
  String(std::initializer_list<char16_t> units) : std::u16string(units) {}

  String(const String&) = default;
  String(String&&) noexcept = default;
  String& operator=(const String&) = default;
  String& operator=(String&& other) noexcept;
  String& operator=(const char16_t* text) { return assign(text); }

  String& assign(const char16_t* text);
  using std::u16string::assign;

  void push_back(char16_t unit);

  bool startsWith(std::u16string_view text) const noexcept;
  bool endsWith(std::u16string_view text) const noexcept;
  String lowercased() const;
  String uppercased() const;
  String padLeft(uint32 width, char16_t fill) const;
  template <class Pred>
  String removed_if(Pred pred) const;
  String replaced(const String& search, const String& replacement) const;
  String replaced(char16_t oldUnit, char16_t newUnit) const;
  String trimmed() const;
  String xmlEscaped() const;
  // The text in the system's multibyte code page (CP932).
  std::string narrow() const;

  std::u16string_view view() const noexcept { return {data(), size()}; }
};

String operator+(const String& a, const char16_t* b);
String operator+(const String& a, char16_t b);
String operator+(char16_t a, const String& b);
String operator+(const String& a, const String& b);
String operator+(const char16_t* a, const String& b);

// Decimal text of a value, "-" before negatives.
String ToString(int32 value);

namespace detail {
// Writes the decimal digits of `value` so that they end at `end`; returns where they start.
char16_t* uintToDecimalBackward(uint64 value, char16_t* end) noexcept;
// Appends the decimal text of the value, "-" before negatives.
void appendInt32(String& s, int32 value);
} // namespace detail

template <class Pred>
String String::removed_if(Pred pred) const {
  String result;
  for (const char16_t unit : *this) {
    if (!pred(unit)) result.std::u16string::push_back(unit);
  }
  return result;
}

} // namespace tlv

template <>
struct std::hash<tlv::String> {
  std::size_t operator()(const tlv::String& s) const noexcept { return std::hash<std::u16string>{}(s); }
};
