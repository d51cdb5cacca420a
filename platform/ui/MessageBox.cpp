#include "platform/ui/MessageBox.hpp"

#include <atomic>

#include "app/Logger.hpp"
#include "platform/ui/GtkBackend.hpp"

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

void ScriptedBackend::queuePath(std::optional<String> path) {
  std::lock_guard lock(mutex_);
  paths_.push_back(std::move(path));
}

void ScriptedBackend::queueColor(std::optional<std::uint32_t> colorref) {
  std::lock_guard lock(mutex_);
  colors_.push_back(colorref);
}

void ScriptedBackend::queueFont(std::optional<FontChoice> font) {
  std::lock_guard lock(mutex_);
  fonts_.push_back(std::move(font));
}

std::optional<String> ScriptedBackend::nextPath() {
  if (paths_.empty()) return std::nullopt;
  std::optional<String> p = std::move(paths_.front());
  paths_.pop_front();
  return p;
}

std::optional<String> ScriptedBackend::openFile(const FileDialogRequest& request) {
  std::lock_guard lock(mutex_);
  fileRequests_.push_back(request);
  return nextPath();
}

std::optional<String> ScriptedBackend::saveFile(const FileDialogRequest& request) {
  std::lock_guard lock(mutex_);
  fileRequests_.push_back(request);
  return nextPath();
}

std::optional<String> ScriptedBackend::chooseFolder(const FolderDialogRequest& request) {
  std::lock_guard lock(mutex_);
  folderRequests_.push_back(request);
  return nextPath();
}

std::optional<std::uint32_t> ScriptedBackend::chooseColor(ColorDialogRequest& request) {
  std::lock_guard lock(mutex_);
  colorRequests_.push_back(request);
  if (colors_.empty()) return std::nullopt;
  const std::optional<std::uint32_t> c = colors_.front();
  colors_.pop_front();
  if (c) RememberCustomColor(request.customColors, *c);
  return c;
}

std::optional<FontChoice> ScriptedBackend::chooseFont(const FontDialogRequest& request) {
  std::lock_guard lock(mutex_);
  fontRequests_.push_back(request);
  if (fonts_.empty()) return std::nullopt;
  std::optional<FontChoice> f = std::move(fonts_.front());
  fonts_.pop_front();
  return f;
}

std::vector<FileDialogRequest> ScriptedBackend::fileRequests() const {
  std::lock_guard lock(mutex_);
  return fileRequests_;
}

std::vector<FolderDialogRequest> ScriptedBackend::folderRequests() const {
  std::lock_guard lock(mutex_);
  return folderRequests_;
}

std::vector<ColorDialogRequest> ScriptedBackend::colorRequests() const {
  std::lock_guard lock(mutex_);
  return colorRequests_;
}

std::vector<FontDialogRequest> ScriptedBackend::fontRequests() const {
  std::lock_guard lock(mutex_);
  return fontRequests_;
}

Backend& CurrentBackend() {
  if (Backend* b = installed.load()) return *b;
  if (Backend* gtk = GtkBackendIfAvailable()) return *gtk;
  static NoDisplayBackend noDisplay;
  return noDisplay;
}

ScopedBackend::ScopedBackend(Backend& backend) : previous_(installed.exchange(&backend)) {}

ScopedBackend::~ScopedBackend() { installed.store(previous_); }

std::int32_t ShowMessageBox(const MessageBoxRequest& request) { return CurrentBackend().messageBox(request); }

} // namespace tlv::platform::ui
