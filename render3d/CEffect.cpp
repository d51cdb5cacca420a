#include "render3d/CEffect.hpp"

namespace tlv {

bool CEffect::init() { return true; }

} // namespace tlv
