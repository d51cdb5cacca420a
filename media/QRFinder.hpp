#pragma once
// The engine's own QR locator: finder patterns found by the 1:1:3:1:1 runs across their rings,
// grouped in threes into the symbols they could be the corners of.
#include <array>
#include <vector>

#include "core/Geometry.hpp"
#include "core/Types.hpp"

namespace tlv::detail {

struct QRFinderPattern {
  Vec2 centre;
  // Pixels a module, from the runs across the pattern.
  double moduleSize = 0;
  // Rows whose runs found it.
  int32 hits = 0;
};

// Three finder patterns as one symbol's top-left, top-right and bottom-left (as seen: a mirrored
// symbol has the last two exchanged), with the outer edges of their dark rings where the lines
// along the symbol's sides through their centres cross them.
struct QRFinderTriple {
  std::array<Vec2, 3> centres;
  // Per pattern: the edge towards the top-right side, the one away from it, then the same
  // towards and away from the bottom-left side; `hasEdges` false where the rings did not read.
  std::array<std::array<Vec2, 4>, 3> edges;
  std::array<bool, 3> hasEdges = {false, false, false};
  // Pixels a module along the top side (top-left and top-right patterns) and along the left side
  // (top-left and bottom-left patterns).
  double topModule[2] = {0, 0};
  double leftModule[2] = {0, 0};
  double score = 0;
};

// The grey level that best splits a histogram in two (Otsu's), and the distance between the
// means of the two sides.
int QRSplitLevel(const std::array<uint32, 256>& histogram, double& contrast);

// 1 for dark, 0 for light: each pixel against the middle of the darkest and lightest block means
// around it, or against the picture's own split level where they are flat. `smooth` first
// averages each pixel with its 8 neighbours (for noisy pictures).
std::vector<uint8> BinariseForQR(const uint8* grey, int32 width, int32 height, bool smooth);

std::vector<QRFinderPattern> FindQRFinderPatterns(const std::vector<uint8>& dark, int32 width, int32 height);

// The likeliest symbols first.
std::vector<QRFinderTriple> GroupQRFinderPatterns(const std::vector<QRFinderPattern>& patterns,
                                                  const std::vector<uint8>& dark, int32 width, int32 height);

} // namespace tlv::detail
