// The menu bar atop document windows: built from the menu model, brought up to date once
// as each menu opens, items chosen through the application, keys through the window.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "gui/platform/app_support.h"
#include "gui/platform/window_support.h"
#include "platform/events.h"

namespace {

using qs_gui::Labels;
using qs_gui::NthItem;
using qs_gui::RecordingDelegate;
using qs_gui::ShownWindow;
using qs_gui::SpinUntil;

// Drives the menu bar through real GTK widgets while the tests watch a recording delegate. The
// fixture installs a small model as the main menu; each window shown afterwards builds its widgets
// from it, and later changes to the model are awaited by spinning the main loop. Choosing an item
// or pressing its key ends in the delegate's list of commands, which holds item tags. Model
// positions count from 1 and include separators, while NthItem counts GTK children from 0. The
// last test leaves the bar and runs a pop-up menu, whose call blocks until a timer dismisses it.
constexpr int32_t kNew = 101, kClose = 102, kRevert = 103, kCopy = 201;

// Holds the File and Edit menus so that tests can change the model after the windows are up.
class MenuBar : public qs_gui::GtkTest {
 protected:
  void SetUp() override {
    auto bar = std::make_shared<platform::Menu>();
    file = std::make_shared<platform::Menu>("File");
    file->Append("New", kNew);
    file->Item(1)->action = "doCommand:";
    file->Item(1)->key = 'n';
    file->Item(1)->keyModifiers = platform::kCommandKeyFlag;
    file->Append("Close", kClose);
    file->Item(2)->action = "doCommand:";
    file->Item(2)->key = 'w';
    file->Item(2)->keyModifiers = platform::kCommandKeyFlag;
    file->AppendSeparator();
    // The separator took position 3, so Revert is item 4 in the model and child 3 in the GTK menu.
    file->Append("Revert", kRevert);
    file->Item(4)->action = "doCommand:";
    file->SetEnabled(4, false);
    edit = std::make_shared<platform::Menu>("Edit");
    edit->Append("Copy", kCopy);
    edit->Item(1)->action = "doCommand:";
    bar->Append("File");
    bar->SetSubmenu(1, file);
    bar->Append("Edit");
    bar->SetSubmenu(2, edit);
    platform::SetMainMenu(bar);
    platform::QSApplication::Shared().SetDelegate(&delegate);
  }
  // The application and the main menu are shared by the whole process, while the delegate given to
  // the application is a member of this fixture and dies with it. Both are put back here so that
  // no test starts with another's model.
  void TearDown() override {
    platform::QSApplication::Shared().Reset();
    platform::SetMainMenu(nullptr);
  }

  // Opens a menu of the bar with a press on its title; answers the menu shown.
  GtkWidget* Open(GtkWidget* bar, guint index) {
    GtkWidget* title = NthItem(bar, index);
    // The title's own input window takes the press.
    GdkWindow* input = nullptr;
    // Each title has its own GDK window, which names the title's widget as its user data; that is
    // how the right one is found. The list of children belongs to GDK and is not freed.
    for (GList* each = gdk_window_peek_children(gtk_widget_get_window(bar)); each;
         each = each->next) {
      gpointer owner = nullptr;
      gdk_window_get_user_data(GDK_WINDOW(each->data), &owner);
      if (owner == title) input = GDK_WINDOW(each->data);
    }
    EXPECT_NE(input, nullptr);
    // The check above does not stop the function, so a missing window returns the menu unopened
    // and the caller's visibility check fails too.
    if (!input) return gtk_menu_item_get_submenu(GTK_MENU_ITEM(title));
    GdkEvent* press = gdk_event_new(GDK_BUTTON_PRESS);
    // The event owns a reference to its window, which gdk_event_free releases.
    press->button.window = GDK_WINDOW(g_object_ref(input));
    press->button.x = press->button.y = 4;
    press->button.button = 1;
    press->button.time = GDK_CURRENT_TIME;
    gdk_event_set_device(
        press, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
    // The press is handed to GTK directly and not queued, so its handlers have run when this
    // returns.
    gtk_main_do_event(press);
    gdk_event_free(press);
    GtkWidget* menu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(title));
    // The result is not reported here; a test that depends on the menu being up must check that
    // itself.
    SpinUntil([&] { return gtk_widget_get_visible(menu); }, 20);
    return menu;
  }
  void CloseMenus(GtkWidget* bar) {
    gtk_menu_shell_deactivate(GTK_MENU_SHELL(bar));
    // Gives GTK's closing work time to run before the test goes on.
    qs_gui::SpinFor(0.05);
  }

  RecordingDelegate delegate;
  std::shared_ptr<platform::Menu> file, edit;
};

TEST_F(MenuBar, ShowsAtopADocumentWindowNotAPanel) {
  // The flag tells a panel from a document window: true makes a panel, which gets no bar.
  ShownWindow document(false);
  ShownWindow panel(true);
  ASSERT_NE(document.MenuBar(), nullptr);
  EXPECT_TRUE(gtk_widget_get_mapped(document.MenuBar()));
  // Each title is a mnemonic: Alt and its letter open it.
  EXPECT_EQ(Labels(document.MenuBar()), (std::vector<std::string>{"_File", "_Edit"}));
  EXPECT_EQ(panel.MenuBar(), nullptr);
  EXPECT_TRUE(qs_gui::Screenshot(document.Toplevel(), "menubar-document-window.png"));
}

TEST_F(MenuBar, LeavesAFormsDialogWithoutOne) {
  ShownWindow dialog(platform::kTitledWindow | platform::kDialogWindow, "Document Preferences");
  EXPECT_EQ(dialog.MenuBar(), nullptr);
  EXPECT_EQ(gtk_window_get_type_hint(GTK_WINDOW(dialog.Toplevel())), GDK_WINDOW_TYPE_HINT_DIALOG);
  EXPECT_TRUE(qs_gui::Screenshot(dialog.Toplevel(), "menubar-dialog-window.png"));
}

TEST_F(MenuBar, OpeningAMenuUpdatesItOnceAndShowsWhatTheUpdateMade) {
  ShownWindow document(false);
  delegate.onUpdate = [](platform::Menu& menu) {
    if (menu.Title() == "File") menu.SetText(1, "New Ledger");
  };
  GtkWidget* menu = Open(document.MenuBar(), 0);
  ASSERT_TRUE(gtk_widget_get_visible(menu));
  // The extra time would let a second update show itself; the count below must still be one.
  qs_gui::SpinFor(0.1);
  EXPECT_EQ(delegate.updates, std::vector<std::string>{"File"});
  EXPECT_EQ(Labels(menu), (std::vector<std::string>{"New Ledger", "Close", "-", "Revert"}));
  EXPECT_FALSE(gtk_widget_get_sensitive(NthItem(menu, 3)));
  // The key equivalent shows beside the item.
  guint key = 0;
  GdkModifierType modifiers{};
  gtk_accel_label_get_accel(GTK_ACCEL_LABEL(gtk_bin_get_child(GTK_BIN(NthItem(menu, 1)))), &key,
                            &modifiers);
  // The model's key w with the Command flag is displayed as Ctrl and w, the same pairing the key
  // events use.
  EXPECT_EQ(key, guint(GDK_KEY_w));
  EXPECT_EQ(modifiers, GDK_CONTROL_MASK);
  EXPECT_TRUE(qs_gui::Screenshot(gtk_widget_get_toplevel(menu), "menubar-file-menu.png"));
  CloseMenus(document.MenuBar());
  EXPECT_FALSE(gtk_widget_get_visible(menu));

  Open(document.MenuBar(), 0);
  // Opening again updates again: the list grows by one entry for each opening.
  EXPECT_EQ(delegate.updates, (std::vector<std::string>{"File", "File"}));
  CloseMenus(document.MenuBar());
}

TEST_F(MenuBar, AnItemChosenSendsItsTagWhenEnabledAndValid) {
  ShownWindow document(false);
  GtkWidget* menu = Open(document.MenuBar(), 1);
  gtk_menu_item_activate(GTK_MENU_ITEM(NthItem(menu, 0)));
  EXPECT_EQ(delegate.commands, std::vector<int32_t>{kCopy});
  CloseMenus(document.MenuBar());

  menu = Open(document.MenuBar(), 0);
  // This call emits the item's signal without looking at its sensitivity, so the refusal has to
  // come from the handling behind it.
  gtk_menu_item_activate(GTK_MENU_ITEM(NthItem(menu, 3)));  // disabled
  delegate.refusedTag = kNew;
  gtk_menu_item_activate(GTK_MENU_ITEM(NthItem(menu, 0)));  // not valid now
  gtk_menu_item_activate(GTK_MENU_ITEM(NthItem(menu, 1)));
  // Revert was disabled and New refused by the delegate, so of the three activations only Close
  // adds a tag.
  EXPECT_EQ(delegate.commands, (std::vector<int32_t>{kCopy, kClose}));
  CloseMenus(document.MenuBar());
}

TEST_F(MenuBar, CtrlWRunsCloseOnce) {
  ShownWindow document(false);
  // The key as the X server sends it: through the window's events to the menu bar's key
  // equivalents, and no accelerator of the bar's own besides.
  gw::PutKey(document.Window(), 25, GDK_KEY_w, GDK_CONTROL_MASK);
  gw::PutKey(document.Window(), 25, GDK_KEY_w, GDK_CONTROL_MASK, false);
  EXPECT_TRUE(SpinUntil([&] { return !delegate.commands.empty(); }, 3));
  // A second run of the command, from an accelerator or the key's release, would have time to
  // appear here.
  qs_gui::SpinFor(0.05);
  EXPECT_EQ(delegate.commands, std::vector<int32_t>{kClose});
  // Sent through the window in code, the same.
  document.Window().SendEvent(
      platform::MakeKeyEvent(platform::kKeyDown, 13, "w", platform::kCommandKeyFlag));
  // There is no spinning before this check, so SendEvent must have run the command by the time it
  // returns.
  EXPECT_EQ(delegate.commands, (std::vector<int32_t>{kClose, kClose}));
}

TEST_F(MenuBar, FollowsChangesOfTheModel) {
  ShownWindow document(false);
  auto reports = std::make_shared<platform::Menu>("Reports");
  reports->Append("Balance Sheet", 301);
  platform::MainMenu()->Append("Reports");
  platform::MainMenu()->SetSubmenu(3, reports);
  EXPECT_TRUE(SpinUntil([&] { return Labels(document.MenuBar()).size() == 3; }, 3));
  EXPECT_EQ(Labels(document.MenuBar()), (std::vector<std::string>{"_File", "_Edit", "_Reports"}));
  // A title whose first letter another took has its next free one.
  edit->SetTitle("Ledger Edits");
  reports->SetTitle("Ledgers");
  // F belongs to File and L now to Ledger Edits, so Ledgers falls to its second letter and becomes
  // L_edgers.
  EXPECT_TRUE(SpinUntil([&] { return Labels(document.MenuBar())[2] == "L_edgers"; }, 3));
  EXPECT_EQ(Labels(document.MenuBar())[1], "_Ledger Edits");
  edit->SetTitle("Edit Ledger");
  EXPECT_TRUE(SpinUntil([&] { return Labels(document.MenuBar())[1] == "_Edit Ledger"; }, 3));
  // An open menu shows a change made while it is up.
  GtkWidget* menu = Open(document.MenuBar(), 2);
  reports->Append("Income Statement", 302);
  EXPECT_TRUE(SpinUntil([&] { return Labels(menu).size() == 2; }, 3));
  CloseMenus(document.MenuBar());
}

// The mapped pop-up menu, null while none shows.
GtkWidget* ShownPopUpMenu() {
  // GTK shows a menu inside a toplevel window of its own, so the search goes through the toplevels
  // and looks at their only child. Just the list is freed; the menu returned still belongs to GTK.
  GList* windows = gtk_window_list_toplevels();
  GtkWidget* found = nullptr;
  for (GList* each = windows; each && !found; each = each->next) {
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(each->data));
    if (child && GTK_IS_MENU(child) && gtk_widget_get_mapped(child)) found = child;
  }
  g_list_free(windows);
  return found;
}

// The starting values cannot pass the checks, so a timer that never finds its menu or its font
// size fails the test.
struct PoppedAt {
  int x = -1, y = -1;
  double fontSize = 0;
};

TEST_F(MenuBar, APopUpOpensAtThePointItIsGivenInTheSizeItAsksFor) {
  ShownWindow shown(false);
  platform::Menu menu;
  menu.Append("Open Account", 1);
  menu.Append("Open Journal", 2);
  // Static because the timer's lambda must capture nothing to become a C callback. It is reset
  // below since it outlives one run of the test.
  static PoppedAt popped;
  popped = {};
  // PopUp blocks in a main loop of its own, so the timer must be set before it. It tries again
  // every 50 ms until the menu is mapped.
  g_timeout_add(50, [](gpointer) -> gboolean {
    GtkWidget* open = ShownPopUpMenu();
    if (!open) return G_SOURCE_CONTINUE;
    qs_gui::SpinFor(0.2);
    gdk_window_get_origin(gtk_widget_get_window(gtk_widget_get_toplevel(open)), &popped.x,
                          &popped.y);
    GList* items = gtk_container_get_children(GTK_CONTAINER(open));
    GtkWidget* label = items ? gtk_bin_get_child(GTK_BIN(items->data)) : nullptr;
    g_list_free(items);
    if (label && GTK_IS_LABEL(label))
      if (PangoAttrList* attributes = gtk_label_get_attributes(GTK_LABEL(label))) {
        PangoAttrIterator* at = pango_attr_list_get_iterator(attributes);
        // Pango keeps the size in units of 1/1024, so 11 is stored as 11264 and divides back
        // exactly.
        if (PangoAttribute* size = pango_attr_iterator_get(at, PANGO_ATTR_ABSOLUTE_SIZE))
          popped.fontSize = double(reinterpret_cast<PangoAttrSize*>(size)->size) / PANGO_SCALE;
        pango_attr_iterator_destroy(at);
      }
    GdkWindow* root = gdk_get_default_root_window();
    int x = 0, y = 0;
    gdk_window_get_origin(gtk_widget_get_window(gtk_widget_get_toplevel(open)), &x, &y);
    GdkPixbuf* picture = gdk_pixbuf_get_from_window(root, std::max(0, x - 80), std::max(0, y - 60),
                                                    300, 160);
    if (picture) {
      gdk_pixbuf_save(picture, gw::OutputPath("popup_at_point.png").c_str(), "png", nullptr,
                      nullptr);
      g_object_unref(picture);
    }
    // Closing the menu lets PopUp return, with 0 because nothing was chosen.
    gtk_menu_shell_deactivate(GTK_MENU_SHELL(open));
    return G_SOURCE_REMOVE;
  }, nullptr);
  platform::PopUpPlace place;
  place.window = &shown.Window();
  place.x = 40;
  place.y = 60;
  place.fontSize = 11;
  EXPECT_EQ(menu.PopUp(place), 0);  // dismissed
  GdkWindow* content =
      gtk_widget_get_window(GTK_WIDGET(platform::gtk::ContentLayoutOf(shown.Window())));
  int x = 0, y = 0;
  gdk_window_get_origin(content, &x, &y);
  // The place is relative to the window's content, so its origin on the screen is added: 40 across
  // and 60 down, give or take two pixels.
  EXPECT_NEAR(popped.x, x + 40, 2);
  EXPECT_NEAR(popped.y, y + 60, 2);
  EXPECT_EQ(popped.fontSize, 11);
}

}  // namespace
