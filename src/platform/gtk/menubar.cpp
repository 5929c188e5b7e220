// The menu bar atop each document window, built from the application's menu bar model.
// Each menu is brought up to date (the delegate, the menu's willOpen) and filled as it
// opens; a chosen item goes through the application's choose path. Key equivalents show
// as accelerator labels only: the keys reach the menu bar through the window's events.
// The titles are mnemonics: F10 and Alt with a title's letter open the menus from the keys.
#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "platform/application.h"
#include "platform/events.h"
#include "platform/gtk/gtkinternal.h"
#include "platform/gtk/gtkwindows.h"
#include "platform/menu.h"

namespace platform::gtk {

namespace {

constexpr char kModelKey[] = "qs-menu";   // the model of a GtkMenu or of a bar's title item
constexpr char kNumberKey[] = "qs-item";  // an item's number in its menu's model

std::vector<GtkWidget*> gBars;
bool gRefreshPosted = false;
bool gUpdating = false;  // the model changes while a menu opens: it is filled right after

std::shared_ptr<Menu>* ModelOf(gpointer object) {
  return static_cast<std::shared_ptr<Menu>*>(g_object_get_data(G_OBJECT(object), kModelKey));
}

void HoldModel(gpointer object, const std::shared_ptr<Menu>& model) {
  g_object_set_data_full(G_OBJECT(object), kModelKey, new std::shared_ptr<Menu>(model),
                         [](gpointer held) { delete static_cast<std::shared_ptr<Menu>*>(held); });
}

void Chosen(GtkMenuItem* widget, gpointer) {
  std::shared_ptr<Menu>* model = ModelOf(gtk_widget_get_parent(GTK_WIDGET(widget)));
  if (!model || !*model) return;
  auto number = int16_t(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(widget), kNumberKey)));
  std::shared_ptr<Menu> menu = *model;  // the command may replace the menus
  // The choice is the current event: a command may look at the keys held with it.
  GdkModifierType state;
  if (gtk_get_current_event_state(&state)) SetCurrentEvent(MakeModifierEvent(ModifierFlags(state)));
  Guarded([&] { QSApplication::Shared().ChooseMenuItem(menu.get(), number); });
}

GtkWidget* MakeMenu(const std::shared_ptr<Menu>& model);

GtkWidget* MakeItem(const MenuItem& item, int16_t number) {
  if (item.separator) return gtk_separator_menu_item_new();
  GtkWidget* widget;
  if (item.checked) {
    widget = gtk_check_menu_item_new_with_label(item.text.c_str());
    // Before the handler: setting the state activates the item.
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(widget), TRUE);
  } else {
    widget = gtk_menu_item_new_with_label(item.text.c_str());
  }
  gtk_widget_set_sensitive(widget, item.enabled);
  if (!item.toolTip.empty()) gtk_widget_set_tooltip_text(widget, item.toolTip.c_str());
  GtkWidget* label = gtk_bin_get_child(GTK_BIN(widget));
  if (item.key && GTK_IS_ACCEL_LABEL(label))
    gtk_accel_label_set_accel(GTK_ACCEL_LABEL(label),
                              gdk_unicode_to_keyval(guint32(uint8_t(item.key))),
                              GdkModifiers(item.keyModifiers));
  if (item.submenu) {
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(widget), MakeMenu(item.submenu));
  } else {
    g_object_set_data(G_OBJECT(widget), kNumberKey, GINT_TO_POINTER(number));
    g_signal_connect(widget, "activate", G_CALLBACK(Chosen), nullptr);
  }
  return widget;
}

void Fill(GtkMenu* menu, Menu& model) {
  GList* children = gtk_container_get_children(GTK_CONTAINER(menu));
  for (GList* each = children; each; each = each->next) gtk_widget_destroy(GTK_WIDGET(each->data));
  g_list_free(children);
  for (int16_t n = 1; n <= model.Count(); ++n) {
    GtkWidget* widget = MakeItem(*model.Item(n), n);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), widget);
    gtk_widget_show(widget);
  }
}

// Once per opening: the delegate and the menu bring the model up to date, then it shows.
void Opening(GtkWidget* widget, gpointer) {
  std::shared_ptr<Menu>* model = ModelOf(widget);
  if (!model || !*model) return;
  std::shared_ptr<Menu> menu = *model;
  gUpdating = true;
  Guarded([&] { QSApplication::Shared().TrackMenus({menu.get()}, 0); });
  gUpdating = false;
  Guarded([&] { Fill(GTK_MENU(widget), *menu); });
}

// Empty until it opens: Opening fills it anew each time, so items made with the bar would
// only be thrown away, and making every menu's items took most of a new window's time.
GtkWidget* MakeMenu(const std::shared_ptr<Menu>& model) {
  GtkWidget* menu = gtk_menu_new();
  HoldModel(menu, model);
  g_signal_connect(menu, "show", G_CALLBACK(Opening), nullptr);
  return menu;
}

std::string TitleOf(const MenuItem& item) {
  return item.submenu->Title().empty() ? item.text : item.submenu->Title();
}

// The bar's titles as GTK mnemonics, one for each menu: each title's first letter or digit
// that no title before it took is the one Alt opens it with.
std::vector<std::string> BarLabels(Menu* model) {
  std::vector<std::string> labels;
  std::string taken;
  for (int16_t n = 1; model && n <= model->Count(); ++n) {
    const MenuItem* item = model->Item(n);
    if (!item->submenu) continue;
    std::string label;
    bool marked = false;
    for (char c : TitleOf(*item)) {
      const auto byte = static_cast<unsigned char>(c);
      const char lower = char(std::tolower(byte));
      if (!marked && byte < 128 && std::isalnum(byte) && taken.find(lower) == std::string::npos) {
        label += '_';
        taken += lower;
        marked = true;
      }
      if (c == '_') label += '_';  // a title's own underscore stays one
      label += c;
    }
    labels.push_back(label);
  }
  return labels;
}

// The bar's titles: the same menus under the same titles keep their widgets.
bool BarIsCurrent(GtkWidget* bar, Menu* model) {
  GList* children = gtk_container_get_children(GTK_CONTAINER(bar));
  const std::vector<std::string> labels = BarLabels(model);
  bool current = true;
  int16_t n = 1;
  size_t title = 0;
  GList* each = children;
  for (; model && n <= model->Count() && current; ++n) {
    const MenuItem* item = model->Item(n);
    if (!item->submenu) continue;
    auto* held = each ? ModelOf(each->data) : nullptr;
    const char* label = held ? gtk_menu_item_get_label(GTK_MENU_ITEM(each->data)) : nullptr;
    current = held && *held == item->submenu && label && labels[title++] == label;
    if (each) each = each->next;
  }
  current = current && !each;
  g_list_free(children);
  return current;
}

void FillBar(GtkWidget* bar) {
  Menu* model = MainMenu();
  if (BarIsCurrent(bar, model)) return;
  GList* children = gtk_container_get_children(GTK_CONTAINER(bar));
  for (GList* each = children; each; each = each->next) gtk_widget_destroy(GTK_WIDGET(each->data));
  g_list_free(children);
  const std::vector<std::string> labels = BarLabels(model);
  size_t label = 0;
  for (int16_t n = 1; model && n <= model->Count(); ++n) {
    const MenuItem* item = model->Item(n);
    if (!item->submenu) continue;
    GtkWidget* title = gtk_menu_item_new_with_mnemonic(labels[label++].c_str());
    HoldModel(title, item->submenu);
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(title), MakeMenu(item->submenu));
    gtk_menu_shell_append(GTK_MENU_SHELL(bar), title);
    gtk_widget_show(title);
  }
}

// After the model changed: titles follow, and a menu open now shows the change.
gboolean Refresh(gpointer) {
  gRefreshPosted = false;
  for (GtkWidget* bar : std::vector<GtkWidget*>(gBars)) {
    bool open = false;
    GList* children = gtk_container_get_children(GTK_CONTAINER(bar));
    for (GList* each = children; each; each = each->next) {
      GtkWidget* menu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(each->data));
      if (menu && gtk_widget_get_visible(menu)) {
        open = true;
        if (std::shared_ptr<Menu>* model = ModelOf(menu))
          Guarded([&] { Fill(GTK_MENU(menu), **model); });
      }
    }
    g_list_free(children);
    if (!open) Guarded([&] { FillBar(bar); });
  }
  return G_SOURCE_REMOVE;
}

void ModelChanged(Menu*) {
  if (gUpdating || gRefreshPosted || gBars.empty()) return;
  gRefreshPosted = true;
  g_idle_add(Refresh, nullptr);
}

void BarGoes(GtkWidget* bar, gpointer) {
  gBars.erase(std::remove(gBars.begin(), gBars.end(), bar), gBars.end());
}

}  // namespace

void AddMenuBar(GtkBox* slot) {
  GtkWidget* bar = gtk_menu_bar_new();
  gBars.push_back(bar);
  g_signal_connect(bar, "destroy", G_CALLBACK(BarGoes), nullptr);
  FillBar(bar);
  gtk_box_pack_start(slot, bar, FALSE, FALSE, 0);
  gtk_widget_show(bar);
}

void InstallMenuBar() {
  SetMenuChangeListener(ModelChanged);
}

}  // namespace platform::gtk
