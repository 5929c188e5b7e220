// The screens as GDK sees them: every monitor's geometry and work area, the primary one
// first, reported to the platform when the backend starts and again whenever a monitor
// comes, goes or changes, so that windows open inside the monitors that are really there.
#include <gdk/gdkx.h>

#include <algorithm>

#include "platform/gtk/gtkinternal.h"

namespace platform::gtk {

namespace {

NRect RectOf(const GdkRectangle& r) {
  return NRect{double(r.x), double(r.y), double(r.width), double(r.height)};
}

void WatchMonitor(GdkMonitor* monitor);

void OnMonitorChanged(GObject*, GParamSpec*, gpointer) {
  ReportScreens();
}

void OnMonitorAdded(GdkDisplay*, GdkMonitor* monitor, gpointer) {
  WatchMonitor(monitor);
  ReportScreens();
}

void OnMonitorRemoved(GdkDisplay*, GdkMonitor*, gpointer) {
  ReportScreens();
}

// The screen's size or its panels changed (the work area is read from the window manager's
// hints, which GDK signals through the screen).
void OnScreenChanged(GdkScreen*, gpointer) {
  ReportScreens();
}

void WatchMonitor(GdkMonitor* monitor) {
  g_signal_connect(monitor, "notify::geometry", G_CALLBACK(OnMonitorChanged), nullptr);
  g_signal_connect(monitor, "notify::workarea", G_CALLBACK(OnMonitorChanged), nullptr);
}

}  // namespace

void ReportScreens() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return;
  GdkMonitor* primary = gdk_display_get_primary_monitor(display);
  std::vector<Screen> screens;
  int count = gdk_display_get_n_monitors(display);
  for (int i = 0; i < count; ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    if (!monitor) continue;
    GdkRectangle geometry{}, workarea{};
    gdk_monitor_get_geometry(monitor, &geometry);
    gdk_monitor_get_workarea(monitor, &workarea);
    Screen screen{RectOf(geometry), RectOf(workarea)};
    if (monitor == primary)
      screens.insert(screens.begin(), screen);
    else
      screens.push_back(screen);
  }
  SetScreens(std::move(screens));
}

void InstallScreens() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return;
  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i)
    if (GdkMonitor* monitor = gdk_display_get_monitor(display, i)) WatchMonitor(monitor);
  g_signal_connect(display, "monitor-added", G_CALLBACK(OnMonitorAdded), nullptr);
  g_signal_connect(display, "monitor-removed", G_CALLBACK(OnMonitorRemoved), nullptr);
  GdkScreen* screen = gdk_display_get_default_screen(display);
  g_signal_connect(screen, "size-changed", G_CALLBACK(OnScreenChanged), nullptr);
  g_signal_connect(screen, "monitors-changed", G_CALLBACK(OnScreenChanged), nullptr);
  if (GDK_IS_X11_SCREEN(screen))
    g_signal_connect(screen, "window-manager-changed", G_CALLBACK(+[](GdkScreen*, gpointer) {
                       AskWindowManagerAgain();
                     }), nullptr);
  ReportScreens();
}

namespace {

// Room left between a dialog GTK sizes for itself and the edges of its screen's work area.
constexpr int kDialogMargin = 24;

// A work area less the margin kept around a resizable dialog.
NRect WithMargin(NRect area) {
  double margin = std::min(double(kDialogMargin), std::min(area.width, area.height) / 8);
  return NRect{area.x + margin, area.y + margin, area.width - 2 * margin, area.height - 2 * margin};
}

// Once GTK has sized the dialog: a resizable one larger than its screen's work area (less
// the margin) shrinks to it, and it moves inside.
void FitMappedDialog(GtkWidget* widget, gpointer) {
  GtkWindow* dialog = GTK_WINDOW(widget);
  int x = 0, y = 0, width = 0, height = 0;
  gtk_window_get_position(dialog, &x, &y);
  gtk_window_get_size(dialog, &width, &height);
  NRect frame{double(x), double(y), double(width), double(height)};
  NRect area = ScreenForFrame(frame).visibleFrame;
  if (gtk_window_get_resizable(dialog)) area = WithMargin(area);
  // The size is the inside's: the window manager's title bar must fit in the area too.
  int decoration = 0;
  if (GdkWindow* window = gtk_widget_get_window(widget)) {
    GdkRectangle outer;
    gdk_window_get_frame_extents(window, &outer);
    decoration = std::max(0, outer.height - gdk_window_get_height(window));
  }
  area.height -= decoration;
  if (gtk_window_get_resizable(dialog) && (width > area.width || height > area.height)) {
    frame.width = std::min(frame.width, area.width);
    frame.height = std::min(frame.height, area.height);
    gtk_window_resize(dialog, int(frame.width), int(frame.height));
  }
  NRect fitted = FitFrameInArea(frame, area);
  if (fitted.x != frame.x || fitted.y != frame.y)
    gtk_window_move(dialog, int(fitted.x), int(fitted.y));
}

// The work area of the parent's monitor (or the primary one) less the dialogs' margin.
GdkRectangle DialogArea(GtkWindow* parent) {
  GdkDisplay* display = gdk_display_get_default();
  GdkRectangle area{0, 0, 0, 0};
  if (!display) return area;
  GdkWindow* parentWindow =
      parent && gtk_widget_get_realized(GTK_WIDGET(parent)) ? gtk_widget_get_window(GTK_WIDGET(parent))
                                                           : nullptr;
  GdkMonitor* monitor = parentWindow ? gdk_display_get_monitor_at_window(display, parentWindow)
                                     : gdk_display_get_primary_monitor(display);
  if (!monitor && gdk_display_get_n_monitors(display) > 0)
    monitor = gdk_display_get_monitor(display, 0);
  if (!monitor) return area;
  gdk_monitor_get_workarea(monitor, &area);
  NRect inside = WithMargin(NRect{double(area.x), double(area.y), double(area.width), double(area.height)});
  return GdkRectangle{int(inside.x), int(inside.y), int(inside.width), int(inside.height)};
}

}  // namespace

void KeepDialogInWorkArea(GtkWindow* dialog, GtkWindow* parent) {
  gtk_window_set_position(dialog, parent && gtk_widget_get_mapped(GTK_WIDGET(parent))
                                      ? GTK_WIN_POS_CENTER_ON_PARENT
                                      : GTK_WIN_POS_CENTER);
  // A resizable dialog (a file chooser sizes itself for a large screen) never asks for more
  // than its screen's work area less a margin, so it opens whole with room around it.
  GdkRectangle area = DialogArea(parent);
  // Its title bar, where a window manager draws one, shares the area with it.
  if (WindowManagerDrawsFrames()) area.height -= int(NativeWindow::kTitleBarHeight);
  if (gtk_window_get_resizable(dialog) && area.width > 0 && area.height > 0) {
    GdkGeometry hints{};
    hints.max_width = area.width;
    hints.max_height = area.height;
    gtk_window_set_geometry_hints(dialog, nullptr, &hints, GDK_HINT_MAX_SIZE);
    int width = 0, height = 0;
    gtk_window_get_default_size(dialog, &width, &height);
    if (width > area.width || height > area.height)
      gtk_window_set_default_size(dialog, std::min(width, area.width), std::min(height, area.height));
  }
  g_signal_connect(dialog, "map", G_CALLBACK(FitMappedDialog), nullptr);
}

namespace {
// Whether the window manager puts frames around windows: -1 until asked. Without a window
// manager GDK asks the X server again on every call, a round trip each, and a window being
// made estimates its frame a few dozen times.
int gDrawsFrames = -1;
}  // namespace

bool WindowManagerDrawsFrames() {
  if (gDrawsFrames < 0) {
    GdkScreen* screen = gdk_screen_get_default();
    if (!screen || !GDK_IS_X11_SCREEN(screen)) return false;
    gDrawsFrames = gdk_x11_screen_supports_net_wm_hint(
        screen, gdk_atom_intern_static_string("_NET_FRAME_EXTENTS"));
  }
  return gDrawsFrames != 0;
}

void AskWindowManagerAgain() {
  gDrawsFrames = -1;
}

}  // namespace platform::gtk
