// The message dialog an alert puts up, for gui tests that answer it.
#pragma once

#include <gtk/gtk.h>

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

}  // namespace qs_gui
