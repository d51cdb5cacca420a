#include "media/CMF.hpp"

namespace tlv {

bool CMF::init() { return true; }

} // namespace tlv
