#pragma once
// The QR-code encoding library, opened at run time by its soname from the system paths.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace tlv::platform {

struct QRSymbol {
  int version = 0;
  int width = 0;
  // One byte per module, row by row: 1 dark, 0 light.
  std::vector<std::uint8_t> dark;
};

// Segment types of QRInput: 0 digits, 1 the 45-character set, 2 bytes, 3 Kanji.
class QREncoder {
public:
  static constexpr const char* Soname = "libqrencode.so.4";

  // Opens the library and looks up its entry points.
  QREncoder();
  ~QREncoder();
  QREncoder(const QREncoder&) = delete;
  QREncoder& operator=(const QREncoder&) = delete;

  // False when the library could not be opened or lacks an entry point.
  bool loaded() const { return loaded_; }
  bool opened() const { return handle_ != nullptr; }

  // version 0 picks the smallest that fits; level 0 L, 1 M, 2 Q, 3 H.
  std::optional<QRSymbol> encodeString(const char* text, int version, int level, int hint) const;
  std::optional<QRSymbol> encodeSegment(int mode, const std::uint8_t* data, int size, int version, int level) const;
  std::optional<QRSymbol> encodeData(const std::uint8_t* data, int size, int version, int level) const;

private:
  void* handle_ = nullptr;
  bool loaded_ = false;
  void* entries_[7] = {};
};

// Test seam: while set, QREncoder behaves as if the library were not installed.
void ForceQREncodeMissing(bool missing);

} // namespace tlv::platform
