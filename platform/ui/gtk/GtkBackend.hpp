#pragma once
// The GTK 3 back end of message boxes, dialogs and the clipboard.
#include "platform/ui/Backend.hpp"

namespace tlv::platform::ui {

// Window thread: the GTK back end when GTK is up, else null.
Backend* GtkBackendIfAvailable();
std::unique_ptr<Backend> CreateGtkBackend();
// Window thread: GTK's clipboard when GTK is up, else null.
std::unique_ptr<ClipboardBackend> CreateGtkClipboard();

// The buttons of a style's set with their results, in order.
std::vector<std::int32_t> ButtonsOfStyle(std::uint32_t style);
// Whether a box may be closed without a button (Escape, the close control): only a set with
// Cancel, or of one button.
bool Dismissable(std::uint32_t style);
// The result of closing a dismissable box: Cancel, or the one button.
std::int32_t ClosedResult(std::uint32_t style);

} // namespace tlv::platform::ui
