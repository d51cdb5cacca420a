#pragma once
// What every decoded image must satisfy, whatever the input.
#include <cstdlib>

#include "image/Image.hpp"

namespace tlv::fuzz {

inline void CheckImage(const Image& image) {
  if (image.isEmpty()) return;
  const bool consistent = image.width() > 0 && image.height() > 0 && image.width() <= Image::MaxSide &&
                          image.height() <= Image::MaxSide &&
                          image.numPixels() == static_cast<std::size_t>(image.width()) * image.height();
  if (!consistent) std::abort();
  // Touch the last pixel so that a short buffer shows under AddressSanitizer.
  volatile uint8 last = image.data()[image.numPixels() - 1].a;
  (void)last;
}

} // namespace tlv::fuzz
