#pragma once
// tlv::gifIO: GIF reading (through CGDIPlus) and saving (CGDIPlus or the engine's own encoder).
#include "image/GifEncoder.hpp"
#include "io/FileSystem.hpp"

namespace tlv {

class Image;
class IReader;

namespace gifIO {

// The first frame of a GIF (any format the imaging component reads); empty on failure.
Image Decode(IReader& reader);

// Writes one image as a GIF file: through CGDIPlus::saveGIF with useGDIPlus, else with the
// engine's encoder. False for an empty image or a file that cannot be written.
bool Save(const Image& image, const FilePath& path, bool useGDIPlus);

} // namespace gifIO

} // namespace tlv
