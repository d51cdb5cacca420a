#include "graphics/CD3D11Renderer2D.hpp"

namespace tlv {

bool CD3D11Renderer2D::init() { return true; }

} // namespace tlv
