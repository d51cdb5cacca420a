#include "core/Polygon.hpp"

#include <algorithm>

#include "app/TalvoEngine.hpp"
#include "graphics/CD3D11Renderer2D.hpp"

namespace tlv {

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
    for (const Vec2& p : d->outer) d->vertexRefs.push_back(&p);
    for (const Array<Vec2>& hole : d->holes)
      for (const Vec2& p : hole) d->vertexRefs.push_back(&p);
  }
  detail_ = std::move(d);
}

void Polygon::draw(const Color& color) const {
  if (isEmpty()) return;
  ITalvoRenderer2D* renderer = TalvoEngine::GetRenderer2D();
  if (!renderer) return;
  const std::span<const Color> colors(&color, 1);
  if (detail_->holes.empty())
    renderer->addShape2(detail_->outer, none, detail_->indices, colors, 1);
  else
    renderer->addShape(detail_->vertexRefs, none, detail_->indices, colors, 1);
}

} // namespace tlv
