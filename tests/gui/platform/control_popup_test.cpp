// Pop-ups ask the view's client before they open, report the item the user chose, and
// take a Control-click as a right click.
#include "gui/platform/control_harness.h"

namespace qs_gui {
namespace {

class PopUpControls : public ControlWindowTest {
 protected:
  // A pop-up of periods with a separator, the first chosen, shown.
  NativeControl* AddPeriods() {
    NativeControl* popUp = Add(ControlKind::PopUp, {20, 20, 180, 30});
    popUp->SetItems({"Monthly", "Quarterly", "-", "Yearly"});
    popUp->SetValue(1);
    Show();
    return popUp;
  }
};

gboolean PopUpShown(GtkWidget* combo) {
  gboolean shown = FALSE;
  g_object_get(combo, "popup-shown", &shown, nullptr);
  return shown;
}

TEST_F(PopUpControls, ARefusingClientKeepsThePopUpClosed) {
  GtkWidget* combo = WidgetOf(AddPeriods());

  recorder.allowPopUp = false;
  ClickCentre(combo);
  EXPECT_EQ(recorder.popUpAsks, 1);
  EXPECT_FALSE(PopUpShown(combo));
  // The pop-up signal of GTK's key binding and accessibility.
  gtk_combo_box_popup(GTK_COMBO_BOX(combo));
  gw::Pump();
  EXPECT_EQ(recorder.popUpAsks, 2);
  EXPECT_FALSE(PopUpShown(combo));
  EXPECT_TRUE(recorder.reports.empty());
}

TEST_F(PopUpControls, TheWheelChoosesNothing) {
  NativeControl* popUp = AddPeriods();
  Wheel(WidgetOf(popUp), 20, 10, GDK_SCROLL_DOWN);
  EXPECT_EQ(gtk_combo_box_get_active(GTK_COMBO_BOX(WidgetOf(popUp))), 0);
  EXPECT_EQ(popUp->Value(), 1);
  EXPECT_TRUE(recorder.reports.empty());
}

TEST_F(PopUpControls, TheChosenItemIsReportedOnce) {
  NativeControl* popUp = AddPeriods();
  GtkWidget* combo = WidgetOf(popUp);

  ClickCentre(combo);
  EXPECT_EQ(recorder.popUpAsks, 1);
  ASSERT_TRUE(PopUpShown(combo));
  GList* menus = gtk_menu_get_for_attach_widget(combo);
  ASSERT_NE(menus, nullptr);
  GList* items = gtk_container_get_children(GTK_CONTAINER(menus->data));
  ASSERT_EQ(g_list_length(items), 4u);
  GtkWidget* yearly = GTK_WIDGET(g_list_nth_data(items, 3));
  g_list_free(items);
  ClickCentre(yearly);
  PumpFor(100);
  EXPECT_FALSE(PopUpShown(combo));
  ASSERT_EQ(recorder.reports.size(), 1u);
  EXPECT_EQ(recorder.reports[0].value, 4);
  EXPECT_EQ(popUp->Value(), 4);
  EXPECT_EQ(recorder.actions, 1);
  // The separator is a separator row, not an item called "-".
  EXPECT_EQ(gtk_combo_box_get_active(GTK_COMBO_BOX(combo)), 3);
}

// The open menu's rows as the user reads them: each row's title, "-" for a separator.
std::vector<std::string> MenuRows(GtkWidget* combo) {
  std::vector<std::string> rows;
  GList* menus = gtk_menu_get_for_attach_widget(combo);
  if (!menus) return rows;
  GtkTreeModel* model = gtk_combo_box_get_model(GTK_COMBO_BOX(combo));
  GList* items = gtk_container_get_children(GTK_CONTAINER(menus->data));
  for (GList* at = items; at; at = at->next) {
    GtkWidget* item = GTK_WIDGET(at->data);
    if (!gtk_widget_get_visible(item)) continue;
    if (GTK_IS_SEPARATOR_MENU_ITEM(item)) {
      rows.push_back("-");
      continue;
    }
    GtkWidget* view = gtk_bin_get_child(GTK_BIN(item));
    GtkTreePath* path = GTK_IS_CELL_VIEW(view) ? gtk_cell_view_get_displayed_row(GTK_CELL_VIEW(view))
                                               : nullptr;
    GtkTreeIter iter;
    gchar* title = nullptr;
    if (path && gtk_tree_model_get_iter(model, &iter, path))
      gtk_tree_model_get(model, &iter, 0, &title, -1);
    rows.push_back(title ? title : "?");
    g_free(title);
    if (path) gtk_tree_path_free(path);
  }
  g_list_free(items);
  return rows;
}

// The open menu's visible row showing this title.
GtkWidget* MenuRow(GtkWidget* combo, const std::string& title) {
  GList* menus = gtk_menu_get_for_attach_widget(combo);
  if (!menus) return nullptr;
  GList* items = gtk_container_get_children(GTK_CONTAINER(menus->data));
  std::vector<std::string> rows = MenuRows(combo);
  GtkWidget* found = nullptr;
  size_t row = 0;
  for (GList* at = items; at && !found; at = at->next) {
    if (!gtk_widget_get_visible(GTK_WIDGET(at->data))) continue;
    if (row < rows.size() && rows[row] == title) found = GTK_WIDGET(at->data);
    ++row;
  }
  g_list_free(items);
  return found;
}

// The row chosen is the item stored, wherever the separators sit and however the items
// came to be: a template's first item and separator, items appended and removed one by
// one while the window is up, a disabled item between.
TEST_F(PopUpControls, TheRowChosenIsTheItemStored) {
  struct Case {
    const char* name;
    std::vector<std::vector<std::string>> steps;  // the items set one after another
    std::vector<std::string> rows;                // the open menu, "-" a separator
    const char* chosen;
    int value;
  };
  const Case cases[] = {
      {"separator after the first, items appended",
       {{"None", "-"}, {"None", "-", "A"}, {"None", "-", "A", "B"}, {"None", "-", "A", "B", "C"}},
       {"None", "-", "A", "B", "C"}, "B", 4},
      {"filled again after removals",
       {{"None", "-", "A", "B", "C"}, {"None", "-"}, {"None", "-", "X"}, {"None", "-", "X", "Y"}},
       {"None", "-", "X", "Y"}, "Y", 4},
      {"separator first and last", {{"-", "A", "-", "B", "-"}}, {"-", "A", "-", "B", "-"}, "B", 4},
      {"two separators together", {{"A", "-", "-", "B"}, {"A", "-", "-", "B", "C"}},
       {"A", "-", "-", "B", "C"}, "C", 5},
  };
  bool shown = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NativeControl* popUp = Add(ControlKind::PopUp, {20, 20, 180, 30});
    popUp->SetValue(1);
    // The pop-up control sends a separator as an empty title with a separator's look; a
    // template's separator is a disabled item.
    for (const auto& steps : c.steps) {
      std::vector<std::string> items = steps;
      std::vector<NativeControl::ItemLook> looks(items.size());
      for (size_t i = 0; i < items.size(); ++i)
        if (items[i] == "-") {
          looks[i] = {.enabled = false, .separator = true};
          items[i].clear();
        }
      popUp->SetItems(items, looks);
      popUp->SetValue(steps[0] == "-" ? 2 : 1);
      PumpFor(20);
    }
    if (!shown) Show();
    shown = true;
    GtkWidget* combo = WidgetOf(popUp);
    recorder.Clear();
    ClickCentre(combo);
    ASSERT_TRUE(PopUpShown(combo));
    EXPECT_EQ(MenuRows(combo), c.rows);
    GtkWidget* row = MenuRow(combo, c.chosen);
    ASSERT_NE(row, nullptr);
    ClickCentre(row);
    PumpFor(100);
    EXPECT_FALSE(PopUpShown(combo));
    ASSERT_EQ(recorder.reports.size(), 1u);
    EXPECT_EQ(recorder.reports[0].value, c.value);
    EXPECT_EQ(popUp->Value(), c.value);
    popUp->RemoveFromSuperview();
    PumpFor(20);
  }
}

TEST_F(PopUpControls, ControlClickGoesToTheWindowAsARightClick) {
  NativeControl* popUp = Add(ControlKind::PopUp, {20, 30, 180, 30});
  popUp->SetItems({"Monthly", "Yearly"});
  Show();
  GtkWidget* combo = WidgetOf(popUp);

  Click(combo, 10, 12, 1, GDK_MOD4_MASK);  // Super is the classic Control key
  EXPECT_EQ(recorder.popUpAsks, 0);
  EXPECT_FALSE(PopUpShown(combo));
  ASSERT_EQ(recorder.rightDowns.size(), 1u);
  EXPECT_TRUE(recorder.rightDowns[0].flags & platform::kControlKeyFlag);
  EXPECT_NEAR(recorder.rightDowns[0].where.x, 10, 1);
  EXPECT_NEAR(recorder.rightDowns[0].where.y, 12, 1);

  Click(combo, 30, 5, 3);
  ASSERT_EQ(recorder.rightDowns.size(), 2u);
  EXPECT_NEAR(recorder.rightDowns[1].where.x, 30, 1);
  EXPECT_FALSE(PopUpShown(combo));
  EXPECT_TRUE(recorder.reports.empty());
}

TEST_F(PopUpControls, AChoiceThatClosesTheWindowIsSafe) {
  GtkWidget* combo = WidgetOf(AddPeriods());
  recorder.onChange = [this] { CloseWindow(); };
  ClickCentre(combo);
  ASSERT_TRUE(PopUpShown(combo));
  GList* items =
      gtk_container_get_children(GTK_CONTAINER(gtk_menu_get_for_attach_widget(combo)->data));
  GtkWidget* quarterly = GTK_WIDGET(g_list_nth_data(items, 1));
  g_list_free(items);
  ClickCentre(quarterly);
  PumpFor(100);
  EXPECT_EQ(recorder.reports.size(), 1u);
  EXPECT_EQ(window, nullptr);
}

}  // namespace
}  // namespace qs_gui
