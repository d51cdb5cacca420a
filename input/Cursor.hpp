#pragma once
// tlv::Cursor: the mouse cursor as the game sees it, in the current cursor-transform space.
#include "core/Geometry.hpp"
#include "core/Mat3x2.hpp"

namespace tlv::Cursor {

// The client position under the inverse cursor transform, truncated toward zero.
Point Pos();
Vec2 PosF();
// The cursor lies in the client area.
bool OnClientRect();
// The current cursor transform.
const Mat3x2& GetTransform();
// Makes `transform` current and empties the transform stack.
void SetTransform(const Mat3x2& transform);

} // namespace tlv::Cursor
