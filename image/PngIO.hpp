#pragma once
// tlv::pngIO: PNG files to and from images (libpng).
#include "core/Types.hpp"

namespace tlv {

class Image;
class IReader;
class IWriter;

namespace pngIO {

// Any PNG as 8-bit RGBA with straight alpha; empty for a damaged file or a side above 8192.
Image Decode(IReader& reader);

// 8-bit RGBA, not interlaced. filterFlags are libpng's row-filter bits (248: all five).
// False when libpng fails or the writer does not take every byte.
bool Encode(const Image& image, IWriter& writer, int32 filterFlags);

} // namespace pngIO

} // namespace tlv
