#include "audio/CFFT.hpp"

namespace tlv {

bool CFFT::init() { return true; }

} // namespace tlv
