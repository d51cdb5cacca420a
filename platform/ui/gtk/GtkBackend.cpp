/*
 * Shows message boxes and the file, folder, colour and font dialogs with GTK 3 on the window
 * thread. ToolkitAvailable brings GTK up once and registers PumpToolkit as idle work, which
 * handles GTK's events between dialogs. Each dialog is built, handed to runModal, which iterates
 * GTK's main context until an accepted response, and then read for the user's choice before it is
 * destroyed. While a dialog runs, a timer drives the window thread's pump, and g_modalDepth keeps
 * PumpToolkit from iterating GTK as well.
 */
#include "platform/ui/gtk/GtkBackend.hpp"

#include <gtk/gtk.h>

#include <algorithm>
#include <cassert>
#include <functional>
#include <memory>
#include <optional>

#include "core/TextConversion.hpp"
#include "platform/ui/Toolkit.hpp"
#include "platform/window/CallQueue.hpp"
#include "platform/window/PumpObserver.hpp"
#include "platform/window/sdl/SdlWindow.hpp"

namespace tlv::platform::ui {

namespace {

// The number of runModal calls in progress. It is a count and not a flag because work run by the
// nested pump may open another dialog.
int g_modalDepth = 0;
bool g_up = false; // GTK was brought up (window thread)

// Destroys a dialog on every way out of its function, cancelled ones included.
struct WidgetDeleter {
  void operator()(GtkWidget* w) const {
    if (w) gtk_widget_destroy(w);
  }
};
using WidgetPtr = std::unique_ptr<GtkWidget, WidgetDeleter>;

struct GFreeDeleter {
  void operator()(void* p) const { g_free(p); }
};
using GString8 = std::unique_ptr<char, GFreeDeleter>;

// Timer callback of runModal; G_SOURCE_CONTINUE keeps it firing until runModal removes the source.
gboolean pumpWindowThread(gpointer) {
  window::PumpNested();
  return G_SOURCE_CONTINUE;
}

// Runs a dialog modally while the window thread's pump and call queue keep going, until a
// response that `accepts` takes; the first such response is the answer, whatever comes in the
// same pass after it. Closing the dialog answers GTK_RESPONSE_DELETE_EVENT and destroys nothing.
gint runModal(
    GtkWidget* dialog, const std::function<bool(gint)>& accepts = [](gint) { return true; }) {
  assert(window::OnWindowThread());
  // Lives on this stack frame and the response handler holds its address, so that handler must be
  // disconnected before the function returns.
  struct Answer {
    const std::function<bool(gint)>& accepts;
    std::optional<gint> response;
  } answer{accepts, std::nullopt};
  const gulong onResponse = g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog*, gint id, gpointer data) {
                                               auto* a = static_cast<Answer*>(data);
                                               if (!a->response && a->accepts(id)) a->response = id;
                                             }),
                                             &answer);
  // Returning TRUE stops GTK's default handling of the close, which would destroy a widget that is
  // still in use here and in the caller.
  const gulong onDelete = g_signal_connect(
      dialog, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer) -> gboolean { return TRUE; }), nullptr);
  ++g_modalDepth;
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  // Fires about every 5 ms, which also wakes the blocking iteration below when GTK itself has
  // nothing to do.
  const guint timer = g_timeout_add(5, pumpWindowThread, nullptr);
  gtk_window_present(GTK_WINDOW(dialog));
  while (!answer.response) g_main_context_iteration(nullptr, TRUE);
  g_source_remove(timer);
  --g_modalDepth;
  g_signal_handler_disconnect(dialog, onResponse);
  g_signal_handler_disconnect(dialog, onDelete);
  // Hidden, not destroyed: callers still read the chosen file, colour or font from the dialog. The
  // pending events are then handled so that the hiding takes effect before the caller goes on.
  gtk_widget_hide(dialog);
  while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
  return *answer.response;
}

const char* buttonLabel(std::int32_t id) {
  switch (id) {
  case IDOK: return "OK";
  case IDCANCEL: return "キャンセル";
  case IDABORT: return "中止";
  case IDRETRY: return "再試行";
  case IDIGNORE: return "無視";
  case IDYES: return "はい";
  case IDNO: return "いいえ";
  case IDTRYAGAIN: return "再実行";
  case IDCONTINUE: return "続行";
  default: return "OK";
  }
}

GtkMessageType messageType(std::uint32_t style) {
  // Only bits 4 to 7 hold the icon: 0x40031 masks to 0x30, a warning. A style without an icon
  // gives GTK_MESSAGE_OTHER.
  switch (style & 0xF0) {
  case MB_ICONHAND: return GTK_MESSAGE_ERROR;
  case MB_ICONQUESTION: return GTK_MESSAGE_QUESTION;
  case MB_ICONEXCLAMATION: return GTK_MESSAGE_WARNING;
  case MB_ICONASTERISK: return GTK_MESSAGE_INFO;
  default: return GTK_MESSAGE_OTHER;
  }
}

std::string utf8(const String& s) { return ToUTF8(s); }

// Windows patterns match letters of either case, and "*.*" matches every name.
void addPattern(GtkFileFilter* filter, const String& pattern) {
  // As a GTK glob "*.*" would demand a dot and miss names such as "Makefile".
  if (pattern == u"*.*" || pattern == u"*") {
    gtk_file_filter_add_pattern(filter, "*");
    return;
  }
  // "*.Png" adds "*.Png", "*.png" and "*.PNG", while "*.png" adds only itself and "*.PNG". Only
  // ASCII letters change, so multi-byte UTF-8 characters stay intact.
  std::string p = utf8(pattern), lower = p, upper = p;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; });
  std::transform(upper.begin(), upper.end(), upper.begin(), [](char c) { return c >= 'a' && c <= 'z' ? c - 32 : c; });
  gtk_file_filter_add_pattern(filter, p.c_str());
  if (lower != p) gtk_file_filter_add_pattern(filter, lower.c_str());
  if (upper != p) gtk_file_filter_add_pattern(filter, upper.c_str());
}

// Shared by the open, save and folder dialogs, which differ in action, button label and default
// title. Anything but the accept button, closing included, gives nullopt.
std::optional<String> runFileChooser(const FileDialogRequest& request, GtkFileChooserAction action, const char* accept,
                                     const char* defaultTitle) {
  const std::string title = request.title.empty() ? std::string(defaultTitle) : utf8(request.title);
  WidgetPtr dialog(gtk_file_chooser_dialog_new(title.c_str(), nullptr, action, "キャンセル", GTK_RESPONSE_CANCEL,
                                               accept, GTK_RESPONSE_ACCEPT, nullptr));
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog.get());
  // The answer is read as a file name, which only local files have.
  gtk_file_chooser_set_local_only(chooser, TRUE);
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, request.confirmOverwrite ? TRUE : FALSE);
  for (const FileFilter& f : request.filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, utf8(f.description).c_str());
    for (const String& p : SplitPatterns(f.pattern)) addPattern(filter, p);
    // The chooser takes over the filter's floating reference, so it is not released here.
    gtk_file_chooser_add_filter(chooser, filter);
  }
  if (!request.directory.empty()) gtk_file_chooser_set_current_folder(chooser, utf8(request.directory).c_str());
  gtk_window_set_keep_above(GTK_WINDOW(dialog.get()), TRUE);
  if (runModal(dialog.get()) != GTK_RESPONSE_ACCEPT) return std::nullopt;
  // GTK allocates the name for the caller, hence the g_free deleter; it is null when nothing is
  // selected.
  GString8 name(gtk_file_chooser_get_filename(chooser));
  if (!name) return std::nullopt;
  return FromUTF8(name.get());
}

class GtkBackend final : public Backend {
public:
  std::unique_ptr<ClipboardBackend> createClipboard() override { return CreateGtkClipboard(); }
  std::int32_t messageBox(const MessageBoxRequest& request) override {
    // The text goes in as an argument of "%s", so a percent sign in it is shown and not read as a
    // format.
    WidgetPtr dialog(gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, messageType(request.style), GTK_BUTTONS_NONE,
                                            "%s", utf8(request.text).c_str()));
    gtk_window_set_title(GTK_WINDOW(dialog.get()), utf8(request.caption).c_str());
    gtk_window_set_keep_above(GTK_WINDOW(dialog.get()), TRUE);
    // The IDs serve directly as GTK response ids. They are positive and GTK's own are negative, so
    // a button can't be mistaken for a close.
    for (const std::int32_t id : ButtonsOfStyle(request.style))
      gtk_dialog_add_button(GTK_DIALOG(dialog.get()), buttonLabel(id), id);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog.get()), DefaultButton(request.style));
    const bool dismissable = Dismissable(request.style);
    // Without Cancel only a button answers: no close control, and the close that Escape and the
    // window manager ask for is no answer.
    if (!dismissable) gtk_window_set_deletable(GTK_WINDOW(dialog.get()), FALSE);
    const std::vector<std::int32_t> buttons = ButtonsOfStyle(request.style);
    const auto isButton = [&](gint response) {
      return std::find(buttons.begin(), buttons.end(), response) != buttons.end();
    };
    // For MB_YESNO a close response is refused and the loop goes on until Yes or No.
    const gint response = runModal(dialog.get(), [&](gint r) { return dismissable || isButton(r); });
    // Closing MB_YESNOCANCEL arrives as GTK_RESPONSE_DELETE_EVENT, which is no button, and becomes
    // IDCANCEL.
    return isButton(response) ? response : ClosedResult(request.style);
  }

  std::optional<String> openFile(const FileDialogRequest& request) override {
    return runFileChooser(request, GTK_FILE_CHOOSER_ACTION_OPEN, "開く", "開く");
  }

  std::optional<String> saveFile(const FileDialogRequest& request) override {
    return runFileChooser(request, GTK_FILE_CHOOSER_ACTION_SAVE, "保存", "名前を付けて保存");
  }

  std::optional<String> chooseFolder(const FolderDialogRequest& request) override {
    // The title stays empty, so the default one is used, and there are no filters.
    FileDialogRequest r;
    r.directory = request.directory;
    return runFileChooser(r, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "選択", "フォルダーの選択");
  }

  std::optional<std::uint32_t> chooseColor(ColorDialogRequest& request) override {
    WidgetPtr dialog(gtk_color_chooser_dialog_new("色の設定", nullptr));
    GtkColorChooser* chooser = GTK_COLOR_CHOOSER(dialog.get());
    gtk_color_chooser_set_use_alpha(chooser, FALSE);
    gtk_window_set_keep_above(GTK_WINDOW(dialog.get()), TRUE);
    if (runModal(dialog.get()) != GTK_RESPONSE_OK) return std::nullopt;
    GdkRGBA rgba{};
    gtk_color_chooser_get_rgba(chooser, &rgba);
    // Rounds to the nearest step: 0.5 becomes 128.
    const auto byte = [](double v) { return static_cast<std::uint32_t>(std::clamp(v, 0.0, 1.0) * 255.0 + 0.5); };
    // Red goes in the lowest byte: pure red is 0x0000FF, pure blue 0xFF0000.
    const std::uint32_t colorref = byte(rgba.red) | byte(rgba.green) << 8 | byte(rgba.blue) << 16;
    RememberCustomColor(request.customColors, colorref);
    return colorref;
  }

  std::optional<FontChoice> chooseFont(const FontDialogRequest& request) override {
    WidgetPtr dialog(gtk_font_chooser_dialog_new("フォント", nullptr));
    GtkFontChooser* chooser = GTK_FONT_CHOOSER(dialog.get());
    const std::string initial = utf8(request.face) + " " + std::to_string(request.pointSize);
    gtk_font_chooser_set_font(chooser, initial.c_str());
    gtk_window_set_keep_above(GTK_WINDOW(dialog.get()), TRUE);
    if (runModal(dialog.get()) != GTK_RESPONSE_OK) return std::nullopt;
    PangoFontDescription* desc = gtk_font_chooser_get_font_desc(chooser);
    if (!desc) return std::nullopt;
    FontChoice choice;
    const char* family = pango_font_description_get_family(desc);
    choice.face = FromUTF8(family ? family : "");
    // Pango counts in units of 1/PANGO_SCALE: 12288 / 1024 is 12. As points that gives 120 tenths;
    // an absolute size of 16 pixels is also 12 points, so 120 again.
    const double size = pango_font_description_get_size(desc) / static_cast<double>(PANGO_SCALE);
    // Sizes in pixels are taken at 96 dots per inch.
    const double points = pango_font_description_get_size_is_absolute(desc) ? size * 72.0 / 96.0 : size;
    choice.pointSizeTenths = static_cast<std::int32_t>(points * 10.0 + 0.5);
    choice.weight = static_cast<std::int32_t>(pango_font_description_get_weight(desc));
    // Oblique counts as italic too.
    choice.italic = pango_font_description_get_style(desc) != PANGO_STYLE_NORMAL;
    // The description belongs to this function, and `family` points into it, so it is freed only
    // after the last read.
    pango_font_description_free(desc);
    return choice;
  }
};

} // namespace

// The order here is the order in which buttons are added. It has to agree with the table in
// DefaultButton, which picks the default by position. Unknown types get a lone OK.
std::vector<std::int32_t> ButtonsOfStyle(std::uint32_t style) {
  switch (style & 0xF) {
  case MB_OKCANCEL: return {IDOK, IDCANCEL};
  case MB_ABORTRETRYIGNORE: return {IDABORT, IDRETRY, IDIGNORE};
  case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
  case MB_YESNO: return {IDYES, IDNO};
  case MB_RETRYCANCEL: return {IDRETRY, IDCANCEL};
  case MB_CANCELTRYCONTINUE: return {IDCANCEL, IDTRYAGAIN, IDCONTINUE};
  default: return {IDOK};
  }
}

// MB_OK may be closed, as its one button is the only possible answer; MB_YESNO may not, as it has
// no Cancel.
bool Dismissable(std::uint32_t style) {
  const std::vector<std::int32_t> buttons = ButtonsOfStyle(style);
  return buttons.size() == 1 || std::find(buttons.begin(), buttons.end(), IDCANCEL) != buttons.end();
}

// Meant for dismissable styles: MB_OK gives IDOK, MB_OKCANCEL gives IDCANCEL.
std::int32_t ClosedResult(std::uint32_t style) {
  const std::vector<std::int32_t> buttons = ButtonsOfStyle(style);
  return buttons.size() == 1 ? buttons.front() : IDCANCEL;
}

bool ToolkitAvailable() {
  // Comes before the static, so a call from another thread answers false without fixing that
  // answer for the process.
  if (!window::OnWindowThread()) return false;
  // Runs once: a failed start is remembered and not tried again.
  static const bool available = [] {
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) return false;
    g_up = gtk_init_check(nullptr, nullptr) == TRUE;
    if (g_up) window::SetIdleWork(&PumpToolkit);
    return g_up;
  }();
  return available;
}

void PumpToolkit() {
  // The nested pump of a running dialog may get here; that dialog's loop already iterates the
  // context.
  if (g_modalDepth > 0 || !g_up || !window::OnWindowThread()) return;
  // Stops when nothing is pending, or after 64 passes so that a steady stream of events can't hold
  // up the window thread.
  for (int i = 0; i < 64 && g_main_context_iteration(nullptr, FALSE); ++i) {}
}

// Hands out one shared instance that callers must not delete, whereas CreateGtkBackend makes a new
// one that the caller owns.
Backend* GtkBackendIfAvailable() {
  if (!ToolkitAvailable()) return nullptr;
  static GtkBackend backend;
  return &backend;
}

std::unique_ptr<Backend> CreateGtkBackend() {
  if (!ToolkitAvailable()) return nullptr;
  return std::make_unique<GtkBackend>();
}

} // namespace tlv::platform::ui
