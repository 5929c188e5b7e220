// The tabbed list window headless, on its fixture form: the toolbar over the list's width
// with the sidebar left where it was, choosing tabs by command (a command no row carries
// changes nothing; a row two closed folders deep is revealed), by name, by the arrow keys
// and by the sidebar's hit, the filter tab, the sidebar report, and the divider dragged by
// the strip held between 17 and 499 pixels.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/shell/commandstrings.h"
#include "framework/form_fixture.h"
#include "framework/forms/formmakers.h"
#include "framework/views/sidebarstatus.h"
#include "framework/views/window.h"
#include "lists/panes/menutoolicon.h"
#include "lists/reclist.h"
#include "lists/toolbar/tabbedlist_fixture.h"
#include "platform/events.h"
#include "platform/nativeview.h"

namespace qs_test {
namespace {

// Each test gets a fresh FixtureTabbedList built from a compiled form, drives it through the calls
// a tab choice, key, click or drag arrives by, and reads the outcome from the window's own state:
// the highlighted row, currentTab, currentCommand, tabCommands and the panes' frames. SetUp fills
// tables and hooks that are global to the process, so the makers must be installed before IForm
// builds the window, and TearDown empties them again. Cases inside one test share the window, so
// each starts where the one before it ended.
class TabbedListTest : public ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    gFormTemplateTable = CompiledFixtureForms("lists", {"161-tabbedlist.txt"});
    // The slots are global and may hold makers from an earlier test; emptying them first means
    // this form is built with what the next two calls install.
    for (auto& maker : gFormItemMakers) maker = nullptr;
    InstallFormItemMakers();
    InstallToolbar();
    list = new FixtureTabbedList;
    ASSERT_TRUE(list->IForm(kTabbedListForm, nullptr, nullptr));
    // Watched so that TearDown can ask whether the window is already gone without touching the
    // object.
    DetectDisposal(list);
  }
  void TearDown() override {
    // A test may have closed the window itself, and closing it a second time would use a deleted
    // object.
    if (list && !Disposed(list)) list->Close(false);
    ForgetDisposal(list);
    for (auto& maker : gFormItemMakers) maker = nullptr;
    gFormHooks = {};
    // A test's hook can capture that test's locals by reference, so it must not outlive the test.
    gNavHooks.printNamedReport = nullptr;
    CPane::gMouseDown = false;
    ViewTest::TearDown();
  }
  void Shot(const std::string& name) {
    // Pending drawing is done first, otherwise the picture could show the window as it was before
    // the last change.
    list->window->Update();
    EXPECT_TRUE(list->window->nativeWindow->WritePNG(std::string(QS_TEST_OUTPUT_DIR) + "/" + name));
  }
  // Where a pane stands in the window now.
  static LongRect InWindow(const CPane* pane) {
    // Works on a copy, since FrameToWindR converts the rectangle in place and the pane's frame
    // must stay as it is.
    LongRect r = pane->frame;
    pane->FrameToWindR(r);
    return r;
  }
  CPane* Side() { return list->GetPane(2, 0); }
  CPane* ListPane() { return list->GetPane(1, 0); }

  FixtureTabbedList* list = nullptr;
};

TEST_F(TabbedListTest, TheToolbarRunsOverTheListAloneAndTheListMovesDownUnderIt) {
  CToolbar* bar = list->bar;
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(list->toolbar, bar);
  // The sidebar takes 0 to 180 and the divider one pixel more, so the list and its toolbar begin
  // at 181. Starting at -2 with a height of 65, the toolbar ends at 63, and the list begins one
  // pixel below that.
  EXPECT_EQ(InWindow(bar).left, 181);
  EXPECT_EQ(InWindow(bar).top, -2);
  EXPECT_EQ(bar->width, 800 - 181);
  EXPECT_EQ(bar->height, 65) << "four 16-pixel lines, plus 1";
  EXPECT_EQ(InWindow(ListPane()).top, 64);
  EXPECT_EQ(InWindow(ListPane()).bottom, 340) << "a stretching list keeps its bottom";
  EXPECT_EQ(InWindow(Side()).top, 0) << "the sidebar stays";
  EXPECT_EQ(InWindow(list->GetPane(4, 0)).top, 0) << "so does the divider at the list's left";
  EXPECT_NE(bar->searchField, nullptr);
  EXPECT_NE(bar->status, nullptr) << "always in a tabbed window";
  EXPECT_NE(bar->filterPopup, nullptr);
  EXPECT_EQ(bar->GetToolByCmd(3007), nullptr);
  EXPECT_EQ(bar->GetToolByCmd(3099), nullptr);
  EXPECT_NE(bar->GetToolByCmd(3098), nullptr) << "the layout's other tools";
  EXPECT_EQ(bar->hidden, 0) << "every tool fits";
  // Of the seven nodes, "Orders" and "Back Orders" lie inside the closed "Sales", which leaves
  // rows 0 to 4 with "Sales" at 3 and "Inactive" at 4.
  EXPECT_EQ(list->sidebar->rows, 5) << "the closed folders hide two rows";
  Shot("tabbedlist-start.png");
}

TEST_F(TabbedListTest, ATabChosenByCommandOrNameIsHighlightedMadeCurrentAndSent) {
  struct Case {
    const char* how;  // "cmd" or "name"
    int32_t command;
    const char* name;
    const char* highlighted;  // afterwards
    int16_t tab;
    std::vector<int32_t> sent;  // all sent so far
  };
  // The order matters: sent grows from case to case, and a case that finds no row must leave the
  // earlier highlight and list untouched. Names match without regard to case, and a trailing "@"
  // stands for any ending, so "Serv@" finds "Services".
  const Case cases[] = {
      {"cmd", kTabStocked, "", "Stocked", 2, {kTabStocked}},
      // A command no row carries changes nothing.
      {"cmd", 4242, "", "Stocked", 2, {kTabStocked}},
      {"cmd", 0, "", "Stocked", 2, {kTabStocked}},
      // Two closed folders deep: both open.
      {"cmd", kTabBackOrders, "", "Back Orders", 5, {kTabStocked, kTabBackOrders}},
      {"name", 0, "inactive", "Inactive", 4, {kTabStocked, kTabBackOrders, kTabInactive}},
      {"name", 0, "Serv@", "Services", 3, {kTabStocked, kTabBackOrders, kTabInactive, kTabServices}},
      {"name", 0, "Nowhere", "Services", 3, {kTabStocked, kTabBackOrders, kTabInactive, kTabServices}},
  };
  for (const Case& c : cases) {
    // Wrapped in a std::string because comparing two char pointers would compare addresses, not
    // text.
    if (std::string(c.how) == "cmd")
      list->SelectTab(c.command);
    else
      list->SelectTabNamed(c.name);
    EXPECT_EQ(list->HighlightedName(), c.highlighted) << c.how << " " << c.command << c.name;
    EXPECT_EQ(list->currentTab, c.tab) << c.command << c.name;
    EXPECT_EQ(list->tabCommands, c.sent) << c.command << c.name;
  }
  EXPECT_EQ(list->sidebar->rows, 7) << "the folders stay open";
  EXPECT_EQ(list->currentCommand, kTabServices);
  EXPECT_EQ(list->GetFilterTab(), 3);
  Shot("tabbedlist-revealed.png");
}

TEST_F(TabbedListTest, ArrowKeysAndTheSidebarsHitChooseRowsAndMatchingRecordsChooseTheirTab) {
  // With no row highlighted yet, the first press lands on row 0, so three presses end on row 2,
  // "Services".
  list->DoKeyDown(29, nullptr);  // right: the first row
  list->DoKeyDown(29, nullptr);
  list->DoKeyDown(29, nullptr);
  EXPECT_EQ(list->HighlightedName(), "Services");
  list->DoKeyDown(28, nullptr);  // left: back up
  EXPECT_EQ(list->HighlightedName(), "Stocked");
  EXPECT_EQ(list->tabCommands, (std::vector<int32_t>{kTabAll, kTabStocked, kTabServices, kTabStocked}));
  EXPECT_EQ(list->currentTab, 2);

  // A click's hit on the sidebar sends the row's command; a folder's row sends none.
  list->sidebar->HighlightLine(4);
  // Item 2 is the sidebar. ItemHit reads the row already highlighted, which is why HighlightLine
  // comes first.
  list->ItemHit(2);
  EXPECT_EQ(list->tabCommands.back(), kTabInactive);
  EXPECT_EQ(list->currentTab, 4);
  list->sidebar->HighlightLine(3);
  list->ItemHit(2);
  // Four commands came from the keys and one from "Inactive"; the folder "Sales" carries command 0
  // and adds none.
  EXPECT_EQ(list->tabCommands.size(), 5u);
  EXPECT_EQ(list->currentCommand, 0);

  list->SelectMatchingRecords(kTabAll, nullptr);
  EXPECT_EQ(list->HighlightedName(), "All Products");
  list->FindMatchingRecords(0, nullptr);
  EXPECT_EQ(list->HighlightedName(), "All Products") << "no command: the tab stays";

  std::vector<std::string> printed;
  gNavHooks.printNamedReport = [&](const std::string& name) {
    printed.push_back(name);
    return true;
  };
  // The fixture handles the print command and the tab commands itself, so this one passes on to
  // CTabbedFileList, which hands the hook the highlighted row's name.
  list->DoCommand(CTabbedFileList::kPrintSidebarReport);
  EXPECT_EQ(printed, (std::vector<std::string>{"All Products"}));
}

TEST_F(TabbedListTest, TheDividerIsHeldBetween17And499AndTheListAndToolbarFollowIt) {
  const int32_t listRight = InWindow(ListPane()).right;
  // The width the list must keep: it starts 619 wide and its stretching column can give up 400,
  // leaving 219.
  const int32_t floor = ListPane()->width - list->StretchColumnWidth();
  struct Case {
    int32_t drag;
    int32_t moved;
    int16_t sidebar;
  };
  // Each drag starts from the sidebar width the last one left. From 280, +400 would reach 680 but
  // stops at 499, so 219 is reported as moved; from 499, -1000 stops at 17, a move of -482. The
  // last case restores the starting 180.
  const Case cases[] = {
      {+100, 100, 280}, {+400, 219, 499}, {+50, 0, 499}, {-1000, -482, 17}, {-5, 0, 17}, {+163, 163, 180},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(list->MoveDivider(c.drag, floor), c.moved) << c.drag;
    EXPECT_EQ(Side()->width, c.sidebar) << c.drag;
    EXPECT_EQ(list->strip->width, c.sidebar) << c.drag;
    EXPECT_EQ(InWindow(ListPane()).right, listRight) << "the list keeps its right edge";
    EXPECT_EQ(InWindow(ListPane()).left, c.sidebar + 1) << c.drag;
    EXPECT_EQ(InWindow(list->bar).left, InWindow(ListPane()).left) << c.drag;
    EXPECT_EQ(list->bar->width, ListPane()->width) << c.drag;
  }
  // A list without room to give stops the sidebar short of 499.
  EXPECT_EQ(list->MoveDivider(+400, ListPane()->width - 50), 49);
  // The list, 619 wide again, must stay above 569, so it can give 49 of the 400 and the sidebar
  // ends at 180 + 49.
  EXPECT_EQ(Side()->width, 229);
}

TEST_F(TabbedListTest, DraggingTheStripsGripFollowsTheMouseAndWaitsAtTheLimit) {
  CSidebarStatus* strip = list->strip;
  ASSERT_NE(strip, nullptr);
  // Events are queued in window coordinates before the hit, because the tracking inside ItemHit
  // takes them from the queue.
  auto queue = [&](uint8_t type, int32_t h) {
    LongPoint at{strip->frame.top + 10, h};
    strip->FrameToWind(at);
    platform::QueueTrackingEvent(platform::MakeMouseEvent(type, double(at.h), double(at.v), 0));
  };
  const int32_t grip = strip->frame.right - 7;
  // Right by 600 (held at 499), back by 100 (still past the limit), then left to 100 past
  // where it started: the divider waits for the mouse, then follows it.
  queue(platform::kLeftMouseDragged, grip + 600);
  queue(platform::kLeftMouseDragged, grip + 500);
  queue(platform::kLeftMouseDragged, grip + 100);
  queue(platform::kLeftMouseUp, grip + 100);
  LongPoint down{strip->frame.top + 10, grip};
  strip->FrameToWind(down);
  // The mouse location is set in global coordinates, unlike the queued events, so the point needs
  // this further step.
  list->window->LocalToGlobal(down);
  platform::SetMouseLocation(platform::NPoint{double(down.h), double(down.v)});
  CPane::gMouseDown = true;
  list->ItemHit(3);
  CPane::gMouseDown = false;
  platform::ResetHeadlessMouse();
  EXPECT_EQ(Side()->width, 180 + 100);
  Shot("tabbedlist-dragged.png");
}

TEST_F(TabbedListTest, AScriptsToolsJoinTheWindowsToolbarUpToEight) {
  // Nine are offered for eight places, and the ninth call still returns true, so a caller learns
  // of the limit from the count alone.
  for (int n = 0; n < 9; ++n)
    EXPECT_TRUE(list->ScriptAddToolIcon(5016, "Tool" + std::to_string(n), "Check " + std::to_string(n)));
  EXPECT_EQ(list->scriptToolCount, 8) << "the ninth is let go quietly";
  EXPECT_EQ(gFormHooks.scriptToolCount(list->toolbar), 8);
  const CXIconPane* first = list->bar->GetToolByCmd(kFirstScriptToolCommand);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(PToStd(first->name), "Check 0");
  EXPECT_NE(list->bar->GetToolByCmd(kLastScriptToolCommand), nullptr);
  EXPECT_GT(list->bar->hidden, 0) << "eight more tools do not fit beside the search field";
  const std::vector<std::string> menu = list->bar->OverflowMenuItems();
  ASSERT_FALSE(menu.empty());
  EXPECT_EQ(menu.back(), "Check 7");
  Shot("tabbedlist-script-tools.png");
}

}  // namespace
}  // namespace qs_test
