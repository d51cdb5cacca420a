// Any bytes through the Base64 encoder: four characters of the RFC 4648 alphabet for each
// started group of three bytes, "=" only as the padding of the last group, zero bits past the
// last byte, and a text that decodes back to the bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "io/Base64.hpp"

namespace {

int32_t valueOf(char16_t c) {
  if (c >= u'A' && c <= u'Z') return c - u'A';
  if (c >= u'a' && c <= u'z') return c - u'a' + 26;
  if (c >= u'0' && c <= u'9') return c - u'0' + 52;
  if (c == u'+') return 62;
  if (c == u'/') return 63;
  return -1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const tlv::String text = tlv::Base64::Encode(tlv::ByteArray(data, size));
  if (text.size() != (size + 2) / 3 * 4) std::abort();
  const size_t padding = (3 - size % 3) % 3;
  std::vector<uint8_t> decoded;
  for (size_t i = 0; i < text.size(); i += 4) {
    uint32_t group = 0;
    const size_t kept = i + 4 == text.size() ? 4 - padding : 4;
    for (size_t k = 0; k < 4; ++k) {
      const char16_t c = text[i + k];
      if (k >= kept) {
        if (c != u'=') std::abort();
        group <<= 6;
        continue;
      }
      const int32_t v = valueOf(c);
      if (v < 0) std::abort();
      group = group << 6 | static_cast<uint32_t>(v);
    }
    // The bits past the last byte are zero: each text has one form.
    if (group & ((1u << (24 - 8 * (kept - 1))) - 1)) std::abort();
    for (size_t k = 0; k + 1 < kept; ++k) decoded.push_back(static_cast<uint8_t>(group >> (16 - 8 * k)));
  }
  if (decoded.size() != size || (size > 0 && !std::equal(decoded.begin(), decoded.end(), data))) std::abort();
  return 0;
}
