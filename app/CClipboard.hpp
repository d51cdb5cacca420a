#pragma once
// The clipboard component (engine slot 20): text, an image or a list of files on the desktop's
// clipboard, and whether it changed.
#include <memory>

#include "app/Clipboard.hpp"
#include "core/Array.hpp"
#include "core/String.hpp"
#include "image/Image.hpp"
#include "io/FileSystem.hpp"

namespace tlv {

namespace platform::ui {
class ClipboardBackend;
}

class ITalvoClipboard {
public:
  virtual ~ITalvoClipboard() = default;
  virtual bool init() = 0;
  virtual ClipboardContent getContentKind() = 0;
  virtual String getText() = 0;
  virtual Image getImage() = 0;
  virtual Array<FilePath> getFilePaths() = 0;
  virtual void setText(const String& text) = 0;
  virtual void setImage(const Image& image) = 0;
  virtual void clear() = 0;
  // True once per change of the clipboard, this program's changes included.
  virtual bool hasChanged() = 0;
};

class CClipboard : public ITalvoClipboard {
public:
  CClipboard();
  ~CClipboard() override;

  // Takes the clipboard of the ui back end in use (none: every query answers empty).
  bool init() override;
  ClipboardContent getContentKind() override;
  String getText() override;
  Image getImage() override;
  Array<FilePath> getFilePaths() override;
  void setText(const String& text) override;
  void setImage(const Image& image) override;
  void clear() override;
  bool hasChanged() override;

private:
  std::unique_ptr<platform::ui::ClipboardBackend> backend_;
  const void* windowHandle_ = nullptr;
  Array<FilePath> filePaths_;
  uint32 lastSequenceNumber_ = 0;
};

} // namespace tlv
