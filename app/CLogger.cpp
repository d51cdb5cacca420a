#include "app/CLogger.hpp"

namespace tlv {

bool CLogger::init() { return true; }

} // namespace tlv
