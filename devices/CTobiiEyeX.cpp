#include "devices/CTobiiEyeX.hpp"

namespace tlv {

void CTobiiEyeX::update() {}

} // namespace tlv
