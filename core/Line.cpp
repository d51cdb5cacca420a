/*
 * Draws a segment by handing its ends, narrowed to float, to the 2D renderer; without a renderer
 * nothing is drawn.
 */
#include "core/Line.hpp"

#include "app/TalvoEngine.hpp"
#include "graphics/CD3D11Renderer2D.hpp"

namespace tlv {

const Line& Line::draw(const Color& color) const {
  if (ITalvoRenderer2D* renderer = TalvoEngine::GetRenderer2D())
    renderer->addLine({static_cast<float>(begin.x), static_cast<float>(begin.y)},
                      {static_cast<float>(end.x), static_cast<float>(end.y)}, 1.0f, {color, color});
  return *this;
}

} // namespace tlv
