#pragma once
// tlv::imageImpl: format detection and dispatch to the ten formats' decoders and encoders.
// Loading goes by content (PPM and TGA also by name), saving by the extension.
#include "image/ImageFormat.hpp"
#include "io/FileSystem.hpp"

namespace tlv {

class Image;
class IReader;

namespace imageImpl {

// Opens the file or embedded resource and decodes it; empty (and logged) when it cannot be opened.
Image Load(const FilePath& path);

// Decodes from an open reader at its position; Unspecified detects from the leading bytes.
Image Decode(IReader& reader, ImageFormat format);

// Encodes to a file with the format's save parameters. False for Unspecified, for a file that
// cannot be created, and when the encoder or the file fails.
bool Save(const Image& image, ImageFormat format, const FilePath& path);

// By the path's extension ("jpg" and "jpeg" are JPEG, "tif" and "tiff" TIFF); Unspecified otherwise.
ImageFormat FormatFromExtension(const FilePath& path);

// By the first 16 bytes at the reader's position (it does not move), and the path's ending
// for PPM and TGA. Unspecified for a closed reader, fewer than 16 bytes or no match.
ImageFormat FormatFromData(IReader& reader, const FilePath& path);

} // namespace imageImpl

} // namespace tlv
