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
