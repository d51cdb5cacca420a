#pragma once
// The fake back end of boxes and dialogs (TLV_UI_BACKEND=fake).
#include <deque>
#include <mutex>
#include <vector>

#include "platform/ui/Backend.hpp"
#include "platform/ui/fake/FakeClipboard.hpp"

namespace tlv::platform::ui {

// Records every request and answers the queued results (boxes: else the
// default button; dialogs: else nothing, as if cancelled). Every clipboard it hands out is a
// view of its one in-memory clipboard.
class FakeBackend final : public Backend {
public:
  // The fake that TLV_UI_BACKEND=fake selects, emptied of what earlier users left in it.
  static FakeBackend& Fresh();
  void reset();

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

  std::unique_ptr<ClipboardBackend> createClipboard() override;
  FakeClipboard& clipboard() { return clipboard_; }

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
  FakeClipboard clipboard_;
};

} // namespace tlv::platform::ui
