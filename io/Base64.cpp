/*
 * Turns bytes into Base64 text by packing three bytes into 24 bits and cutting these into four
 * 6-bit alphabet indexes.
 */
#include "io/Base64.hpp"

namespace tlv::Base64 {

String Encode(const ByteArray& bytes) {
  static constexpr char16_t alphabet[] = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  const Byte* p = bytes.data();
  const auto n = static_cast<std::size_t>(bytes.size());
  String out;
  if (!p || n == 0) return out;
  out.reserve((n + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= n; i += 3) {
    const uint32 v = (uint32{p[i]} << 16) | (uint32{p[i + 1]} << 8) | p[i + 2];
    out.append({alphabet[v >> 18], alphabet[(v >> 12) & 63], alphabet[(v >> 6) & 63], alphabet[v & 63]});
  }
  // Missing bytes count as zero bits: the single byte 0x4D gives indexes 19 and 16, then padding:
  // "TQ==".
  if (const std::size_t rest = n - i; rest > 0) {
    const uint32 v = (uint32{p[i]} << 16) | (rest == 2 ? uint32{p[i + 1]} << 8 : 0u);
    out.append({alphabet[v >> 18], alphabet[(v >> 12) & 63], rest == 2 ? alphabet[(v >> 6) & 63] : u'=', u'='});
  }
  return out;
}

} // namespace tlv::Base64
