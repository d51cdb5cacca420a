#include "input/CInput.hpp"

namespace tlv {

bool CInput::init() { return true; }
void CInput::update() {}

} // namespace tlv
