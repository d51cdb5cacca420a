/*
 * Passes a sprite and its texture to the 2D renderer; without a renderer nothing happens.
 */
#include "graphics/Sprite.hpp"

#include "graphics/CD3D11Renderer2D.hpp"
#include "services/TalvoEngine.hpp"

namespace tlv {

void Sprite::draw(const Texture& texture) const {
  if (ITalvoRenderer2D* renderer = TalvoEngine::GetRenderer2D())
    renderer->addSprite(Optional<Texture>(texture), *this, none, none);
}

} // namespace tlv
