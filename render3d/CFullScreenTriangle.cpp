#include "render3d/CFullScreenTriangle.hpp"

namespace tlv {

bool CFullScreenTriangle::init() { return true; }

} // namespace tlv
