#pragma once
// tlv::bmpIO: uncompressed Windows bitmaps (8, 24 and 32 bits read; 24 bits written).
namespace tlv {

class Image;
class IReader;
class IWriter;

namespace bmpIO {

// Empty when the headers are refused.
Image Decode(IReader& reader);
// 24-bit, bottom-up; alpha is dropped. True unless the writer did not take every byte.
bool Encode(const Image& image, IWriter& writer);

} // namespace bmpIO

} // namespace tlv
