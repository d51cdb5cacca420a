#pragma once
// A TIFF handle of the imaging layer over the engine's byte sources and a memory sink.
// Reading goes through an IReader, writing into a growing byte buffer; messages of the
// library are swallowed, and no single allocation of the library exceeds 256 MiB.
#include <memory>
#include <vector>

#include "core/Types.hpp"

namespace tlv {
class IReader;
}

namespace tlv::platform::imaging {

class TiffFile {
public:
  // Opens the data at the reader for reading; check with isOpen().
  static TiffFile OpenRead(IReader& reader);

  TiffFile();
  TiffFile(TiffFile&&) noexcept;
  TiffFile& operator=(TiffFile&&) noexcept;
  ~TiffFile();

  bool isOpen() const;

  // Fields of the current directory; 0 when it does not carry them.
  uint32 width() const;
  uint32 height() const;
  uint16 planarConfiguration() const;
  uint16 samplesPerPixel() const;
  // Bytes of one decoded scanline (one sample plane for separate planes).
  int64 scanlineSize() const;
  // YCbCr pixels of JPEG-compressed data are delivered as RGB.
  void requestRGBFromJPEG();

  // One decoded scanline; false (buffer untouched) when it cannot be read.
  bool readScanline(void* buffer, uint32 row, uint16 sample);

  // 8-bit RGB samples (3, or 4 with alpha, interleaved; or 3 planes) in strips, which
  // readScanline delivers as they are; JPEG's YCbCr counts as RGB.
  bool eightBitRGBInStrips() const;
  // The whole image through the library's own RGBA reader (any depth, tiles, grey, palette,
  // CMYK...) into width x height x 4 bytes r, g, b, a at `rgba` (4-byte aligned), rows top
  // first, alpha not premultiplied. False when the library cannot convert the file; the bytes
  // are then undefined.
  bool readRGBA(uint8* rgba);

  struct State;

private:
  explicit TiffFile(std::unique_ptr<State> state);
  std::unique_ptr<State> m_state;
};

// 8-bit RGBA pixels, rows top first, as an LZW-compressed TIFF with unassociated alpha.
// False when the library refuses.
bool EncodeTiffRGBA(const uint8* rgba, uint32 width, uint32 height, std::vector<uint8>& out);

} // namespace tlv::platform::imaging
