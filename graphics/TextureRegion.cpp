/*
 * Hands a texture part to the 2D renderer as one coloured rectangle at a given top-left corner,
 * and returns the area in doubles even when there is no renderer.
 */
#include "graphics/TextureRegion.hpp"

#include "graphics/CD3D11Renderer2D.hpp"
#include "services/TalvoEngine.hpp"

namespace tlv {

RectF TextureRegion::draw(double x, double y, const Color& color) const {
  if (ITalvoRenderer2D* renderer = TalvoEngine::GetRenderer2D())
    renderer->addTexturedRect(
        texture,
        {static_cast<float>(x), static_cast<float>(y), static_cast<float>(x + size.x), static_cast<float>(y + size.y)},
        uvRect, color);
  return {x, y, size.x, size.y};
}

RectF TextureRegion::draw(const Vec2& pos, const Color& color) const { return draw(pos.x, pos.y, color); }

} // namespace tlv
