// Pop-up menus (contextual menus and menus the program pops up itself) as a GtkMenu, at a
// point of a window the program names or else at the pointer, run in a nested main loop
// until the menu closes.
#include <vector>

#include "platform/gtk/gtkinternal.h"
#include "platform/menu.h"

namespace platform::gtk {

namespace {

struct Popping {
  GMainLoop* loop = nullptr;
  int16_t chosen = 0;
};

// Items in a text size of their own (the small pop-ups of tool icons).
void SetItemFontSize(GtkWidget* item, double size) {
  GtkWidget* label = gtk_bin_get_child(GTK_BIN(item));
  if (!GTK_IS_LABEL(label)) return;
  PangoAttrList* attributes = pango_attr_list_new();
  pango_attr_list_insert(attributes, pango_attr_size_new_absolute(int(size * PANGO_SCALE)));
  gtk_label_set_attributes(GTK_LABEL(label), attributes);
  pango_attr_list_unref(attributes);
}

int16_t PresentPopUp(Menu& model, const PopUpPlace& place) {
  Popping popping;
  GtkWidget* menu = gtk_menu_new();
  g_object_ref_sink(menu);
  for (int16_t n = 1; n <= model.Count(); ++n) {
    const MenuItem* item = model.Item(n);
    GtkWidget* widget;
    if (item->separator) {
      widget = gtk_separator_menu_item_new();
    } else if (item->checked) {
      widget = gtk_check_menu_item_new_with_label(item->text.c_str());
      gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(widget), TRUE);
    } else {
      widget = gtk_menu_item_new_with_label(item->text.c_str());
    }
    gtk_widget_set_sensitive(widget, item->enabled);
    if (place.fontSize > 0 && !item->separator) SetItemFontSize(widget, place.fontSize);
    g_object_set_data(G_OBJECT(widget), "qs-item", GINT_TO_POINTER(int(n)));
    if (!item->separator)
      g_signal_connect(widget, "activate", G_CALLBACK(+[](GtkMenuItem* chosen, Popping* state) {
                         state->chosen = int16_t(GPOINTER_TO_INT(
                             g_object_get_data(G_OBJECT(chosen), "qs-item")));
                       }),
                       &popping);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), widget);
  }
  gtk_widget_show_all(menu);
  popping.loop = g_main_loop_new(nullptr, FALSE);
  // The menu closes before the chosen item activates: the loop ends on the next turn.
  g_signal_connect(menu, "deactivate", G_CALLBACK(+[](GtkMenuShell*, Popping* state) {
                     g_idle_add(
                         [](gpointer loop) -> gboolean {
                           g_main_loop_quit(static_cast<GMainLoop*>(loop));
                           return G_SOURCE_REMOVE;
                         },
                         state->loop);
                   }),
                   &popping);
  GdkEvent* trigger = gtk_get_current_event();
  GtkLayout* content = place.window ? ContentLayoutOf(*place.window) : nullptr;
  GdkWindow* over = content ? gtk_widget_get_window(GTK_WIDGET(content)) : nullptr;
  if (over) {
    GdkRectangle at = {int(place.x), int(place.y), 1, 1};
    gtk_menu_popup_at_rect(GTK_MENU(menu), over, &at, GDK_GRAVITY_NORTH_WEST,
                           GDK_GRAVITY_NORTH_WEST, trigger);
  } else {
    gtk_menu_popup_at_pointer(GTK_MENU(menu), trigger);
  }
  if (trigger) gdk_event_free(trigger);
  if (gtk_widget_get_visible(menu)) g_main_loop_run(popping.loop);
  g_signal_handlers_disconnect_matched(menu, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr,
                                       &popping);
  GList* children = gtk_container_get_children(GTK_CONTAINER(menu));
  for (GList* at = children; at; at = at->next)
    g_signal_handlers_disconnect_matched(at->data, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr,
                                         &popping);
  g_list_free(children);
  gtk_widget_destroy(menu);
  g_object_unref(menu);
  g_main_loop_unref(popping.loop);
  return popping.chosen;
}

}  // namespace

void InstallPopUpMenus() {
  SetPopUpPresenter(PresentPopUp);
}

}  // namespace platform::gtk
