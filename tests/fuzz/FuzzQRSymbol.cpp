// Any grey picture and corners through the QR symbol reader: nothing read, or a consistent
// result, never a crash. Bytes: width, height (one byte each, 1 to 256), eight corner
// coordinates (two bytes each), then the pixels.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "media/QRDecoder.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 18) return 0;
  const int width = data[0] + 1, height = data[1] + 1;
  std::array<tlv::Vec2, 4> corners;
  for (int i = 0; i < 4; ++i) {
    const auto at = [&](int k) { return (data[2 + 4 * i + 2 * k] | data[3 + 4 * i + 2 * k] << 8) / 64.0 - 100.0; };
    corners[i] = {at(0), at(1)};
  }
  std::vector<uint8_t> grey(static_cast<std::size_t>(width) * height, 255);
  for (std::size_t i = 18; i < size && i - 18 < grey.size(); ++i) grey[i - 18] = data[i];
  if (const auto r = tlv::detail::DecodeQRSymbol(grey.data(), width, height, corners)) {
    if (r->version < 1 || r->version > 40 || r->level < 0 || r->level > 3) std::abort();
  }
  return 0;
}
