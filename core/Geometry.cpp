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
  if (hw >= dx || hh >= dy) return true;
  return c.r * c.r >= (dx - hw) * (dx - hw) + (dy - hh) * (dy - hh);
}

namespace {
detail::PointerInputHooks pointerInput;
detail::CircleDrawHook circleDraw = nullptr;
} // namespace

void detail::setCircleDrawHook(CircleDrawHook hook) noexcept { circleDraw = hook; }

void detail::setPointerInputHooks(const PointerInputHooks& hooks) noexcept { pointerInput = hooks; }

bool Circle::leftClicked() const {
  // The cursor is read only when the button went down.
  if (!pointerInput.leftClicked || !pointerInput.leftClicked()) return false;
  return pointerInput.cursorPosF && contains(pointerInput.cursorPosF());
}

const Circle& Circle::draw(const Color& color) const {
  if (circleDraw) circleDraw(static_cast<float>(x), static_cast<float>(y), static_cast<float>(r), 0, color);
  return *this;
}

} // namespace tlv
