// The tree list: rows over collapsed folders, names with the "@" wildcard, paths, and the
// pane's clicks and arrow keys.
#include <gtest/gtest.h>

#include <algorithm>

#include "framework/core/bartender.h"
#include "framework/core/contextmenu.h"
#include "framework/forms/form.h"
#include "framework/core/machineevent.h"
#include "framework/views/hierlist.h"
#include "framework/views/panorama.h"
#include "framework/bridges/qsview.h"
#include "foundation/core/log.h"
#include "framework/view_fixture.h"
#include "model/ledgers/periodops.h"

namespace qs_test {
namespace {

// Reports (folder) > Sales, Sales Detail; Banking (folder) > Cash (folder) > Float; Home.
void Fill(CHierList& list) {
  // This form of AddNode counts levels from 0 and says outright whether the node is a folder.
  // Nodes added here are numbered from 0 in the calls below, so Reports is node 0 and Home node 6.
  list.AddNode("Reports", 0, true);
  list.AddNode("Sales", 1, false);
  list.AddNode("Sales Detail", 1, false);
  list.AddNode("Banking", 0, true);
  list.AddNode("Cash", 1, true);
  list.AddNode("Float", 2, false);
  list.AddNode("Home", 0, false);
}

TEST(HierList, RowsSkipTheInsidesOfCollapsedFoldersAndNamesMatchWithTheWildcard) {
  CHierList list;
  Fill(list);
  EXPECT_EQ(list.RowCount(), 7);
  list.Expand(3, false);  // Banking
  EXPECT_EQ(list.RowCount(), 5);
  // Rows count from 1 and nodes from 0. With Cash and Float hidden, the fifth row is Home, node 6;
  // a hidden node such as Float has row 0, which means not shown.
  EXPECT_EQ(list.RowToNode(5), 6);
  EXPECT_EQ(list.NodeToRow(5), 0);
  struct Case {
    const char* name;
    bool reveal;
    bool folders;
    int32_t row;
  };
  // Case is ignored, and "@" stands for any ending, so "Sales@" stops at the first match while
  // "Sale" alone matches nothing. A lone "@" with folders left out passes Reports and lands on
  // Sales. Float is inside the closed folder and is not found unless revealed.
  const Case cases[] = {
      {"sales", false, true, 2},  {"Sales@", false, true, 2}, {"Sales D@", false, true, 3},
      {"@", false, false, 2},     {"Float", false, true, 0},  {"Home", false, true, 5},
      {"Banking", false, true, 4}, {"Banking", false, false, 0}, {"Sale", false, true, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(list.FindNameRow(c.name, c.reveal, c.folders), c.row) << c.name;
  // Revealing opens the folders above the node.
  EXPECT_EQ(list.FindNameRow("Float", true), 6);
  // Finding Float with reveal set has opened Banking again, so all seven nodes are rows once more
  // and Float is row 6.
  EXPECT_TRUE(list.Node(3)->expanded);
  EXPECT_EQ(list.GetPath(5), (std::vector<std::string>{"Banking", "Cash", "Float"}));
  EXPECT_EQ(list.GetPath(6), (std::vector<std::string>{"Home"}));
  EXPECT_TRUE(list.HasChildren(4));
  EXPECT_FALSE(list.HasChildren(6));
}

class HierListPaneTest : public ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    Fill(list);
    window = NewWindow(240, 300);
    auto* scroll = new CScrollPane;
    // The panorama is created inside the scroll pane and then installed in it; the window is shown
    // last, once its contents are in place.
    scroll->IScrollPane(window, DirectorOf(window), 240, 300, 0, 0, sizeELASTIC, sizeELASTIC, false, true, false);
    pane = new CHierNavListPane;
    // The 2 is the pane's number, which comes back in the commands it sends. The tree stays a
    // member of the fixture and is passed by address.
    pane->IHierNavListPane(scroll, DirectorOf(window), &list, 2);
    scroll->InstallPanorama(pane);
    window->Show();
  }
  void Click(int32_t row, int32_t h, int16_t clicks) {
    // DoClick takes no click count, so the count goes in through the global before the call.
    gClicks = clicks;
    // Rows count from 1, and LongPoint takes v before h. The click falls 2 pixels below the top of
    // the row.
    pane->DoClick(LongPoint{(row - 1) * pane->LineHeight() + 2, h}, nullptr);
  }
  CHierList list;
  CHierNavListPane* pane = nullptr;
  SnappingWindow* window = nullptr;
};

TEST_F(HierListPaneTest, ClicksSelectAndTellTheWindowTrianglesAndArrowKeysOpenAndClose) {
  EXPECT_FALSE(pane->closeButton);
  Click(2, 60, 1);
  EXPECT_EQ(pane->selectedRow, 2);
  // The hit message carries the pane's number in its low bits, so a director can tell which list
  // was clicked.
  EXPECT_EQ(DirectorOf(window)->commands, (std::vector<int32_t>{kItemMessage | 2}));
  // The triangle of Banking (row 4, level 0) closes it without a hit.
  Click(4, 8, 1);
  EXPECT_EQ(pane->rows, 5);
  EXPECT_EQ(DirectorOf(window)->commands.size(), 1u);
  EXPECT_EQ(pane->selectedRow, 2);
  // Down to Banking, then Ctrl-right opens it and Ctrl-left closes it again.
  pane->DoKeyDown(31, nullptr);
  // The first press goes from row 2 to Sales Detail, the second to Banking. The codes are those of
  // the arrow keys: 28 left, 29 right, 30 up, 31 down.
  pane->DoKeyDown(31, nullptr);
  EXPECT_EQ(pane->selectedRow, 4);
  CMachineEvent command;
  command.modifiers = platform::kCommandKeyFlag;
  pane->DoKeyDown(29, &command);
  EXPECT_EQ(pane->rows, 7);
  pane->DoKeyDown(28, &command);
  EXPECT_EQ(pane->rows, 5);
  // Plain left and right arrows move the highlight as up and down do.
  pane->DoKeyDown(28, nullptr);
  EXPECT_EQ(pane->selectedRow, 3);
  // A selection inside a folder that closes moves to the folder.
  pane->SelectRow(2);
  pane->ToggleRow(1, false);
  // Sales was row 2 inside Reports. With Reports closed that row is gone, so the selection must
  // not stay at 2, which is now another node.
  EXPECT_EQ(pane->selectedRow, 1);
  EXPECT_TRUE(window->nativeWindow->WritePNG(std::string(QS_TEST_OUTPUT_DIR) + "/hierlist.png"));
}

// ---- The tree's own rules: folders noted while adding, remembered states, lines ----

std::vector<std::string> TreeLines(const CHierList& list) {
  // Draws the visible tree as text, one space for each level below the first. Lines count from 0
  // and node indexes from 1, so each line goes through LineToIndex; nodes inside closed folders do
  // not appear.
  std::vector<std::string> lines;
  for (int32_t line = 0; line < list.CountLines(); ++line) {
    CHierListNode* node = list.GetNode(list.LineToIndex(line));
    lines.push_back(std::string(size_t(node->level - 1), ' ') + node->name);
  }
  return lines;
}

TEST(HierTree, FoldersAreNotedAsNodesComeAndTheLastSubtreeRunsToTheEnd) {
  CHierList list;
  // This form takes the level first and counts it from 1. As nodes are added, a folder's nextIndex
  // is filled in with the first node after its subtree.
  list.AddNode(1, std::string("A"), 325);
  list.AddNode(2, std::string("A1"), 320);
  list.AddNode(2, std::string("A2"), 325);
  list.AddNode(3, std::string("A2x"), 320);
  list.AddNode(1, std::string("B"), 325);
  list.AddNode(2, std::string("B1"), 320);
  EXPECT_TRUE(list.GetNode(1)->folder);
  // A is node 1 and its subtree is nodes 2 to 4, so the next node outside it is B, at 5.
  EXPECT_EQ(list.GetNode(1)->nextIndex, 5);
  EXPECT_EQ(list.GetNode(3)->nextIndex, 5) << "closed by the climb of two levels";
  EXPECT_FALSE(list.GetNode(2)->folder);
  EXPECT_EQ(list.GetNode(5)->nextIndex, 0) << "its subtree runs to the end";
  list.SetExpanded(5, false);
  EXPECT_EQ(TreeLines(list), (std::vector<std::string>{"A", " A1", " A2", "  A2x", "B"}));
  EXPECT_EQ(list.LineToIndex(5), 0);
  list.SetExpanded(1, false);
  EXPECT_EQ(TreeLines(list), (std::vector<std::string>{"A", "B"}));
  // A hidden node answers -1 here, since 0 is a real line.
  EXPECT_EQ(list.IndexToLine(4), -1);
  // Taking a node out and noting the removal finds the same folders' ends.
  list.RemoveNode(2);
  // Removing a node shifts the later ones down, so the ends of the folders must be worked out
  // again. With A1 gone, A and A2 both end before B, which has moved from 5 to 4.
  list.NodesRemoved();
  EXPECT_EQ(list.GetNode(1)->nextIndex, 4);
  EXPECT_EQ(list.GetNode(2)->nextIndex, 4);
  // The literal is split after the length byte because A and 2 are hexadecimal digits and would
  // otherwise be read as part of the escape.
  char name[] = "\x02" "A2";
  EXPECT_EQ(list.FindString(reinterpret_cast<ConstStringPtr>(name)), 2);
}

TEST(HierTree, NodesNestedEightDeepOpenAndCloseAtEveryLevel) {
  CHierList list;
  for (int16_t level = 1; level <= 8; ++level) list.AddNode(level, "L" + std::to_string(level), 325);
  list.AddNode(1, std::string("After"), 0);
  // A single node at level 1 closes all seven open folders at once. L8 is left out of the loop
  // because it has nothing inside it.
  for (int32_t i = 1; i <= 7; ++i) EXPECT_EQ(list.GetNode(i)->nextIndex, 9) << i;
  EXPECT_EQ(list.CountLines(), 9);
  // Closing L3 hides the five nodes L4 to L8, leaving 4 of 9 lines.
  list.SetExpanded(3, false);
  EXPECT_EQ(TreeLines(list), (std::vector<std::string>{"L1", " L2", "  L3", "After"}));
  list.SetExpanded(3, true);
  list.SetExpanded(7, false);
  // Opening L3 brings back what was under it; closing L7 then hides L8 alone, so 8 lines remain.
  EXPECT_EQ(list.CountLines(), 8);
}

TEST(HierTree, TheFirst32PositionsRememberTheirStateAcrossARebuildAndLaterOnesStartOpen) {
  CHierList list;
  // Clear and the same 40 nodes again: odd indexes are at level 1 and even ones at level 2, since
  // index is i + 1.
  auto build = [&] {
    list.Clear();
    for (int i = 0; i < 40; ++i) list.AddNode(int16_t(i % 2 ? 2 : 1), "N" + std::to_string(i), 325);
  };
  build();
  // The indexes sit on both sides of the limit of 32. Node 32 is closed although it has nothing
  // inside, which shows that the state is kept for a position and not for its contents.
  for (int32_t index : {1, 31, 32, 33, 35}) list.SetExpanded(index, false);
  build();
  struct Case {
    int32_t index;
    bool expanded;
  } const cases[] = {{1, false}, {3, true}, {31, false}, {32, false}, {33, true}, {35, true}};
  for (const Case& c : cases) EXPECT_EQ(list.GetNode(c.index)->expanded, c.expanded) << c.index;
  // The remembered states belong to one list, so a second list does not take over the closed state
  // of node 1.
  CHierList fresh;
  fresh.AddNode(1, std::string("N0"), 325);
  EXPECT_TRUE(fresh.GetNode(1)->expanded) << "a new list starts open";
}

TEST(HierTree, NavigationNodesCarryTheirCommandAndTheUserFolderFlag) {
  CHierNavList list;
  // AddNode reads this global as it makes the node, so it must be set before the call and put back
  // straight after, or the next nodes would be flagged as well.
  traversingUserFolder = 1;
  CHierNavListNode* node = list.AddNode(1, std::string(300, 'x').c_str(), 2, 3, 4001);
  traversingUserFolder = 0;
  // Names are cut to 255 bytes, the most a Pascal string can hold; 300 were given.
  EXPECT_EQ(node->name.size(), 255u);
  EXPECT_EQ(node->Command(), 4001);
  EXPECT_TRUE(node->userFolder && node->expanded && node->selectable);
  // The shorter form gives no command, which is stored as 0.
  EXPECT_EQ(list.AddNode(1, std::string("plain"), 0)->Command(), 0);
  EXPECT_FALSE(list.GetNode(2)->userFolder);
}

TEST(HierTree, SidebarColours) {
  SetSidebarColour(nullptr);
  // A null colour brings the built-in pair back, whatever was set before.
  EXPECT_EQ(kHighlightBlue.red, 0x3D3D);
  EXPECT_EQ(kHighlightBlue.blue, 0xDFDF);
  EXPECT_EQ(kPyjamaBlue.green, 0xDDDD);
  const RGBColor red{0xC000, 0x3000, 0x0000};
  SetSidebarColour(&red);
  EXPECT_EQ(kHighlightBlue.red, 0xC000);
  // 255 - (255 - h) / 3 of each high byte: C0 -> EA, 30 -> BA, 00 -> AA.
  EXPECT_EQ(kPyjamaBlue.red, 0xEAEA);
  EXPECT_EQ(kPyjamaBlue.green, 0xBABA);
  EXPECT_EQ(kPyjamaBlue.blue, 0xAAAA);
  SetSidebarColour(nullptr);
  // The built-in light blue is a value of its own: the formula applied to the default red, 3D,
  // would give BF and not D6.
  EXPECT_EQ(kPyjamaBlue.red, 0xD6D6);
}

// ---- The sidebar pane ----

// Closes its window when a report row asks to print.
class HierClosingDirector : public RecordingDirector {
 public:
  void DoCommand(int32_t command) override {
    // Recording comes first, since closing disposes the director and nothing of it may be touched
    // afterwards. The qualified call goes past this override, so the close itself is not recorded.
    RecordingDirector::DoCommand(command);
    if (command == closeOn) CDirector::DoCommand(cmdClose);
  }
  int32_t closeOn = 0;
};

class HierSidebarTest : public ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    // The colours are global, so a tint left by another test is removed before the panes are
    // drawn.
    SetSidebarColour(nullptr);
  }
  // Tabs, a folder of tabs, then the reports section: the heading with two link rows.
  CHierNavList* Sidebar() {
    // Indexes run from 1, so Folders is node 3 and the heading node 7; the lines used in the tests
    // are one less while everything is open. The nine nodes give nine lines.
    auto* tree = new CHierNavList;
    tree->AddNode(1, "All", 1, 0, 0);
    tree->AddNode(1, "Unposted", 1, 1, 0);
    tree->AddNode(1, "Folders", 1, 2, 0)->selectable = false;
    tree->AddNode(2, "Cheques", 1, 3, 0);
    tree->AddNode(2, "Deposits", 1, 4, 0);
    tree->AddNode(1, "Posted", 1, 5, 0);
    tree->AddNode(1, REPORT_HEADING, 0, 0, 0)->selectable = false;
    for (const char* name : {"Cash Flow", "Ledger"}) {
      CHierNavListNode* link = tree->AddNode(2, name, 0, 0, 12610);
      link->link = true;
      link->selectable = false;
    }
    return tree;
  }
  // Builds the window by hand so that a test can bring its own director. The tree is set up before
  // the pane is made on it, and 7 is the number that the pane puts into its commands.
  void Open(CHierNavList* tree, bool foldersUnselectable, RecordingDirector* director = nullptr) {
    tree->foldersUnselectable = foldersUnselectable;
    if (!director) director = NewDirector();
    window = new SnappingWindow;
    window->IWindow(1, false, desktop, director);
    window->AttachNativeWindow(new platform::NativeWindow({100, 100, 200, 260},
                                                          platform::kTitledWindow | platform::kClosableWindow));
    director->window = window;
    auto* scroll = new CScrollPane;
    scroll->IScrollPane(window, director, 200, 260, 0, 0, sizeELASTIC, sizeELASTIC, false, true, false);
    pane = new CHierNavListPane;
    pane->IHierListPane(scroll, director, nullptr, 0, tree, 7);
    pane->sidebarStyle = true;
    scroll->InstallPanorama(pane);
    window->Show();
  }
  std::vector<int32_t>& Commands() { return DirectorOf(window)->commands; }
  // A point of the pane's frame in its window.
  platform::NPoint HierInWindow(const LongPoint& p) const {
    // FrameToWind changes the point it is given, so it works on a copy and the caller's point
    // stays in the frame's coordinates.
    LongPoint at = p;
    pane->FrameToWind(at);
    return {double(at.h), double(at.v)};
  }
  void HierMouseOver(const LongPoint& p) {
    LongPoint at = p;
    pane->FrameToWind(at);
    // The cursor is adjusted directly, standing in for a mouse move; this is how the hovered row
    // is updated.
    pane->AdjustCursor(at);
  }
  // A press at `down`, the mouse dragged through `moves` and released at `up`.
  void HierPress(const LongPoint& down, const std::vector<LongPoint>& moves, const LongPoint& up,
                 CMachineEvent* event = nullptr) {
    // The events are queued before the click because DoClick follows the mouse until the button is
    // up. The release has to come last, as the event that ends the tracking.
    for (const LongPoint& move : moves) {
      const platform::NPoint at = HierInWindow(move);
      platform::QueueTrackingEvent(platform::MakeMouseEvent(platform::kLeftMouseDragged, at.x, at.y, 0));
    }
    const platform::NPoint at = HierInWindow(up);
    platform::QueueTrackingEvent(platform::MakeMouseEvent(platform::kLeftMouseUp, at.x, at.y, 0));
    // The button must count as held while DoClick runs. It is released and the mouse state reset
    // afterwards, so that one press does not leak into the next.
    CPane::gMouseDown = true;
    pane->DoClick(down, event);
    CPane::gMouseDown = false;
    platform::ResetHeadlessMouse();
  }
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    // This goes through the nodes, not the lines, so closed folders would hide nothing from it.
    for (int32_t i = 1; i <= pane->list->CountNodes(); ++i) names.push_back(pane->list->GetNode(i)->name);
    return names;
  }
  CHierNavListPane* pane = nullptr;
  SnappingWindow* window = nullptr;
};

TEST_F(HierSidebarTest, ClosingAFolderOverTheHighlightMovesItToTheFolderOrKeepsTheFolderOpen) {
  struct Case {
    bool foldersUnselectable;
    int32_t highlighted;     // line before closing "Folders" (line 2)
    int32_t after;           // line after
    int32_t rows;            // lines after
  } const cases[] = {
      {false, 3, 2, 7},  // inside: the folder row takes the highlight
      {true, 3, 3, 9},   // inside, folders unselectable: the folder stays open
      {false, 5, 3, 7},  // below the subtree: moves up by two
      {true, 5, 3, 7},
      {false, 1, 1, 7},  // above: stays
  };
  for (const Case& c : cases) {
    auto* tree = Sidebar();
    // Sidebar makes Folders unselectable; where the folder row is to take the highlight, it must
    // be made selectable first.
    if (!c.foldersUnselectable) tree->GetNode(3)->selectable = true;
    Open(tree, c.foldersUnselectable);
    pane->HighlightLine(c.highlighted);
    pane->ToggleRow(3, false);
    EXPECT_EQ(pane->HighlightedLine(), c.after) << c.foldersUnselectable << " " << c.highlighted;
    EXPECT_EQ(pane->rows, c.rows);
    // Opening it again moves a highlight below down by the same count.
    if (c.rows == 7 && c.after > 2) {
      // The round trip is tried for a highlight below the folder, where 3 + 2 gives 5 again. One
      // that moved to the folder has nothing to restore and stays there.
      pane->ToggleRow(3, true);
      EXPECT_EQ(pane->HighlightedLine(), c.highlighted);
    }
    // Open makes a new window for each case, so this one is disposed before the next is built.
    window->Dispose();
  }
}

TEST_F(HierSidebarTest, ArrowsPassTheHeadingLinksAndUnselectableFoldersAndStayPutAtTheEnds) {
  Open(Sidebar(), true);
  struct Step {
    int key;
    int32_t line;
  } const steps[] = {
      {31, 0},  // from nothing down: the first row
      {30, 0},  // nothing above
      {31, 1},  {31, 3},  // over the unselectable folder
      {31, 4},  {31, 5},
      {31, 5},  // only the heading and links below: back where it was
      {29, 5},  // right is down
      {28, 4},  // left is up
  };
  for (const Step& s : steps) {
    pane->DoKeyDown(s.key, nullptr);
    EXPECT_EQ(pane->HighlightedLine(), s.line) << s.key;
  }
  // Every move that changed the highlight was told.
  EXPECT_EQ(std::count(Commands().begin(), Commands().end(), kItemMessage | 7), 6);
  EXPECT_FALSE(pane->SelectableLine(6));
  EXPECT_FALSE(pane->SelectableLine(7));
  EXPECT_FALSE(pane->LineIsSelectable(2));
}

TEST_F(HierSidebarTest, FindingARowInsideClosedFoldersOpensOneFolderACall) {
  auto* tree = new CHierNavList;
  tree->AddNode(1, "Top", 0, 0, 0);
  tree->AddNode(1, "Outer", 0, 0, 0);
  tree->AddNode(2, "Inner", 0, 0, 0);
  tree->AddNode(3, "Deep", 2, 9, 7001);
  tree->AddNode(1, "Last", 0, 0, 0);
  // With both folders closed the rows are Top, Outer and Last.
  tree->SetExpanded(2, false);
  tree->SetExpanded(3, false);
  Open(tree, false);
  // An unknown command opens no folder, so the rows are still 3 afterwards.
  EXPECT_EQ(pane->FindCmdRow(9999), 0);
  EXPECT_EQ(pane->rows, 3);
  EXPECT_EQ(pane->FindCmdTab(7001), 9) << "shown or not";
  EXPECT_EQ(pane->FindCmdRow(7001), 0) << "the nearer folder opened, the row still hidden";
  EXPECT_TRUE(tree->GetNode(3)->expanded);
  EXPECT_FALSE(tree->GetNode(2)->expanded);
  EXPECT_EQ(pane->FindCmdRow(7001), 3);
  EXPECT_EQ(pane->rows, 5);
  // The same by name, the wildcard and case too.
  tree->SetExpanded(2, false);
  tree->SetExpanded(3, false);
  // The folders were closed in the tree itself, behind the pane, which has to count its rows again
  // before it is asked.
  pane->Reload();
  // The length stands apart because d and E are hexadecimal digits and would run into the escape.
  const unsigned char deep[] = "\x03" "dE@";
  // By name, a row that is not shown yet answers -1, where the search by command answers 0.
  EXPECT_EQ(pane->FindNameRow(deep, true), -1);
  EXPECT_EQ(pane->FindNameRow(deep, true), 3);
  const unsigned char none[] = "\x04Nope";
  EXPECT_EQ(pane->FindNameRow(none, false), -1);
  // Both numbers must be those given to AddNode for Deep, 2 and 9; no node carries 5 and 5, so
  // that call fails.
  EXPECT_TRUE(pane->SelectTab(2, 9));
  EXPECT_EQ(pane->HighlightedLine(), 3);
  EXPECT_FALSE(pane->SelectTab(5, 5));
}

TEST_F(HierSidebarTest, ALongPathIsAnsweredWholeWithTheTopFoldersUserFlag) {
  auto* tree = new CHierNavList;
  traversingUserFolder = 1;
  // Three names of 100 and a colon before each make a path of 303 characters, too long for a
  // Pascal string.
  tree->AddNode(1, std::string(100, 'a').c_str(), 0, 0, 0);
  traversingUserFolder = 0;
  tree->AddNode(2, std::string(100, 'b').c_str(), 0, 0, 0);
  tree->AddNode(3, std::string(100, 'c').c_str(), 0, 0, 0);
  tree->AddNode(2, "side", 0, 0, 0);
  Open(tree, false);
  std::string path;
  // The line asked for counts from 0, so 2 is the third node. The flag was raised for the top
  // folder alone, so the true answer comes from there and not from the node itself.
  EXPECT_TRUE(pane->GetPath(2, path));
  EXPECT_EQ(path, ":" + std::string(100, 'a') + ":" + std::string(100, 'b') + ":" + std::string(100, 'c'));
  EXPECT_TRUE(pane->GetPath(3, path));
  EXPECT_EQ(path, ":" + std::string(100, 'a') + ":side");
  // A line past the end also empties the string, so the path of the previous call cannot be
  // mistaken for an answer.
  EXPECT_FALSE(pane->GetPath(9, path));
  EXPECT_TRUE(path.empty());
}

TEST_F(HierSidebarTest, ALinkRowThatClosesTheWindowLeavesNothingBehind) {
  auto* director = new HierClosingDirector;
  director->IDirector(app);
  director->closeOn = 12610;
  // The click on the link closes the window and disposes the director, so the commands go to a
  // vector that outlives both.
  std::vector<int32_t> log;
  director->commandLog = &log;
  Open(Sidebar(), true, director);
  // The height is read beforehand because the pane may not be asked once the link has closed its
  // window.
  const int32_t line = pane->LineHeight();
  // A press left of the row's inset does nothing; one on the row sends its command.
  pane->DoClick(LongPoint{7 * line + 3, 2}, nullptr);
  EXPECT_TRUE(log.empty());
  pane->DoClick(LongPoint{7 * line + 3, 60}, nullptr);
  EXPECT_EQ(log, (std::vector<int32_t>{12610}));
}

TEST_F(HierSidebarTest, ClicksOnUnselectableFoldersAndTheHeadingAreIgnored) {
  Open(Sidebar(), true);
  const int32_t line = pane->LineHeight();
  pane->DoClick(LongPoint{2 * line + 3, 80}, nullptr);
  pane->DoClick(LongPoint{6 * line + 3, 80}, nullptr);
  EXPECT_EQ(pane->HighlightedLine(), -1);
  EXPECT_TRUE(Commands().empty());
  pane->DoClick(LongPoint{1 * line + 3, 80}, nullptr);
  EXPECT_EQ(pane->HighlightedLine(), 1);
  // The triangle of the heading closes the reports.
  pane->DoClick(LongPoint{6 * line + 3, 8}, nullptr);
  // The triangle works although the heading cannot be selected: its two links are hidden, 9 - 2 =
  // 7.
  EXPECT_EQ(pane->rows, 7);
}

TEST_F(HierSidebarTest, TheSidebarDrawnActiveAndInactive) {
  auto* tree = Sidebar();
  tree->GetNode(3)->iconId = 325;
  Open(tree, true);
  pane->HighlightLine(1);
  window->Activate();
  pane->Activate();
  EXPECT_TRUE(window->nativeWindow->WritePNG(std::string(QS_TEST_OUTPUT_DIR) + "/hierlist-sidebar-active.png"));
  pane->Deactivate();
  window->Deactivate();
  EXPECT_TRUE(window->nativeWindow->WritePNG(std::string(QS_TEST_OUTPUT_DIR) + "/hierlist-sidebar-inactive.png"));
}

// The error hook is a plain function pointer, so its lambda can capture nothing and reaches the
// test's vector through this global.
std::vector<std::string>* gHierListErrors = nullptr;

TEST_F(HierSidebarTest, AColourIconWithoutAnImageIsLoggedOnceHoweverOftenTheListRedraws) {
  std::vector<std::string> errors;
  gHierListErrors = &errors;
  gErrorHook = [](const char* message) { gHierListErrors->emplace_back(message); };
  auto* tree = Sidebar();
  // Two rows ask for the same missing icon and the list is drawn three times, yet the message may
  // appear once.
  tree->GetNode(2)->iconId = 32000;  // no image of that number
  tree->GetNode(3)->iconId = 32000;
  Open(tree, true);
  for (int i = 0; i < 3; ++i)
    EXPECT_TRUE(window->nativeWindow->WritePNG(std::string(QS_TEST_OUTPUT_DIR) + "/hierlist-missing-icon.png"));
  // The hook points at a local vector through the global and must be taken out before that vector
  // goes away.
  gErrorHook = nullptr;
  gHierListErrors = nullptr;
  EXPECT_EQ(std::count(errors.begin(), errors.end(), "FIXME cicn in context"), 1) << errors.size();
}

// ---- The hover button, rows dragged to reorder, deletable rows ----

TEST_F(HierSidebarTest, TheHoverButtonFollowsTheMouseOverTheRowsAndSendsItsCommandOnARelease) {
  Open(Sidebar(), true);
  // Hovering also needs an active window and pane, so both are activated before the mouse is
  // moved.
  pane->hoverButton = true;
  window->Activate();
  pane->Activate();
  const int32_t h = pane->LineHeight();
  struct Case {
    const char* what;
    int32_t hoverLine;     // where the mouse rests before the press, -1 nowhere
    LongPoint down, up;
    std::vector<int32_t> commands;
    int32_t highlighted;
  } const cases[] = {
      {"released on the button", 1, {h + 6, 10}, {h + 8, 12}, {CHierListPane::kHoverButtonCommand}, -1},
      {"released off it", 1, {h + 6, 10}, {h + 6, 120}, {}, -1},
      {"the button's place on a row not hovered", 4, {h + 6, 10}, {h + 6, 10}, {kItemMessage | 7}, 1},
      {"beside the button", 1, {h + 6, 60}, {h + 6, 60}, {kItemMessage | 7}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    pane->HighlightLine(-1);
    Commands().clear();
    HierMouseOver(LongPoint{c.hoverLine * h + 5, 100});
    EXPECT_EQ(pane->hoverRow, c.hoverLine + 1);
    // The press alone sends nothing from the button: the release decides, and outside the button
    // it cancels without touching the highlight. On a row that is not hovered, the same place is
    // an ordinary click.
    HierPress(c.down, {}, c.up);
    EXPECT_EQ(Commands(), c.commands);
    EXPECT_EQ(pane->HighlightedLine(), c.highlighted);
  }
  // Below the last row, in an inactive window and after deactivation there is no hover.
  HierMouseOver(LongPoint{40 * h, 100});
  EXPECT_EQ(pane->hoverRow, 0);
  HierMouseOver(LongPoint{2 * h + 5, 100});
  EXPECT_EQ(pane->hoverRow, 3);
  pane->Deactivate();
  window->Deactivate();
  // Deactivation clears the hovered row by itself, before the mouse moves again; a later move in
  // the inactive window does not bring it back.
  EXPECT_EQ(pane->hoverRow, 0);
  HierMouseOver(LongPoint{2 * h + 5, 100});
  EXPECT_EQ(pane->hoverRow, 0);
}

TEST_F(HierSidebarTest, ATreeWithoutTheHoverButtonHasNoHoveredRowAndADraggableOneTellsThePointerOver) {
  Open(Sidebar(), true);
  window->Activate();
  HierMouseOver(LongPoint{5, 100});
  EXPECT_EQ(pane->hoverRow, 0);
  EXPECT_TRUE(Commands().empty());
  pane->draggableRows = true;
  HierMouseOver(LongPoint{5, 100});
  // 40 line heights down is far below the nine rows, so this move sends nothing and one command is
  // all that is left.
  HierMouseOver(LongPoint{40 * pane->LineHeight(), 100});
  EXPECT_EQ(Commands(), (std::vector<int32_t>{0x4000000 | 7})) << "over a row only";
}

struct HierReorder {
  std::vector<std::pair<int32_t, int32_t>> moves;
  platform::StandardCursor cursor = platform::StandardCursor::Arrow;
};

void HierRecordReorder(void* context, int32_t from, int32_t to) {
  auto* reorder = static_cast<HierReorder*>(context);
  reorder->moves.emplace_back(from, to);
  // The cursor is noted here because this runs while the drag is still under way; after the
  // release the arrow is back and the grabbing hand could not be seen.
  reorder->cursor = platform::HeadlessCursors::Instance().CurrentCursor().standard;
}

TEST_F(HierSidebarTest, DraggingARowMovesItsNodeWhereTheMouseIsReleased) {
  const char* const kFive[] = {"One", "Two", "Three", "Four", "Five"};
  struct Case {
    const char* what;
    int32_t from;                  // line pressed
    std::vector<int32_t> through;  // pixels down the pane the mouse passes
    int32_t releaseAt;
    bool commandHeld;
    std::vector<std::string> order;
    std::vector<std::pair<int32_t, int32_t>> moves;
    int32_t highlighted;
  };
  const int32_t h = 20;
  const Case cases[] = {
      {"down two rows", 0, {15, 30, 50}, 55, false, {"Two", "Three", "One", "Four", "Five"}, {{1, 3}}, 2},
      {"up to the top", 3, {60, 30}, 5, false, {"Four", "One", "Two", "Three", "Five"}, {{4, 1}}, 0},
      {"past the last row", 1, {80}, 400, false, {"One", "Three", "Four", "Five", "Two"}, {{2, 5}}, 4},
      {"back to its own row", 2, {70, 45}, 45, false, {"One", "Two", "Three", "Four", "Five"}, {}, 2},
      {"moved less than 4 pixels", 2, {42}, 43, false, {"One", "Two", "Three", "Four", "Five"}, {}, 2},
      {"with Command held", 0, {50}, 55, true, {"One", "Two", "Three", "Four", "Five"}, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto* tree = new CHierNavList;
    for (const char* name : kFive) tree->AddNode(1, name, 0, 0, 0);
    Open(tree, false);
    // The pixel positions above assume rows of 20, so the case stops here if the pane is laid out
    // otherwise.
    ASSERT_EQ(pane->LineHeight(), h);
    HierReorder reorder;
    pane->draggableRows = true;
    pane->reorderProc = HierRecordReorder;
    pane->reorderContext = &reorder;
    std::vector<LongPoint> through;
    for (int32_t v : c.through) through.push_back(LongPoint{v, 50});
    CMachineEvent command;
    if (c.commandHeld) command.modifiers = platform::kCommandKeyFlag;
    HierPress(LongPoint{c.from * h + 3, 50}, through, LongPoint{c.releaseAt, 50}, &command);
    EXPECT_EQ(Names(), c.order);
    EXPECT_EQ(reorder.moves, c.moves);
    if (!c.moves.empty()) EXPECT_EQ(reorder.cursor, platform::StandardCursor::Grabbing);
    EXPECT_EQ(pane->HighlightedLine(), c.highlighted);
    // One hit is sent for the press whether or not the row moves, and none for the drop.
    EXPECT_EQ(Commands(), (std::vector<int32_t>{kItemMessage | 7}));
    EXPECT_EQ(platform::HeadlessCursors::Instance().CurrentCursor().standard, platform::StandardCursor::Arrow);
    window->Dispose();
  }
}

TEST_F(HierSidebarTest, TheInsertionBandMarksWhereADraggedRowWillGo) {
  auto* tree = new CHierNavList;
  for (const char* name : {"One", "Two", "Three", "Four"}) tree->AddNode(1, name, 0, 0, 0);
  Open(tree, false);
  pane->draggableRows = true;
  window->Activate();
  // The picture is taken as the node moves, the band still under the row it went to and
  // the highlight where the drop leaves it.
  static CHierNavListPane* shotPane;
  // The procedure is a function pointer and its lambda captures nothing, so the pane reaches it
  // through a static variable.
  shotPane = pane;
  pane->reorderProc = [](void*, int32_t, int32_t to) {
    // The node index counts from 1 and the highlight from 0, hence the subtraction.
    shotPane->HighlightLine(to - 1);
    EXPECT_TRUE(shotPane->GetEnclosingWindow()->nativeWindow->WritePNG(std::string(QS_TEST_OUTPUT_DIR) +
                                                                       "/hierlist-drag.png"));
  };
  HierPress(LongPoint{3, 50}, {LongPoint{30, 50}, LongPoint{50, 50}}, LongPoint{50, 50});
  EXPECT_EQ(Names(), (std::vector<std::string>{"Two", "Three", "One", "Four"}));
}

TEST(HierTree, MovingANodeKeepsTheFoldersWhole) {
  CHierList list;
  list.AddNode(1, std::string("A"), 325);
  list.AddNode(2, std::string("A1"), 320);
  list.AddNode(1, std::string("B"), 320);
  list.AddNode(1, std::string("C"), 320);
  // C goes from 4 to 3 and B shifts down. A still ends at 3, because the move took place below its
  // subtree.
  list.MoveNode(4, 3);  // C above B
  EXPECT_EQ(list.GetNode(1)->nextIndex, 3);
  // A node moves without its subtree. A1 is left first in the list at level 2 with no parent above
  // it, and must still be shown as a line.
  list.MoveNode(1, 4);  // A to the end, leaving A1 at the top
  EXPECT_EQ(TreeLines(list), (std::vector<std::string>{" A1", "C", "B", "A"}));
  EXPECT_EQ(list.CountLines(), 4);
}

TEST_F(HierSidebarTest, DeletableRowsOfferDeleteWhileARowIsHighlightedAndTheDocumentMayChange) {
  app->SetUpMenus();
  // The hooks are plain function pointers, so what they record and read has to be static. The
  // vector is cleared because a static keeps its contents between runs.
  static std::vector<std::string> titled;
  titled.clear();
  gListHooks.titleRecordCommands = [](ConstStringPtr noun, bool plural) {
    titled.push_back(PToStd(noun) + (plural ? "s" : ""));
  };
  static bool readOnly = false;
  gUserIsReadOnly = [] { return readOnly; };
  auto* tree = new CHierNavList;
  for (const char* name : {"One", "Two"}) tree->AddNode(1, name, 0, 0, 0);
  Open(tree, false);
  // Menu commands are updated along the chain that starts at the gopher, so the pane has to hold
  // that place for its own rule to count.
  ASSERT_TRUE(pane->BecomeGopher());
  struct Case {
    bool deletable, highlighted, readOnly, enabled;
  } const cases[] = {
      {true, true, false, true},
      {true, false, false, false},
      {true, true, true, false},
      {false, true, false, false},
  };
  // Delete is enabled when all three conditions hold: the rows are deletable, one is highlighted
  // and the document is not read-only. Each of the other cases breaks one of them.
  for (const Case& c : cases) {
    pane->deletableRows = c.deletable;
    pane->HighlightLine(c.highlighted ? 1 : -1);
    readOnly = c.readOnly;
    gBartender->UpdateAllMenus();
    EXPECT_EQ(gBartender->CmdIsEnabled(3010), c.enabled) << c.deletable << c.highlighted << c.readOnly;
  }
  EXPECT_EQ(titled.back(), "Recent Item");
  // The contextual menu offers Delete while the bar has it enabled.
  Str255 deleteTitle;
  StdToP("Delete", deleteTitle);
  // The command gets a menu item with a title for the rest of the test, and is removed again
  // below.
  gBartender->InsertMenuCmd(3010, deleteTitle, 3, 1);
  readOnly = false;
  pane->deletableRows = true;
  pane->HighlightLine(0);
  // The last case of the loop left Delete disabled, so the menus are updated again before the
  // contextual menu looks at the state in the bar.
  gBartender->UpdateAllMenus();
  auto* menu = new CContextMenu;
  menu->IContextMenu(pane);
  pane->AddContextualCommands(menu);
  std::vector<int32_t> offered;
  for (int32_t n = 1; n <= menu->EntryCount(); ++n) offered.push_back(menu->EntryCommand(n));
  menu->Dispose();
  EXPECT_NE(std::find(offered.begin(), offered.end(), 3010), offered.end());
  gBartender->RemoveMenuCmd(3010);
  // Both hooks are global and would otherwise go on being called by later tests.
  gListHooks.titleRecordCommands = nullptr;
  gUserIsReadOnly = nullptr;
}

TEST_F(HierSidebarTest, APlainTreeTakesTheFontsLinePlusOneAndItsSnappingWindowFollows) {
  auto* tree = new CHierNavList;
  tree->AddNode(1, "One", 0, 0, 0);
  Open(tree, false);
  window->snapHeight = 18;
  // Opening the window may already have recorded a snap, so the record starts empty and holds what
  // SetLineHeight sends.
  window->snaps.clear();
  pane->sidebarStyle = false;
  // Open made a sidebar with its own height; clearing it makes sure that the value below comes
  // from the font.
  pane->lineHeight = 0;
  pane->SetLineHeight();
  const int16_t measured = pane->MeasuredLineHeight();
  EXPECT_EQ(pane->LineHeight(), measured + 1);
  EXPECT_EQ(window->snaps, (std::vector<int16_t>{int16_t(measured + 1)}));
  // A sidebar leaves the window's snap to the window's own list.
  window->snaps.clear();
  pane->sidebarStyle = true;
  pane->lineHeight = 20;
  // In the sidebar style the height of 20 is kept and no snap is sent, which leaves the window's
  // snapping alone.
  pane->SetLineHeight();
  EXPECT_EQ(pane->LineHeight(), 20);
  EXPECT_TRUE(window->snaps.empty());
}

TEST_F(ViewTest, ANavigationTreeShowsItsVerticalBarOnlyWhileItsRowsOverflow) {
  SnappingWindow* window = NewWindow(300, 200);
  auto* scroll = new CScrollPane;
  // The view is 84 high: four rows of 20 take 80 and fit, a fifth makes 100 and brings the bar.
  scroll->IScrollPane(window, DirectorOf(window), 300, 84, 0, 0, sizeELASTIC, sizeFIXEDTOP, false, true, false);
  auto* tree = new CHierNavList;
  for (const char* name : {"One", "Two", "Three", "Four"}) tree->AddNode(1, name, 0, 0, 0);
  auto* pane = new CHierNavListPane;
  pane->IHierListPane(scroll, DirectorOf(window), nullptr, 0, tree, 3);
  scroll->InstallPanorama(pane);
  window->Show();
  scroll->Show();
  // Asks the scroll view afresh on each call, so that one helper serves before and after the tree
  // changes.
  auto shown = [&] { return scroll->ScrollView()->HasVerticalScroller(); };
  EXPECT_FALSE(shown()) << "four rows of 20 fit in 84";
  tree->AddNode(1, "Five", 0, 0, 0);
  pane->Reload();
  EXPECT_TRUE(shown());
  tree->RemoveNode(5);
  // The order matters: the node goes first, then the tree puts its folders in order, and the
  // reload lets the pane count the rows and decide about the bar.
  tree->NodesRemoved();
  pane->Reload();
  EXPECT_FALSE(shown());
  EXPECT_FALSE(scroll->ScrollView()->HasHorizontalScroller());
}

}  // namespace
}  // namespace qs_test
