#include "render3d/CD3D11ShadowRenderer.hpp"

namespace tlv {

bool CD3D11ShadowRenderer::init() { return true; }

} // namespace tlv
