#pragma once
// The message-box component's interface (engine slot 19): a box asked for on the user thread and
// shown on the window thread.
#include "core/String.hpp"

namespace tlv {

class ITalvoMessageBox {
public:
  virtual ~ITalvoMessageBox() = default;
  // Window thread: shows the stored box; its result.
  virtual int32 execute() = 0;
  // User thread: posts a box to the window thread and waits for its result.
  virtual int32 show(const String& title, const String& text, int32 style) = 0;
};

} // namespace tlv
