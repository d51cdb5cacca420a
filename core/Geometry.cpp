/*
 * Tests a circle against a rectangle by its distances from the rectangle's centre, which folds
 * four corners into one.
 */
#include "core/Geometry.hpp"

#include <cmath>

namespace tlv {

bool RectF::intersects(const Circle& c) const noexcept {
  const double hw = w * 0.5;
  const double dx = std::fabs(c.x - x - hw);
  if (dx > c.r + hw) return false;
  const double hh = h * 0.5;
  const double dy = std::fabs(c.y - y - hh);
  if (dy > c.r + hh) return false;
  // Centre level with a side: the corner distance no longer matters.
  if (hw >= dx || hh >= dy) return true;
  return c.r * c.r >= (dx - hw) * (dx - hw) + (dy - hh) * (dy - hh);
}

} // namespace tlv
