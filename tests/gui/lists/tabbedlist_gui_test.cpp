// A tabbed list window under GTK, driven as a user drives it: a click on a sidebar row
// chooses its tab, the arrow keys move to the next and back, a tool clicked while the
// search field has the keyboard acts on the window, the strip's grip dragged
// right widens the sidebar and narrows the list and its toolbar, and a window made
// narrow hides the tools that reach the search field behind "»". Pictures are left in
// the build folder.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <string>
#include <vector>

#include "framework/forms/xborder.h"
#include "framework/forms/xedittext.h"
#include "framework/forms/xwindow.h"
#include "framework/realforms_fixture.h"
#include "framework/views/hierlist.h"
#include "framework/views/sidebarstatus.h"
#include "gui/lists/content_click.h"
#include "gui/platform/control_harness.h"
#include "gui/platform/window_support.h"
#include "lists/panes/xiconpane.h"
#include "lists/toolbar/tabbedlist_fixture.h"
#include "platform/clock.h"
#include "platform/gtk/gtkbackend.h"

namespace qs_test {
namespace {

enum : guint16 { kTabbedGuiXLeft = 113, kTabbedGuiXRight = 114 };

class TabbedListGui : public RealFormsTest {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(platform::gtk::Install()) << "no X display"; }
  void SetUp() override {
    RealFormsTest::SetUp();
    platform::SetClock(nullptr);  // tracking waits in real time here
    gFormTemplateTable = CompiledFixtureForms("lists", {"161-tabbedlist.txt"});
    InstallIconPaneHooks();
    InstallToolbar();
  }
  void TearDown() override {
    gFormHooks = {};
    RealFormsTest::TearDown();
  }
  static LongRect InWindow(const CPane* pane) {
    LongRect r = pane->frame;
    pane->FrameToWindR(r);
    return r;
  }
};

TEST_F(TabbedListGui, SidebarClicksAndArrowsSwitchTabsTheStripDragsAndANarrowWindowShowsTheOverflow) {
  auto* list = Open<FixtureTabbedList>(kTabbedListForm);
  ASSERT_NE(list, nullptr);
  CWindow* window = list->xwindow;
  ASSERT_TRUE(gw::ShowAndWait(*window->nativeWindow));
  gw::PumpFor(150);
  ASSERT_NE(list->bar, nullptr);
  EXPECT_EQ(list->bar->hidden, 0);
  SaveContentPicture(window, "tabbedlist-gui-start.png");

  // A click on "Stocked", the sidebar's second row.
  CHierNavListPane* sidebar = list->sidebar;
  const int line = sidebar->LineHeight();
  LongRect side = InWindow(sidebar);
  ClickContentAt(window, gw::WidgetOf(*sidebar->nativeView), side.left + 40, side.top + line + line / 2);
  ASSERT_TRUE(gw::PumpUntil([&] { return !list->tabCommands.empty(); }));
  EXPECT_EQ(list->tabCommands, (std::vector<int32_t>{kTabStocked}));
  EXPECT_EQ(list->HighlightedName(), "Stocked");
  EXPECT_EQ(list->currentTab, 2);

  // The right arrow moves to "Services", the left one back; the keyboard is on the window.
  list->BecomeGopher();
  platform::NativeWindow& native = *window->nativeWindow;
  gw::PutKey(native, kTabbedGuiXRight, GDK_KEY_Right, 0);
  gw::PutKey(native, kTabbedGuiXRight, GDK_KEY_Right, 0, false);
  ASSERT_TRUE(gw::PumpUntil([&] { return list->tabCommands.size() == 2; }));
  EXPECT_EQ(list->HighlightedName(), "Services");
  gw::PumpFor(100);
  SaveContentPicture(window, "tabbedlist-gui-services.png");
  gw::PutKey(native, kTabbedGuiXLeft, GDK_KEY_Left, 0);
  gw::PutKey(native, kTabbedGuiXLeft, GDK_KEY_Left, 0, false);
  ASSERT_TRUE(gw::PumpUntil([&] { return list->tabCommands.size() == 3; }));
  EXPECT_EQ(list->tabCommands, (std::vector<int32_t>{kTabStocked, kTabServices, kTabStocked}));

  // A click into the search field gives it the keyboard; the "List" tool clicked then
  // still acts on the window.
  CXEditText* field = list->bar->searchField;
  ClickContentAt(window, gw::WidgetOf(*field->nativeView), InWindow(field).left + 10, InWindow(field).top + 8);
  ASSERT_TRUE(gw::PumpUntil([&] { return CBureaucrat::GetGopher() == field; }));
  CXIconPane* print = list->bar->GetToolByCmd(kPrintCommand);
  ASSERT_NE(print, nullptr);
  const LongRect tool = InWindow(print);
  ClickContentAt(window, gw::WidgetOf(*print->nativeView), (tool.left + tool.right) / 2, tool.top + 16);
  ASSERT_TRUE(gw::PumpUntil([&] {
    return std::find(list->commands.begin(), list->commands.end(), kPrintCommand) != list->commands.end();
  }));
  SaveContentPicture(window, "tabbedlist-gui-searchfocus.png");

  // The strip's grip dragged 120 pixels right, in small steps.
  CSidebarStatus* strip = list->strip;
  ASSERT_NE(strip, nullptr);
  const int32_t sideBefore = list->GetPane(2, 0)->width;
  const LongRect listBefore = InWindow(list->GetPane(1, 0));
  double wx, wy;
  GdkWindow* target = qs_gui::PointAt(gw::WidgetOf(*strip->nativeView), strip->width - 7, 11, &wx, &wy);
  ASSERT_NE(target, nullptr);
  guint32 time = gw::NextTime();
  gw::PutButton(target, wx, wy, 1, GDK_BUTTON_PRESS, time);
  for (int step = 1; step <= 12; ++step)
    gw::PutMotion(target, wx + 10.0 * step, wy, time + guint32(step * 15), GDK_BUTTON1_MASK);
  gw::PutButton(target, wx + 120, wy, 1, GDK_BUTTON_RELEASE, time + 200);
  ASSERT_TRUE(gw::PumpUntil([&] { return list->GetPane(2, 0)->width == sideBefore + 120; }))
      << "sidebar " << list->GetPane(2, 0)->width;
  gw::PumpFor(150);
  const LongRect listAfter = InWindow(list->GetPane(1, 0));
  EXPECT_EQ(listAfter.left, listBefore.left + 120);
  EXPECT_EQ(listAfter.right, listBefore.right);
  EXPECT_EQ(InWindow(list->bar).left, listAfter.left) << "the toolbar follows the list";
  SaveContentPicture(window, "tabbedlist-gui-dragged.png");

  // Narrowed, the window hides the tools that reach the search field and shows "»".
  GtkWindow* toplevel = platform::gtk::ToplevelOf(native);
  gtk_window_resize(toplevel, 620, 340);
  ASSERT_TRUE(gw::PumpUntil([&] { return list->bar->hidden > 0; })) << "toolbar " << list->bar->width;
  gw::PumpFor(150);
  const std::vector<std::string> menu = list->bar->OverflowMenuItems();
  ASSERT_FALSE(menu.empty());
  EXPECT_EQ(menu.back(), "Related");
  for (const CXIconPane* tool : list->bar->Tools())
    EXPECT_EQ(!tool->IsVisible(), std::find(menu.begin(), menu.end(), OverflowLabel(PToStd(tool->name))) != menu.end());
  // What GTK shows follows: the search field stands at its new place, on screen.
  GtkAllocation shown;
  gtk_widget_get_allocation(gw::WidgetOf(*list->bar->searchBorder->nativeView), &shown);
  EXPECT_EQ(shown.x, InWindow(list->bar->searchBorder).left);
  EXPECT_LE(shown.x + shown.width, 620);
  SaveContentPicture(window, "tabbedlist-gui-narrow.png");
  list->Close(false);
}

}  // namespace
}  // namespace qs_test
