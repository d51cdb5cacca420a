#pragma once
// tlv::ppmIO: the text form of the portable pixmap ("P3").
#include "io/FileSystem.hpp"

namespace tlv {

class Image;
class IReader;
class IWriter;

namespace ppmIO {

// The whole source as "P3" text; empty when refused.
Image Decode(IReader& reader);
// A file read as "P3" text; a resource path cannot be read this way.
Image DecodeFile(const FilePath& path);
// "P3" text of r, g, b; alpha is not written. True unless the writer did not take every byte.
bool Encode(const Image& image, IWriter& writer);

} // namespace ppmIO

} // namespace tlv
