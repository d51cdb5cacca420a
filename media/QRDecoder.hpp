#pragma once
// Reads a QR symbol out of a grey picture, given its four corners as a locator found them.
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

// `corners` in any order and orientation, mirrored or not.
std::optional<QRDecoded> DecodeQRSymbol(const uint8* grey, int32 width, int32 height,
                                        const std::array<Vec2, 4>& corners);

// The Reed-Solomon decoder over GF(256) of the symbols: corrects `block` (data then
// `eccCount` check bytes) in place; false when it has more errors than it can correct.
bool CorrectQRBlock(std::vector<uint8>& block, int32 eccCount);

} // namespace tlv::detail
