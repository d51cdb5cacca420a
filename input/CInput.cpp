#include "input/CInput.hpp"

namespace tlv {

bool CInput::init() { return true; }
void CInput::update() {}
void CInput::setTransform(const Mat3x2& transform) { cursor_.transform = transform; }

} // namespace tlv
