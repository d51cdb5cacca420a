/*
 * Passes clipboard requests to the back end that init obtains, adjusting the data on the way: text
 * goes through the code page in both directions, images read become opaque and file paths become
 * full paths. Without a back end, reads give empty values and writes do nothing. The functions in
 * the Clipboard namespace look the component up on every call and answer the same way when there
 * is none.
 */
#include "app/CClipboard.hpp"

#include "app/CWindow.hpp"
#include "core/TextConversion.hpp"
#include "platform/ui/Backend.hpp"
#include "services/TalvoEngine.hpp"

namespace tlv {

namespace {
// Clipboard text travels in the system's multibyte code page, which substitutes what it lacks.
String throughCodePage(const String& text) { return Widen(Narrow(text)); }
} // namespace

CClipboard::CClipboard() = default;

CClipboard::~CClipboard() = default;

bool CClipboard::init() {
  if (ITalvoWindow* window = TalvoEngine::GetWindow()) windowHandle_ = window->getHandle();
  backend_ = platform::ui::CurrentBackend().createClipboard();
  // Taken as the starting point, so what was on the clipboard before init does not count as a
  // change.
  lastSequenceNumber_ = backend_ ? backend_->sequence() : 0;
  return true;
}

ClipboardContent CClipboard::getContentKind() {
  if (!backend_) return ClipboardContent::Empty;
  // A plain cast: the back end's numbers must match the values of ClipboardContent.
  return static_cast<ClipboardContent>(backend_->kind());
}

String CClipboard::getText() {
  if (!backend_) return {};
  const std::optional<String> text = backend_->text();
  return text ? throughCodePage(*text) : String{};
}

Image CClipboard::getImage() {
  if (!backend_) return {};
  Image image = backend_->image();
  // Alpha is overwritten in every pixel, so transparency in the copied image is lost.
  for (int32 y = 0; y < image.height(); ++y)
    for (int32 x = 0; x < image.width(); ++x) image[y][x].a = 255;
  return image;
}

Array<FilePath> CClipboard::getFilePaths() {
  filePaths_.clear();
  if (!backend_) return filePaths_;
  if (const auto paths = backend_->filePaths())
    for (const String& p : *paths) filePaths_.push_back(FileSystem::FullPath(p));
  return filePaths_;
}

void CClipboard::setText(const String& text) {
  // Converted before storing too, so other programs receive the same substituted characters that
  // getText would return.
  if (backend_) backend_->setText(throughCodePage(text));
}

void CClipboard::setImage(const Image& image) {
  if (backend_) backend_->setImage(image);
}

void CClipboard::clear() {
  if (backend_) backend_->clear();
}

// Asking consumes the change: with 7 remembered and the back end at 9, the first call stores 9 and
// returns true, the next returns false. Several changes between two calls therefore count as one.
bool CClipboard::hasChanged() {
  if (!backend_) return false;
  const uint32 sequence = backend_->sequence();
  if (sequence == lastSequenceNumber_) return false;
  lastSequenceNumber_ = sequence;
  return true;
}

namespace Clipboard {

namespace {
ITalvoClipboard* component() { return TalvoEngine::GetClipboard(); }
} // namespace

ClipboardContent GetContentKind() { return component() ? component()->getContentKind() : ClipboardContent::Empty; }
String GetText() { return component() ? component()->getText() : String{}; }
Image GetImage() { return component() ? component()->getImage() : Image{}; }
Array<FilePath> GetFilePaths() { return component() ? component()->getFilePaths() : Array<FilePath>{}; }
void SetText(const String& text) {
  if (ITalvoClipboard* c = component()) c->setText(text);
}
void SetImage(const Image& image) {
  if (ITalvoClipboard* c = component()) c->setImage(image);
}
void Clear() {
  if (ITalvoClipboard* c = component()) c->clear();
}
bool HasChanged() { return component() && component()->hasChanged(); }

} // namespace Clipboard

} // namespace tlv
