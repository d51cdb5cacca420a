#include "graphics/CD3D11Shader.hpp"

namespace tlv {

bool CD3D11Shader::init() { return true; }

} // namespace tlv
