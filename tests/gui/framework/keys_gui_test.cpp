// The keyboard in a form's edit fields under GTK, with keys and clicks put on the display's
// queue as the X server sends them: Return and Enter by the user's key assignment, menu and
// button shortcuts while a field has the keys, Tab, Shift-Tab and the vertical arrows in
// item order across edit fields and pop-ups, a date field's wheel, the field's own
// contextual menu, a click that closes the coach tip, and digit shortcuts.
#include <array>
#include <string>
#include <vector>

#include "framework/core/appdelegate.h"
#include "framework/core/bartender.h"
#include "framework/core/contextmenu.h"
#include "framework/core/machineevent.h"
#include "framework/form_fixture.h"
#include "framework/forms/formmakers.h"
#include "framework/forms/formtemplate.h"
#include "framework/forms/smalldialogs.h"
#include "framework/forms/tooltip.h"
#include "framework/forms/xedittext.h"
#include "gui/platform/window_support.h"
#include "platform/application.h"
#include "platform/gtk/gtkbackend.h"
#include "platform/menu.h"

namespace qs_test {
namespace {

// Remembers what the form was asked to do.
struct Seen {
  int accepted = 0;
  std::vector<int16_t> hits;  // buttons only: edits report themselves as hits too
};
Seen gSeen;

class KeysForm : public CForm {
 public:
  void After() override {
    ++gSeen.accepted;
    CForm::After();
  }
  void ItemHit(int16_t item) override {
    if (KindOf(item) != kItemEditText) gSeen.hits.push_back(item);
    CForm::ItemHit(item);
  }
  bool GetItemPropertyInfo(int16_t, std::string* definition, std::vector<bool>* on) override {
    *definition = "Show Totals;Hide Totals";
    *on = {true};
    return true;
  }
};

// The menu bar's commands as the application's delegate would run them: every item enabled.
struct RecordingDelegate : platform::ApplicationDelegate {
  void MenuNeedsUpdate(platform::Menu& menu) override {
    for (int16_t n = 1; n <= menu.Count(); ++n) menu.Item(n)->enabled = true;
  }
  void DoCommand(const platform::MenuItem& item) override { commands.push_back(item.tag); }
  std::vector<int32_t> commands;
};

// The labels of the GtkMenu on the screen, or nothing while none shows; closes it.
std::vector<std::string> TakeOpenMenu() {
  std::vector<std::string> labels;
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* at = toplevels; at; at = at->next) {
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(at->data));
    if (!child || !GTK_IS_MENU(child) || !gtk_widget_get_mapped(child)) continue;
    GList* items = gtk_container_get_children(GTK_CONTAINER(child));
    for (GList* item = items; item; item = item->next)
      labels.push_back(GTK_IS_SEPARATOR_MENU_ITEM(item->data)
                           ? "-"
                           : gtk_menu_item_get_label(GTK_MENU_ITEM(item->data)));
    g_list_free(items);
    gtk_menu_shell_cancel(GTK_MENU_SHELL(child));
    break;
  }
  g_list_free(toplevels);
  return labels;
}

class GtkKeys : public FormTest {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(platform::gtk::Install()) << "no X display"; }
  void SetUp() override {
    FormTest::SetUp();
    InstallButtonMakers();
    InstallTextMakers();
    gFormTemplateTable = CompiledFixtureForms("edit", {"131-keys.txt", "132-digits.txt"});
    gSeen = {};
  }
  void TearDown() override {
    gKeyPrefHooks = {};
    KillToolTip(true);
    gDesktopHooks.killToolTip = nullptr;
    gAppDelegateHooks.killToolTip = nullptr;
    for (auto& maker : gFormItemMakers) maker = nullptr;
    FormTest::TearDown();
  }

  // Opens a form on the screen with the keyboard in its first field.
  CForm* OpenOnScreen(int16_t number) {
    auto* opened = new KeysForm;
    if (!opened->IForm(number, nullptr, nullptr)) return nullptr;
    form = opened;
    window = form->xwindow->nativeWindow;
    if (!gw::ShowAndWait(*window)) return nullptr;
    gw::PumpFor(100);
    return form;
  }
  void Close() {
    if (gSeen.accepted == 0 && form) form->Dispose();
    form = nullptr;
    gw::PumpFor(20);
  }

  // A key of the keyboard (its hardware key found through the keymap) with modifiers.
  void Key(guint keyval, guint state = 0) {
    guint16 code = gw::KeycodeOf(keyval);
    if (keyval == GDK_KEY_KP_Enter) code = 104;
    gw::PutKey(*window, code, keyval, state, true);
    gw::PutKey(*window, code, keyval, state, false);
    gw::PumpFor(30);
  }
  void Type(const std::string& text) {
    for (char c : text) Key(gdk_unicode_to_keyval(static_cast<unsigned char>(c)));
  }
  CXEditText* Edit(int16_t item) { return dynamic_cast<CXEditText*>(form->GetPane(item, kItemEditText)); }
  CPane* Pane(int16_t item) { return form->GetPane(item, 0); }
  // A click in the middle of an edit field, on the GDK window the widget takes it from.
  void ClickInto(int16_t item, guint button = 1) {
    GtkWidget* widget = gw::WidgetOf(*Edit(item)->nativeView);
    GdkWindow* where = nullptr;
    if (GTK_IS_SCROLLED_WINDOW(widget)) {
      where = gtk_text_view_get_window(GTK_TEXT_VIEW(gtk_bin_get_child(GTK_BIN(widget))),
                                       GTK_TEXT_WINDOW_TEXT);
    } else {
      for (GList* child = gdk_window_peek_children(gtk_widget_get_window(widget)); child && !where;
           child = child->next) {
        gpointer owner = nullptr;
        gdk_window_get_user_data(GDK_WINDOW(child->data), &owner);
        if (owner == widget) where = GDK_WINDOW(child->data);
      }
    }
    ASSERT_NE(where, nullptr);
    gw::Click(where, gdk_window_get_width(where) / 2.0, gdk_window_get_height(where) / 2.0, button,
              0, 1000);
    gw::PumpFor(50);
  }

  CForm* form = nullptr;
  platform::NativeWindow* window = nullptr;
};

// Return after typing, and after a click, moves to the next field with the keys as they
// come; given the role of accepting the form it accepts. Keypad Enter accepts.
TEST_F(GtkKeys, ReturnAndEnterActByTheUsersKeyAssignment) {
  struct Case {
    const char* name;
    std::array<int16_t, 4> keys;  // next field, accept, cancel, new line
    bool returnAccepts;
  };
  const Case cases[] = {{"Return is new line", {48, 76, 53, 36}, false},
                        {"Return accepts", {48, 36, 53, 76}, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gKeyPrefHooks.assignments = [keys = c.keys] { return keys; };
    gSeen = {};
    ASSERT_TRUE(OpenOnScreen(131));
    form->GoToField(1);
    gw::PumpFor(50);
    Type("Ann");
    Key(GDK_KEY_Return);
    if (c.returnAccepts) {
      EXPECT_EQ(gSeen.accepted, 1);
      form = nullptr;
      ASSERT_TRUE(OpenOnScreen(131));
    } else {
      EXPECT_EQ(gSeen.accepted, 0);
      EXPECT_EQ(CBureaucrat::GetGopher(), Pane(2));  // the pop-up, next in item order
      EXPECT_EQ(Edit(1)->GetString(), "Ann");
    }
    // After a click into the reference the same key does the same.
    ClickInto(3);
    ASSERT_EQ(gEditText, Edit(3));
    Key(GDK_KEY_Return);
    if (c.returnAccepts) {
      EXPECT_EQ(gSeen.accepted, 2);
      form = nullptr;
      continue;
    }
    EXPECT_EQ(gEditText, Edit(4));
    // Keypad Enter in the note accepts instead of starting a line.
    Type("x");
    Key(GDK_KEY_KP_Enter);
    EXPECT_EQ(gSeen.accepted, 1);
    form = nullptr;
  }
}

// Menu shortcuts, the buttons' Command-Shift keys, Control-Tab and Command-Option arrows
// act while a field has the keys, and type nothing into it.
TEST_F(GtkKeys, ShortcutsActWithAFieldFocused) {
  RecordingDelegate delegate;
  platform::QSApplication& application = platform::QSApplication::Shared();
  platform::ApplicationDelegate* kept = application.Delegate();
  application.SetDelegate(&delegate);
  platform::SetMainMenu(BuildMainMenuBar());
  ASSERT_TRUE(OpenOnScreen(131));
  form->GoToField(1);
  gw::PumpFor(50);
  Type("Bo");
  Key(GDK_KEY_w, GDK_CONTROL_MASK);
  Key(GDK_KEY_s, GDK_CONTROL_MASK);
  EXPECT_EQ(delegate.commands, (std::vector<int32_t>{4, 5}));
  Key(GDK_KEY_Z, GDK_CONTROL_MASK | GDK_SHIFT_MASK);
  Key(GDK_KEY_at, GDK_CONTROL_MASK | GDK_SHIFT_MASK);  // Shift-2 on the keyboard
  EXPECT_EQ(gSeen.hits, (std::vector<int16_t>{8, 9}));
  EXPECT_EQ(Edit(1)->GetString(), "Bo");
  EXPECT_EQ(gEditText, Edit(1));
  // Control-Tab (Super here) moves on as Tab does; Command-Option-Right steps a date.
  Key(GDK_KEY_Tab, GDK_SUPER_MASK);
  EXPECT_EQ(CBureaucrat::GetGopher(), Pane(2));
  form->GoToField(5);
  gw::PumpFor(50);
  Edit(5)->SetDate(MakeDate(10, 3, 2026));
  Key(GDK_KEY_Right, GDK_CONTROL_MASK | GDK_MOD1_MASK);
  EXPECT_EQ(Edit(5)->GetDate(), int32_t(MakeDate(11, 3, 2026)));
  EXPECT_EQ(gEditText, Edit(5));
  Close();
  platform::SetMainMenu(nullptr);
  application.SetDelegate(kept);
}

// Tab and Shift-Tab visit the edit fields and the pop-up in item order and wrap; Down and
// Up in a single-line field move the same way.
TEST_F(GtkKeys, TabShiftTabAndTheVerticalArrowsFollowItemOrder) {
  ASSERT_TRUE(OpenOnScreen(131));
  form->GoToField(1);
  gw::PumpFor(50);
  const int16_t order[] = {1, 2, 3, 4, 5, 1};
  for (size_t n = 1; n < std::size(order); ++n) {
    Key(GDK_KEY_Tab);
    EXPECT_EQ(CBureaucrat::GetGopher(), Pane(order[n])) << "Tab to " << order[n];
  }
  for (int16_t item : {5, 4, 3, 2, 1}) {
    Key(GDK_KEY_ISO_Left_Tab, GDK_SHIFT_MASK);
    EXPECT_EQ(CBureaucrat::GetGopher(), Pane(item)) << "Shift-Tab to " << item;
  }
  form->GoToField(3);
  gw::PumpFor(50);
  Key(GDK_KEY_Down);
  EXPECT_EQ(gEditText, Edit(4));
  form->GoToField(3);
  gw::PumpFor(50);
  Key(GDK_KEY_Up);
  EXPECT_EQ(CBureaucrat::GetGopher(), Pane(2));
  Close();
}

// A touchpad's scroll of less than a notch leaves the date; one notch of a wheel steps it
// by one day when its smooth deltas add up to it.
TEST_F(GtkKeys, AWheelNotchStepsTheDateAndATouchpadScrollDoesNot) {
  ASSERT_TRUE(OpenOnScreen(131));
  form->GoToField(5);
  gw::PumpFor(50);
  Edit(5)->SetDate(MakeDate(10, 3, 2026));
  gw::PumpFor(20);
  GtkWidget* entry = gw::WidgetOf(*Edit(5)->nativeView);
  GdkWindow* where = gtk_widget_get_window(entry);
  GtkAllocation box;
  gtk_widget_get_allocation(entry, &box);
  auto scroll = [&](GdkDevice* device, double dy) {
    GdkEvent* event = gdk_event_new(GDK_SCROLL);
    gw::Aim(event->scroll, where, box.x + 10, box.y + 5, gw::NextTime(), 0);
    event->scroll.direction = GDK_SCROLL_SMOOTH;
    event->scroll.delta_y = dy;
    gdk_event_set_device(event, gw::Pointer());
    gdk_event_set_source_device(event, device);
    gw::Put(event);
    gw::PumpFor(20);
  };
  // A touchpad as the X server's input extension describes one; a device is made with its
  // manager, deprecated or not.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  GdkDevice* touchpad = GDK_DEVICE(g_object_new(
      G_OBJECT_TYPE(gw::Pointer()), "name", "touchpad", "type", GDK_DEVICE_TYPE_SLAVE,
      "input-source", GDK_SOURCE_TOUCHPAD, "input-mode", GDK_MODE_SCREEN, "has-cursor", FALSE,
      "display", gdk_display_get_default(), "device-manager",
      gdk_display_get_device_manager(gdk_display_get_default()), nullptr));
  G_GNUC_END_IGNORE_DEPRECATIONS
  ASSERT_EQ(gdk_device_get_source(touchpad), GDK_SOURCE_TOUCHPAD);
  for (int n = 0; n < 5; ++n) scroll(touchpad, -0.1);
  EXPECT_EQ(Edit(5)->GetDate(), int32_t(MakeDate(10, 3, 2026)));
  scroll(gw::Pointer(), -0.5);
  EXPECT_EQ(Edit(5)->GetDate(), int32_t(MakeDate(10, 3, 2026)));
  scroll(gw::Pointer(), -0.5);
  EXPECT_EQ(Edit(5)->GetDate(), int32_t(MakeDate(9, 3, 2026)));  // up goes back a day
  g_object_unref(touchpad);
  Close();
}

// A right click in a field shows the field's item properties, not GTK's own menu; a left
// click in a field closes the coach tip that is up.
TEST_F(GtkKeys, ARightClickShowsTheItemMenuAndAClickClosesTheCoachTip) {
  InstallToolTipHooks();
  QSAppDelegate delegate([]() -> CApplication* { return nullptr; });
  delegate.WillFinishLaunching();
  platform::SetMainMenu(BuildMainMenuBar());
  auto* bartender = new CBartender;
  bartender->IBartender();
  gBartender = bartender;
  gContextMenuHooks.updateAllMenus = [] { gBartender->EnableCmd(19); };
  ASSERT_TRUE(OpenOnScreen(131));
  form->GoToField(1);
  gw::PumpFor(50);
  std::vector<std::string> labels;
  guint watch = g_timeout_add(50, [](gpointer data) -> gboolean {
    auto* seen = static_cast<std::vector<std::string>*>(data);
    *seen = TakeOpenMenu();
    return seen->empty() ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
  }, &labels);
  ClickInto(3, 3);
  bool shown = gw::PumpUntil([&] { return !labels.empty(); });
  if (!shown) g_source_remove(watch);
  EXPECT_EQ(labels,
            (std::vector<std::string>{"Help", "-", "Show Totals", "Hide Totals", "-", "Copy"}));
  // The field takes the keyboard as the click's events arrive, which a loaded machine delays.
  gw::PumpUntil([&] { return gEditText == Edit(3); });
  EXPECT_EQ(gEditText, Edit(3));

  DisplayCoachTip(Edit(3), "Type the reference as it stands on the invoice");
  ASSERT_NE(gCoachTipDir, nullptr);
  ClickInto(1);
  EXPECT_EQ(gCoachTipDir, nullptr);
  EXPECT_EQ(gEditText, Edit(1));
  EXPECT_FALSE(gMouseIsDown) << "the field's release was seen";
  Close();
  gContextMenuHooks.updateAllMenus = nullptr;
  gBartender = nullptr;
  bartender->Dispose();
  platform::SetMainMenu(nullptr);
  platform::QSApplication& application = platform::QSApplication::Shared();
  application.beforeDispatch = nullptr;
  application.afterDispatch = nullptr;
  application.reportException = nullptr;
}

// A form of buttons alone presses its digit buttons with the digit; with edit fields the
// digit types and the button takes Command-Shift with it.
TEST_F(GtkKeys, DigitShortcutsPressTheirButtons) {
  ASSERT_TRUE(OpenOnScreen(132));
  Key(GDK_KEY_2);
  Key(GDK_KEY_1);
  EXPECT_EQ(gSeen.hits, (std::vector<int16_t>{4, 3}));
  EXPECT_TRUE(platform::gtk::WriteWindowPNG(*window, gw::OutputPath("keys_digits.png")));
  Close();
  gSeen = {};
  ASSERT_TRUE(OpenOnScreen(131));
  form->GoToField(3);
  gw::PumpFor(50);
  Type("2");
  EXPECT_EQ(Edit(3)->GetString(), "2");
  EXPECT_TRUE(gSeen.hits.empty());
  Close();
}

// After keyboard-only entry the fixture form shows what was typed where.
TEST_F(GtkKeys, KeyboardOnlyEntryLeavesEachTextInItsField) {
  ASSERT_TRUE(OpenOnScreen(131));
  form->GoToField(1);
  gw::PumpFor(50);
  Type("Ann Lee");
  Key(GDK_KEY_Tab);
  Key(GDK_KEY_Tab);
  Type("INV-7");
  Key(GDK_KEY_Tab);
  Type("first line");
  Key(GDK_KEY_Return);
  Type("second");
  EXPECT_EQ(Edit(1)->GetString(), "Ann Lee");
  EXPECT_EQ(Edit(3)->GetString(), "INV-7");
  EXPECT_EQ(Edit(4)->GetString(), "first line\rsecond");
  EXPECT_TRUE(platform::gtk::WriteWindowPNG(*window, gw::OutputPath("keys_fixture.png")));
  Close();
}

// In the long-text editor Return starts a line and keypad Enter accepts.
TEST_F(GtkKeys, ReturnStartsALineInTheLongTextEditor) {
  gFormTemplateTable = kBuiltInFormTemplates;
  TextRecord record;
  record.text = "Dear";
  auto* editor = new CTextWindow;
  ASSERT_TRUE(editor->IForm(CTextWindow::kForm, &record, nullptr));
  form = editor;
  window = form->xwindow->nativeWindow;
  ASSERT_TRUE(gw::ShowAndWait(*window));
  gw::PumpFor(100);
  ASSERT_EQ(gEditText, Edit(1));
  Edit(1)->SetSelect(4, 4);
  gw::Pump();
  Key(GDK_KEY_Return);
  Type("Sir");
  EXPECT_EQ(Edit(1)->GetString(), "Dear\rSir");
  EXPECT_TRUE(platform::gtk::WriteWindowPNG(*window, gw::OutputPath("keys_longtext.png")));
  Key(GDK_KEY_KP_Enter);
  EXPECT_EQ(record.text, "Dear\rSir");
  form = nullptr;
}

}  // namespace
}  // namespace qs_test
