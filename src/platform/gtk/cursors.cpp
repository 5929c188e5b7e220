// The pointer's shape, the mouse button and the cancel keys as GDK reports them, the
// colour chooser as the colour panel, and the program's sounds through libcanberra.
#include <canberra.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

#include "platform/cursor.h"
#include "platform/gtk/gtkwindows.h"
#include "platform/gtk/soundplayer.h"
#include "platform/sounds.h"

namespace platform::gtk {

namespace {

// The cursor theme's names: the standard cursors, and the nearest theme cursor for the
// application's own cursor images.
const char* ThemeName(const Cursor& cursor) {
  static const std::map<std::string, const char*> kImages = {
      {"crosshair_cursor", "crosshair"}, {"magnify_cursor", "zoom-in"},
      {"vertical_move_cursor", "ns-resize"}, {"horizontal_move_cursor", "ew-resize"},
      {"hand_cursor", "grab"},          {"closed_hand_cursor", "grabbing"},
  };
  if (!cursor.imageName.empty()) {
    auto found = kImages.find(cursor.imageName);
    return found == kImages.end() ? "default" : found->second;
  }
  switch (cursor.standard) {
    case StandardCursor::Arrow: return "default";
    case StandardCursor::IBeam: return "text";
    case StandardCursor::ResizeLeftRight: return "col-resize";
    case StandardCursor::ResizeUpDown: return "row-resize";
    case StandardCursor::OpenHand: return "grab";
    case StandardCursor::PointingHand: return "pointer";
    case StandardCursor::Grabbing: return "grabbing";
  }
  return "default";
}

GdkDevice* Pointer() {
  GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
  return seat ? gdk_seat_get_pointer(seat) : nullptr;
}

bool IsCancelKey(const GdkEvent* event) {
  if (event->type != GDK_KEY_PRESS) return false;
  const GdkEventKey& key = event->key;
  uint16_t code = ClassicKeyCode(key.hardware_keycode);
  if (code == kEscapeKeyCode) return true;
  return code == 47 && (ModifierFlags(key.state) & kCommandKeyFlag);  // Command-period
}

class GtkCursors : public CursorBackend {
 public:
  void SetCursor(const Cursor& cursor) override {
    GdkCursor* shape = Shape(ThemeName(cursor));
    for (NativeWindow* window : NativeWindow::OrderedWindows())
      if (GtkWindow* toplevel = ToplevelOf(*window))
        if (GdkWindow* gdkWindow = gtk_widget_get_window(GTK_WIDGET(toplevel)))
          gdk_window_set_cursor(gdkWindow, shape);
  }

  // Without the file or an audio device the bell stands in for the sound.
  void PlaySound(const std::string& fileName) override {
    std::string path = SoundFilePath(fileName);
    if (path.empty() || !PlaySoundFile(path)) gdk_display_beep(gdk_display_get_default());
  }

  bool MouseButtonDown() override {
    GdkDevice* pointer = Pointer();
    if (!pointer) return false;
    GdkModifierType state{};
    GdkWindow* root = gdk_screen_get_root_window(gdk_screen_get_default());
    gdk_window_get_device_position(root, pointer, nullptr, nullptr, &state);
    return state & GDK_BUTTON1_MASK;
  }

  bool CheckEventQueueForUserCancel() override {
    // GDK has no look along its queue: take every waiting event, keep the first cancel
    // key, and put the rest back in their order.
    GdkDisplay* display = gdk_display_get_default();
    std::vector<GdkEvent*> waiting;
    while (GdkEvent* event = gdk_display_get_event(display)) waiting.push_back(event);
    bool cancelled = false;
    for (GdkEvent* event : waiting) {
      if (!cancelled && IsCancelKey(event))
        cancelled = true;
      else
        gdk_display_put_event(display, event);
      gdk_event_free(event);
    }
    return cancelled;
  }

  void DiscardWaitingInput() override {
    GdkDisplay* display = gdk_display_get_default();
    std::vector<GdkEvent*> waiting;
    while (GdkEvent* event = gdk_display_get_event(display)) waiting.push_back(event);
    for (GdkEvent* event : waiting) {
      switch (event->type) {
        case GDK_KEY_PRESS:
        case GDK_KEY_RELEASE:
        case GDK_BUTTON_PRESS:
        case GDK_2BUTTON_PRESS:
        case GDK_3BUTTON_PRESS:
        case GDK_BUTTON_RELEASE:
          break;
        default:
          gdk_display_put_event(display, event);
      }
      gdk_event_free(event);
    }
  }

  bool PickColor(const std::string& prompt, RGBColor& colour) override {
    NativeWindow* key = NativeWindow::KeyWindow();
    GtkWidget* dialog = gtk_color_chooser_dialog_new(prompt.c_str(), key ? ToplevelOf(*key) : nullptr);
    gtk_color_chooser_set_use_alpha(GTK_COLOR_CHOOSER(dialog), FALSE);
    KeepDialogInWorkArea(GTK_WINDOW(dialog), key ? ToplevelOf(*key) : nullptr);
    GdkRGBA start{colour.red / 65535.0, colour.green / 65535.0, colour.blue / 65535.0, 1};
    gtk_color_chooser_set_rgba(GTK_COLOR_CHOOSER(dialog), &start);
    bool chosen = gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_OK;
    if (chosen) {
      GdkRGBA picked;
      gtk_color_chooser_get_rgba(GTK_COLOR_CHOOSER(dialog), &picked);
      auto component = [](double value) { return uint16_t(std::clamp(value, 0.0, 1.0) * 65535 + 0.5); };
      colour = {component(picked.red), component(picked.green), component(picked.blue)};
    }
    gtk_widget_destroy(dialog);
    return chosen;
  }

 private:
  GdkCursor* Shape(const char* name) {
    GdkCursor*& shape = shapes_[name];
    if (!shape) shape = gdk_cursor_new_from_name(gdk_display_get_default(), name);
    if (!shape) shape = gdk_cursor_new_from_name(gdk_display_get_default(), "default");
    return shape;
  }
  std::map<std::string, GdkCursor*> shapes_;
};

}  // namespace

bool PlaySoundFile(const std::string& path) {
  // One context for the process, kept to its end: canberra opens its driver at the first
  // sound, and again at a later one while no device could be opened.
  static std::mutex lock;
  static ca_context* context = nullptr;
  std::lock_guard<std::mutex> held(lock);
  if (!context && ca_context_create(&context) != CA_SUCCESS) {
    context = nullptr;
    return false;
  }
  const char* name = g_get_prgname();
  return ca_context_play(context, 0, CA_PROP_MEDIA_FILENAME, path.c_str(), CA_PROP_MEDIA_ROLE,
                         "event", CA_PROP_APPLICATION_NAME, name ? name : "quillstack",
                         nullptr) == CA_SUCCESS;
}

void InstallCursors() {
  static GtkCursors cursors;
  SetCursorBackend(&cursors);
}

}  // namespace platform::gtk
