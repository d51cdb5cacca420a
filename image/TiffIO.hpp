#pragma once
// tlv::tiffIO: TIFF reading (8-bit RGB and RGBA strips as stored, every other layout the library
// converts through its RGBA reader). Writing goes through CGDIPlus.
namespace tlv {

class Image;
class IReader;

namespace tiffIO {

// The first directory of a TIFF file; empty when it cannot be opened or its size is refused.
Image Decode(IReader& reader);

} // namespace tiffIO

} // namespace tlv
