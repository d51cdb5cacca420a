/*
 * Keeps the clipboard in memory, with kind_ deciding which of the stored text, image or paths
 * counts as its content. Each method takes the mutex, and each change of content raises the
 * sequence number, so a reader can notice it by comparing numbers.
 */
#include "platform/ui/fake/FakeClipboard.hpp"

namespace tlv::platform::ui {

ClipboardKind FakeClipboard::kind() {
  std::lock_guard lock(mutex_);
  return kind_;
}

std::optional<String> FakeClipboard::text() {
  std::lock_guard lock(mutex_);
  if (kind_ != ClipboardKind::Text) return std::nullopt;
  return text_;
}

Image FakeClipboard::image() {
  std::lock_guard lock(mutex_);
  // An image left from before a later setText is not handed out, as kind_ no longer names it.
  return kind_ == ClipboardKind::Image ? image_ : Image{};
}

std::optional<std::vector<String>> FakeClipboard::filePaths() {
  std::lock_guard lock(mutex_);
  if (kind_ != ClipboardKind::FilePaths) return std::nullopt;
  return paths_;
}

bool FakeClipboard::setText(const String& text) {
  std::lock_guard lock(mutex_);
  // Older images and paths stay stored but are hidden by the kind.
  kind_ = ClipboardKind::Text;
  text_ = text;
  ++sequence_;
  return true;
}

bool FakeClipboard::setImage(const Image& image) {
  std::lock_guard lock(mutex_);
  kind_ = ClipboardKind::Image;
  image_ = image;
  // Makes the stored copy opaque, keeping to the contract that alpha is not preserved.
  for (std::int32_t i = 0; i < static_cast<std::int32_t>(image_.width() * image_.height()); ++i)
    image_.data()[i].a = 255;
  ++sequence_;
  return true;
}

bool FakeClipboard::clear() {
  std::lock_guard lock(mutex_);
  kind_ = ClipboardKind::Empty;
  text_.clear();
  image_ = Image{};
  paths_.clear();
  ++sequence_;
  return true;
}

std::uint32_t FakeClipboard::sequence() {
  std::lock_guard lock(mutex_);
  return sequence_;
}

void FakeClipboard::setFilePaths(std::vector<String> paths) {
  std::lock_guard lock(mutex_);
  kind_ = ClipboardKind::FilePaths;
  paths_ = std::move(paths);
  ++sequence_;
}

void FakeClipboard::reset() {
  std::lock_guard lock(mutex_);
  kind_ = ClipboardKind::Empty;
  text_.clear();
  image_ = Image{};
  paths_.clear();
  sequence_ = 0;
}

} // namespace tlv::platform::ui
