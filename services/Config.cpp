/*
 * Turns setting text into booleans and 32-bit integers. Both integer readers share parseBase0,
 * which scans the text into a sign and a 64-bit magnitude; each then applies its own range. Text
 * without a number gives none, while overflow gives a clamped value.
 */
#include "services/Config.hpp"

#include <cstdint>
#include <limits>

namespace tlv {

Optional<bool> ParseBool(const String& text) {
  const String t = text.trimmed().lowercased();
  if (t == u"true") return true;
  if (t == u"false") return false;
  return none;
}

namespace detail {

namespace {

bool isBlank(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

int digitValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'z') return c - u'a' + 10;
  if (c >= u'A' && c <= u'Z') return c - u'A' + 10;
  return 99;
}

struct ParsedNumber {
  bool negative = false;
  bool overflow = false; // the magnitude exceeds `limit`
  uint64 magnitude = 0;
};

// The number at the start of the text; nothing when no digit was read. `limit` is the largest
// magnitude that does not overflow.
Optional<ParsedNumber> parseBase0(std::u16string_view text, uint64 limit) {
  std::size_t i = 0;
  while (i < text.size() && isBlank(text[i])) ++i;
  ParsedNumber n;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
    n.negative = text[i] == u'-';
    ++i;
  }
  int base = 10;
  if (i < text.size() && text[i] == u'0') {
    // The prefix counts only with a hexadecimal digit behind it: "0x1F" gives 31, but "0xg" is
    // octal 0, ending at the x.
    if (i + 2 < text.size() && (text[i + 1] == u'x' || text[i + 1] == u'X') && digitValue(text[i + 2]) < 16) {
      base = 16;
      i += 2;
    } else {
      // The zero is not skipped, so "0" alone still counts as a digit read.
      base = 8;
    }
  }
  bool digits = false;
  for (; i < text.size(); ++i) {
    const int d = digitValue(text[i]);
    if (d >= base) break;
    digits = true;
    // Stops accumulating at the first overflow; with limits below 2^32 the 64-bit product cannot
    // wrap.
    if (!n.overflow) {
      n.magnitude = n.magnitude * static_cast<uint64>(base) + static_cast<uint64>(d);
      if (n.magnitude > limit) n.overflow = true;
    }
  }
  if (!digits) return none;
  return n;
}

} // namespace

Optional<int32> parseInt32Base0(std::u16string_view text) {
  constexpr uint64 maxPositive = static_cast<uint64>(std::numeric_limits<int32>::max());
  // One above INT32_MAX, so "-2147483648" is read exactly; the positive case is clamped below.
  const auto n = parseBase0(text, maxPositive + 1);
  if (!n) return none;
  if (n->negative) {
    if (n->overflow) return std::numeric_limits<int32>::min();
    return static_cast<int32>(-static_cast<int64>(n->magnitude));
  }
  if (n->overflow || n->magnitude > maxPositive) return std::numeric_limits<int32>::max();
  return static_cast<int32>(n->magnitude);
}

Optional<uint32> parseUInt32Base0(std::u16string_view text) {
  const auto n = parseBase0(text, std::numeric_limits<uint32>::max());
  if (!n) return none;
  if (n->overflow) return std::numeric_limits<uint32>::max();
  const auto v = static_cast<uint32>(n->magnitude);
  // "-1" gives 4294967295; an overflow has already returned, whatever its sign.
  return n->negative ? static_cast<uint32>(0u - v) : v;
}

} // namespace detail

} // namespace tlv
