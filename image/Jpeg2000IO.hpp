#pragma once
// tlv::jpeg2000IO: JPEG 2000 files (the JP2 format) to and from images (OpenJPEG 2).
#include "core/Types.hpp"

namespace tlv {

class Image;
class IReader;
class IWriter;

namespace jpeg2000IO {

// Components 0, 1, 2 as r, g, b (one or two components as grey), alpha 255; samples above
// 8 bits are rounded to 8. Empty for a damaged or truncated file, subsampled components,
// an image origin other than 0, 0 or a side above 8192.
Image Decode(IReader& reader);

// Four 8-bit components, one quality layer at compression ratio rate:1 (clamped to
// 0 ... 1000; 0 is lossless). False for an empty image or when the writer does not take it all.
bool Encode(const Image& image, IWriter& writer, double rate);

} // namespace jpeg2000IO

} // namespace tlv
