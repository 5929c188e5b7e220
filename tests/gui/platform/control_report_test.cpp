// Buttons, check boxes, radio buttons, sliders and tab views report once per user action
// and never for a value the program sets.
#include "gui/platform/control_harness.h"

namespace qs_gui {
namespace {

using ControlReports = ControlWindowTest;

// The setters run on a shown window and the main loop is pumped before the recorder is read, so a
// report put off to a later turn of the loop would be seen too. The GTK widgets are then read back
// directly, which proves that the silent setters still reached the screen.
TEST_F(ControlReports, ProgramSettersAreShownButNeverReported) {
  NativeControl* check = Add(ControlKind::CheckBox, {10, 10, 160, 24}, "Paid");
  NativeControl* radioA = Add(ControlKind::RadioButton, {10, 40, 160, 24}, "Cash");
  NativeControl* radioB = Add(ControlKind::RadioButton, {10, 64, 160, 24}, "Cheque");
  NativeControl* slider = Add(ControlKind::Slider, {10, 100, 200, 30});
  NativeControl* tabs = Add(ControlKind::TabView, {220, 10, 280, 160});
  NativeControl* popUp = Add(ControlKind::PopUp, {10, 140, 160, 30});
  NativeControl* field = Add(ControlKind::TextField, {10, 180, 160, 30});
  NativeControl* progress = Add(ControlKind::Progress, {10, 220, 160, 16});
  Show();
  tabs->SetItems({"General", "Totals"});
  // The dash takes a place in the numbering like the other items: value 3 is "Yearly", which is
  // row 2 of the combo box.
  popUp->SetItems({"Monthly", "-", "Yearly"});
  slider->SetRange(0, 100);
  check->SetState(1);
  check->SetState(2);
  radioA->SetState(1);
  radioB->SetState(1);
  radioA->SetState(0);
  slider->SetValue(40);
  tabs->SetValue(2);
  popUp->SetValue(3);
  field->SetTitle("Caf\xE9 rent");  // not UTF-8: a damaged document's bytes
  check->SetTitle("Paid in full");
  progress->SetRange(10, 30);
  progress->SetValue(25);
  gw::Pump();
  EXPECT_TRUE(recorder.reports.empty());
  EXPECT_EQ(recorder.actions, 0);

  auto* checkWidget = GTK_TOGGLE_BUTTON(WidgetOf(check));
  EXPECT_TRUE(gtk_toggle_button_get_inconsistent(checkWidget));
  EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(checkWidget)), "Paid in full");
  EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(WidgetOf(radioB))));
  EXPECT_FALSE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(WidgetOf(radioA))));
  EXPECT_DOUBLE_EQ(gtk_range_get_value(GTK_RANGE(WidgetOf(slider))), 40);
  EXPECT_EQ(gtk_combo_box_get_active(GTK_COMBO_BOX(WidgetOf(popUp))), 2);
  // The entry can hold only valid UTF-8, so the stray byte is shown as U+FFFD, while Title() below
  // still gives back the original byte and the document's text is not altered by being shown.
  EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(WidgetOf(field))), "Caf\uFFFD rent");
  EXPECT_EQ(field->Title(), "Caf\xE9 rent");
  // (25 - 10) / (30 - 10) = 0.75: the fraction is counted from the low end of the range, not from
  // zero.
  EXPECT_DOUBLE_EQ(gtk_progress_bar_get_fraction(GTK_PROGRESS_BAR(WidgetOf(progress))), 0.75);
  // All of a group off is shown too.
  radioB->SetState(0);
  // A GTK radio group does not let its active member be switched off while no other is on, so this
  // state cannot come from a plain gtk_toggle_button_set_active(FALSE) on radioB.
  EXPECT_FALSE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(WidgetOf(radioB))));
  check->SetEnabled(false);
  EXPECT_FALSE(gtk_widget_get_sensitive(GTK_WIDGET(checkWidget)));
  EXPECT_TRUE(recorder.reports.empty());
}

TEST_F(ControlReports, ButtonsAndCheckBoxesReportOncePerClick) {
  NativeControl* button = Add(ControlKind::PushButton, {10, 10, 100, 30}, "Post");
  button->tag = 4;
  NativeControl* check = Add(ControlKind::CheckBox, {10, 50, 160, 24}, "Paid");
  NativeControl* field = Add(ControlKind::TextField, {10, 90, 160, 30}, "Rent");
  Show();
  gtk_widget_grab_focus(WidgetOf(field));

  ClickCentre(WidgetOf(button));
  ASSERT_EQ(recorder.reports.size(), 1u);
  EXPECT_EQ(recorder.reports[0].control, button);
  EXPECT_EQ(recorder.actions, 1);
  // The field being edited keeps the keyboard.
  EXPECT_TRUE(gtk_widget_has_focus(WidgetOf(field)));

  recorder.Clear();
  ClickCentre(WidgetOf(check));
  ClickCentre(WidgetOf(check));
  ASSERT_EQ(recorder.reports.size(), 2u);
  EXPECT_EQ(recorder.reports[0].state, 1);
  EXPECT_EQ(recorder.reports[1].state, 0);

  // A mixed box is turned on by a click, never left mixed.
  check->SetState(2);
  recorder.Clear();
  ClickCentre(WidgetOf(check));
  ASSERT_EQ(recorder.reports.size(), 1u);
  EXPECT_EQ(check->State(), 1);
  EXPECT_FALSE(gtk_toggle_button_get_inconsistent(GTK_TOGGLE_BUTTON(WidgetOf(check))));

  // Keyboard activation is one action too.
  recorder.Clear();
  gtk_widget_activate(WidgetOf(button));
  // GtkButton holds itself pressed for a short time on activation and emits clicked from a timer,
  // so the report has to be waited for.
  gw::PumpUntil([&] { return !recorder.reports.empty(); });
  PumpFor(400);  // and no second report after it
  EXPECT_EQ(recorder.reports.size(), 1u);

  // A disabled button takes no click.
  button->SetEnabled(false);
  recorder.Clear();
  ClickCentre(WidgetOf(button));
  EXPECT_TRUE(recorder.reports.empty());
}

TEST_F(ControlReports, OnlyTheRadioButtonTurnedOnReports) {
  NativeControl* cash = Add(ControlKind::RadioButton, {10, 10, 160, 24}, "Cash");
  NativeControl* cheque = Add(ControlKind::RadioButton, {10, 40, 160, 24}, "Cheque");
  NativeControl* card = Add(ControlKind::RadioButton, {10, 70, 160, 24}, "Card");
  // The same group number in another superview, and another group number here.
  NativeView* box = AddView({200, 0, 200, 100});
  // Buttons exclude each other only when both superview and group number agree: cash, cheque and
  // card form one group, while other and weekly each stand alone.
  NativeControl* other = Add(ControlKind::RadioButton, {10, 10, 160, 24}, "Other", box);
  NativeControl* weekly = Add(ControlKind::RadioButton, {10, 110, 160, 24}, "Weekly", nullptr, 2);
  cash->SetState(1);
  other->SetState(1);
  Show();
  EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(WidgetOf(cash))));
  // GTK creates a radio button with no group already active, so weekly would look chosen if GTK's
  // default were left to show.
  EXPECT_FALSE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(WidgetOf(weekly))));

  ClickCentre(WidgetOf(cheque));
  // One click toggles two GTK buttons, cheque on and cash off; only the one turned on may report.
  ASSERT_EQ(recorder.reports.size(), 1u);
  EXPECT_EQ(recorder.reports[0].control, cheque);
  EXPECT_EQ(recorder.reports[0].state, 1);
  EXPECT_EQ(cash->State(), 0);
  EXPECT_FALSE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(WidgetOf(cash))));
  EXPECT_EQ(other->State(), 1);
  EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(WidgetOf(other))));

  recorder.Clear();
  ClickCentre(WidgetOf(card));
  ASSERT_EQ(recorder.reports.size(), 1u);
  EXPECT_EQ(recorder.reports[0].control, card);
  EXPECT_EQ(cheque->State(), 0);
  EXPECT_EQ(recorder.actions, 1);
}

TEST_F(ControlReports, SlidersReportOncePerClick) {
  NativeControl* slider = Add(ControlKind::Slider, {10, 10, 300, 30});
  slider->SetRange(0, 100);
  slider->SetValue(10);
  Show();
  GtkWidget* scale = WidgetOf(slider);
  GtkAllocation a;
  gtk_widget_get_allocation(scale, &a);

  // Three quarters along the 0 to 100 scale. The exact value depends on the theme's margins and
  // slider size, so the checks ask only for the right half, far from the starting 10.
  Click(scale, a.width * 0.75, a.height / 2.0);
  ASSERT_EQ(recorder.reports.size(), 1u);
  EXPECT_GT(slider->Value(), 50);
  EXPECT_DOUBLE_EQ(recorder.reports[0].value, slider->Value());
  Click(scale, a.width * 0.25, a.height / 2.0);
  ASSERT_EQ(recorder.reports.size(), 2u);
  EXPECT_LT(slider->Value(), 50);
}

TEST_F(ControlReports, TabsReportTheChosenTabOnce) {
  NativeControl* tabs = Add(ControlKind::TabView, {10, 10, 400, 200});
  tabs->SetItems({"General", "Totals", "Notes"});
  tabs->SetValue(1);
  NativeControl* inside = Add(ControlKind::PushButton, {20, 60, 100, 30}, "Inside", tabs);
  Show();
  // The tab view's own widget is a bin around the notebook, so the GTK page has to be read from
  // its child.
  auto* notebook = GTK_NOTEBOOK(gtk_bin_get_child(GTK_BIN(WidgetOf(tabs))));
  // Tab values count from one and notebook pages from zero: value 1 is page 0, and the click on
  // page 2 below is reported as 3.
  EXPECT_EQ(gtk_notebook_get_current_page(notebook), 0);

  GtkWidget* label = gtk_notebook_get_tab_label(notebook, gtk_notebook_get_nth_page(notebook, 2));
  ClickCentre(label);
  ASSERT_EQ(recorder.reports.size(), 1u);
  EXPECT_EQ(recorder.reports[0].control, tabs);
  EXPECT_EQ(recorder.reports[0].value, 3);
  EXPECT_EQ(gtk_notebook_get_current_page(notebook), 2);

  // The tab view's subviews sit at its own coordinates over the page.
  int x = 0, y = 0;
  gtk_widget_translate_coordinates(WidgetOf(inside), WidgetOf(tabs), 0, 0, &x, &y);
  EXPECT_EQ(x, 20);
  EXPECT_EQ(y, 60);
  recorder.Clear();
  ClickCentre(WidgetOf(inside));
  ASSERT_EQ(recorder.reports.size(), 1u);
  EXPECT_EQ(recorder.reports[0].control, inside);
}

TEST_F(ControlReports, AClickThatClosesTheWindowIsSafe) {
  NativeControl* button = Add(ControlKind::PushButton, {10, 10, 100, 30}, "Close");
  Show();
  GtkWidget* widget = WidgetOf(button);
  // The handler closes the window during the click, and the window's widgets go with it. This
  // extra reference keeps the GtkWidget valid for ClickCentre to finish and for the parent check
  // below, until the matching unref.
  g_object_ref(widget);
  recorder.onChange = [this] { CloseWindow(); };
  ClickCentre(widget);
  EXPECT_EQ(recorder.reports.size(), 1u);
  EXPECT_EQ(window, nullptr);
  EXPECT_EQ(gtk_widget_get_parent(widget), nullptr);
  g_object_unref(widget);
}

}  // namespace
}  // namespace qs_gui
