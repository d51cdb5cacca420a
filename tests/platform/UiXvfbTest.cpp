// The GTK back end on a real X server: boxes and dialogs run modally on the window thread while
// its call queue keeps running (the calls below close them).
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

#include "core/TextConversion.hpp"
#include "platform/ui/Toolkit.hpp"
#include "platform/ui/gtk/GtkBackend.hpp"
#include "platform/window/CallQueue.hpp"

namespace tlv::platform::ui {
namespace {

class GtkOnXvfb : public ::testing::Test {
protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X server";
    // The dialogs' own settings stay in memory rather than in the user's desktop settings.
    setenv("GSETTINGS_BACKEND", "memory", 1);
    window::SetWindowThread();
    ASSERT_TRUE(ToolkitAvailable());
    backend_ = GtkBackendIfAvailable();
    ASSERT_NE(backend_, nullptr);
    // With no window manager every dialog would open in the top-left corner, and the file
    // choosers cover most of the screen: they open off it, clear of other tests' windows.
    static const gulong hook = g_signal_add_emission_hook(
        g_signal_lookup("realize", GTK_TYPE_WIDGET), 0,
        [](GSignalInvocationHint*, guint, const GValue* values, gpointer) -> gboolean {
          GObject* widget = static_cast<GObject*>(g_value_get_object(&values[0]));
          if (GTK_IS_WINDOW(widget) && !gtk_widget_get_mapped(GTK_WIDGET(widget)))
            gtk_window_move(GTK_WINDOW(widget), -3000, -3000);
          return TRUE;
        },
        nullptr, nullptr);
    (void)hook;
  }
  void TearDown() override {
    finished_->store(true);
    if (closer_.joinable()) closer_.join();
  }

  // From another thread, while the dialog is up: has `fn` run on the window thread with it,
  // again and again until the test is over (a file chooser may put off a response until its
  // folder is read). The window thread runs the calls only inside its modal loop.
  template <class F>
  void whenShown(F fn) {
    closer_ = std::thread([fn, finished = finished_] {
      while (!finished->load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        window::Post([fn, finished] {
          if (finished->load()) return;
          GList* windows = gtk_window_list_toplevels();
          for (GList* w = windows; w; w = w->next)
            if (GTK_IS_DIALOG(w->data) && gtk_widget_get_mapped(GTK_WIDGET(w->data))) {
              fn(GTK_DIALOG(w->data));
              break;
            }
          g_list_free(windows);
        });
      }
    });
  }

  std::shared_ptr<std::atomic<bool>> finished_ = std::make_shared<std::atomic<bool>>(false);
  Backend* backend_ = nullptr;
  std::thread closer_;
};

TEST_F(GtkOnXvfb, AMessageBoxShowsItsCaptionAndAnswersTheButtonPressed) {
  std::string title;
  whenShown([&](GtkDialog* d) {
    title = gtk_window_get_title(GTK_WINDOW(d));
    gtk_dialog_response(d, IDNO);
  });
  EXPECT_EQ(backend_->messageBox({nullptr, u"保存しますか？", u"ヌモリ", MB_YESNO | MB_ICONQUESTION}), IDNO);
  EXPECT_EQ(title, "ヌモリ");
}

// Sends Escape to a dialog as the keyboard would (key bindings look at the hardware code).
void pressEscape(GtkDialog* d) {
  GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(d));
  GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
  event->key.window = GDK_WINDOW(g_object_ref(window));
  event->key.send_event = TRUE;
  event->key.time = GDK_CURRENT_TIME;
  event->key.keyval = GDK_KEY_Escape;
  GdkKeymapKey* keys = nullptr;
  gint count = 0;
  if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_window_get_display(window)), GDK_KEY_Escape,
                                        &keys, &count) &&
      count > 0)
    event->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
  g_free(keys);
  gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_window_get_display(window))));
  gtk_main_do_event(event);
  gdk_event_free(event);
}

// A box is dismissed by Escape, then by the title bar's close, then answered by a button: one
// that has Cancel (or one button) ends at the first dismissal, others only at the button.
TEST_F(GtkOnXvfb, EscapeAndTheCloseControlDismissOnlyABoxWithCancelOrOneButton) {
  const struct {
    std::uint32_t style;
    std::int32_t button; // pressed third
    std::int32_t answer;
    bool deletable;
  } cases[] = {
      {MB_YESNO | MB_ICONQUESTION, IDNO, IDNO, false},
      {MB_YESNO | MB_DEFBUTTON2, IDYES, IDYES, false},
      {MB_ABORTRETRYIGNORE, IDIGNORE, IDIGNORE, false},
      {MB_YESNOCANCEL, IDYES, IDCANCEL, true},
      {MB_OK, IDOK, IDOK, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.style);
    auto steps = std::make_shared<std::atomic<int>>(0);
    auto deletable = std::make_shared<std::atomic<bool>>(false);
    finished_ = std::make_shared<std::atomic<bool>>(false);
    whenShown([steps, deletable, button = c.button](GtkDialog* d) {
      switch (steps->fetch_add(1)) {
      case 0:
        deletable->store(gtk_window_get_deletable(GTK_WINDOW(d)));
        pressEscape(d);
        break;
      case 1: gtk_window_close(GTK_WINDOW(d)); break;
      // The button again while the box stays up: a response the box took before its loop ran
      // would otherwise leave the test waiting.
      default: gtk_dialog_response(d, button); break;
      }
    });
    EXPECT_EQ(backend_->messageBox({nullptr, u"上書きしますか？", u"ヌモリ", c.style}), c.answer);
    EXPECT_EQ(deletable->load(), c.deletable);
    EXPECT_GE(steps->load(), c.deletable ? 1 : 3);
    finished_->store(true);
    closer_.join();
  }
}

// A box without Cancel answered by a button at a moment its modal loop could miss: as it maps,
// before the loop runs, or followed in the same pass by a close (which answers no such box).
// Two seconds later the test presses Yes, so a lost answer reads Yes rather than hanging.
TEST_F(GtkOnXvfb, OneButtonPressAnswersABoxWhenItComesBeforeTheLoopOrBeforeAClose) {
  const auto closeNow = [](GtkDialog* d) {
    GdkEvent* event = gdk_event_new(GDK_DELETE);
    event->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(GTK_WIDGET(d))));
    event->any.send_event = TRUE;
    gtk_main_do_event(event);
    gdk_event_free(event);
  };
  for (const bool atMap : {true, false}) {
    SCOPED_TRACE(atMap ? "as the box maps" : "followed by a close");
    const guint mapSignal = g_signal_lookup("map", GTK_TYPE_WIDGET);
    bool answeredAtMap = false;
    const gulong hook =
        !atMap ? 0
               : g_signal_add_emission_hook(
                     mapSignal, 0,
                     [](GSignalInvocationHint*, guint, const GValue* values, gpointer answered) -> gboolean {
                       GObject* widget = static_cast<GObject*>(g_value_get_object(&values[0]));
                       if (!GTK_IS_MESSAGE_DIALOG(widget)) return TRUE;
                       gtk_dialog_response(GTK_DIALOG(widget), IDNO);
                       *static_cast<bool*>(answered) = true;
                       return FALSE; // once
                     },
                     &answeredAtMap, nullptr);
    auto polls = std::make_shared<std::atomic<int>>(0);
    finished_ = std::make_shared<std::atomic<bool>>(false);
    whenShown([polls, atMap, closeNow](GtkDialog* d) {
      const int n = polls->fetch_add(1);
      if (n == 0 && !atMap) {
        gtk_dialog_response(d, IDNO);
        closeNow(d);
      }
      if (n == 20) gtk_dialog_response(d, IDYES);
    });
    EXPECT_EQ(backend_->messageBox({nullptr, u"保存しますか？", u"ヌモリ", MB_YESNO}), IDNO);
    finished_->store(true);
    closer_.join();
    EXPECT_EQ(answeredAtMap, atMap);
    if (hook != 0 && !answeredAtMap) g_signal_remove_emission_hook(mapSignal, hook);
  }
}

TEST_F(GtkOnXvfb, AFileDialogListsItsFiltersAndACancelAnswersNothing) {
  std::vector<std::string> filters;
  whenShown([&](GtkDialog* d) {
    GSList* list = gtk_file_chooser_list_filters(GTK_FILE_CHOOSER(d));
    filters.clear();
    for (GSList* f = list; f; f = f->next) filters.push_back(gtk_file_filter_get_name(GTK_FILE_FILTER(f->data)));
    g_slist_free(list);
    gtk_dialog_response(d, GTK_RESPONSE_CANCEL);
  });
  FileDialogRequest request;
  request.title = u"開く";
  request.filters = ParseFilter(u"PNG\n*.png\n画像\n*.png;*.jpg\nJPEG");
  request.directory = u"/tmp";
  EXPECT_FALSE(backend_->openFile(request).has_value());
  EXPECT_EQ(filters, (std::vector<std::string>{"PNG", "画像"}));
}

TEST_F(GtkOnXvfb, ASaveDialogAnswersTheChosenPath) {
  whenShown([](GtkDialog* d) {
    gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(d), "/tmp");
    gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(d), "保存テスト-新しい.png");
    gtk_dialog_response(d, GTK_RESPONSE_ACCEPT);
  });
  FileDialogRequest request;
  request.filters = ParseFilter(u"PNG\n*.png");
  request.confirmOverwrite = true;
  const auto chosen = backend_->saveFile(request);
  ASSERT_TRUE(chosen.has_value());
  EXPECT_EQ(*chosen, String(u"/tmp/保存テスト-新しい.png"));
}

TEST_F(GtkOnXvfb, AColourIsAnsweredAsAColourWord) {
  whenShown([](GtkDialog* d) {
    const GdkRGBA rgba{0x11 / 255.0, 0x22 / 255.0, 0x33 / 255.0, 1.0};
    gtk_color_chooser_set_rgba(GTK_COLOR_CHOOSER(d), &rgba);
    gtk_dialog_response(d, GTK_RESPONSE_OK);
  });
  ColorDialogRequest request;
  request.customColors.fill(0x00FFFFFF);
  const auto chosen = backend_->chooseColor(request);
  ASSERT_TRUE(chosen.has_value());
  EXPECT_EQ(*chosen, 0x00332211u);
  EXPECT_EQ(request.customColors[0], 0x00332211u);
}

TEST_F(GtkOnXvfb, AFontIsAnsweredWithItsWeightSlantAndSize) {
  whenShown([](GtkDialog* d) {
    gtk_font_chooser_set_font(GTK_FONT_CHOOSER(d), "Noto Sans CJK JP Bold Italic 12");
    gtk_dialog_response(d, GTK_RESPONSE_OK);
  });
  const auto chosen = backend_->chooseFont({u"メイリオ", 12});
  ASSERT_TRUE(chosen.has_value());
  EXPECT_EQ(chosen->pointSizeTenths, 120);
  EXPECT_GE(chosen->weight, 700);
  EXPECT_TRUE(chosen->italic);
  EXPECT_FALSE(chosen->face.empty());
}

} // namespace
} // namespace tlv::platform::ui
