#pragma once
// tlv::Cursor: the mouse cursor as the game sees it.
#include "core/Mat3x2.hpp"

namespace tlv::Cursor {

// The current cursor transform.
const Mat3x2& GetTransform();
void SetTransform(const Mat3x2& transform);

} // namespace tlv::Cursor
