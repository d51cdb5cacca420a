#pragma once
// tlv::ImageFormat: the image file formats the engine reads and writes.
#include "core/Types.hpp"

namespace tlv {

enum class ImageFormat : int32 {
  Unspecified = 0,
  DDS = 1,
  PNG = 2,
  JPEG = 3,
  JPEG2000 = 4,
  BMP = 5,
  WebP = 6,
  GIF = 7,
  TIFF = 8,
  TGA = 9,
  PPM = 10,
};

} // namespace tlv
