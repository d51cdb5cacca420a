/*
 * Lets the user thread ask for a dialog that another thread shows. A request function stores its
 * arguments in members, posts a kind number through await and blocks; the matching execute
 * function reads those members, runs the back end's dialog and stores the result, which the
 * request then returns. The members have no lock of their own, so the exchange depends on the
 * notifier's post and poll, and on one request running at a time. A cancelled dialog gives none.
 */
#include "app/CDialog.hpp"

#include "app/CNotifier.hpp"
#include "app/CWindow.hpp"
#include "platform/os/Clock.hpp"
#include "platform/ui/Backend.hpp"
#include "services/TalvoEngine.hpp"

namespace tlv {

namespace {

// These numbers are the whole message to the notifier, so the code that serves a post must map
// them to the same dialogs.
constexpr int32 OpenKind = 2;
constexpr int32 SaveKind = 3;
constexpr int32 ColorKind = 4;
constexpr int32 FolderKind = 5;
constexpr int32 FontKind = 6;

// The filter as the system's filter form carries it: every line feed a NUL.
String systemFilter(const String& filter) {
  // For example, "Text\n*.txt" becomes "Text", a NUL and "*.txt". The length stays the same
  // because String can hold NULs inside.
  String out = filter;
  for (char16_t& c : out)
    if (c == u'\n') c = u'\0';
  return out;
}

// Back from the system's form to lines.
String filterLines(const String& systemForm) {
  String out = systemForm;
  for (char16_t& c : out)
    if (c == u'\0') c = u'\n';
  return out;
}

Optional<FilePath> fullPathOf(const std::optional<String>& chosen) {
  if (!chosen) return none;
  return FileSystem::FullPath(*chosen);
}

} // namespace

// The sixteen custom colours start out white.
CDialog::CDialog() { customColors_.fill(0x00FFFFFF); }

// Fails without a window handle, since the dialogs need an owner; the window must therefore exist
// before this runs.
bool CDialog::init() {
  ITalvoWindow* window = TalvoEngine::GetWindow();
  ownerWindow_ = window ? window->getHandle() : nullptr;
  return ownerWindow_ != nullptr;
}

// Blocks the caller for as long as the dialog is open. The poll runs every 25 milliseconds, so the
// answer may be noticed about that much later than it was given.
void CDialog::await(int32 kind) {
  ITalvoNotifier* notifier = TalvoEngine::GetNotifier();
  notifier->post(kind);
  while (!notifier->poll()) platform::PauseMilliseconds(25);
}

Optional<FilePath> CDialog::requestOpen(const String& filter, const String& title, const String& directory) {
  openTitle_ = title;
  openFilter_ = systemFilter(filter);
  // Only an empty directory is resolved here; a given one is passed on as written. requestFolder
  // resolves both.
  initialDirectory_ = directory.empty() ? FileSystem::FullPath(directory) : directory;
  await(OpenKind);
  return openResult_;
}

Optional<FilePath> CDialog::requestSave(const String& filter, const String& title, const String& directory) {
  saveTitle_ = title;
  saveFilter_ = systemFilter(filter);
  initialDirectory_ = directory.empty() ? FileSystem::FullPath(directory) : directory;
  await(SaveKind);
  return saveResult_;
}

Optional<Color> CDialog::requestColor() {
  await(ColorKind);
  return colorResult_;
}

Optional<FilePath> CDialog::requestFolder(const String& directory) {
  initialDirectory_ = FileSystem::FullPath(directory);
  await(FolderKind);
  return folderResult_;
}

Optional<FontDialogResult> CDialog::requestFont() {
  await(FontKind);
  return fontResult_;
}

void CDialog::executeOpen() {
  openResult_ = none;
  platform::ui::FileDialogRequest request;
  request.owner = ownerWindow_;
  request.title = openTitle_;
  // Turned back into lines because ParseFilter is given the line form, not the stored NUL form.
  request.filters = platform::ui::ParseFilter(filterLines(openFilter_));
  request.directory = initialDirectory_;
  openResult_ = fullPathOf(platform::ui::CurrentBackend().openFile(request));
}

void CDialog::executeSave() {
  saveResult_ = none;
  platform::ui::FileDialogRequest request;
  request.owner = ownerWindow_;
  request.title = saveTitle_;
  request.filters = platform::ui::ParseFilter(filterLines(saveFilter_));
  request.directory = initialDirectory_;
  request.confirmOverwrite = true;
  saveResult_ = fullPathOf(platform::ui::CurrentBackend().saveFile(request));
}

void CDialog::executeColor() {
  platform::ui::ColorDialogRequest request;
  request.initial = initialColor_;
  request.customColors = customColors_;
  const std::optional<uint32> chosen = platform::ui::CurrentBackend().chooseColor(request);
  // Copied back before the result is looked at, so custom colours edited in a cancelled dialog are
  // still there next time.
  customColors_ = request.customColors;
  if (!chosen) {
    colorResult_ = none;
    return;
  }
  // The dialog's colour with full alpha, whatever it showed.
  const uint32 c = *chosen;
  // Red sits in the lowest byte: 0x00FF8040 gives red 0x40, green 0x80 and blue 0xFF.
  colorResult_ = Color(static_cast<uint8>(c & 0xFF), static_cast<uint8>((c >> 8) & 0xFF),
                       static_cast<uint8>((c >> 16) & 0xFF), 255);
}

void CDialog::executeFolder() {
  folderResult_ = none;
  platform::ui::FolderDialogRequest request;
  request.directory = initialDirectory_;
  folderResult_ = fullPathOf(platform::ui::CurrentBackend().chooseFolder(request));
}

void CDialog::executeFont() {
  // Cleared first, so a cancelled dialog cannot return the font chosen in an earlier one.
  fontResult_ = none;
  platform::ui::FontDialogRequest request;
  request.face = u"メイリオ";
  request.pointSize = 12; // 16 pixels at 96 dots per inch
  const std::optional<platform::ui::FontChoice> chosen = platform::ui::CurrentBackend().chooseFont(request);
  if (!chosen) return;
  FontDialogResult result;
  result.name = chosen->face;
  // Whole points only: 105 tenths become 10.
  result.size = chosen->pointSizeTenths / 10;
  // The style is a bit set: a weight of 700 or more sets 1 and italic adds 2, so an italic of
  // weight 700 gives 3.
  int32 style = chosen->weight > 699 ? 1 : 0;
  if (chosen->italic) style |= 2;
  result.style = static_cast<FontStyle>(style);
  fontResult_ = result;
}

namespace Dialog {

namespace {
// Looked up on every call; while there is no dialog component, the functions below return none at
// once instead of waiting.
ITalvoDialog* component() { return TalvoEngine::GetDialog(); }
} // namespace

Optional<FilePath> GetOpenFileName(const String& filter, const String& title, const String& directory) {
  return component() ? component()->requestOpen(filter, title, directory) : Optional<FilePath>{};
}
Optional<FilePath> GetSaveFileName(const String& filter, const String& title, const String& directory) {
  return component() ? component()->requestSave(filter, title, directory) : Optional<FilePath>{};
}
Optional<Color> GetColor() { return component() ? component()->requestColor() : Optional<Color>{}; }
Optional<FilePath> GetFolder(const String& directory) {
  return component() ? component()->requestFolder(directory) : Optional<FilePath>{};
}
Optional<FontDialogResult> GetFont() { return component() ? component()->requestFont() : Optional<FontDialogResult>{}; }

} // namespace Dialog

} // namespace tlv
