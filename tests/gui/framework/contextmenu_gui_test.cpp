// Contextual menus under GTK: a right click on a pane pops a GtkMenu up at the pointer
// holding Help, a separator and the pane's commands, and the item the user activates
// comes back to the pane as its command.
#include <string>
#include <vector>

#include "framework/core/bartender.h"
#include "framework/bridge_fixture.h"
#include "framework/core/contextmenu.h"
#include "gui/platform/window_support.h"
#include "platform/gtk/gtkbackend.h"

namespace qs_test {
namespace {

class OfferingPane : public CPane {
 public:
  void AddContextualCommands(CContextMenu* menu) override {
    menu->AddCommands({cmdImportImage, cmdDeleteImage, -1});
  }
  void DoCommand(int32_t command) override { chosen.push_back(command); }
  std::vector<int32_t> chosen;
};

// The labels of the GtkMenu on the screen ("-" for a separator) and the menu itself.
GtkWidget* OpenMenu(std::vector<std::string>* labels) {
  GtkWidget* found = nullptr;
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* at = toplevels; at && !found; at = at->next) {
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(at->data));
    if (child && GTK_IS_MENU(child) && gtk_widget_get_mapped(child)) found = child;
  }
  g_list_free(toplevels);
  if (!found) return nullptr;
  GList* items = gtk_container_get_children(GTK_CONTAINER(found));
  for (GList* at = items; at; at = at->next) {
    if (GTK_IS_SEPARATOR_MENU_ITEM(at->data))
      labels->push_back("-");
    else
      labels->push_back(gtk_menu_item_get_label(GTK_MENU_ITEM(at->data)));
  }
  g_list_free(items);
  return found;
}

class ContextMenuGui : public BridgeTest {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(platform::gtk::Install()) << "no X display"; }
};

TEST_F(ContextMenuGui, ARightClickPopsAGtkMenuUpAndTheActivatedItemIsThePanesCommand) {
  platform::SetMainMenu(BuildMainMenuBar());
  auto* bartender = new CBartender;
  bartender->IBartender();
  gBartender = bartender;
  gContextMenuHooks.updateAllMenus = [] {
    gBartender->EnableCmd(cmdImportImage);
    gBartender->EnableCmd(cmdDeleteImage);
  };
  CWindow* window = NewBridgeWindow(300, 200);
  ASSERT_TRUE(gw::ShowAndWait(*window->nativeWindow));
  auto* pane = new OfferingPane;
  pane->IPane(window, window->GetSupervisor(), 100, 50, 20, 30, sizeFIXEDLEFT, sizeFIXEDTOP);
  gw::PumpFor(30);
  GdkWindow* area = gtk_widget_get_window(gw::WidgetOf(*pane->nativeView));
  ASSERT_NE(area, nullptr);

  // The menu runs its own loop: what the user does there is done from a timeout.
  struct Seen {
    std::vector<std::string> labels;
    bool activated = false;
  } seen;
  guint watch = g_timeout_add(
      50,
      [](gpointer data) -> gboolean {
        auto* seen = static_cast<Seen*>(data);
        std::vector<std::string> labels;
        GtkWidget* menu = OpenMenu(&labels);
        if (!menu) return G_SOURCE_CONTINUE;
        seen->labels = labels;
        GList* items = gtk_container_get_children(GTK_CONTAINER(menu));
        gtk_menu_shell_activate_item(GTK_MENU_SHELL(menu), GTK_WIDGET(g_list_nth_data(items, 3)),
                                     TRUE);
        g_list_free(items);
        seen->activated = true;
        return G_SOURCE_REMOVE;
      },
      &seen);
  gw::Click(area, 10, 15, 3, 0, 1000);
  bool chosen = gw::PumpUntil([&] { return !pane->chosen.empty(); });
  if (!seen.activated) g_source_remove(watch);
  ASSERT_TRUE(chosen);
  EXPECT_EQ(seen.labels, (std::vector<std::string>{"Help", "-", "Import Image...",
                                                     "Delete Image..."}));
  EXPECT_EQ(pane->chosen, std::vector<int32_t>{cmdDeleteImage});

  gContextMenuHooks.updateAllMenus = nullptr;
  gBartender = nullptr;
  bartender->Dispose();
  platform::SetMainMenu(nullptr);
}

}  // namespace
}  // namespace qs_test
