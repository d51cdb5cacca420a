/*
 * Carries a message box from the thread that asks for it to the window thread: show() stores the
 * box, posts kind 1 and polls every 25 ms for the answer, while execute() opens it.
 */
#include "app/CMessageBox.hpp"

#include "app/CNotifier.hpp"
#include "app/CWindow.hpp"
#include "platform/os/Clock.hpp"
#include "platform/ui/MessageBox.hpp"
#include "services/TalvoEngine.hpp"

namespace tlv {

int32 CMessageBox::execute() {
  platform::ui::MessageBoxRequest request;
  {
    // Held only for the copy, so the mutex is free while the box is open.
    std::lock_guard lock(mutex_);
    request.text = text_;
    request.caption = title_;
    request.style = static_cast<uint32>(style_);
  }
  if (ITalvoWindow* window = TalvoEngine::GetWindow()) request.owner = window->getHandle();
  return platform::ui::ShowMessageBox(request);
}

int32 CMessageBox::show(const String& title, const String& text, int32 style) {
  {
    std::lock_guard lock(mutex_);
    title_ = title;
    text_ = text;
    style_ = style;
  }
  ITalvoNotifier* notifier = TalvoEngine::GetNotifier();
  // Posted after the fields are stored, because the request may be picked up at once.
  notifier->post(1);
  for (;;) {
    if (const auto result = notifier->poll()) return *result;
    platform::PauseMilliseconds(25);
  }
}

namespace MessageBox {

int32 Show(const String& text, const String& caption, int32 style) {
  ITalvoMessageBox* box = TalvoEngine::GetMessageBox();
  return box ? box->show(caption, text, style) : 0;
}

} // namespace MessageBox

} // namespace tlv
