// The shapes' mouse tests: the left button's key test first, the cursor read only after it.
#include "core/Geometry.hpp"
#include "input/Cursor.hpp"
#include "input/Key.hpp"

namespace tlv {

bool Rect::leftClicked() const { return MouseL.clicked() && mouseOver(); }
bool Rect::leftPressed() const { return MouseL.pressed() && mouseOver(); }
bool Rect::leftReleased() const { return MouseL.released() && mouseOver(); }
bool Rect::mouseOver() const { return static_cast<RectF>(*this).contains(Cursor::PosF()); }
bool Circle::leftClicked() const { return MouseL.clicked() && contains(Cursor::PosF()); }

} // namespace tlv
