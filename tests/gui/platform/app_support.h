// What the gui platform tests of the application services share: spinning the GLib loop
// until something happens, a delegate that records what the application told it, a
// document window (or panel) on a bare GtkWindow laid out as the window peer lays it out,
// screenshots, and other programs started with an argument vector.
#pragma once

#include <gtk/gtk.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "gui/support/gtk_fixture.h"
#include "platform/alert.h"
#include "platform/application.h"
#include "platform/gtk/gtkinternal.h"
#include "platform/mainqueue.h"
#include "platform/menu.h"
#include "platform/nativeview.h"

namespace qs_gui {

class RecordingDelegate : public platform::ApplicationDelegate {
 public:
  void WillFinishLaunching() override { events.push_back("will-finish-launching"); }
  void DidFinishLaunching() override {
    events.push_back("did-finish-launching");
    if (launched) platform::PostToMainQueue(launched);
  }
  bool ShouldTerminate() override { return events.push_back("should-terminate"), true; }
  void WillTerminate() override { events.push_back("will-terminate"); }
  bool OpenFile(const std::string& path) override { return opened.push_back(path), true; }
  bool AlertShowHelp() override { return ++helps, true; }
  void AbortAlertOnTimeout(platform::AlertWindow& alert) override {
    ++timeouts;
    alert.open = false;
    platform::QSApplication::Shared().AbortModal();
  }
  void MenuNeedsUpdate(platform::Menu& menu) override {
    updates.push_back(menu.Title());
    if (onUpdate) onUpdate(menu);
  }
  bool ValidateMenuItem(const platform::MenuItem& item) override { return item.tag != refusedTag; }
  void DoCommand(const platform::MenuItem& item) override { commands.push_back(item.tag); }

  std::function<void()> launched;  // posted to the main queue once launched
  std::function<void(platform::Menu&)> onUpdate;
  std::vector<std::string> events, opened, updates;
  std::vector<int32_t> commands;
  int32_t refusedTag = -1;
  int helps = 0, timeouts = 0;
};

// The shared application with this delegate for one test.
class DelegateScope {
 public:
  explicit DelegateScope(platform::ApplicationDelegate* delegate) {
    platform::QSApplication::Shared().SetDelegate(delegate);
  }
  ~DelegateScope() { platform::QSApplication::Shared().Reset(); }
};

// A real window shown on the screen, with a pane that writes its title in it.
class ShownWindow : public platform::ViewClient {
 public:
  explicit ShownWindow(bool panel, platform::WindowClient* client = nullptr)
      : ShownWindow(panel ? platform::kTitledWindow | platform::kUtilityWindow
                          : platform::kTitledWindow | platform::kClosableWindow |
                                platform::kResizableWindow,
                    panel ? "Panel" : "General Ledger", client) {}
  ShownWindow(uint32_t style, const char* title, platform::WindowClient* client = nullptr)
      : window_({100, 100, 480, 200}, style), pane_({0, 0, 480, 200}) {
    window_.client = client;
    window_.title = title;
    window_.AttributesChanged();
    pane_.SetClient(this);
    window_.ContentView()->AddSubview(&pane_);
    window_.MakeKeyAndOrderFront();
    SpinUntil([this] { return Toplevel() && gtk_widget_get_mapped(Toplevel()); });
    SpinFor(0.05);
  }
  ~ShownWindow() override {
    pane_.RemoveFromSuperview();
    window_.client = nullptr;
  }
  void DrawRect(cairo_t* context, const platform::NRect&) override {
    cairo_set_source_rgb(context, 1, 1, 1);
    cairo_paint(context);
    cairo_set_source_rgb(context, 0.1, 0.1, 0.1);
    cairo_select_font_face(context, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                           CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(context, 14);
    cairo_move_to(context, 20, 30);
    cairo_show_text(context, window_.title.c_str());
  }

  platform::NativeWindow& Window() { return window_; }
  GtkWidget* Toplevel() const { return GTK_WIDGET(platform::gtk::ToplevelOf(window_)); }
  // The menu bar atop the window; null when there is none.
  GtkWidget* MenuBar() const { return FindMenuBar(Toplevel()); }

 private:
  static GtkWidget* FindMenuBar(GtkWidget* widget) {
    if (!widget || GTK_IS_MENU_BAR(widget)) return widget;
    if (!GTK_IS_CONTAINER(widget)) return nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    GtkWidget* found = nullptr;
    for (GList* each = children; each && !found; each = each->next)
      found = FindMenuBar(GTK_WIDGET(each->data));
    g_list_free(children);
    return found;
  }

  platform::NativeWindow window_;
  platform::NativeView pane_;
};

// The labels of a menu shell's items, separators as "-".
inline std::vector<std::string> Labels(GtkWidget* shell) {
  std::vector<std::string> labels;
  GList* children = gtk_container_get_children(GTK_CONTAINER(shell));
  for (GList* each = children; each; each = each->next) {
    const char* label = GTK_IS_SEPARATOR_MENU_ITEM(each->data)
                            ? "-"
                            : gtk_menu_item_get_label(GTK_MENU_ITEM(each->data));
    labels.push_back(label ? label : "");
  }
  g_list_free(children);
  return labels;
}

inline GtkWidget* NthItem(GtkWidget* shell, guint n) {
  GList* children = gtk_container_get_children(GTK_CONTAINER(shell));
  GtkWidget* item = GTK_WIDGET(g_list_nth_data(children, n));
  g_list_free(children);
  return item;
}

// Writes the toplevel as GTK draws it to the screenshot folder.
inline bool Screenshot(GtkWidget* toplevel, const std::string& name) {
  SpinFor(0.2);  // sizes settle
  int width = gtk_widget_get_allocated_width(toplevel),
      height = gtk_widget_get_allocated_height(toplevel);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* context = cairo_create(surface);
  gtk_widget_draw(toplevel, context);
  cairo_destroy(context);
  bool saved =
      cairo_surface_write_to_png(surface, (std::string(QS_TEST_OUTPUT_DIR) + "/" + name).c_str()) ==
      CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  return saved;
}

// Another program, started with an argument vector; its output and exit status arrive
// through the main loop.
class OtherProcess {
 public:
  explicit OtherProcess(const std::vector<std::string>& args, bool withInput = false) {
    std::vector<const gchar*> argv{QS_OTHERPROCESS_HELPER};
    for (const std::string& arg : args) argv.push_back(arg.c_str());
    argv.push_back(nullptr);
    auto flags = GSubprocessFlags(G_SUBPROCESS_FLAGS_STDOUT_PIPE |
                                  (withInput ? G_SUBPROCESS_FLAGS_STDIN_PIPE : 0));
    GSubprocessLauncher* launcher = g_subprocess_launcher_new(flags);
    // GTK's own allocations at exit are not ours to chase in the other program.
    g_subprocess_launcher_setenv(launcher, "ASAN_OPTIONS", "detect_leaks=0", TRUE);
    process_ = g_subprocess_launcher_spawnv(launcher, argv.data(), nullptr);
    g_object_unref(launcher);
  }
  ~OtherProcess() {
    if (process_) {
      if (!finished_) g_subprocess_force_exit(process_);
      g_object_unref(process_);
    }
  }
  bool Started() const { return process_ != nullptr; }

  // The first line it prints (blocking).
  std::string ReadLine() {
    GDataInputStream* lines = g_data_input_stream_new(g_subprocess_get_stdout_pipe(process_));
    g_filter_input_stream_set_close_base_stream(G_FILTER_INPUT_STREAM(lines), FALSE);
    gsize length = 0;
    char* line = g_data_input_stream_read_line(lines, &length, nullptr, nullptr);
    std::string text = line ? line : "";
    g_free(line);
    g_object_unref(lines);
    return text;
  }
  void CloseInput() {
    g_output_stream_close(g_subprocess_get_stdin_pipe(process_), nullptr, nullptr);
  }
  void Signal(int signal) { g_subprocess_send_signal(process_, signal); }

  // Spins the main loop until the program ends (its output, small, waits in the pipe);
  // answers its exit status (-1 when it did not end).
  int Finish(std::string* output = nullptr) {
    if (!process_) return -1;
    bool done = false;
    g_subprocess_wait_async(
        process_, nullptr,
        [](GObject*, GAsyncResult*, gpointer data) { *static_cast<bool*>(data) = true; }, &done);
    if (!SpinUntil([&] { return done; }, 120)) {  // a loaded machine starts it slowly
      g_subprocess_force_exit(process_);
      SpinUntil([&] { return done; });
      return -1;
    }
    finished_ = true;
    if (output) {
      output->clear();
      char buffer[4096];
      gsize count = 0;
      GInputStream* out = g_subprocess_get_stdout_pipe(process_);
      while (g_input_stream_read_all(out, buffer, sizeof buffer, &count, nullptr, nullptr) &&
             count > 0)
        output->append(buffer, count);
    }
    return g_subprocess_get_if_exited(process_) ? g_subprocess_get_exit_status(process_) : -1;
  }

 private:
  GSubprocess* process_ = nullptr;
  bool finished_ = false;
};

// An application id no other test program on the bus has.
inline std::string UniqueApplicationId(const char* name) {
  static int serial = 0;
  return std::string("org.quillstack.tests.") + name + ".p" + std::to_string(getpid()) + "n" +
         std::to_string(++serial);
}

}  // namespace qs_gui
