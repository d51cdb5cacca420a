#include "app/CClipboard.hpp"

namespace tlv {

bool CClipboard::init() { return true; }

} // namespace tlv
