#include "graphics/CD3D11InputLayout.hpp"

namespace tlv {

bool CD3D11InputLayout::init() { return true; }

} // namespace tlv
