#include "input/CCursor.hpp"

namespace tlv {

bool CCursor::init() { return true; }
void CCursor::draw() {}

} // namespace tlv
