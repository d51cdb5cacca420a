#pragma once
// Message boxes as the game asks for them: tlv::MessageBox::Show.
#include "core/String.hpp"

namespace tlv {

namespace MessageBox {
// Shows a box from the user thread and waits for the button pressed (1 OK, 2 Cancel, 6 Yes,
// 7 No, ...). `style` takes the button set, icon and default-button bits.
int32 Show(const String& text, const String& caption = u"", int32 style = 0);
} // namespace MessageBox

} // namespace tlv
