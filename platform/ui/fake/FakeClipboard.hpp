#pragma once
// The fake back end's clipboard: kept in memory, with a hand for what another program would copy.
#include <mutex>

#include "platform/ui/Clipboard.hpp"

namespace tlv::platform::ui {

class FakeClipboard final : public ClipboardBackend {
public:
  ClipboardKind kind() override;
  std::optional<String> text() override;
  Image image() override;
  std::optional<std::vector<String>> filePaths() override;
  bool setText(const String& text) override;
  bool setImage(const Image& image) override;
  bool clear() override;
  std::uint32_t sequence() override;
  // As another program copying files would.
  void setFilePaths(std::vector<String> paths);
  // Empty, with the change count back at 0.
  void reset();

private:
  std::mutex mutex_;
  ClipboardKind kind_ = ClipboardKind::Empty;
  String text_;
  Image image_;
  std::vector<String> paths_;
  std::uint32_t sequence_ = 0;
};

} // namespace tlv::platform::ui
