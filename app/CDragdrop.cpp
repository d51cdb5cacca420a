#include "app/CDragdrop.hpp"

namespace tlv {

bool CDragdrop::init() { return true; }

} // namespace tlv
