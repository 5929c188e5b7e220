// Another program for the gui tests, started with an argument vector:
//   otherprocess open ID FILE...  starts as the application ID: a second instance hands
//                                 its files to the first and exits 0; exits 3 when it
//                                 found no first instance and launched itself.
//   otherprocess read TYPE        prints the clipboard's data of TYPE ("text": its text);
//                                 exits 2 when there is none.
//   otherprocess own TEXT         puts TEXT on the clipboard, prints "owned", and serves it
//                                 until its input closes.
//   otherprocess manage           plays the session's clipboard manager: prints "managing",
//                                 keeps the clipboard's text when a program asks it to, and
//                                 once its input closes prints what it kept (exits 2: none).
//   otherprocess busy SAFE        runs without a display and, launched, keeps the main thread
//                                 busy for 4 seconds (as kill-safe work when SAFE is "safe"),
//                                 printing "busy" first; a termination request then quits in
//                                 order (exit 0) unless the watch ended the process first.
#include <gtk/gtk.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <cstring>
#include <string>

#include "platform/application.h"
#include "platform/gtk/gtkbackend.h"
#include "platform/termination.h"

namespace {

class FirstInstance : public platform::ApplicationDelegate {
 public:
  void DidFinishLaunching() override {
    launched = true;
    platform::QSApplication::Shared().Terminate();
  }
  bool launched = false;
};

int Open(int argc, char** argv) {
  FirstInstance delegate;
  platform::QSApplication::Shared().SetDelegate(&delegate);
  // Our own name, then the files.
  std::vector<char*> args{argv[0]};
  for (int i = 3; i < argc; ++i) args.push_back(argv[i]);
  args.push_back(nullptr);
  int status = platform::gtk::RunApplication(argv[2], int(args.size() - 1), args.data());
  platform::QSApplication::Shared().SetDelegate(nullptr);
  return delegate.launched ? 3 : status;
}

int Read(const char* type) {
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  if (std::strcmp(type, "text") == 0) {
    gchar* text = gtk_clipboard_wait_for_text(clipboard);
    if (!text) return 2;
    std::fputs(text, stdout);
    g_free(text);
    return 0;
  }
  GtkSelectionData* data = gtk_clipboard_wait_for_contents(clipboard, gdk_atom_intern(type, FALSE));
  if (!data) return 2;
  gint length = gtk_selection_data_get_length(data);
  if (length > 0) std::fwrite(gtk_selection_data_get_data(data), 1, size_t(length), stdout);
  gtk_selection_data_free(data);
  return length >= 0 ? 0 : 2;
}

gboolean InputClosed(GIOChannel*, GIOCondition, gpointer) {
  gtk_main_quit();
  return G_SOURCE_REMOVE;
}

// Says it is ready, then runs until the test closes its input (30 seconds at most).
void ServeUntilInputCloses(const char* ready) {
  std::puts(ready);
  std::fflush(stdout);
  GIOChannel* input = g_io_channel_unix_new(0);
  g_io_add_watch(input, GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR), InputClosed, nullptr);
  g_timeout_add_seconds(
      30,
      [](gpointer) -> gboolean {
        gtk_main_quit();
        return G_SOURCE_REMOVE;
      },
      nullptr);
  gtk_main();
  g_io_channel_unref(input);
}

int Own(const char* text) {
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  gtk_clipboard_set_text(clipboard, text, -1);
  ServeUntilInputCloses("owned");
  return 0;
}

std::string gKept;
bool gSaved = false;

// A program that quits asks the manager to take the clipboard (a SAVE_TARGETS request,
// which GTK would answer itself unasked): the text is read from the clipboard while the
// program waits and serves it, kept, and the program told it is saved.
gboolean SaveRequested(GtkWidget*, GdkEventSelection* event, gpointer) {
  if (event->target != gdk_atom_intern("SAVE_TARGETS", FALSE)) return FALSE;
  gchar* text = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
  if (text) {
    gKept = text;
    gSaved = true;
    g_free(text);
  }
  GdkAtom property = event->property != GDK_NONE ? event->property : event->target;
  gdk_property_change(event->requestor, property, gdk_atom_intern("NULL", FALSE), 32,
                      GDK_PROP_MODE_REPLACE, nullptr, 0);
  gdk_selection_send_notify_for_display(gdk_display_get_default(), event->requestor,
                                        event->selection, event->target, property, event->time);
  return TRUE;
}

int Manage() {
  GtkWidget* keeper = gtk_invisible_new();
  gtk_widget_realize(keeper);
  GdkAtom manager = gdk_atom_intern("CLIPBOARD_MANAGER", FALSE);
  if (!gtk_selection_owner_set(keeper, manager, GDK_CURRENT_TIME)) return 5;
  g_signal_connect(keeper, "selection-request-event", G_CALLBACK(SaveRequested), nullptr);
  ServeUntilInputCloses("managing");
  gtk_widget_destroy(keeper);
  if (!gSaved) return 2;
  std::fputs(gKept.c_str(), stdout);
  return 0;
}

}  // namespace

class BusyAtLaunch : public platform::ApplicationDelegate {
 public:
  explicit BusyAtLaunch(bool safe) : safe(safe) {}
  void DidFinishLaunching() override {
    std::optional<platform::StKillSafeWork> killSafe;
    if (safe) killSafe.emplace();
    std::puts("busy");
    std::fflush(stdout);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(4);
    while (std::chrono::steady_clock::now() < end) {
    }
  }
  bool safe;
};

int Busy(bool safe) {
  BusyAtLaunch delegate(safe);
  platform::QSApplication::Shared().SetDelegate(&delegate);
  int status = platform::gtk::RunWithoutDisplay();
  platform::QSApplication::Shared().SetDelegate(nullptr);
  return status;
}

int main(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], "open") == 0) return Open(argc, argv);
  if (argc == 3 && std::strcmp(argv[1], "busy") == 0) return Busy(std::strcmp(argv[2], "safe") == 0);
  gdk_set_allowed_backends("x11");
  if (!gtk_init_check(nullptr, nullptr)) return 4;
  if (argc == 3 && std::strcmp(argv[1], "read") == 0) return Read(argv[2]);
  if (argc == 3 && std::strcmp(argv[1], "own") == 0) return Own(argv[2]);
  if (argc == 2 && std::strcmp(argv[1], "manage") == 0) return Manage();
  std::fputs("usage: otherprocess open ID FILE... | read TYPE | own TEXT | manage\n", stderr);
  return 64;
}
