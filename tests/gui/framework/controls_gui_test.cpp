// The button family's fixture form under GTK with its real controls: clicks and keys on a
// check box, a radio button and a popup each send the item's message, holding Ctrl a
// second shows the buttons' key equivalents, the layout check passes on what GTK made of
// the form, and the form leaves a PNG to look at.
#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "framework/core/application.h"
#include "framework/controls_fixture.h"
#include "framework/forms/popupfillers.h"
#include "gui/framework/layout_faults.h"
#include "gui/platform/control_harness.h"
#include "platform/gtk/gtkbackend.h"

namespace qs_test {
namespace {

GtkWidget* WidgetOfItem(CForm* form, int16_t item) { return WidgetOfPane(form->GetPane(item, 0)); }

class ControlsGui : public ControlsTest {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(platform::gtk::Install()) << "no X display"; }
  void SetUp() override {
    ControlsTest::SetUp();
    InstallFormItemMakers();
    form = OpenControls();
    ASSERT_TRUE(form);
    native = form->xwindow->nativeWindow;
    ASSERT_TRUE(gw::ShowAndWait(*native));
  }
  void TearDown() override {
    if (form) form->Dispose();
    gw::PumpFor(20);
    ControlsTest::TearDown();
  }
  bool HitsBecome(const std::vector<int16_t>& hits) {
    return gw::PumpUntil([&] { return form->hits == hits; });
  }
  RecordingForm* form = nullptr;
  platform::NativeWindow* native = nullptr;
};

TEST_F(ControlsGui, ClicksAndKeysOnTheControlsSendTheirItemMessages) {
  qs_gui::ClickCentre(WidgetOfItem(form, 10));
  ASSERT_TRUE(HitsBecome({10}));
  EXPECT_TRUE(form->IsSet(10));
  EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(WidgetOfItem(form, 10))));

  qs_gui::ClickCentre(WidgetOfItem(form, 6));
  ASSERT_TRUE(HitsBecome({10, 6}));
  EXPECT_EQ(form->GetStation(1), 6);
  EXPECT_FALSE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(WidgetOfItem(form, 5))));
  EXPECT_EQ(form->GetStation(2), 17);  // the other group is its own GTK group

  // The popup with the keyboard: arrows step over the disabled item, typing selects.
  auto* popup = Item<CPopup>(form, 12);
  ASSERT_TRUE(popup->BecomeGopher());
  qs_gui::PressKey(*native, GDK_KEY_Down);
  ASSERT_TRUE(HitsBecome({10, 6, 12}));
  EXPECT_EQ(form->SelectedMenuItemStr(12), "AUD");
  qs_gui::PressKey(*native, GDK_KEY_Down);  // over the disabled GBP and the line
  ASSERT_TRUE(HitsBecome({10, 6, 12, 12}));
  EXPECT_EQ(form->SelectedMenuItemStr(12), "USD");
  AdvanceTicks(60);
  qs_gui::PressKey(*native, GDK_KEY_b);
  qs_gui::PressKey(*native, GDK_KEY_a);
  ASSERT_TRUE(HitsBecome({10, 6, 12, 12, 12, 12}));
  EXPECT_EQ(form->SelectedMenuItemStr(12), "Baht");
  EXPECT_EQ(gtk_combo_box_get_active(GTK_COMBO_BOX(WidgetOfItem(form, 12))), 7);

  // Ctrl-Shift-K presses "Keep going".
  qs_gui::PressKey(*native, GDK_KEY_K, GDK_CONTROL_MASK | GDK_SHIFT_MASK);
  EXPECT_TRUE(HitsBecome({10, 6, 12, 12, 12, 12, 3}));
}

TEST_F(ControlsGui, HoldingCtrlASecondShowsTheKeyEquivalents) {
  gApplication->running = true;
  GtkWidget* keep = WidgetOfItem(form, 3);
  ASSERT_STREQ(gtk_button_get_label(GTK_BUTTON(keep)), "Keep going");
  GdkKeymapKey* keys = nullptr;
  gint count = 0;
  gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_display_get_default()),
                                    GDK_KEY_Control_L, &keys, &count);
  guint16 code = count > 0 ? guint16(keys[0].keycode) : 37;
  g_free(keys);
  gw::PutKey(*native, code, GDK_KEY_Control_L, 0, true);
  gw::PumpFor(50);
  EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(keep)), "Keep going");  // not yet
  AdvanceTicks(61);
  form->xwindow->Select();
  int32_t sleep = 60;
  form->Dawdle(sleep);
  gw::PumpFor(50);
  EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(keep)), "Shift+Ctrl+K");
  EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(WidgetOfItem(form, 5))), "Shift+Ctrl+A");
  // A title longer than its button gives way rather than cover the neighbours.
  gw::PumpFor(50);
  EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(WidgetOfItem(form, 1))), "Shift+Ctrl+O");
  EXPECT_EQ(gtk_widget_get_allocated_width(WidgetOfItem(form, 1)), 70);
  std::string png = gw::OutputPath("form_130_keys.png");
  EXPECT_TRUE(platform::gtk::WriteWindowPNG(*native, png));
  gw::PutKey(*native, code, GDK_KEY_Control_L, GDK_CONTROL_MASK, false);
  gw::PumpFor(50);
  EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(keep)), "Keep going");
  gApplication->running = false;
}

TEST_F(ControlsGui, AColourPopupShowsItsSwatches) {
  auto* popup = Item<CPopup>(form, 13);
  popup->PDelAllItems();
  popup->PAppendMenu("None;(-");
  SetPopupColours(*popup, 0);
  gw::PumpFor(20);
  GtkTreeModel* model = gtk_combo_box_get_model(GTK_COMBO_BOX(WidgetOfItem(form, 13)));
  ASSERT_EQ(gtk_tree_model_iter_n_children(model, nullptr), 9);
  GtkTreeIter row;
  for (int i = 0; i < 9; ++i) {
    ASSERT_TRUE(gtk_tree_model_iter_nth_child(model, &row, nullptr, i));
    gchar* title = nullptr;
    GdkPixbuf* image = nullptr;
    gtk_tree_model_get(model, &row, 0, &title, 4, &image, -1);
    EXPECT_EQ(image != nullptr, i >= 2) << i;
    if (i == 3) {
      EXPECT_STREQ(title, "Red");
    }
    if (image) {
      EXPECT_EQ(gdk_pixbuf_get_width(image), 16);
      g_object_unref(image);
    }
    g_free(title);
  }
}

// A chosen item longer than the pop-up is cut with "…" inside the pop-up's frame, not
// allowed to push the combo box over its neighbour; the open menu shows it whole.
TEST_F(ControlsGui, APopupKeepsItsFrameWidthForALongItem) {
  GtkWidget* box = WidgetOfItem(form, 12);
  int frameWidth = 0;
  gtk_widget_get_size_request(box, &frameWidth, nullptr);
  ASSERT_GT(frameWidth, 0);
  auto* popup = Item<CPopup>(form, 12);
  popup->PDelAllItems();
  const char* kLong = "Oct:2026/27 ends 31/10/2026 and a good deal more besides";
  popup->PAppendMenu(kLong);
  popup->PSetDfltItem(1);
  gw::PumpFor(50);
  ASSERT_EQ(gtk_combo_box_get_active(GTK_COMBO_BOX(box)), 0);

  // The whole title is far wider than the frame, so only ellipsizing can keep it inside.
  PangoLayout* text = gtk_widget_create_pango_layout(box, kLong);
  int textWidth = 0;
  pango_layout_get_pixel_size(text, &textWidth, nullptr);
  g_object_unref(text);
  ASSERT_GT(textWidth, frameWidth);
  ASSERT_TRUE(gw::PumpUntil([&] { return gtk_widget_get_allocated_width(box) == frameWidth; }))
      << gtk_widget_get_allocated_width(box) << " allocated for a frame of " << frameWidth;
  GtkWidget* neighbour = WidgetOfItem(form, 13);
  int boxX = 0, neighbourX = 0, y = 0;
  GtkWidget* content = GTK_WIDGET(platform::gtk::ContentLayoutOf(*native));
  ASSERT_TRUE(gtk_widget_translate_coordinates(box, content, 0, 0, &boxX, &y));
  ASSERT_TRUE(gtk_widget_translate_coordinates(neighbour, content, 0, 0, &neighbourX, &y));
  EXPECT_LE(boxX + gtk_widget_get_allocated_width(box), neighbourX);
  EXPECT_TRUE(platform::gtk::WriteWindowPNG(*native, gw::OutputPath("form_130_long_popup.png")));

  gtk_combo_box_popup(GTK_COMBO_BOX(box));
  GtkWidget* menu = gtk_accessible_get_widget(
      GTK_ACCESSIBLE(gtk_combo_box_get_popup_accessible(GTK_COMBO_BOX(box))));
  ASSERT_TRUE(menu);
  ASSERT_TRUE(gw::PumpUntil([&] { return gtk_widget_get_mapped(menu); }));
  EXPECT_GE(gtk_widget_get_allocated_width(menu), textWidth);
  gtk_combo_box_popdown(GTK_COMBO_BOX(box));
  gw::PumpFor(20);
}

TEST_F(ControlsGui, TheLayoutCheckPassesOnTheRealControls) {
  const BuiltInFormTemplate* entry = FindFormTemplateIn(ControlsFormTemplates(), kControlsForm);
  FormTemplate formTemplate{};
  ASSERT_TRUE(entry && ReadFormTemplate(entry->bytes, entry->length, &formTemplate));
  std::vector<std::string> faults = SettledAllocationFaults(*form, formTemplate, *native);
  EXPECT_TRUE(faults.empty()) << testing::PrintToString(faults);
  EXPECT_TRUE(platform::gtk::WriteWindowPNG(*native, gw::OutputPath("form_130.png")));
}

}  // namespace
}  // namespace qs_test
