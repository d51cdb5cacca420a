#pragma once
// Modal message boxes and dialogs: run on the window thread through the process's UI back end.
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

#include "core/String.hpp"
#include "platform/ui/Dialogs.hpp"

namespace tlv::platform::ui {

// Button sets and results, numbered as the engine's callers pass and expect them.
enum MessageBoxStyle : std::uint32_t {
  MB_OK = 0x0,
  MB_OKCANCEL = 0x1,
  MB_ABORTRETRYIGNORE = 0x2,
  MB_YESNOCANCEL = 0x3,
  MB_YESNO = 0x4,
  MB_RETRYCANCEL = 0x5,
  MB_CANCELTRYCONTINUE = 0x6,
  MB_ICONHAND = 0x10,
  MB_ICONQUESTION = 0x20,
  MB_ICONEXCLAMATION = 0x30,
  MB_ICONASTERISK = 0x40,
  MB_DEFBUTTON2 = 0x100,
  MB_DEFBUTTON3 = 0x200,
  MB_TOPMOST = 0x40000,
};
enum MessageBoxResult : std::int32_t {
  IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7, IDTRYAGAIN = 10, IDCONTINUE = 11,
};

// The result of pressing the style's default button.
std::int32_t DefaultButton(std::uint32_t style);

struct MessageBoxRequest {
  const void* owner = nullptr; // the owning window, null for none
  String text;
  String caption;
  std::uint32_t style = MB_OK;
};

// Every operation runs on the window thread and blocks it until the user is done; the dialogs
// answer nothing when cancelled, and back ends without them answer nothing at all.
class Backend {
public:
  virtual ~Backend() = default;
  virtual std::int32_t messageBox(const MessageBoxRequest& request) = 0;
  virtual std::optional<String> openFile(const FileDialogRequest&) { return std::nullopt; }
  virtual std::optional<String> saveFile(const FileDialogRequest&) { return std::nullopt; }
  virtual std::optional<String> chooseFolder(const FolderDialogRequest&) { return std::nullopt; }
  virtual std::optional<std::uint32_t> chooseColor(ColorDialogRequest&) { return std::nullopt; }
  virtual std::optional<FontChoice> chooseFont(const FontDialogRequest&) { return std::nullopt; }
};

// With no display: logs the box and answers its default button.
class NoDisplayBackend final : public Backend {
public:
  std::int32_t messageBox(const MessageBoxRequest& request) override;
};

// Test back end: records every request and answers the queued results (boxes: else the
// default button; dialogs: else nothing, as if cancelled).
class ScriptedBackend final : public Backend {
public:
  void queueResult(std::int32_t result);
  std::int32_t messageBox(const MessageBoxRequest& request) override;
  std::vector<MessageBoxRequest> requests() const;

  void queuePath(std::optional<String> path);
  void queueColor(std::optional<std::uint32_t> colorref);
  void queueFont(std::optional<FontChoice> font);
  std::optional<String> openFile(const FileDialogRequest& request) override;
  std::optional<String> saveFile(const FileDialogRequest& request) override;
  std::optional<String> chooseFolder(const FolderDialogRequest& request) override;
  std::optional<std::uint32_t> chooseColor(ColorDialogRequest& request) override;
  std::optional<FontChoice> chooseFont(const FontDialogRequest& request) override;
  std::vector<FileDialogRequest> fileRequests() const;
  std::vector<FolderDialogRequest> folderRequests() const;
  std::vector<ColorDialogRequest> colorRequests() const;
  std::vector<FontDialogRequest> fontRequests() const;

private:
  std::optional<String> nextPath();

  mutable std::mutex mutex_;
  std::deque<std::int32_t> results_;
  std::vector<MessageBoxRequest> requests_;
  std::deque<std::optional<String>> paths_;
  std::deque<std::optional<std::uint32_t>> colors_;
  std::deque<std::optional<FontChoice>> fonts_;
  std::vector<FileDialogRequest> fileRequests_;
  std::vector<FolderDialogRequest> folderRequests_;
  std::vector<ColorDialogRequest> colorRequests_;
  std::vector<FontDialogRequest> fontRequests_;
};

// The process's back end: an installed one, else GTK when a display can be opened (window
// thread), else the no-display one.
Backend& CurrentBackend();

class ScopedBackend {
public:
  explicit ScopedBackend(Backend& backend);
  ~ScopedBackend();
  ScopedBackend(const ScopedBackend&) = delete;
  ScopedBackend& operator=(const ScopedBackend&) = delete;

private:
  Backend* previous_;
};

std::int32_t ShowMessageBox(const MessageBoxRequest& request);

} // namespace tlv::platform::ui
