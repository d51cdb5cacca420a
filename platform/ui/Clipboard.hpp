#pragma once
// The narrow contract of a clipboard, handed out by the ui back end (Backend::createClipboard):
// GTK's (any thread may call; calls are carried to the window thread) or the fake's.
#include <cstdint>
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

} // namespace tlv::platform::ui
