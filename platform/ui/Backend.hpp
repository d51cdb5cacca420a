#pragma once
// The narrow contract of the message-box, dialog and clipboard back ends, and the table they are
// chosen from: TLV_UI_BACKEND=<name> picks one by name, else the first entry that starts.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "platform/BackendChoice.hpp"
#include "platform/ui/Clipboard.hpp"
#include "platform/ui/Dialogs.hpp"
#include "platform/ui/MessageBox.hpp"

namespace tlv::platform::ui {

// Every box and dialog runs on the window thread and blocks it until the user is done; the
// dialogs answer nothing when cancelled, and back ends without them answer nothing at all. A back
// end without a clipboard hands out none.
class Backend {
public:
  virtual ~Backend() = default;
  virtual std::int32_t messageBox(const MessageBoxRequest& request) = 0;
  virtual std::optional<String> openFile(const FileDialogRequest&) { return std::nullopt; }
  virtual std::optional<String> saveFile(const FileDialogRequest&) { return std::nullopt; }
  virtual std::optional<String> chooseFolder(const FolderDialogRequest&) { return std::nullopt; }
  virtual std::optional<std::uint32_t> chooseColor(ColorDialogRequest&) { return std::nullopt; }
  virtual std::optional<FontChoice> chooseFont(const FontDialogRequest&) { return std::nullopt; }
  // Window thread: a clipboard over this back end's desktop.
  virtual std::unique_ptr<ClipboardBackend> createClipboard() { return nullptr; }
};

// `create` answers null when the back end cannot start here (GTK without a display, or off the
// window thread).
using BackendEntry = platform::BackendEntry<Backend>;

// gtk, null, fake: the automatic choice never goes past null.
std::span<const BackendEntry> Backends();

// The back end of this moment: the installed double, else by the rule. A name that no entry has, or whose back end does
// not start, is logged once and answers every box with 0 (failure) and every dialog with nothing. Back ends picked by
// name stay for the process, one instance per name.
Backend& CurrentBackend();

} // namespace tlv::platform::ui
