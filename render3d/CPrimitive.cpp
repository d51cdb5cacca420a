#include "render3d/CPrimitive.hpp"

namespace tlv {

bool CPrimitive::init() { return true; }

} // namespace tlv
