#pragma once
// tlv::TextureRegion: a part of a texture (its uv rectangle) with the size at which it is drawn.
#include "core/Color.hpp"
#include "core/Geometry.hpp"
#include "graphics/Texture.hpp"

namespace tlv {

// Four floats: left, top, right, bottom (rectangles and texture-coordinate rectangles of 2D drawing).
struct FloatRect {
  float left = 0.0f;
  float top = 0.0f;
  float right = 0.0f;
  float bottom = 0.0f;

  constexpr bool operator==(const FloatRect&) const noexcept = default;
};

struct TextureRegion {
  Texture texture;
  FloatRect uvRect;
  Vec2 size;

  // The rectangle (x, y, x + size.x, y + size.y) with the region's uv; returns (x, y, size).
  RectF draw(double x, double y, const Color& color = Color(255, 255, 255)) const;
  RectF draw(const Vec2& pos, const Color& color = Color(255, 255, 255)) const;
  // A copy sharing the texture and uv with its size multiplied component-wise.
  TextureRegion scale(const Vec2& factors) const;
  TextureRegion scale(double sx, double sy) const;
};

} // namespace tlv
