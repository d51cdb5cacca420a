/*
 * Builds the point loops and triangle indices for rectangles rounded at all four corners or only
 * at the top. One quarter arc is computed as a table and mirrored into each rounded corner, so
 * sines and cosines are taken once per outline. The radius is clamped to the rectangle, then moved
 * by the offset, and its on-screen size picks the point count.
 */
#include "core/RoundRect.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tlv {

namespace {

// The quarter arc from the top of a circle of radius R to its right, into `table`.
void quarterArc(uint32 n, double R, Array<Vec2>& table) {
  table.resize(n);
  for (uint32 k = 0; k < n; ++k) {
    // Dividing by n - 1 puts points on both ends of the arc; pointsPerArc gives at least 3, so it
    // is not zero here.
    const double theta = k * (std::numbers::pi / 2.0) / (n - 1);
    table[k] = {std::sin(theta) * R, -std::cos(theta) * R};
  }
}

struct Corners {
  double left, right, top, bottom;
};

// The centres use the radius without the offset, so offset arcs stay concentric with the plain
// ones.
Corners cornerCentres(const RoundRect& rc, double rr) {
  return {rc.x + rr, rc.x + rc.w - rr, rc.y + rr, rc.y + rc.h - rr};
}

} // namespace

double detail::effectiveRadius(const RoundRect& rc) { return std::min({rc.w / 2.0, rc.h / 2.0, rc.r}); }

// The count grows with the radius up to 64: d = 10 gives 8, d = 100 gives 26.
uint32 detail::pointsPerArc(double d) {
  if (d <= 1.0) return 3;
  if (d <= 6.0) return 5;
  if (d <= 12.0) return 8;
  return static_cast<uint32>(std::min(64.0, d * 0.2 + 6.0));
}

Array<Vec2> detail::roundRectOutline(const RoundRect& rc, double offset, double s) {
  Array<Vec2> arc, points;
  roundRectOutlineInto(rc, offset, s, arc, points);
  return points;
}

void detail::roundRectOutlineInto(const RoundRect& rc, double offset, double s, Array<Vec2>& t, Array<Vec2>& points) {
  const double rr = effectiveRadius(rc);
  const double R = rr + offset;
  const uint32 n = pointsPerArc(s * R);
  quarterArc(n, R, t);
  const Corners c = cornerCentres(rc, rr);
  // At offset 0, a 20 high rectangle with radius 10 has no straight side: two arcs meet in one
  // point, so the first drops its last.
  const uint32 vertical = n - (rc.h / 2.0 == R ? 1 : 0);
  const uint32 horizontal = n - (rc.w / 2.0 == R ? 1 : 0);
  points.clear();
  points.reserve(2 * vertical + 2 * horizontal);
  for (uint32 k = 0; k < vertical; ++k) points.push_back({c.right + t[k].x, c.top + t[k].y});
  // This corner walks the table backwards, keeping the loop clockwise.
  for (uint32 i = 0; i < horizontal; ++i) {
    const uint32 k = n - 1 - i;
    points.push_back({c.right + t[k].x, c.bottom - t[k].y});
  }
  for (uint32 k = 0; k < vertical; ++k) points.push_back({c.left - t[k].x, c.bottom - t[k].y});
  for (uint32 i = 0; i < horizontal; ++i) {
    const uint32 k = n - 1 - i;
    points.push_back({c.left - t[k].x, c.top + t[k].y});
  }
}

Array<Vec2> detail::topRoundedOutline(const RoundRect& rc, double offset, double s) {
  Array<Vec2> arc, points;
  topRoundedOutlineInto(rc, offset, s, arc, points);
  return points;
}

void detail::topRoundedOutlineInto(const RoundRect& rc, double offset, double s, Array<Vec2>& t, Array<Vec2>& points) {
  const double rr = effectiveRadius(rc);
  const double R = rr + offset;
  const uint32 n = pointsPerArc(s * R);
  quarterArc(n, R, t);
  const Corners c = cornerCentres(rc, rr);
  const uint32 right = n - (rc.h / 2.0 == R ? 1 : 0);
  const uint32 left = n - (rc.w / 2.0 == R ? 1 : 0);
  points.clear();
  points.reserve(right + 2 + left);
  for (uint32 k = 0; k < right; ++k) points.push_back({c.right + t[k].x, c.top + t[k].y});
  points.push_back({rc.x + rc.w, rc.y + rc.h});
  points.push_back({rc.x, rc.y + rc.h});
  for (uint32 i = 0; i < left; ++i) {
    const uint32 k = n - 1 - i;
    points.push_back({c.left - t[k].x, c.top + t[k].y});
  }
}

void detail::fanIndices(size_t points, Array<uint32>& indices) {
  indices.clear();
  // Besides leaving the result empty, this keeps the unsigned points - 2 below from wrapping.
  if (points < 3) return;
  indices.reserve(3 * (points - 2));
  for (uint32 k = 1; k + 1 < points; ++k) indices.insert(indices.end(), {0, k, k + 1});
}

} // namespace tlv
