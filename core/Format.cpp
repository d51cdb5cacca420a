/*
 * Writes a double as fixed-point ASCII into a temporary buffer, trims it and widens it to UTF-16.
 */
#include "core/Format.hpp"

#include <charconv>
#include <cmath>
#include <string>

namespace tlv::detail {

String formatDouble(double value, int32 places) {
  if (!std::isfinite(value)) {
    if (std::isinf(value)) return value < 0 ? String(u"-inf") : String(u"inf");
    return String(u"nan");
  }
  // A double's exact decimal expansion ends within 1074 fractional digits; more change nothing.
  const int32 d = places < 0 ? 0 : (places > 1074 ? 1074 : places);
  // The largest double has 309 integer digits, so 320 extra also covers the sign and the point.
  std::string buf(static_cast<std::size_t>(d) + 320, '\0');
  const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::fixed, d);
  std::size_t len = static_cast<std::size_t>(res.ptr - buf.data());
  // Without a point nothing is trimmed, so 100 keeps its zeros.
  if (buf.find('.') < len) {
    while (buf[len - 1] == '0') --len;
    if (buf[len - 1] == '.') --len;
  }
  std::size_t begin = 0;
  // -0.001 at 2 places becomes "-0.00", then "-0"; the sign is skipped.
  if (len == 2 && buf[0] == '-' && buf[1] == '0') begin = 1;
  String r;
  r.resize(len - begin);
  for (std::size_t i = begin; i < len; ++i) r[i - begin] = static_cast<char16_t>(buf[i]);
  return r;
}

} // namespace tlv::detail
