#pragma once
// tlv::tgaIO: uncompressed true-colour TGA (24 and 32 bits read; 32 bits written).
namespace tlv {

class Image;
class IReader;
class IWriter;

namespace tgaIO {

// Empty when the header is refused or the file is run-length encoded.
Image Decode(IReader& reader);
// 32-bit, top-left origin. True unless the writer did not take every byte.
bool Encode(const Image& image, IWriter& writer);

} // namespace tgaIO

} // namespace tlv
