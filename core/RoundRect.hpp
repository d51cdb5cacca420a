#pragma once
// tlv::RoundRect: a rectangle with rounded corners, drawn filled, with only the top corners
// rounded, or outlined; small corners come from the renderer's circle texture as a nine-slice,
// corners large on screen are tessellated. Drawing and the polygons (which follow the
// renderer's scaling) are defined in graphics/DrawFrontEnds.cpp.
#include <array>

#include "core/Array.hpp"
#include "core/Color.hpp"
#include "core/Geometry.hpp"
#include "core/Polygon.hpp"

namespace tlv {

struct RoundRect {
  double x = 0.0;
  double y = 0.0;
  double w = 0.0;
  double h = 0.0;
  double r = 0.0;

  constexpr bool operator==(const RoundRect&) const noexcept = default;

  const RoundRect& draw(const Color& color) const;
  // The top corners rounded, the bottom ones square.
  void drawTopRounded(const Color& color) const;
  // A stroke covering innerThickness inside the edge and outerThickness outside it.
  const RoundRect& drawFrame(double innerThickness, double outerThickness, const Color& color) const;
  Polygon asPolygon() const;
  Polygon asPolygonTopRounded() const;
};

namespace detail {

// The corner radius actually drawn: min(w / 2, h / 2, r).
double effectiveRadius(const RoundRect& rect);
// Points per quarter arc for an on-screen radius d.
uint32 pointsPerArc(double d);
// Clockwise outlines at transform scale s, the first point at the top end of the top-right corner.
Array<Vec2> roundRectOutline(const RoundRect& rect, double offset, double s);
Array<Vec2> topRoundedOutline(const RoundRect& rect, double offset, double s);
// The same into `points`, with `arc` holding one corner's table; both keep their storage.
void roundRectOutlineInto(const RoundRect& rect, double offset, double s, Array<Vec2>& arc, Array<Vec2>& points);
void topRoundedOutlineInto(const RoundRect& rect, double offset, double s, Array<Vec2>& arc, Array<Vec2>& points);
// The triangle fan over an outline of `points` points, into `indices`.
void fanIndices(size_t points, Array<uint32>& indices);

} // namespace detail

} // namespace tlv
