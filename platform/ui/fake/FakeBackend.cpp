/*
 * Stands in for a desktop with scripted answers: callers queue results, and each box or dialog
 * call records its request and takes the oldest queued answer. Boxes draw on one queue, the three
 * file and folder dialogs share another, and colours and fonts have their own. One mutex guards
 * the queues and records, while the clipboard locks itself. Nothing here blocks waiting for a
 * user.
 */
#include "platform/ui/fake/FakeBackend.hpp"

#include <cstdio>
#include <cstdlib>

namespace tlv::platform::ui {

namespace {

// A view of the fake's clipboard that the clipboard component may own.
class ClipboardView final : public ClipboardBackend {
public:
  explicit ClipboardView(FakeClipboard& clipboard) : clipboard_(clipboard) {}
  ClipboardKind kind() override { return clipboard_.kind(); }
  std::optional<String> text() override { return clipboard_.text(); }
  Image image() override { return clipboard_.image(); }
  std::optional<std::vector<String>> filePaths() override { return clipboard_.filePaths(); }
  bool setText(const String& text) override { return clipboard_.setText(text); }
  bool setImage(const Image& image) override { return clipboard_.setImage(image); }
  bool clear() override { return clipboard_.clear(); }
  std::uint32_t sequence() override { return clipboard_.sequence(); }

private:
  // Only a reference: the back end that owns the clipboard must outlive its views, and all views
  // see the same content.
  FakeClipboard& clipboard_;
};

} // namespace

FakeBackend& FakeBackend::Fresh() {
  auto* fake = dynamic_cast<FakeBackend*>(&CurrentBackend());
  if (!fake) {
    std::fprintf(stderr, "FakeBackend::Fresh: TLV_UI_BACKEND is not fake\n");
    std::abort();
  }
  fake->reset();
  return *fake;
}

void FakeBackend::reset() {
  std::lock_guard lock(mutex_);
  results_.clear();
  requests_.clear();
  paths_.clear();
  colors_.clear();
  fonts_.clear();
  fileRequests_.clear();
  folderRequests_.clear();
  colorRequests_.clear();
  fontRequests_.clear();
  // Takes the clipboard's own mutex while mutex_ is held, so the lock order is back end first,
  // then clipboard.
  clipboard_.reset();
}

std::unique_ptr<ClipboardBackend> FakeBackend::createClipboard() { return std::make_unique<ClipboardView>(clipboard_); }

void FakeBackend::queueResult(std::int32_t result) {
  std::lock_guard lock(mutex_);
  results_.push_back(result);
}

std::int32_t FakeBackend::messageBox(const MessageBoxRequest& request) {
  std::lock_guard lock(mutex_);
  requests_.push_back(request);
  // With nothing queued the box acts as if its default button was pressed: MB_YESNO with
  // MB_DEFBUTTON2 gives IDNO.
  if (results_.empty()) return DefaultButton(request.style);
  const std::int32_t r = results_.front();
  results_.pop_front();
  return r;
}

std::vector<MessageBoxRequest> FakeBackend::requests() const {
  std::lock_guard lock(mutex_);
  // Returns a copy made under the lock, so later calls do not change what the caller holds.
  return requests_;
}

void FakeBackend::queuePath(std::optional<String> path) {
  std::lock_guard lock(mutex_);
  // A queued nullopt is an answer too: it cancels one dialog and leaves the later entries for the
  // next ones.
  paths_.push_back(std::move(path));
}

void FakeBackend::queueColor(std::optional<std::uint32_t> colorref) {
  std::lock_guard lock(mutex_);
  colors_.push_back(colorref);
}

void FakeBackend::queueFont(std::optional<FontChoice> font) {
  std::lock_guard lock(mutex_);
  fonts_.push_back(std::move(font));
}

// The caller must already hold mutex_; it is not recursive, so locking here again would be an
// error. Open, save and folder dialogs take their paths from this one queue in call order.
std::optional<String> FakeBackend::nextPath() {
  if (paths_.empty()) return std::nullopt;
  std::optional<String> p = std::move(paths_.front());
  paths_.pop_front();
  return p;
}

std::optional<String> FakeBackend::openFile(const FileDialogRequest& request) {
  std::lock_guard lock(mutex_);
  fileRequests_.push_back(request);
  return nextPath();
}

std::optional<String> FakeBackend::saveFile(const FileDialogRequest& request) {
  std::lock_guard lock(mutex_);
  fileRequests_.push_back(request);
  return nextPath();
}

std::optional<String> FakeBackend::chooseFolder(const FolderDialogRequest& request) {
  std::lock_guard lock(mutex_);
  folderRequests_.push_back(request);
  return nextPath();
}

std::optional<std::uint32_t> FakeBackend::chooseColor(ColorDialogRequest& request) {
  std::lock_guard lock(mutex_);
  // Copied before the custom colours are updated, so the record shows the request as it came in.
  colorRequests_.push_back(request);
  if (colors_.empty()) return std::nullopt;
  const std::optional<std::uint32_t> c = colors_.front();
  colors_.pop_front();
  // Changes the caller's request, as the GTK dialog does, and only when a colour was chosen.
  if (c) RememberCustomColor(request.customColors, *c);
  return c;
}

std::optional<FontChoice> FakeBackend::chooseFont(const FontDialogRequest& request) {
  std::lock_guard lock(mutex_);
  fontRequests_.push_back(request);
  if (fonts_.empty()) return std::nullopt;
  std::optional<FontChoice> f = std::move(fonts_.front());
  fonts_.pop_front();
  return f;
}

std::vector<FileDialogRequest> FakeBackend::fileRequests() const {
  std::lock_guard lock(mutex_);
  return fileRequests_;
}

std::vector<FolderDialogRequest> FakeBackend::folderRequests() const {
  std::lock_guard lock(mutex_);
  return folderRequests_;
}

std::vector<ColorDialogRequest> FakeBackend::colorRequests() const {
  std::lock_guard lock(mutex_);
  return colorRequests_;
}

std::vector<FontDialogRequest> FakeBackend::fontRequests() const {
  std::lock_guard lock(mutex_);
  return fontRequests_;
}

} // namespace tlv::platform::ui
