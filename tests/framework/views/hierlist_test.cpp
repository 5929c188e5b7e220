// The tree list: rows over collapsed folders, names with the "@" wildcard, paths, and the
// pane's clicks and arrow keys.
#include <gtest/gtest.h>

#include "framework/forms/form.h"
#include "framework/views/hierlist.h"
#include "framework/views/panorama.h"
#include "framework/bridges/qsview.h"
#include "framework/view_fixture.h"

namespace qs_test {
namespace {

// Reports (folder) > Sales, Sales Detail; Banking (folder) > Cash (folder) > Float; Home.
void Fill(CHierList& list) {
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
  EXPECT_EQ(list.RowToNode(5), 6);
  EXPECT_EQ(list.NodeToRow(5), 0);
  struct Case {
    const char* name;
    bool reveal;
    bool folders;
    int32_t row;
  };
  const Case cases[] = {
      {"sales", false, true, 2},  {"Sales@", false, true, 2}, {"Sales D@", false, true, 3},
      {"@", false, false, 2},     {"Float", false, true, 0},  {"Home", false, true, 5},
      {"Banking", false, true, 4}, {"Banking", false, false, 0}, {"Sale", false, true, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(list.FindNameRow(c.name, c.reveal, c.folders), c.row) << c.name;
  // Revealing opens the folders above the node.
  EXPECT_EQ(list.FindNameRow("Float", true), 6);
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
    scroll->IScrollPane(window, DirectorOf(window), 240, 300, 0, 0, sizeELASTIC, sizeELASTIC, false, true, false);
    pane = new CHierNavListPane;
    pane->IHierNavListPane(scroll, DirectorOf(window), &list, 2);
    scroll->InstallPanorama(pane);
    window->Show();
  }
  void Click(int32_t row, int32_t h, int16_t clicks) {
    gClicks = clicks;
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
  EXPECT_EQ(DirectorOf(window)->commands, (std::vector<int32_t>{kItemMessage | 2}));
  // The triangle of Banking (row 4, level 0) closes it without a hit.
  Click(4, 8, 1);
  EXPECT_EQ(pane->rows, 5);
  EXPECT_EQ(DirectorOf(window)->commands.size(), 1u);
  EXPECT_EQ(pane->selectedRow, 2);
  // Down to Banking, then right opens it and left closes it again.
  pane->DoKeyDown(31, nullptr);
  pane->DoKeyDown(31, nullptr);
  EXPECT_EQ(pane->selectedRow, 4);
  pane->DoKeyDown(29, nullptr);
  EXPECT_EQ(pane->rows, 7);
  pane->DoKeyDown(28, nullptr);
  EXPECT_EQ(pane->rows, 5);
  // A selection inside a folder that closes moves to the folder.
  pane->SelectRow(2);
  pane->ToggleRow(1, false);
  EXPECT_EQ(pane->selectedRow, 1);
  EXPECT_TRUE(window->nativeWindow->WritePNG(std::string(QS_TEST_OUTPUT_DIR) + "/hierlist.png"));
}

}  // namespace
}  // namespace qs_test
