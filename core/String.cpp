/*
 * Implements the text operations of a UTF-16 string built on the standard one: joining, searching,
 * trimming, escaping and decimal output. Transformations return a new string and leave the source
 * as it was. Case changes touch only ASCII letters, and null text pointers count as empty text in
 * assignment and joining.
 */
#include "core/String.hpp"

#include <stdexcept>

#include "core/TextConversion.hpp"

namespace tlv {

namespace {

// The two digits of n sit at 2n and 2n + 1, so 45 is read from 90 and 91.
constexpr char digitPairs[201] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                                 "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                                 "8081828384858687888990919293949596979899";

// Covers the space and the control ranges; U+00A0 and U+3000 do not count as blank.
bool isBlank(char16_t c) noexcept { return c <= 32 || (c >= 127 && c <= 159); }

String concat(std::u16string_view a, std::u16string_view b) {
  // Checked before reserving, so an overlong result throws without building anything.
  if (a.size() + b.size() > String::MaxLength) throw std::length_error("tlv::String too long");
  String r;
  r.reserve(a.size() + b.size());
  r.append(a);
  r.append(b);
  return r;
}

} // namespace

String& String::operator=(String&& other) noexcept {
  // Self-assignment must be skipped, because the clear below would empty the string itself. That
  // clear leaves the source empty, where the standard move promises no particular content.
  if (this != &other) {
    std::u16string::operator=(std::move(other));
    other.clear();
  }
  return *this;
}

String& String::assign(const char16_t* text) {
  std::u16string::assign(text ? text : u"");
  return *this;
}

void String::push_back(char16_t unit) {
  if (size() >= MaxLength) throw std::length_error("tlv::String too long");
  std::u16string::push_back(unit);
}

bool String::startsWith(std::u16string_view text) const noexcept {
  return text.size() <= size() && view().substr(0, text.size()) == text;
}

bool String::endsWith(std::u16string_view text) const noexcept {
  // The length test must come first: size() - text.size() would wrap for a longer text, and substr
  // would then throw inside a noexcept function.
  return text.size() <= size() && view().substr(size() - text.size()) == text;
}

String String::lowercased() const {
  String r(*this);
  for (auto& c : r)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  return r;
}

String String::uppercased() const {
  String r(*this);
  for (auto& c : r)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
  return r;
}

String String::padLeft(uint32 width, char16_t fill) const {
  // Text already wide enough comes back whole; nothing is cut.
  if (size() >= width) return *this;
  String r;
  r.reserve(width);
  r.append(width - size(), fill);
  r.append(*this);
  return r;
}

String String::replaced(const String& search, const String& replacement) const {
  // An empty search would match at pos without moving it on, and the loop would not end.
  if (search.empty()) return *this;
  String r;
  if (replacement.size() >= search.size()) r.reserve(size());
  size_type pos = 0;
  for (;;) {
    const size_type hit = find(search, pos);
    if (hit == npos) {
      r.append(*this, pos, npos);
      return r;
    }
    r.append(*this, pos, hit - pos);
    r.append(replacement);
    // The search goes on in the source after the match, so inserted text is not searched again:
    // "aaa" with "aa" replaced by "b" gives "ba".
    pos = hit + search.size();
  }
}

String String::replaced(char16_t oldUnit, char16_t newUnit) const {
  String r(*this);
  for (auto& c : r)
    if (c == oldUnit) c = newUnit;
  return r;
}

String String::trimmed() const {
  size_type b = 0;
  while (b < size() && isBlank((*this)[b])) ++b;
  // After this return a non-blank unit is known to exist, so the backward loop needs no lower
  // bound.
  if (b == size()) return {};
  size_type e = size();
  while (isBlank((*this)[e - 1])) --e;
  return String(data() + b, e - b);
}

String String::xmlEscaped() const {
  String r;
  r.reserve(size());
  // A single pass keeps the ampersands of inserted entities from being escaped again.
  for (const char16_t c : *this) {
    switch (c) {
    case u'"': r.append(u"&quot;"); break;
    case u'&': r.append(u"&amp;"); break;
    case u'\'': r.append(u"&apos;"); break;
    case u'<': r.append(u"&lt;"); break;
    case u'>': r.append(u"&gt;"); break;
    default: r.std::u16string::push_back(c);
    }
  }
  return r;
}

std::string String::narrow() const { return Narrow(data(), static_cast<int32>(size())); }

String operator+(const String& a, const char16_t* b) { return concat(a, b ? b : u""); }
String operator+(const String& a, char16_t b) { return concat(a, {&b, 1}); }
String operator+(char16_t a, const String& b) { return concat({&a, 1}, b); }
String operator+(const String& a, const String& b) { return concat(a, b); }
String operator+(const char16_t* a, const String& b) { return concat(a ? a : u"", b); }

namespace detail {

// Takes two digits per division from the right: 12345 writes 45, then 23, then 1. Zero writes one
// "0". The caller provides the room before `end`, up to 20 units for a uint64.
char16_t* uintToDecimalBackward(uint64 value, char16_t* end) noexcept {
  char16_t* p = end;
  while (value >= 100) {
    const auto rem = static_cast<unsigned>(value % 100);
    value /= 100;
    *--p = static_cast<char16_t>(digitPairs[rem * 2 + 1]);
    *--p = static_cast<char16_t>(digitPairs[rem * 2]);
  }
  if (value >= 10) {
    *--p = static_cast<char16_t>(digitPairs[value * 2 + 1]);
    *--p = static_cast<char16_t>(digitPairs[value * 2]);
  } else {
    *--p = static_cast<char16_t>(u'0' + value);
  }
  return p;
}

} // namespace detail

void detail::appendInt32(String& s, int32 value) {
  char16_t buf[21];
  char16_t* const end = buf + 21;
  // Negating in unsigned arithmetic also works for the lowest int32, whose magnitude 2147483648
  // does not fit an int32.
  const uint32 mag = value < 0 ? 0u - static_cast<uint32>(value) : static_cast<uint32>(value);
  char16_t* p = uintToDecimalBackward(mag, end);
  if (value < 0) *--p = u'-';
  s.append(p, static_cast<String::size_type>(end - p));
}

String ToString(int32 value) {
  String r;
  detail::appendInt32(r, value);
  return r;
}

} // namespace tlv
