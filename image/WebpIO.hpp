#pragma once
// tlv::webpIO: WebP files to and from images (libwebp).
#include "core/Types.hpp"

namespace tlv {

class Image;
class IReader;
class IWriter;

namespace webpIO {

// A still WebP as RGBA; empty for a damaged file, an animation or a side above 8192.
Image Decode(IReader& reader);

// quality (clamped to 0 ... 100) exactly 100 is lossless and keeps every pixel, transparent
// ones included; below it is lossy, with effort 0 (fastest) to 3 (slowest, best).
// False when encoding fails or the writer does not take every byte.
bool Encode(const Image& image, IWriter& writer, double quality, int32 effort);

} // namespace webpIO

} // namespace tlv
