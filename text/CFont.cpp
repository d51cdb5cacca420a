#include "text/CFont.hpp"

namespace tlv {

bool CFont::init() { return true; }

} // namespace tlv
