#include "app/CAddon.hpp"

namespace tlv {

bool CAddon::update() { return true; }

} // namespace tlv
