// Check boxes in list cells drawn by the GTK theme, as a check button's check; column
// headers as a tree view's header buttons; and the icon theme's icons.
#include "platform/gtk/gtkinternal.h"
#include "platform/themedraw.h"

#include <algorithm>

namespace platform::gtk {

namespace {

void PaintCheckBox(cairo_t* cr, const NRect& box, int value, bool pressed) {
  static GtkStyleContext* style = [] {
    GtkWidgetPath* path = gtk_widget_path_new();
    gtk_widget_path_append_type(path, GTK_TYPE_CHECK_BUTTON);
    gtk_widget_path_iter_set_object_name(path, -1, "checkbutton");
    gtk_widget_path_append_type(path, G_TYPE_NONE);
    gtk_widget_path_iter_set_object_name(path, -1, "check");
    GtkStyleContext* made = gtk_style_context_new();
    gtk_style_context_set_path(made, path);
    gtk_widget_path_unref(path);
    return made;
  }();
  int flags = GTK_STATE_FLAG_NORMAL;
  if (value == 1) flags |= GTK_STATE_FLAG_CHECKED;
  if (value == 2) flags |= GTK_STATE_FLAG_INCONSISTENT;
  if (pressed) flags |= GTK_STATE_FLAG_ACTIVE;
  gtk_style_context_save(style);
  gtk_style_context_set_state(style, GtkStateFlags(flags));
  gtk_render_background(style, cr, box.x, box.y, box.width, box.height);
  gtk_render_frame(style, cr, box.x, box.y, box.width, box.height);
  gtk_render_check(style, cr, box.x, box.y, box.width, box.height);
  gtk_style_context_restore(style);
}

// A tree view's header button, from the box's second column of pixels on; a middle one
// of three, so that the theme draws its separator. The theme shows a sorted column by an
// arrow, which the sort box shows here: the sorted column is tinted with the theme's
// selection colour instead, grey in a window behind. A heading that does not react and a
// header in a window behind both take the theme's backdrop look.
void PaintColumnHeader(cairo_t* cr, const NRect& box, const ColumnHeaderLook& look) {
  static GtkStyleContext* style = [] {
    GtkWidgetPath* path = gtk_widget_path_new();
    gtk_widget_path_append_type(path, GTK_TYPE_TREE_VIEW);
    gtk_widget_path_iter_set_object_name(path, -1, "treeview");
    gtk_widget_path_iter_add_class(path, -1, "view");
    gtk_widget_path_append_type(path, G_TYPE_NONE);
    gtk_widget_path_iter_set_object_name(path, -1, "header");
    GtkWidgetPath* siblings = gtk_widget_path_new();
    for (int i = 0; i < 3; ++i) {
      gtk_widget_path_append_type(siblings, GTK_TYPE_BUTTON);
      gtk_widget_path_iter_set_object_name(siblings, -1, "button");
    }
    gtk_widget_path_append_with_siblings(path, siblings, 1);
    gtk_widget_path_unref(siblings);
    GtkStyleContext* made = gtk_style_context_new();
    gtk_style_context_set_path(made, path);
    gtk_widget_path_unref(path);
    return made;
  }();
  bool dim = look.state == ColumnHeaderState::Inactive || look.backdrop;
  int flags = GTK_STATE_FLAG_NORMAL;
  if (dim) flags |= GTK_STATE_FLAG_BACKDROP;
  if (look.state == ColumnHeaderState::Pressed) flags |= GTK_STATE_FLAG_ACTIVE;
  if (look.on) flags |= GTK_STATE_FLAG_CHECKED;
  double x = box.x + 1, width = box.width - 1;
  // Not saved and restored: a saved context's node has no siblings, so the theme would
  // take every cell for the last one and draw no separator.
  gtk_style_context_set_state(style, GtkStateFlags(flags));
  gtk_render_background(style, cr, x, box.y, width, box.height);
  if (look.on) {
    GdkRGBA tint{0.5, 0.5, 0.5, 0.12};
    if (!dim && gtk_style_context_lookup_color(style, "theme_selected_bg_color", &tint)) tint.alpha = 0.22;
    if (look.state == ColumnHeaderState::Pressed) tint.alpha += 0.15;
    cairo_save(cr);
    cairo_rectangle(cr, x, box.y, width, box.height);
    gdk_cairo_set_source_rgba(cr, &tint);
    cairo_fill(cr);
    cairo_restore(cr);
  }
  gtk_render_frame(style, cr, x, box.y, width, box.height);
}

bool PaintIcon(cairo_t* cr, const char* name, const NRect& box) {
  int size = int(std::min(box.width, box.height));
  GtkIconTheme* theme = gtk_icon_theme_get_default();
  if (!theme || size <= 0) return false;
  GdkPixbuf* icon = gtk_icon_theme_load_icon(theme, name, size, GTK_ICON_LOOKUP_FORCE_SIZE, nullptr);
  if (!icon) return false;
  cairo_save(cr);
  gdk_cairo_set_source_pixbuf(cr, icon, box.x + (box.width - gdk_pixbuf_get_width(icon)) / 2,
                              box.y + (box.height - gdk_pixbuf_get_height(icon)) / 2);
  cairo_paint(cr);
  cairo_restore(cr);
  g_object_unref(icon);
  return true;
}

}  // namespace

void InstallThemeDrawing() {
  SetCheckBoxPainter(PaintCheckBox);
  SetIconPainter(PaintIcon);
  SetColumnHeaderPainter(PaintColumnHeader);
}

}  // namespace platform::gtk
