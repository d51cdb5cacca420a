#pragma once
// The message-box component (engine slot 19): boxes asked for on the user thread, shown on the
// window thread. Without a display a box is logged and answers its default button.
#include <mutex>

#include "app/MessageBox.hpp"
#include "core/String.hpp"
#include "services/ITalvoMessageBox.hpp"

namespace tlv {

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
