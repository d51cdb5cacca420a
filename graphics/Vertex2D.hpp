#pragma once
// The float-based drawing types of the 2D renderer: points, quads and the 20-byte vertex that
// every 2D shape produces and the GPU reads.
#include <cstddef>

#include "core/Color.hpp"
#include "core/Float4.hpp"

namespace tlv {

// Four corners in drawing order around the quad (unrotated: top-left, top-right, bottom-right,
// bottom-left).
struct FloatQuad {
  Float2 p[4];

  constexpr bool operator==(const FloatQuad&) const noexcept = default;
};

struct Vertex2D {
  float x = 0.0f;
  float y = 0.0f;
  float u = 0.0f;
  float v = 0.0f;
  Color color;
};

static_assert(sizeof(Vertex2D) == 20);
static_assert(offsetof(Vertex2D, u) == 8);
static_assert(offsetof(Vertex2D, color) == 16);

} // namespace tlv
