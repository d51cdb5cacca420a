#include "app/CConfig.hpp"

namespace tlv {

bool CConfig::init() { return true; }

} // namespace tlv
