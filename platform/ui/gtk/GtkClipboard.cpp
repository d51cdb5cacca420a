// GTK's clipboard; every call is carried to the window thread.
#include <gtk/gtk.h>

#include <atomic>

#include "core/TextConversion.hpp"
#include "platform/ui/Toolkit.hpp"
#include "platform/ui/gtk/GtkBackend.hpp"
#include "platform/window/CallQueue.hpp"

namespace tlv::platform::ui {

namespace {

// GTK hands this number back to `get` with a request, which is how it tells text from a picture.
enum Target : guint { TextTarget = 1, ImageTarget = 2 };

// What this program put on the clipboard, served to whoever asks (window thread).
struct Offer {
  // UTF-8, as `setText` converts it; the setters reset the offer first, so text and picture are
  // not both on offer.
  std::string text;
  // An owned reference, dropped by `reset`; null when no picture is on offer.
  GdkPixbuf* pixbuf = nullptr;
  void reset() {
    text.clear();
    if (pixbuf) g_object_unref(pixbuf);
    pixbuf = nullptr;
  }
};

// For strings that GTK and GLib allocate, which must go back through g_free, not delete.
struct GFreeDeleter {
  void operator()(void* p) const { g_free(p); }
};

// Reading uses GTK's blocking wait calls. Writing hands over no data: it stores an offer and
// claims the clipboard, and GTK fetches the contents later through `get`.
class GtkClipboardBackend final : public ClipboardBackend {
public:
  GtkClipboardBackend() {
    clipboard_ = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    // A bare object used for its identity: while the clipboard's owner equals it, the contents are
    // ours.
    owner_ = G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr));
    changedHandler_ = g_signal_connect(clipboard_, "owner-change", G_CALLBACK(onOwnerChange), this);
    // `get` receives the owner object as its data, not the back end, so it finds the back end
    // through this pointer.
    self() = this;
  }
  ~GtkClipboardBackend() override {
    window::Call([this] {
      g_signal_handler_disconnect(clipboard_, changedHandler_);
      // Storing lets a clipboard manager fetch the contents through `get`, so it must run before
      // `self` is cleared and the offer dropped.
      if (gtk_clipboard_get_owner(clipboard_) == owner_) gtk_clipboard_store(clipboard_);
      self() = nullptr;
      offer_.reset();
      g_object_unref(owner_);
    });
  }

  ClipboardKind kind() override {
    ClipboardKind k = ClipboardKind::Empty;
    window::Call([&] {
      // The order decides when several forms are on offer: files that are also offered as text
      // count as Text, though `filePaths` can still read them.
      if (gtk_clipboard_wait_is_text_available(clipboard_))
        k = ClipboardKind::Text;
      else if (gtk_clipboard_wait_is_image_available(clipboard_))
        k = ClipboardKind::Image;
      else if (gtk_clipboard_wait_is_uris_available(clipboard_))
        k = ClipboardKind::FilePaths;
    });
    return k;
  }

  std::optional<String> text() override {
    std::optional<String> out;
    window::Call([&] {
      std::unique_ptr<char, GFreeDeleter> t(gtk_clipboard_wait_for_text(clipboard_));
      if (t) out = FromUTF8(t.get());
    });
    return out;
  }

  Image image() override {
    Image out;
    window::Call([&] {
      GdkPixbuf* p = gtk_clipboard_wait_for_image(clipboard_);
      if (!p) return;
      const int w = gdk_pixbuf_get_width(p), h = gdk_pixbuf_get_height(p);
      // Rows may be padded, so they are stepped by the stride. With w = 5 and 3 channels a row
      // holds 15 bytes but may take 16; pixel x = 2, y = 1 is then at 16 + 6 = 22.
      const int channels = gdk_pixbuf_get_n_channels(p), stride = gdk_pixbuf_get_rowstride(p);
      const guchar* pixels = gdk_pixbuf_get_pixels(p);
      if (gdk_pixbuf_get_bits_per_sample(p) == 8 && channels >= 3 && w > 0 && h > 0) {
        out = Image(w, h);
        // Pixels are written only when the image reports the size asked for, which keeps the loops
        // inside it.
        if (out.width() == w && out.height() == h)
          for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
              const guchar* s = pixels + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) * channels;
              // A fourth channel is ignored; the result is opaque.
              out[y][x] = Color(s[0], s[1], s[2], 255);
            }
      }
      g_object_unref(p);
    });
    return out;
  }

  std::optional<std::vector<String>> filePaths() override {
    std::optional<std::vector<String>> out;
    window::Call([&] {
      gchar** uris = gtk_clipboard_wait_for_uris(clipboard_);
      if (!uris) return;
      std::vector<String> paths;
      for (gchar** u = uris; *u; ++u) {
        // A URI that names no local file gives null and is left out. The list may thus end up
        // empty, which differs from no value, the answer when there are no URIs.
        std::unique_ptr<char, GFreeDeleter> name(g_filename_from_uri(*u, nullptr, nullptr));
        if (name) paths.push_back(FromUTF8(name.get()));
      }
      g_strfreev(uris);
      out = std::move(paths);
    });
    return out;
  }

  bool setText(const String& text) override {
    bool ok = false;
    window::Call([&] {
      offer_.reset();
      offer_.text = ToUTF8(text);
      GtkTargetList* list = gtk_target_list_new(nullptr, 0);
      gtk_target_list_add_text_targets(list, TextTarget);
      ok = claim(list);
    });
    return ok;
  }

  bool setImage(const Image& image) override {
    if (image.isEmpty()) return false;
    bool ok = false;
    window::Call([&] {
      offer_.reset();
      GdkPixbuf* p = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, image.width(), image.height());
      if (!p) return;
      guchar* pixels = gdk_pixbuf_get_pixels(p);
      const int stride = gdk_pixbuf_get_rowstride(p);
      for (std::int32_t y = 0; y < image.height(); ++y)
        for (std::int32_t x = 0; x < image.width(); ++x) {
          guchar* d = pixels + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) * 3;
          const Color& c = image[y][x];
          d[0] = c.r;
          d[1] = c.g;
          d[2] = c.b;
        }
      // The offer takes over the reference and releases it at the next `reset`.
      offer_.pixbuf = p;
      GtkTargetList* list = gtk_target_list_new(nullptr, 0);
      // TRUE limits the list to formats GTK can write a pixbuf in, since `get` has to produce
      // them.
      gtk_target_list_add_image_targets(list, ImageTarget, TRUE);
      ok = claim(list);
    });
    return ok;
  }

  bool clear() override {
    bool ok = false;
    window::Call([&] {
      offer_.reset();
      // Owning the clipboard with nothing on offer empties it for everyone.
      GtkTargetList* list = gtk_target_list_new(nullptr, 0);
      // A name of our own keeps the list from being empty; `kind` finds no known form behind it,
      // and info 0 makes `get` supply nothing.
      gtk_target_list_add(list, gdk_atom_intern_static_string("TLV_EMPTY"), 0, 0);
      ok = claim(list);
    });
    return ok;
  }

  std::uint32_t sequence() override {
    // Let pending owner changes of other programs arrive first.
    window::Call([] { PumpToolkit(); });
    return sequence_.load();
  }

private:
  // Consumes `list`, whether or not the claim succeeds. The offer must be in place before, as
  // requests are answered from it.
  bool claim(GtkTargetList* list) {
    gint n = 0;
    GtkTargetEntry* targets = gtk_target_table_new_from_list(list, &n);
    const gboolean ok =
        gtk_clipboard_set_with_owner(clipboard_, targets, static_cast<guint>(n), &get, &cleared, owner_);
    gtk_target_table_free(targets, n);
    gtk_target_list_unref(list);
    // Null with 0 marks all the targets as storable, for the store in the destructor.
    if (ok) gtk_clipboard_set_can_store(clipboard_, nullptr, 0);
    sequence_.fetch_add(1);
    return ok == TRUE;
  }

  static GtkClipboardBackend*& self() {
    static GtkClipboardBackend* instance = nullptr;
    return instance;
  }

  // Runs when someone asks for the contents, perhaps long after they were set. Leaving `data`
  // unset refuses the request.
  static void get(GtkClipboard*, GtkSelectionData* data, guint info, gpointer) {
    GtkClipboardBackend* b = self();
    if (!b) return;
    if (info == TextTarget)
      gtk_selection_data_set_text(data, b->offer_.text.c_str(), static_cast<gint>(b->offer_.text.size()));
    if (info == ImageTarget && b->offer_.pixbuf) gtk_selection_data_set_pixbuf(data, b->offer_.pixbuf);
  }
  // Losing the clipboard does not free the offer; it stays until the next change made here or the
  // destructor.
  static void cleared(GtkClipboard*, gpointer) {}

  static void onOwnerChange(GtkClipboard* clipboard, GdkEvent*, gpointer data) {
    auto* b = static_cast<GtkClipboardBackend*>(data);
    // Our own changes were counted when made.
    if (gtk_clipboard_get_owner(clipboard) != b->owner_) b->sequence_.fetch_add(1);
  }

  GtkClipboard* clipboard_ = nullptr;
  GObject* owner_ = nullptr;
  gulong changedHandler_ = 0;
  Offer offer_;
  // Goes up by one for a claim made here, even a failed one, and for an owner change by another
  // program.
  std::atomic<std::uint32_t> sequence_{0};
};

} // namespace

std::unique_ptr<ClipboardBackend> CreateGtkClipboard() {
  if (!ToolkitAvailable()) return nullptr;
  return std::make_unique<GtkClipboardBackend>();
}

} // namespace tlv::platform::ui
