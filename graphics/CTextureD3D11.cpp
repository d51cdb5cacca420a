#include "graphics/CTextureD3D11.hpp"

namespace tlv {

bool CTextureD3D11::init() { return true; }

} // namespace tlv
