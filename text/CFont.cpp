#include "text/CFont.hpp"

namespace tlv {

bool CFont::init() { return true; }
void CFont::release(uint32) {}

} // namespace tlv
