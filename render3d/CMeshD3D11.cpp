#include "render3d/CMeshD3D11.hpp"

namespace tlv {

bool CMeshD3D11::init() { return true; }

} // namespace tlv
