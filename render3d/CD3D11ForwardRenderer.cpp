#include "render3d/CD3D11ForwardRenderer.hpp"

namespace tlv {

bool CD3D11ForwardRenderer::init() { return true; }

} // namespace tlv
