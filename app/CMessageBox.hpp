#pragma once
// The message-box component (engine slot 19): boxes asked for on the user thread, shown on the
// window thread. Without a display a box is logged and answers its default button.
#include <mutex>

#include "app/MessageBox.hpp"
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

class CMessageBox : public ITalvoMessageBox {
public:
  int32 execute() override;
  int32 show(const String& title, const String& text, int32 style) override;

private:
  std::mutex mutex_;
  String title_;
  String text_;
  int32 style_ = 0;
};

} // namespace tlv
