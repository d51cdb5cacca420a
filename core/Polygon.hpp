#pragma once
// tlv::Polygon: a filled polygon with optional holes and a ready triangulation (vertex indices
// supplied by whoever builds it). Copies share one immutable detail.
#include <memory>

#include "core/Array.hpp"
#include "core/Color.hpp"
#include "core/Geometry.hpp"

namespace tlv {

class Polygon {
public:
  struct PolygonDetail {
    Array<Vec2> outer;
    Array<Array<Vec2>> holes;
    // With holes: every outline point, then every point of each hole; the indices number them so.
    Array<const Vec2*> vertexRefs;
    Array<uint32> indices;
    RectF boundingRect;

    PolygonDetail() = default;
    PolygonDetail(const PolygonDetail&) = delete;
    PolygonDetail& operator=(const PolygonDetail&) = delete;
  };

  Polygon();
  // Indices refer to the outline's points (and, with holes, to the hole points after them); a
  // set of indices with one at or past the point count is refused, leaving no triangles.
  Polygon(const Vec2* outer, size_t count, const Array<Array<Vec2>>& holes, const Array<uint32>& indices,
          const RectF& boundingRect);

  bool isEmpty() const { return detail_->outer.empty(); }
  // One shape call of the 2D renderer, in one colour.
  void draw(const Color& color) const;

  const Array<Vec2>& outer() const { return detail_->outer; }
  const Array<Array<Vec2>>& holes() const { return detail_->holes; }
  const Array<const Vec2*>& vertexRefs() const { return detail_->vertexRefs; }
  const Array<uint32>& indices() const { return detail_->indices; }
  const RectF& boundingRect() const { return detail_->boundingRect; }

private:
  std::shared_ptr<const PolygonDetail> detail_;
};

} // namespace tlv
