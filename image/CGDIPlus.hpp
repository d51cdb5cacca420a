#pragma once
// The imaging component (engine slot 7): GIF decoding and animated frames, GIF and TIFF
// encoding, over the imaging layer (platform/imaging).
#include "core/Array.hpp"
#include "core/Optional.hpp"
#include "core/Types.hpp"
#include "io/FileSystem.hpp"
#include "platform/imaging/Imaging.hpp"

namespace tlv {

class Image;
class IReader;
class IWriter;

class ITalvoGDIPlus {
public:
  virtual ~ITalvoGDIPlus() = default;
  // Starts the imaging layer and finds its GIF and TIFF encoders; false only when it cannot start.
  virtual bool init() = 0;
  // Any image the layer reads (and the engine's own formats); empty on failure. For an animated
  // GIF, its first frame.
  virtual Image decode(IReader& reader) = 0;
  // False when the encoder is missing or the file cannot be written.
  virtual bool saveGIF(const FilePath& path, const Image& image) = 0;
  virtual bool encodeGIF(IWriter& writer, const Image& image) = 0;
  virtual bool saveTIFF(const FilePath& path, const Image& image) = 0;
  virtual bool encodeTIFF(IWriter& writer, const Image& image) = 0;
  // Every frame of an animated GIF file as shown; empty when the file cannot be read.
  virtual Array<Image> loadAnimatedGIF(const FilePath& path) = 0;
};

class CGDIPlus : public ITalvoGDIPlus {
public:
  CGDIPlus();
  ~CGDIPlus() override;
  CGDIPlus(const CGDIPlus&) = delete;
  CGDIPlus& operator=(const CGDIPlus&) = delete;

  bool init() override;
  Image decode(IReader& reader) override;
  bool saveGIF(const FilePath& path, const Image& image) override;
  bool encodeGIF(IWriter& writer, const Image& image) override;
  bool saveTIFF(const FilePath& path, const Image& image) override;
  bool encodeTIFF(IWriter& writer, const Image& image) override;
  Array<Image> loadAnimatedGIF(const FilePath& path) override;

private:
  platform::imaging::Token m_token = 0;
  Optional<platform::imaging::EncoderId> m_tiffEncoder;
  Optional<platform::imaging::EncoderId> m_gifEncoder;
};

namespace detail {

// The component's work without a component (no engine): every encoder the layer offers.
Image decodeWithImaging(IReader& reader);
bool saveWithImaging(platform::imaging::EncoderId encoder, const FilePath& path, const Image& image);
// Every frame of the bitmap as shown, up to the first whose data fails; empty when the bitmap
// failed, or (with a Fail line) when its frames together exceed 8192 x 8192 pixels.
Array<Image> animatedFrames(platform::imaging::Bitmap& bitmap);

} // namespace detail

} // namespace tlv
