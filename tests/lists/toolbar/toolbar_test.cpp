// The toolbar headless: the layout and tool-menu tables as compiled in, a compact toolbar
// with its search field laid out in windows of several widths (the "»" menu of exactly the
// hidden tools), layouts loaded twice or replaced, the read-only user's "View", no find
// tools beside a search field, tools following the menus' enabling, the tools scripts add,
// and a tool clicked while the search field has the keyboard acting on the window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/text/pstring.h"
#include "framework/core/bartender.h"
#include "framework/forms/xborder.h"
#include "framework/forms/xedittext.h"
#include "lists/panes/menutoolicon.h"
#include "lists/panes/panes_fixture.h"
#include "lists/panes/toolicon.h"
#include "lists/reclist.h"
#include "lists/toolbar/toolbar.h"
#include "app/document/sessionstate.h"
#include "platform/menu.h"

namespace qs_test {
namespace {

// These tests read the layout and menu tables directly, then build bars in small windows and
// compare what Tools(), the visible panes and OverflowMenuItems() say after a layout is loaded.
// The order of building matters: MakeBar puts in the search field and status text first, and
// LoadToolbar then works around them. ToolbarOwner takes the place of the window's form at the
// other end, recording the commands that tools send and enabling the ones a test lists. Read-only
// state, the bartender and the form hooks are global, so whatever a test sets must be put back.
std::vector<std::string> ToolLabels(const CToolbar& bar) {
  std::vector<std::string> labels;
  for (const CXIconPane* tool : bar.Tools()) labels.push_back(PToStd(tool->name));
  return labels;
}

// Where a pane stands in the toolbar now.
LongRect InBar(const CPane* pane) {
  // A copy is converted, because FrameToEnclR changes its argument; the tools stand directly in
  // the toolbar, so the result is in the bar's coordinates.
  LongRect r = pane->frame;
  pane->FrameToEnclR(r);
  return r;
}

// Keeps the order of Tools(), so comparing the result checks the order of the tools as well as
// which ones are there.
std::vector<int32_t> ToolCommands(const CToolbar& bar) {
  std::vector<int32_t> commands;
  for (const CXIconPane* tool : bar.Tools()) commands.push_back(tool->command);
  return commands;
}

// The window's form as far as a toolbar sees it: it takes commands and enables a few.
class ToolbarOwner : public RecordingDirector {
 public:
  // The list is read afresh at each call, so a test can change it and ask again. With an empty
  // list gBartender is not touched, which lets tests without a bartender use this owner; listing a
  // command requires UseBartender first.
  void UpdateMenus() override {
    RecordingDirector::UpdateMenus();
    for (int32_t command : enabled) gBartender->EnableCmd(command);
  }
  std::vector<int32_t> enabled;
};

class ToolbarTest : public PanesTest {
 protected:
  // Read-only is a session-wide setting, so it is switched off here even when a test stopped
  // early.
  void TearDown() override {
    SetUserReadOnly(false);
    if (bartender_) {
      // The global is cleared before the object goes, so nothing that runs during disposal can
      // reach it through gBartender.
      gBartender = nullptr;
      bartender_->Dispose();
    }
    PanesTest::TearDown();
  }
  // A compact list toolbar across a window of the width: search field, status text.
  CToolbar* MakeBar(int width, bool search = true, bool status = true) {
    // Every call makes a new window and owner, and window_ and owner_ then mean the latest bar's.
    // Tests that loop over cases must finish with one bar before making the next.
    window_ = new SnappingWindow;
    owner_ = new ToolbarOwner;
    owner_->IDirector(app);
    window_->IWindow(1, false, desktop, owner_);
    window_->AttachNativeWindow(new platform::NativeWindow({100, 100, double(width), 200.0},
                                                           platform::kTitledWindow | platform::kResizableWindow));
    // The window was given its director when it was made; this sets the link the other way.
    owner_->window = window_;
    window_->Show();
    window_->Activate();
    auto* bar = new CToolbar;
    bar->owner = owner_;
    bar->compact = 1;
    bar->IToolbar(window_, owner_, int16_t(width), 64, 0, 0);
    // The search field must be in place before a layout is loaded, since its presence decides
    // whether the find tools are left out and its border limits how far tools may reach.
    if (search) bar->AddSearch(120);
    if (status) bar->AddStatusText();
    bar->separator = 1;
    return bar;
  }
  // Called by tests that look at enabling; the others run with no bartender of their own.
  void UseBartender() {
    bartender_ = new CBartender;
    bartender_->IBartender();
    gBartender = bartender_;
  }

  SnappingWindow* window_ = nullptr;
  ToolbarOwner* owner_ = nullptr;
  CBartender* bartender_ = nullptr;
};

TEST(ToolbarTables, TheLayoutsAreDeclaredOnceEachInTheirOrderSharingTheirTools) {
  const std::vector<int16_t> order = {4002, 4001, 80,   96,   129,  998,  953,  991,  2000, 2001, 2002,
                                      1493, 1996, 961,  982,  1982, 6000, 969,  973,  990,  2005, 3000,
                                      956,  957,  126,  127,  955,  999,  1494, 1095, 1002, 977,  1005,
                                      965,  967,  968,  974,  1000, 1001, 1003, 1004, 1015, 1016, 128,
                                      3001, 1017, 1018, 1019, 801,  802,  99,   81,   100,  985,  986,  1492};
  std::vector<int16_t> ids;
  for (const tToolbarLayout& layout : ToolbarLayouts()) ids.push_back(layout.id);
  EXPECT_EQ(ids, order);
  // Both sides are pointers, so this checks that the two ids lead to one and the same table, not
  // merely to equal ones.
  EXPECT_EQ(ToolbarLayout(129), ToolbarLayout(80)) << "the same tools, declared once";
  EXPECT_EQ(ToolbarLayout(1019), ToolbarLayout(1095));
  EXPECT_EQ(ToolbarLayout(990), ToolbarLayout(961));
  EXPECT_EQ(ToolbarLayout(985), ToolbarLayout(127));
  EXPECT_EQ(ToolbarLayout(1492), ToolbarLayout(127));
  EXPECT_EQ(ToolbarLayout(4242), nullptr);

  struct Case {
    int16_t id;
    std::vector<std::string> labels;
  };
  // These are the labels as declared. A colon and number at the end mark a pop-up tool and are cut
  // from the name when the tool is built, so "PurchaseInvoice:9" shows as "PurchaseInvoice".
  const Case cases[] = {
      {128, {"New", "Modify", "Duplicate", "Delete", "Export", "List", "Related"}},
      {3000, {"PurchaseInvoice:9", "Reverse", "Info", "Fields:10", "Add Note"}},
      {81, {"Zoom Out", "Zoom In", "Type Style", "Page Setup", "Options…", "Layout…", "Find", "Show:11", "",
            "Test…"}},
      {1015, {"Details", "Process", "Quote", "Sum"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> labels;
    for (const tToolDecl& tool : *ToolbarLayout(c.id)) labels.push_back(tool.label);
    EXPECT_EQ(labels, c.labels) << c.id;
  }
  // The seventh entry has command 0: it is a space between tools, built as a narrow pane that
  // takes no clicks.
  const tToolDecl& gap = (*ToolbarLayout(100))[6];
  EXPECT_EQ(gap.command, 0);
  EXPECT_EQ(gap.icon, 5050);
  EXPECT_EQ((*ToolbarLayout(1015))[1].icon, 205);
}

TEST(ToolbarTables, TheToolMenusHoldTheirItemsAndCommands) {
  // Menu numbers run from 0 to 11, and a number off either end gives null instead of a
  // neighbouring entry.
  ASSERT_NE(ToolMenu(11), nullptr);
  EXPECT_EQ(ToolMenu(12), nullptr);
  EXPECT_EQ(ToolMenu(-1), nullptr);
  // Items are separated by semicolons and "(-" is a dividing line. The commands run parallel to
  // the items, divider included, so the three items here need three entries, with 0 for the line.
  EXPECT_EQ(ToolMenu(0)->text, "Aged Receivables;(-;Index To Reports");
  EXPECT_EQ(ToolMenu(0)->commands, (std::vector<int32_t>{-1, 0, 12600}));
  EXPECT_EQ(ToolMenu(5)->commands, (std::vector<int32_t>{-1, -1, -1, -1, -1, 0, 12600}));
  EXPECT_EQ(ToolMenu(10)->text,
            "Simple [no extra fields];Show Analysis Fields;Show Some User Fields;Show All User Fields");
  EXPECT_EQ(ToolMenu(11)->commands, (std::vector<int32_t>{13006, 13007, 13008, 13009, 0, 13010, 0, 13001}));
}

TEST_F(ToolbarTest, ANarrowWindowHidesTheToolsThatReachTheSearchFieldAndOffersExactlyThem) {
  struct Case {
    int width;
    int16_t layout;
    std::vector<std::string> menu;  // the "»" menu
  };
  // Tools are given up from the right-hand end: for layout 1000, a width of 260 loses one, 200
  // loses two and 150 loses three, and the menu lists them in the order they had on the bar.
  const Case cases[] = {
      {700, 1000, {}},
      {260, 1000, {"Cancel"}},
      {200, 1000, {"Sum", "Cancel"}},
      {150, 1000, {"Print Details", "Sum", "Cancel"}},
      {330, 127, {"Delete", "Print List"}},
      {700, 127, {}},
  };
  for (const Case& c : cases) {
    CToolbar* bar = MakeBar(c.width);
    bar->LoadToolbar(c.layout, false, false);
    EXPECT_EQ(bar->OverflowMenuItems(), c.menu) << c.width << " " << c.layout;
    EXPECT_EQ(bar->hidden, int16_t(c.menu.size()));
    // Tools must end at least 22 pixels before the search field's border.
    const int32_t limit = InBar(bar->searchBorder).left - 22;
    // Comparing the two conditions for equality catches both mistakes: a tool shown past the
    // limit, and a tool hidden though it would fit.
    for (const CXIconPane* tool : bar->Tools())
      EXPECT_EQ(tool->IsVisible(), InBar(tool).right <= limit) << PToStd(tool->name);
    if (!c.menu.empty()) {
      EXPECT_LT(bar->overflow.left, limit) << "the mark stands clear of the search field";
      Shot(window_, "toolbar-overflow-" + std::to_string(c.layout) + "-" + std::to_string(c.width) + ".png");
    }
  }
}

TEST_F(ToolbarTest, WideningTheWindowShowsHiddenToolsAgainAndTheMenuChoosesAHiddenTool) {
  CToolbar* bar = MakeBar(200);
  bar->LoadToolbar(1000, false, false);
  ASSERT_EQ(bar->hidden, 2);
  // "Cancel" is the menu's second item: the "Adjust" tool's command goes to the keyboard's owner.
  owner_->BecomeGopher();
  // The choice must be waiting before the click, because the menu opens and is answered inside
  // DoClick. Items count from 1, so 2 is "Cancel" after "Sum".
  platform::ScriptPopupChoice(2);
  const LongRect o = bar->overflow;
  bar->DoClick(LongPoint{(o.top + o.bottom) / 2, o.left + 4}, nullptr);
  EXPECT_EQ(owner_->commands.back(), 2015);
  // The rectangle holds changes to the edges, not a new frame: the right edge moves out by 300,
  // making the bar 500 wide, and the tools are laid out again without another load.
  bar->ChangeSize(LongRect{0, 0, 0, 300}, true);
  EXPECT_EQ(bar->hidden, 0);
  EXPECT_TRUE(bar->OverflowMenuItems().empty());
  for (const CXIconPane* tool : bar->Tools()) EXPECT_TRUE(tool->IsVisible());
}

TEST_F(ToolbarTest, LoadingTwiceChangesNothingAndAnotherLayoutKeepsTheFixedAndCommonTools) {
  CToolbar* bar = MakeBar(1200);
  bar->LoadToolbar(1095, true, true);
  CMenuToolIcon* popup = bar->filterPopup;
  CXEditText* field = bar->searchField;
  CStatusText* status = bar->status;
  ASSERT_NE(popup, nullptr);
  // Holds the pane pointers, so the later comparisons show whether the panes themselves survived
  // and not just tools with the same names.
  const std::vector<CXIconPane*> first = bar->Tools();
  EXPECT_EQ(ToolLabels(*bar),
            (std::vector<std::string>{"New", "Modify", "Duplicate", "Delete", "Export", "List", "Related", "Details"}));
  int notified = 0;
  // Set after the first load, so the count covers later ones; asking for the layout already shown
  // must not call it.
  bar->loaded = [&] { ++notified; };
  bar->LoadToolbar(1095, true, true);
  EXPECT_EQ(bar->Tools(), first) << "the same panes";
  EXPECT_EQ(notified, 0);

  bar->LoadToolbar(1494, true, true);
  EXPECT_EQ(notified, 1) << "the window is told of a later layout";
  EXPECT_EQ(bar->filterPopup, popup);
  EXPECT_EQ(bar->searchField, field);
  EXPECT_EQ(bar->status, status);
  EXPECT_EQ(ToolLabels(*bar),
            (std::vector<std::string>{"New", "Modify", "Duplicate", "Delete", "Export", "List", "Related", "Details",
                                      "Post"}));
  for (size_t i = 0; i < 7; ++i) EXPECT_EQ(bar->Tools()[i], first[i]) << "the common tools kept";
  EXPECT_EQ(bar->commonMark, 0) << "kept common tools are rebuilt by the next load";
  EXPECT_EQ(bar->layoutId, 1494);

  // Without the common tools only the layout's own stand; an unknown id leaves none.
  bar->LoadToolbar(2002, false, true);
  EXPECT_EQ(ToolLabels(*bar), (std::vector<std::string>{"Page Setup", "Print"}));
  bar->LoadToolbar(4242, false, true);
  EXPECT_TRUE(bar->Tools().empty());
  EXPECT_EQ(bar->filterPopup, popup);
  EXPECT_EQ(bar->firstTool, 3) << "the search field and the status text";
  Shot(window_, "toolbar-fixed-panes.png");
}

TEST_F(ToolbarTest, BesideASearchFieldNoFindToolsAndForAReadOnlyUserModifyReadsView) {
  struct Case {
    bool search;
    bool readOnly;
    std::vector<int32_t> commands;
    const char* modifyLabel;
    int16_t modifyIcon;
  };
  // Layout 127 declares commands 3007 and 3099, the find tools, and they drop out when there is a
  // search field. A read-only user gets the same commands; just the label and icon of 3009 differ.
  const Case cases[] = {
      {true, false, {3008, 3009, 3011, 3010, 9}, "Modify", 5001},
      {false, false, {3008, 3009, 3011, 3010, 3007, 3099, 9}, "Modify", 5001},
      {true, true, {3008, 3009, 3011, 3010, 9}, "View", 5021},
  };
  for (const Case& c : cases) {
    // Set before the load, because the tools get their labels and icons as they are built.
    SetUserReadOnly(c.readOnly);
    CToolbar* bar = MakeBar(900, c.search, false);
    bar->LoadToolbar(127, false, false);
    EXPECT_EQ(ToolCommands(*bar), c.commands);
    CXIconPane* modify = bar->GetToolByCmd(3009);
    ASSERT_NE(modify, nullptr);
    EXPECT_EQ(PToStd(modify->name), c.modifyLabel);
    EXPECT_EQ(modify->iconID, c.modifyIcon);
    EXPECT_EQ(bar->GetToolByIconId(c.modifyIcon), modify);
  }
}

TEST_F(ToolbarTest, PopUpToolsTakeTheirMenusAndLabelsWidenTheTools) {
  CToolbar* bar = MakeBar(1400, false, false);
  bar->LoadToolbar(3000, false, false);
  // The type tells the two kinds of tool apart: a pop-up tool is a CMenuToolIcon, and for a plain
  // one the cast gives null.
  auto* invoice = dynamic_cast<CMenuToolIcon*>(bar->Tools()[0]);
  auto* fields = dynamic_cast<CMenuToolIcon*>(bar->Tools()[3]);
  ASSERT_NE(invoice, nullptr);
  ASSERT_NE(fields, nullptr);
  EXPECT_EQ(PToStd(invoice->name), "PurchaseInvoice");
  EXPECT_EQ(invoice->menuText, "Payment;Receipt;Creditor Invoice;Debtor Invoice;Journal");
  EXPECT_EQ(invoice->itemCommands, (std::vector<int32_t>{5900, 5901, 5902, 5903, 5904}));
  EXPECT_EQ(dynamic_cast<CMenuToolIcon*>(bar->Tools()[1]), nullptr) << "a plain tool";
  // The name's seven characters past eight at 6 pixels each (compact): the spacing of 51 grows.
  EXPECT_EQ(bar->Tools()[0]->width, 51 + 6 * 7);
  // Tools start 5 pixels in. "PurchaseInvoice" has 15 characters, 7 past eight, so its tool is 51
  // + 42 = 93 wide and the next begins at 98.
  EXPECT_EQ(InBar(bar->Tools()[0]).left, 5);
  EXPECT_EQ(InBar(bar->Tools()[1]).left, 5 + 51 + 42);
  bar->LoadToolbar(100, false, false);
  const CXIconPane* gap = bar->Tools()[6];
  EXPECT_EQ(gap->width, 20);
  EXPECT_EQ(gap->height, 54);
  EXPECT_FALSE(gap->wantsClicks);
  EXPECT_TRUE(bar->OverflowMenuItems().empty());
}

TEST_F(ToolbarTest, ToolsAreEnabledExactlyWhenTheirCommandsAre) {
  UseBartender();
  CToolbar* bar = MakeBar(900);
  bar->LoadToolbar(127, false, false);
  owner_->enabled = {3009, 9};
  // Enabling is asked for along the chain that starts at the keyboard's owner, so the owner must
  // have the keyboard for its list to count.
  owner_->BecomeGopher();
  bar->SetIconEnabling();
  for (const CXIconPane* tool : bar->Tools())
    EXPECT_EQ(tool->enabled != 0, tool->command == 3009 || tool->command == 9) << tool->command;
  // Command 9 was enabled a moment ago and must now go dim, which shows that each pass starts over
  // and does not add to the last.
  owner_->enabled = {3008};
  bar->SetIconEnabling();
  EXPECT_TRUE(bar->GetToolByCmd(3008)->IsEnabled());
  EXPECT_FALSE(bar->GetToolByCmd(9)->IsEnabled());
  Shot(window_, "toolbar-enabling.png");
  // A click on a dim tool's command beeps and sends nothing.
  const size_t before = owner_->commands.size();
  bar->GetToolByCmd(9)->DoClick(LongPoint{10, 10}, nullptr);
  EXPECT_EQ(owner_->commands.size(), before);
}

TEST_F(ToolbarTest, AToolClickedWhileTheSearchFieldHasTheKeyboardActsOnTheWindow) {
  CToolbar* bar = MakeBar(900);
  bar->LoadToolbar(127, false, false);
  // The case depends on the field really having the keyboard; were it elsewhere, the command would
  // reach the window by the ordinary route and prove nothing.
  ASSERT_TRUE(bar->searchField->BecomeGopher());
  ASSERT_EQ(CBureaucrat::GetGopher(), bar->searchField);
  CXIconPane* print = bar->GetToolByCmd(9);
  // The search field is the keyboard's owner but belongs to the bar, so the tool's command goes to
  // the bar's owner instead.
  Press(print, LongPoint{10, 20}, LongPoint{11, 21});
  ASSERT_FALSE(owner_->commands.empty());
  EXPECT_EQ(owner_->commands.back(), 9);
  EXPECT_EQ(bar->SearchText(), "") << "the field did not take the command";
  // With the keyboard elsewhere the command goes to its owner, as a menu command would.
  owner_->BecomeGopher();
  bar->DoCommand(3008);
  EXPECT_EQ(owner_->commands.back(), 3008);
}

TEST_F(ToolbarTest, ScriptToolsComeAfterTheLayoutAsPlainToolsAndAreCounted) {
  InstallToolbar();
  CToolbar* bar = MakeBar(320);
  bar->LoadToolbar(1095, false, true);
  EXPECT_EQ(gFormHooks.scriptToolCount(bar), 0);
  // Script tools are appended after the layout's own, with commands counted up from
  // kFirstScriptToolCommand; that is how the hook and GetToolByCmd can find them later.
  ASSERT_TRUE(gFormHooks.addToolIcon(bar, 5005, kFirstScriptToolCommand, "Totals"));
  ASSERT_TRUE(gFormHooks.addToolIcon(bar, 5006, kFirstScriptToolCommand + 1, "Odd:/"));
  ASSERT_TRUE(gFormHooks.addToolIcon(bar, 5006, kFirstScriptToolCommand + 2, ":/"));
  EXPECT_EQ(gFormHooks.scriptToolCount(bar), 3);
  // A script's label is kept exactly as given: a colon in it does not mark a pop-up tool, as it
  // does in the declared layouts.
  EXPECT_EQ(ToolLabels(*bar), (std::vector<std::string>{"Details", "Totals", "Odd:/", ":/"}));
  for (const CXIconPane* tool : bar->Tools()) EXPECT_EQ(dynamic_cast<const CMenuToolIcon*>(tool), nullptr);
  // In a bar 320 wide, "Details" and "Totals" fit before the search field and the last two go to
  // the menu.
  EXPECT_EQ(bar->hidden, 2) << "laid out again after each";
  EXPECT_EQ(bar->OverflowMenuItems(), (std::vector<std::string>{"Odd:/", ":/"}));
  // This fixture's TearDown leaves the form hooks alone, so the test that installed them clears
  // them.
  gFormHooks = {};
}

}  // namespace
}  // namespace qs_test
