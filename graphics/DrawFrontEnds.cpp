#include "graphics/DrawFrontEnds.hpp"

#include "app/TalvoEngine.hpp"
#include "core/RoundRect.hpp"
#include "graphics/CD3D11Renderer2D.hpp"

namespace tlv::detail {

namespace {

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
  const double a = blurRadius * 0.5 + spread;
  const double X = rect.x + offset.x - a, Y = rect.y + offset.y - a;
  const double W = rect.w + 2.0 * a, H = rect.h + 2.0 * a;
  const double m = std::min({W / 2.0, H / 2.0, blurRadius});
  NineSlice(renderer->getBoxShadowTexture(), {X, X + m, X + W - m, X + W}, {Y, Y + m, Y + H - m, Y + H},
            {0.0f, 0.5f, 0.5f, 1.0f}, {0.0f, 0.5f, 0.5f, 1.0f}, Color(color));
}

const Rect& DrawShadow(const Rect& rect, const Vec2& offset, double blurRadius, double spread, const ColorF& color) {
  DrawShadow(static_cast<RectF>(rect), offset, blurRadius, spread, color);
  return rect;
}

TextureRegion ScaleRegion(const TextureRegion& region, const Vec2& factors) {
  return {region.texture, region.uvRect, {region.size.x * factors.x, region.size.y * factors.y}};
}

} // namespace tlv::detail

namespace tlv {

const Rect& Rect::draw(const Color& topLeft, const Color& topRight, const Color& bottomRight,
                       const Color& bottomLeft) const {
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

} // namespace tlv
