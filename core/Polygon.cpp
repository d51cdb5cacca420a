/*
 * Builds the detail that a polygon and its copies share, filling it while still mutable and
 * publishing it as const at the end.
 */
#include "core/Polygon.hpp"

#include <algorithm>

namespace tlv {

// An empty detail rather than a null pointer, so the accessors can dereference unchecked.
Polygon::Polygon() : detail_(std::make_shared<const PolygonDetail>()) {}

Polygon::Polygon(const Vec2* outer, size_t count, const Array<Array<Vec2>>& holes, const Array<uint32>& indices,
                 const RectF& boundingRect) {
  auto d = std::make_shared<PolygonDetail>();
  if (outer) d->outer.assign(outer, outer + count);
  d->boundingRect = boundingRect;
  size_t points = d->outer.size();
  for (const Array<Vec2>& hole : holes) points += hole.size();
  if (std::all_of(indices.begin(), indices.end(), [&](uint32 i) { return i < points; })) d->indices = indices;
  for (const Array<Vec2>& hole : holes) d->holes.push_back(hole);
  if (!d->holes.empty()) {
    d->vertexRefs.reserve(points);
    // These point into the detail's own arrays, so they are taken after both are filled; later
    // growth could move the points.
    for (const Vec2& p : d->outer) d->vertexRefs.push_back(&p);
    for (const Array<Vec2>& hole : d->holes)
      for (const Vec2& p : hole) d->vertexRefs.push_back(&p);
  }
  detail_ = std::move(d);
}

} // namespace tlv
