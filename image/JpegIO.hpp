#pragma once
// tlv::jpegIO: JPEG files to and from images (TurboJPEG).
#include "core/Types.hpp"

namespace tlv {

class Image;
class IReader;
class IWriter;

namespace jpegIO {

// The whole source as a JPEG; alpha is 255. Empty for a damaged stream or a side above 8192.
Image Decode(IReader& reader);

// Baseline 4:2:0 at quality (clamped to 0 ... 100); alpha is dropped.
// False when compression fails or the writer does not take every byte.
bool Encode(const Image& image, IWriter& writer, int32 quality);

} // namespace jpegIO

} // namespace tlv
