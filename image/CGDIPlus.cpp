#include "image/CGDIPlus.hpp"

namespace tlv {

bool CGDIPlus::init() { return true; }

} // namespace tlv
