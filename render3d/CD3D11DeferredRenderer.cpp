#include "render3d/CD3D11DeferredRenderer.hpp"

namespace tlv {

bool CD3D11DeferredRenderer::init() { return true; }

} // namespace tlv
