// The message dialog an alert puts up and GTK's other dialogs, for gui tests that answer
// them and keep their pictures.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtk/gtk.h>

#include <string>

namespace qs_gui {

// The message dialog up now; null when there is none.
inline GtkWidget* MessageDialogUp() {
  GList* windows = gtk_window_list_toplevels();
  GtkWidget* found = nullptr;
  for (GList* each = windows; each && !found; each = each->next)
    if (GTK_IS_MESSAGE_DIALOG(each->data) && gtk_widget_get_mapped(GTK_WIDGET(each->data)))
      found = GTK_WIDGET(each->data);
  g_list_free(windows);
  return found;
}

// The dialog of this type up now (GTK's own dialogs: file chooser, print, page setup);
// null when there is none.
inline GtkWidget* DialogUp(GType type) {
  GList* windows = gtk_window_list_toplevels();
  GtkWidget* found = nullptr;
  for (GList* each = windows; each && !found; each = each->next)
    if (G_TYPE_CHECK_INSTANCE_TYPE(each->data, type) &&
        gtk_widget_get_visible(GTK_WIDGET(each->data)))
      found = GTK_WIDGET(each->data);
  g_list_free(windows);
  return found;
}

// What the X server shows of the widget's window, as a PNG at the path; what is pending is
// drawn first.
inline bool SaveScreenOf(GtkWidget* widget, const std::string& path) {
  for (int i = 0; i < 200 && g_main_context_iteration(nullptr, FALSE); ++i) {
  }
  gdk_display_sync(gdk_display_get_default());
  GdkWindow* window = gtk_widget_get_window(widget);
  GdkPixbuf* shot = gdk_pixbuf_get_from_window(window, 0, 0, gdk_window_get_width(window),
                                               gdk_window_get_height(window));
  if (!shot) return false;
  const bool saved = gdk_pixbuf_save(shot, path.c_str(), "png", nullptr, nullptr);
  g_object_unref(shot);
  return saved;
}

}  // namespace qs_gui
