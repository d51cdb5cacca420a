#pragma once
// The QR code component (engine slot 9): texts and bytes into symbol images, symbols read back.
#include <array>
#include <cstddef>
#include <memory>
#include <vector>

#include "core/Geometry.hpp"
#include "core/Optional.hpp"
#include "core/String.hpp"
#include "core/Types.hpp"
#include "image/Image.hpp"
#include "io/ByteArray.hpp"

namespace tlv {

namespace platform {
class QREncoder;
class QRLocator;
} // namespace platform

// Encoding modes: 0 digits, 1 the 45-character set, 2 bytes, 3 Kanji, 4 other (decoding only).
// Levels given to the encoders: 0 L, 1 M, 2 Q, 3 H.
struct QRContent {
  // Top-left, top-right, bottom-right, bottom-left of the symbol.
  std::array<Vec2, 4> corners;
  String text;
  ByteArray data;
  // The highest segment type present, 4 when there is none.
  int32 mode = 4;
  int32 version = 0;
  // The level as the symbol stores it: 0 M, 1 L, 2 H, 3 Q.
  int32 errorCorrection = 0;
};

class ITalvoQR {
public:
  virtual ~ITalvoQR() = default;
  // The version the encoder picks for the text, or none where encode gives an empty image.
  virtual Optional<int32> minimumVersion(const String& text, int32 mode, int32 ecLevel) = 0;
  virtual Optional<int32> minimumVersionBinary(const void* data, std::size_t size, int32 ecLevel) = 0;
  // One pixel per module, dark black and light white, no quiet zone; empty on failure. No
  // version picks the smallest that fits.
  virtual Image encode(const String& text, int32 mode, int32 ecLevel, Optional<int32> version) = 0;
  virtual Image encodeBinary(const void* data, std::size_t size, int32 ecLevel, Optional<int32> version) = 0;
  // Reads the first symbol found; `content` is written only on success.
  virtual bool decode(const Image& image, QRContent& content) = 0;
};

class CQR : public ITalvoQR {
public:
  CQR();
  ~CQR() override;

  Optional<int32> minimumVersion(const String& text, int32 mode, int32 ecLevel) override;
  Optional<int32> minimumVersionBinary(const void* data, std::size_t size, int32 ecLevel) override;
  Image encode(const String& text, int32 mode, int32 ecLevel, Optional<int32> version) override;
  Image encodeBinary(const void* data, std::size_t size, int32 ecLevel, Optional<int32> version) override;
  bool decode(const Image& image, QRContent& content) override;

private:
  bool load();
  struct Symbol;
  Optional<Symbol> encodeText(const String& text, int32 mode, int32 ecLevel, int32 version);
  Optional<Symbol> encodeBytes(const void* data, std::size_t size, int32 ecLevel, int32 version);

  std::unique_ptr<platform::QREncoder> encoder_;
  std::unique_ptr<platform::QRLocator> locator_;
  std::vector<uint8> luminance_;
  Optional<bool> libraryLoaded_;
};

} // namespace tlv
