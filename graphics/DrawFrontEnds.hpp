#pragma once
// The draw front-ends of the integer rectangle, the box shadow and texture regions: the
// double-precision geometry converted to the 2D renderer's float arguments, one renderer call
// each. The value types' draw members forward here.
#include <array>

#include "core/Color.hpp"
#include "core/Geometry.hpp"
#include "graphics/TextureRegion.hpp"

namespace tlv::detail {

// A 4 x 4 grid sprite (vertex k at column k mod 4, row k div 4) drawn with the texture.
void NineSlice(const Texture& texture, const std::array<double, 4>& xs, const std::array<double, 4>& ys,
               const std::array<float, 4>& us, const std::array<float, 4>& vs, const Color& color);

// Colours top-left, top-right, bottom-right, bottom-left.
const Rect& DrawRect(const Rect& rect, const std::array<Color, 4>& colors);
const Rect& DrawRect(const Rect& rect, const Color& color);
// The frame covers innerThickness inside the edge and outerThickness outside it.
const Rect& DrawRectFrame(const Rect& rect, double innerThickness, double outerThickness, const Color& color);
// A soft drop shadow: a nine-slice of the renderer's box-shadow texture reaching
// blurRadius / 2 + spread beyond every side, moved by offset. Nothing for a negative blur.
void DrawShadow(const RectF& rect, const Vec2& offset, double blurRadius, double spread, const ColorF& color);
const Rect& DrawShadow(const Rect& rect, const Vec2& offset, double blurRadius, double spread, const ColorF& color);
// A copy of the region with its size multiplied component-wise.
TextureRegion ScaleRegion(const TextureRegion& region, const Vec2& factors);

} // namespace tlv::detail
