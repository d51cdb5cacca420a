#pragma once
// tlv::ddsIO: DDS surfaces to and from images, and the float-surface writers of texture saving.
#include "core/Types.hpp"

namespace tlv {

class Image;
class IReader;
class IWriter;

// The pixel layout ddsIO::Encode writes.
enum class DDSFormat : int32 {
  RGBA8 = 0, // uncompressed r, g, b, a bytes
  BC1 = 1,   // "DXT1"
  BC2 = 2,   // "DXT3"
  BC3 = 3,   // "DXT5"
};

namespace ddsIO {

// The first surface of a DDS file at the reader's position; empty when refused.
Image Decode(IReader& reader);

// False (nothing written) for a block format whose sides are not multiples of 4.
bool Encode(const Image& image, IWriter& writer, DDSFormat format);

// Float surfaces, rows top to bottom as they are in memory. Halves are IEEE 754 binary16.
// samples holds width x height pixels of the writer's layout. Always true.
bool EncodeR16F(const void* samples, int32 width, int32 height, IWriter& writer);    // 1 half
bool EncodeR32F(const void* samples, int32 width, int32 height, IWriter& writer);    // 1 float
bool EncodeRG16F(const void* samples, int32 width, int32 height, IWriter& writer);   // 2 halves
bool EncodeRG32F(const void* samples, int32 width, int32 height, IWriter& writer);   // 2 floats
bool EncodeRGBA16F(const void* samples, int32 width, int32 height, IWriter& writer); // 4 halves
bool EncodeRGBA32F(const void* samples, int32 width, int32 height, IWriter& writer); // 4 floats

} // namespace ddsIO

} // namespace tlv
