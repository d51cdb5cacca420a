/*
 * Turns rectangles, lines, circles, polygons and round rects into calls on the engine's 2D
 * renderer, narrowing their coordinates to float on the way. The shape methods look the renderer
 * up at each draw and quietly draw nothing when there is none. Shadows and small round rects are
 * stretched from a texture through NineSlice, while large round rects become outlines filled as a
 * fan. Buffers for both paths are kept per thread and overwritten by the next draw. Many methods
 * return the shape itself so that calls can be chained.
 */
#include "graphics/DrawFrontEnds.hpp"

#include "core/Line.hpp"
#include "core/Polygon.hpp"
#include "core/RoundRect.hpp"
#include "graphics/CD3D11Renderer2D.hpp"
#include "graphics/Sprite.hpp"
#include "services/TalvoEngine.hpp"

namespace tlv::detail {

namespace {

// Falls back to 1.0 so that asPolygon also works before a renderer exists.
double maxScaling() {
  const ITalvoRenderer2D* renderer = TalvoEngine::GetRenderer2D();
  return renderer ? renderer->getMaxScaling() : 1.0;
}

Polygon fanPolygon(const RoundRect& rc, const Array<Vec2>& outline) {
  Array<uint32> indices;
  fanIndices(outline.size(), indices);
  return Polygon(outline.data(), outline.size(), {}, indices, {rc.x, rc.y, rc.w, rc.h});
}

// Buffers reused so that frames of round-rect drawing allocate nothing once warmed up.
struct Scratch {
  // The outline functions fill arc and outline, and drawFan fills indices. Nothing in them
  // outlives the draw that wrote it.
  Array<Vec2> arc, outline;
  Array<uint32> indices;
};
Scratch& scratch() {
  // One set per thread needs no lock, but the reference must not be handed to another thread or
  // kept across another round-rect draw.
  thread_local Scratch s;
  return s;
}

// Draws the outline as one filled fan, as its Polygon would.
void drawFan(ITalvoRenderer2D& renderer, const Array<Vec2>& outline, Array<uint32>& indices, const Color& color) {
  // Fewer than three points enclose no area.
  if (outline.size() < 3) return;
  fanIndices(outline.size(), indices);
  renderer.addShape2(outline, none, indices, std::span<const Color>(&color, 1), 1);
}

// Converts position and size into left, top, right, bottom: x 10, y 20, w 30, h 40 gives 10, 20,
// 40, 60.
FloatRect floatRect(const Rect& r) {
  return {static_cast<float>(r.x), static_cast<float>(r.y), static_cast<float>(r.x + r.w),
          static_cast<float>(r.y + r.h)};
}

} // namespace

const Rect& DrawRect(const Rect& rect, const std::array<Color, 4>& colors) {
  if (ITalvoRenderer2D* renderer = TalvoEngine::GetRenderer2D()) renderer->addRect(floatRect(rect), colors);
  return rect;
}

const Rect& DrawRect(const Rect& rect, const Color& color) {
  if (ITalvoRenderer2D* renderer = TalvoEngine::GetRenderer2D()) renderer->addRect(floatRect(rect), color);
  return rect;
}

const Rect& DrawRectFrame(const Rect& rect, double inner, double outer, const Color& color) {
  if (ITalvoRenderer2D* renderer = TalvoEngine::GetRenderer2D()) {
    const double x = rect.x, y = rect.y, w = rect.w, h = rect.h;
    // The renderer gets the frame's inner edge and its full thickness. For a 100 by 50 rect at the
    // origin with inner 2 and outer 3, that is 2, 2, 98, 48 and thickness 5.
    renderer->addRectFrame({static_cast<float>(x + inner), static_cast<float>(y + inner),
                            static_cast<float>(x + w - inner), static_cast<float>(y + h - inner)},
                           static_cast<float>(inner + outer), color);
  }
  return rect;
}

void DrawShadow(const RectF& rect, const Vec2& offset, double blurRadius, double spread, const ColorF& color) {
  if (blurRadius < 0.0) return;
  ITalvoRenderer2D* renderer = TalvoEngine::GetRenderer2D();
  if (!renderer) return;
  // The shadow box grows by half the blur plus the spread on each side. A 200 by 80 rect at 100,
  // 100 with offset 0, 4, blur 16 and spread 2 gives a = 10, so the box starts at 90, 94 and
  // measures 220 by 100.
  const double a = blurRadius * 0.5 + spread;
  const double X = rect.x + offset.x - a, Y = rect.y + offset.y - a;
  const double W = rect.w + 2.0 * a, H = rect.h + 2.0 * a;
  // Corner size, limited to half the box so that opposite corners meet instead of crossing. In the
  // example it is min(110, 50, 16) = 16, putting the columns at 90, 106, 294 and 310. A blur of 0
  // gives empty corners and leaves just the middle slice, a hard-edged box.
  const double m = std::min({W / 2.0, H / 2.0, blurRadius});
  NineSlice(renderer->getBoxShadowTexture(), {X, X + m, X + W - m, X + W}, {Y, Y + m, Y + H - m, Y + H},
            {0.0f, 0.5f, 0.5f, 1.0f}, {0.0f, 0.5f, 0.5f, 1.0f}, Color(color));
}

const Rect& DrawShadow(const Rect& rect, const Vec2& offset, double blurRadius, double spread, const ColorF& color) {
  DrawShadow(static_cast<RectF>(rect), offset, blurRadius, spread, color);
  return rect;
}

// Draws a 4 by 4 grid of vertices as nine cells, with xs and us giving the columns and ys and vs
// the rows. Equal middle texture coordinates, as its callers here pass, stretch the centre of the
// texture over the inner cells.
void NineSlice(const Texture& texture, const std::array<double, 4>& xs, const std::array<double, 4>& ys,
               const std::array<float, 4>& us, const std::array<float, 4>& vs, const Color& color) {
  // Reused so that frames of GUI drawing allocate nothing.
  thread_local Sprite sprite = [] {
    Sprite s;
    s.vertices.resize(16);
    for (uint32 r = 0; r < 3; ++r)
      for (uint32 c = 0; c < 3; ++c) {
        // k is the cell's top-left vertex, k + 1 lies to its right and k + 4 below it. Row 1,
        // column 2 gives k = 6 and the triangles 6, 7, 10 and 10, 7, 11. The indices never change,
        // so they are built once per thread.
        const uint32 k = 4 * r + c;
        s.indices.insert(s.indices.end(), {k, k + 1, k + 4, k + 4, k + 1, k + 5});
      }
    return s;
  }();
  // All sixteen vertices are rewritten on each call, so nothing carries over from the last draw.
  // Vertex 6 takes xs[2] and ys[1].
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

// Only the drawn size changes; the uv rectangle stays, so the same part of the texture is
// stretched.
TextureRegion ScaleRegion(const TextureRegion& region, const Vec2& factors) {
  return {region.texture, region.uvRect, {region.size.x * factors.x, region.size.y * factors.y}};
}

} // namespace tlv::detail

namespace tlv {

const Rect& Rect::draw(const Color& topLeft, const Color& topRight, const Color& bottomRight,
                       const Color& bottomLeft) const {
  // The colours go clockwise from the top left, and DrawRect passes them on in that order.
  return detail::DrawRect(*this, {topLeft, topRight, bottomRight, bottomLeft});
}

const Rect& Rect::draw(const Color& color) const { return detail::DrawRect(*this, color); }

const Rect& Rect::drawFrame(double innerThickness, double outerThickness, const Color& color) const {
  return detail::DrawRectFrame(*this, innerThickness, outerThickness, color);
}

const Rect& Rect::drawShadow(const Vec2& offset, double blurRadius, double spread, const ColorF& color) const {
  return detail::DrawShadow(*this, offset, blurRadius, spread, color);
}

const RectF& RectF::drawShadow(const Vec2& offset, double blurRadius, double spread, const ColorF& color) const {
  detail::DrawShadow(*this, offset, blurRadius, spread, color);
  return *this;
}

TextureRegion TextureRegion::scale(const Vec2& factors) const { return detail::ScaleRegion(*this, factors); }

TextureRegion TextureRegion::scale(double sx, double sy) const { return detail::ScaleRegion(*this, {sx, sy}); }

const Line& Line::draw(const Color& color) const {
  if (ITalvoRenderer2D* renderer = TalvoEngine::GetRenderer2D())
    renderer->addLine({static_cast<float>(begin.x), static_cast<float>(begin.y)},
                      {static_cast<float>(end.x), static_cast<float>(end.y)}, 1.0f, {color, color});
  return *this;
}

const Circle& Circle::draw(const Color& color) const {
  if (ITalvoRenderer2D* renderer = TalvoEngine::GetRenderer2D())
    renderer->addCircle({static_cast<float>(x), static_cast<float>(y)}, static_cast<float>(r), 0, color);
  return *this;
}

void Polygon::draw(const Color& color) const {
  // Tested before detail_ is read below.
  if (isEmpty()) return;
  ITalvoRenderer2D* renderer = TalvoEngine::GetRenderer2D();
  if (!renderer) return;
  const std::span<const Color> colors(&color, 1);
  // Without holes the outer ring is the complete vertex list that the indices refer to; with holes
  // they refer to vertexRefs instead.
  if (detail_->holes.empty())
    renderer->addShape2(detail_->outer, none, detail_->indices, colors, 1);
  else
    renderer->addShape(detail_->vertexRefs, none, detail_->indices, colors, 1);
}

const RoundRect& RoundRect::draw(const Color& color) const {
  ITalvoRenderer2D* renderer = TalvoEngine::GetRenderer2D();
  if (!renderer) return *this;
  // The choice depends on the radius after scaling: at scaling 2, r = 32 gives 64 and uses the
  // texture, r = 33 gives 66 and uses the outline. The test takes r as stored, while both paths
  // check or draw with effectiveRadius.
  if (renderer->getMaxScaling() * r > 64.0) {
    if (detail::effectiveRadius(*this) <= 0.0) return *this;
    detail::Scratch& b = detail::scratch();
    detail::roundRectOutlineInto(*this, 0.0, renderer->getMaxScaling(), b.arc, b.outline);
    detail::drawFan(*renderer, b.outline, b.indices, color);
    return *this;
  }
  const double rr = detail::effectiveRadius(*this);
  // With x = 10, w = 100 and rr = 8 the columns are 10, 18, 102 and 110. An rr of 0 leaves empty
  // corners and a plain rectangle.
  detail::NineSlice(renderer->getCircleTexture(), {x, x + rr, x + w - rr, x + w}, {y, y + rr, y + h - rr, y + h},
                    {0.0f, 0.5f, 0.5f, 1.0f}, {0.0f, 0.5f, 0.5f, 1.0f}, color);
  return *this;
}

void RoundRect::drawTopRounded(const Color& color) const {
  ITalvoRenderer2D* renderer = TalvoEngine::GetRenderer2D();
  if (!renderer) return;
  if (renderer->getMaxScaling() * r > 64.0) {
    if (detail::effectiveRadius(*this) <= 0.0) return;
    detail::Scratch& b = detail::scratch();
    detail::topRoundedOutlineInto(*this, 0.0, renderer->getMaxScaling(), b.arc, b.outline);
    detail::drawFan(*renderer, b.outline, b.indices, color);
    return;
  }
  const double rr = detail::effectiveRadius(*this);
  // The last v is 0.5 instead of 1.0, so the bottom row repeats the circle's middle line and the
  // lower corners come out square.
  detail::NineSlice(renderer->getCircleTexture(), {x, x + rr, x + w - rr, x + w}, {y, y + rr, y + h - rr, y + h},
                    {0.0f, 0.5f, 0.5f, 1.0f}, {0.0f, 0.5f, 0.5f, 0.5f}, color);
}

const RoundRect& RoundRect::drawFrame(double inner, double outer, const Color& color) const {
  // Skipped only when both sides are zero; a rect with one zero side still gets its frame.
  if (w == 0.0 && h == 0.0) return *this;
  ITalvoRenderer2D* renderer = TalvoEngine::GetRenderer2D();
  if (!renderer) return *this;
  detail::Scratch& b = detail::scratch();
  // The outline is moved to the middle of the band, since the line is drawn around it. Inner 2 and
  // outer 4 give an offset of 1 and a thickness of 6, which reaches from 2 inside the edge to 4
  // outside.
  detail::roundRectOutlineInto(*this, (outer - inner) / 2.0, renderer->getMaxScaling(), b.arc, b.outline);
  renderer->addLineString(b.outline.data(), static_cast<uint32>(b.outline.size()), none,
                          static_cast<float>(inner + outer), color, true);
  return *this;
}

// The arcs are built for the scaling at the time of the call, so a polygon kept across a change of
// scaling keeps its old detail. An effective radius of 0 or less gives an empty polygon.
Polygon RoundRect::asPolygon() const {
  if (detail::effectiveRadius(*this) <= 0.0) return {};
  return detail::fanPolygon(*this, detail::roundRectOutline(*this, 0.0, detail::maxScaling()));
}

Polygon RoundRect::asPolygonTopRounded() const {
  if (detail::effectiveRadius(*this) <= 0.0) return {};
  return detail::fanPolygon(*this, detail::topRoundedOutline(*this, 0.0, detail::maxScaling()));
}

} // namespace tlv
