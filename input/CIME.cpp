#include "input/CIME.hpp"

namespace tlv {

bool CIME::init() { return true; }

} // namespace tlv
