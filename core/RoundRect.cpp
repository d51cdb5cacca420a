#include "core/RoundRect.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "app/TalvoEngine.hpp"
#include "graphics/CD3D11Renderer2D.hpp"
#include "graphics/Sprite.hpp"

namespace tlv {

namespace {

double maxScaling() {
  const ITalvoRenderer2D* renderer = TalvoEngine::GetRenderer2D();
  return renderer ? renderer->getMaxScaling() : 1.0;
}

// The quarter arc from the top of a circle of radius R to its right, into `table`.
void quarterArc(uint32 n, double R, Array<Vec2>& table) {
  table.resize(n);
  for (uint32 k = 0; k < n; ++k) {
    const double theta = k * (std::numbers::pi / 2.0) / (n - 1);
    table[k] = {std::sin(theta) * R, -std::cos(theta) * R};
  }
}

// Buffers reused so that frames of round-rect drawing allocate nothing once warmed up.
struct Scratch {
  Array<Vec2> arc, outline;
  Array<uint32> indices;
};
Scratch& scratch() {
  thread_local Scratch s;
  return s;
}

// The outline into `points` (its storage reused), with `arc` as the table of one corner.
void roundRectOutlineInto(const RoundRect& rc, double offset, double s, Array<Vec2>& arc, Array<Vec2>& points);
void topRoundedOutlineInto(const RoundRect& rc, double offset, double s, Array<Vec2>& arc, Array<Vec2>& points);

// The triangle fan over the outline, into `indices`.
void fanIndices(size_t points, Array<uint32>& indices) {
  indices.clear();
  if (points < 3) return;
  indices.reserve(3 * (points - 2));
  for (uint32 k = 1; k + 1 < points; ++k) indices.insert(indices.end(), {0, k, k + 1});
}

// Draws the outline as one filled fan, as its Polygon would.
void drawFan(const Array<Vec2>& outline, Array<uint32>& indices, const Color& color) {
  ITalvoRenderer2D* renderer = TalvoEngine::GetRenderer2D();
  if (!renderer || outline.size() < 3) return;
  fanIndices(outline.size(), indices);
  renderer->addShape2(outline, none, indices, std::span<const Color>(&color, 1), 1);
}

struct Corners {
  double left, right, top, bottom;
};

Corners cornerCentres(const RoundRect& rc, double rr) {
  return {rc.x + rr, rc.x + rc.w - rr, rc.y + rr, rc.y + rc.h - rr};
}

Polygon fanPolygon(const RoundRect& rc, const Array<Vec2>& outline) {
  Array<uint32> indices;
  fanIndices(outline.size(), indices);
  return Polygon(outline.data(), outline.size(), {}, indices, {rc.x, rc.y, rc.w, rc.h});
}

} // namespace

double detail::effectiveRadius(const RoundRect& rc) { return std::min({rc.w / 2.0, rc.h / 2.0, rc.r}); }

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

namespace {
void roundRectOutlineInto(const RoundRect& rc, double offset, double s, Array<Vec2>& t, Array<Vec2>& points) {
  const double rr = detail::effectiveRadius(rc);
  const double R = rr + offset;
  const uint32 n = detail::pointsPerArc(s * R);
  quarterArc(n, R, t);
  const Corners c = cornerCentres(rc, rr);
  const uint32 vertical = n - (rc.h / 2.0 == R ? 1 : 0);
  const uint32 horizontal = n - (rc.w / 2.0 == R ? 1 : 0);
  points.clear();
  points.reserve(2 * vertical + 2 * horizontal);
  for (uint32 k = 0; k < vertical; ++k) points.push_back({c.right + t[k].x, c.top + t[k].y});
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
} // namespace

Array<Vec2> detail::topRoundedOutline(const RoundRect& rc, double offset, double s) {
  Array<Vec2> arc, points;
  topRoundedOutlineInto(rc, offset, s, arc, points);
  return points;
}

namespace {
void topRoundedOutlineInto(const RoundRect& rc, double offset, double s, Array<Vec2>& t, Array<Vec2>& points) {
  const double rr = detail::effectiveRadius(rc);
  const double R = rr + offset;
  const uint32 n = detail::pointsPerArc(s * R);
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
} // namespace

void detail::NineSlice(const Texture& texture, const std::array<double, 4>& xs, const std::array<double, 4>& ys,
                       const std::array<float, 4>& us, const std::array<float, 4>& vs, const Color& color) {
  // Reused so that frames of GUI drawing allocate nothing.
  thread_local Sprite sprite = [] {
    Sprite s;
    s.vertices.resize(16);
    for (uint32 r = 0; r < 3; ++r)
      for (uint32 c = 0; c < 3; ++c) {
        const uint32 k = 4 * r + c;
        s.indices.insert(s.indices.end(), {k, k + 1, k + 4, k + 4, k + 1, k + 5});
      }
    return s;
  }();
  for (uint32 k = 0; k < 16; ++k) {
    Vertex2D& v = sprite.vertices[k];
    v.x = static_cast<float>(xs[k % 4]);
    v.y = static_cast<float>(ys[k / 4]);
    v.u = us[k % 4];
    v.v = vs[k / 4];
    v.color = color;
  }
  sprite.draw(texture);
}

const RoundRect& RoundRect::draw(const Color& color) const {
  ITalvoRenderer2D* renderer = TalvoEngine::GetRenderer2D();
  if (!renderer) return *this;
  if (renderer->getMaxScaling() * r > 64.0) {
    if (detail::effectiveRadius(*this) <= 0.0) return *this;
    Scratch& b = scratch();
    roundRectOutlineInto(*this, 0.0, renderer->getMaxScaling(), b.arc, b.outline);
    drawFan(b.outline, b.indices, color);
    return *this;
  }
  const double rr = detail::effectiveRadius(*this);
  detail::NineSlice(renderer->getCircleTexture(), {x, x + rr, x + w - rr, x + w}, {y, y + rr, y + h - rr, y + h},
                    {0.0f, 0.5f, 0.5f, 1.0f}, {0.0f, 0.5f, 0.5f, 1.0f}, color);
  return *this;
}

void RoundRect::drawTopRounded(const Color& color) const {
  ITalvoRenderer2D* renderer = TalvoEngine::GetRenderer2D();
  if (!renderer) return;
  if (renderer->getMaxScaling() * r > 64.0) {
    if (detail::effectiveRadius(*this) <= 0.0) return;
    Scratch& b = scratch();
    topRoundedOutlineInto(*this, 0.0, renderer->getMaxScaling(), b.arc, b.outline);
    drawFan(b.outline, b.indices, color);
    return;
  }
  const double rr = detail::effectiveRadius(*this);
  detail::NineSlice(renderer->getCircleTexture(), {x, x + rr, x + w - rr, x + w}, {y, y + rr, y + h - rr, y + h},
                    {0.0f, 0.5f, 0.5f, 1.0f}, {0.0f, 0.5f, 0.5f, 0.5f}, color);
}

const RoundRect& RoundRect::drawFrame(double inner, double outer, const Color& color) const {
  if (w == 0.0 && h == 0.0) return *this;
  ITalvoRenderer2D* renderer = TalvoEngine::GetRenderer2D();
  if (!renderer) return *this;
  Scratch& b = scratch();
  roundRectOutlineInto(*this, (outer - inner) / 2.0, renderer->getMaxScaling(), b.arc, b.outline);
  const Array<Vec2>& outline = b.outline;
  renderer->addLineString(outline.data(), static_cast<uint32>(outline.size()), none,
                          static_cast<float>(inner + outer), color, true);
  return *this;
}

Polygon RoundRect::asPolygon() const {
  if (detail::effectiveRadius(*this) <= 0.0) return {};
  return fanPolygon(*this, detail::roundRectOutline(*this, 0.0, maxScaling()));
}

Polygon RoundRect::asPolygonTopRounded() const {
  if (detail::effectiveRadius(*this) <= 0.0) return {};
  return fanPolygon(*this, detail::topRoundedOutline(*this, 0.0, maxScaling()));
}

} // namespace tlv
