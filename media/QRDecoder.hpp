#pragma once
// Reads a QR symbol out of a grey picture: from its four corners as a locator found them, or
// from the finder patterns the engine's own locator groups.
#include <array>
#include <optional>
#include <vector>

#include "core/Geometry.hpp"
#include "core/Types.hpp"

namespace tlv::detail {

struct QRDecoded {
  // Top-left, top-right, bottom-right, bottom-left of the symbol.
  std::array<Vec2, 4> corners;
  int32 version = 0;
  // The format field's level bits: 0 M, 1 L, 2 H, 3 Q.
  int32 level = 0;
  // Segment types present, as bits: 1 digits, 2 the 45-character set, 4 bytes, 8 Kanji.
  int32 segmentTypes = 0;
  std::vector<uint8> data;
};

struct QRFinderTriple;

// `corners` in any order and orientation, mirrored or not.
std::optional<QRDecoded> DecodeQRSymbol(const uint8* grey, int32 width, int32 height,
                                        const std::array<Vec2, 4>& corners);

// The symbol whose finder patterns are the triple's.
std::optional<QRDecoded> DecodeQRFinders(const uint8* grey, int32 width, int32 height, const QRFinderTriple& finders);

// The first symbol the engine's own locator finds that reads.
std::optional<QRDecoded> LocateAndDecodeQR(const uint8* grey, int32 width, int32 height);

// The Reed-Solomon decoder over GF(256) of the symbols: corrects `block` (data then
// `eccCount` check bytes) in place; false when it has more errors than it can correct, or more
// than `maxErrors` when that is not negative.
bool CorrectQRBlock(std::vector<uint8>& block, int32 eccCount, int32 maxErrors = -1);

// Data bytes of a symbol of `version` at the encoders' level (0 L, 1 M, 2 Q, 3 H).
int32 QRDataCodewords(int32 version, int32 level);

} // namespace tlv::detail
