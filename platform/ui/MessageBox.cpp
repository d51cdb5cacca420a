#include "platform/ui/MessageBox.hpp"

#include <atomic>

#include "app/Logger.hpp"

namespace tlv::platform::ui {

namespace {
std::atomic<Backend*> installed{nullptr};
}

std::int32_t DefaultButton(std::uint32_t style) {
  static const std::vector<std::int32_t> buttons[] = {
      {IDOK}, {IDOK, IDCANCEL}, {IDABORT, IDRETRY, IDIGNORE}, {IDYES, IDNO, IDCANCEL},
      {IDYES, IDNO}, {IDRETRY, IDCANCEL}, {IDCANCEL, IDTRYAGAIN, IDCONTINUE},
  };
  const std::uint32_t type = style & 0xF;
  const auto& set = type < std::size(buttons) ? buttons[type] : buttons[0];
  const std::size_t index = (style >> 8) & 0xF;
  return index < set.size() ? set[index] : set[0];
}

std::int32_t NoDisplayBackend::messageBox(const MessageBoxRequest& request) {
  Logger::Write(LogLevel::Info, Format(u"MessageBox [", request.caption, u"] ", request.text));
  return DefaultButton(request.style);
}

void ScriptedBackend::queueResult(std::int32_t result) {
  std::lock_guard lock(mutex_);
  results_.push_back(result);
}

std::int32_t ScriptedBackend::messageBox(const MessageBoxRequest& request) {
  std::lock_guard lock(mutex_);
  requests_.push_back(request);
  if (results_.empty()) return DefaultButton(request.style);
  const std::int32_t r = results_.front();
  results_.pop_front();
  return r;
}

std::vector<MessageBoxRequest> ScriptedBackend::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

Backend& CurrentBackend() {
  if (Backend* b = installed.load()) return *b;
  static NoDisplayBackend noDisplay;
  return noDisplay;
}

ScopedBackend::ScopedBackend(Backend& backend) : previous_(installed.exchange(&backend)) {}

ScopedBackend::~ScopedBackend() { installed.store(previous_); }

std::int32_t ShowMessageBox(const MessageBoxRequest& request) { return CurrentBackend().messageBox(request); }

} // namespace tlv::platform::ui
