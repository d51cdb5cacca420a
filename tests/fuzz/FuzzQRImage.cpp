// Any picture through the QR component's whole reading (the locator, then the symbol reader):
// nothing read, or a content whose version, level, mode and texts agree. Bytes: width and
// height (one byte each, 1 to 256), then the grey pixels row by row; missing ones are white.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "image/Image.hpp"
#include "media/CQR.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  static tlv::CQR qr;
  tlv::Image image(data[0] + 1, data[1] + 1, tlv::Color(255, 255, 255, 255));
  tlv::Color* pixels = image.data();
  for (size_t i = 2; i < size && i - 2 < image.numPixels(); ++i)
    pixels[i - 2] = tlv::Color(data[i], data[i], data[i], 255);

  tlv::QRContent content;
  if (!qr.decode(image, content)) return 0;
  if (content.version < 1 || content.version > 40 || content.errorCorrection < 0 || content.errorCorrection > 3 ||
      content.mode < 0 || content.mode > 4)
    std::abort();
  for (const tlv::Vec2& corner : content.corners)
    if (!std::isfinite(corner.x) || !std::isfinite(corner.y)) std::abort();
  const std::string_view bytes(reinterpret_cast<const char*>(content.data.data()),
                               static_cast<size_t>(content.data.size()));
  // Digits and the 45-character set read one code unit per byte.
  if (content.mode <= 1 && content.text.size() != bytes.size()) std::abort();
  return 0;
}
