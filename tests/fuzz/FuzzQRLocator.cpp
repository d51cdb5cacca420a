// Any grey picture through the engine's own QR locator and the reader behind it: nothing read, or
// a consistent result, never a crash. Bytes: width and height (one byte each, 1 to 256), then the
// pixels.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "media/QRDecoder.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const int width = data[0] + 1, height = data[1] + 1;
  std::vector<uint8_t> grey(static_cast<std::size_t>(width) * height, 255);
  for (std::size_t i = 2; i < size && i - 2 < grey.size(); ++i) grey[i - 2] = data[i];
  if (const auto r = tlv::detail::LocateAndDecodeQR(grey.data(), width, height)) {
    if (r->version < 1 || r->version > 40 || r->level < 0 || r->level > 3) std::abort();
  }
  return 0;
}
