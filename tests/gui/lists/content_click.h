// Clicks at a point of a window's content under GTK, as the X server sends them to the
// widget there; pictures of that content; the three-tab strip the pane tests put across
// a fixture form.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtk/gtk.h>

#include <string>

#include "foundation/text/pstring.h"
#include "framework/forms/form.h"
#include "framework/views/window.h"
#include "lists/panes/tabpane.h"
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

// Leaves a PNG of the window's content in the build folder.
inline void SaveContentPicture(CWindow* window, const std::string& name) {
  GdkWindow* bin = gtk_layout_get_bin_window(platform::gtk::ContentLayoutOf(*window->nativeWindow));
  GdkPixbuf* pixbuf = gdk_pixbuf_get_from_window(bin, 0, 0, gdk_window_get_width(bin), gdk_window_get_height(bin));
  ASSERT_NE(pixbuf, nullptr);
  EXPECT_TRUE(gdk_pixbuf_save(pixbuf, gw::OutputPath(name).c_str(), "png", nullptr, nullptr));
  g_object_unref(pixbuf);
}

// A strip of "Summary", "Ledger" and "Notes" (commands 7001-7003) across the form's top.
inline CTabPane* ShowSampleTabStrip(CWindow* window, CForm* form, int16_t item, const int16_t* icons = nullptr) {
  auto* strip = new CTabPane;
  strip->ITabPane(window, form, 460, 40, 0, 0, sizeELASTIC, sizeFIXEDTOP, item, 3);
  static Str255 titles[3];
  StdToP("Summary", titles[0]);
  StdToP("Ledger", titles[1]);
  StdToP("Notes", titles[2]);
  static ConstStringPtr pointers[3];
  static const int32_t commands[3] = {7001, 7002, 7003};
  for (int i = 0; i < 3; ++i) pointers[i] = titles[i];
  strip->SpecifyTabs(pointers, commands, true, icons);
  strip->Show();
  return strip;
}

}  // namespace qs_test
