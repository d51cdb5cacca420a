#pragma once
// The desktop clipboard: GTK's on the window thread (any thread may call; calls are carried
// there), or one kept in the process when there is no display.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "core/String.hpp"
#include "image/Image.hpp"

namespace tlv::platform::ui {

enum class ClipboardKind : std::int32_t { Empty = 0, Text = 1, Image = 2, FilePaths = 3 };

class ClipboardBackend {
public:
  virtual ~ClipboardBackend() = default;
  // The first of text, image and file list that the clipboard holds.
  virtual ClipboardKind kind() = 0;
  virtual std::optional<String> text() = 0;
  // Straight RGBA; empty when the clipboard holds no image.
  virtual Image image() = 0;
  virtual std::optional<std::vector<String>> filePaths() = 0;
  virtual bool setText(const String& text) = 0;
  // Colours only: the alpha is not kept.
  virtual bool setImage(const Image& image) = 0;
  // Leaves the clipboard holding nothing.
  virtual bool clear() = 0;
  // Counts every change of the clipboard's content, this program's included.
  virtual std::uint32_t sequence() = 0;
};

class MemoryClipboard final : public ClipboardBackend {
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

private:
  std::mutex mutex_;
  ClipboardKind kind_ = ClipboardKind::Empty;
  String text_;
  Image image_;
  std::vector<String> paths_;
  std::uint32_t sequence_ = 0;
};

// Window thread: GTK's clipboard when GTK is up, else a memory one.
std::unique_ptr<ClipboardBackend> CreateClipboardBackend();

} // namespace tlv::platform::ui
