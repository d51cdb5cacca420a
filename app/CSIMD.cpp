#include "app/CSIMD.hpp"

namespace tlv {

bool CSIMD::init() { return true; }

} // namespace tlv
