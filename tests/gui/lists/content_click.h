// Clicks at a point of a window's content under GTK, as the X server sends them to the
// widget there.
#pragma once

#include <gtk/gtk.h>

#include "framework/views/window.h"
#include "gui/platform/window_support.h"
#include "platform/gtk/gtkbackend.h"

namespace qs_test {

inline void ClickContentAt(CWindow* window, GtkWidget* widget, int x, int y, guint state = 0) {
  GdkWindow* content = gtk_layout_get_bin_window(platform::gtk::ContentLayoutOf(*window->nativeWindow));
  GdkWindow* input = gtk_widget_get_window(widget);
  int ox = 0, oy = 0;
  for (GdkWindow* at = input; at && at != content; at = gdk_window_get_parent(at)) {
    int dx = 0, dy = 0;
    gdk_window_get_position(at, &dx, &dy);
    ox += dx;
    oy += dy;
  }
  gw::Click(input, x - ox, y - oy, 1, state);
}

}  // namespace qs_test
