// Moving about the editable grid: Tab and Shift-Tab across the editable cells and out to
// the form's first or last field, Return and the arrows down and up a column (wrapping,
// and doing nothing when they come back), Ctrl+Tab out of the grid, a grid without rows,
// and clicks on read-only cells and outside the rows.
#include <gtest/gtest.h>

#include "lists/grid/grid_fixture.h"

namespace qs_test {
namespace {

class GridNavigation : public GridTest {};

TEST_F(GridNavigation, TabWalksTheEditableCellsAndLeavesForTheFormsFields) {
  Open();
  struct Case {
    const char* start;  // "r,c" or "item n"
    bool shift;
    const char* focus;
  } cases[] = {
      {"0,0", false, "0,2"},         // past the read-only Name
      {"0,2", false, "1,0"},         // Disc. is not editable in row 0
      {"1,2", false, "1,3"},         // but is in row 1
      {"1,3", false, "2,0"},
      {"2,2", false, "item 1"},      // out of the last cell to the form's first field
      {"0,0", true, "item 3"},       // out of the first cell to the form's last field
      {"2,0", true, "1,3"},
      {"0,2", true, "0,0"},
  };
  for (const Case& c : cases) {
    int row = 0, column = 0;
    ASSERT_EQ(std::sscanf(c.start, "%d,%d", &row, &column), 2);
    grid->GoToCell(LongPoint{row, column});
    ASSERT_EQ(Focus(), c.start);
    Tab(c.shift);
    app->PerformUrgentChores();
    EXPECT_EQ(Focus(), c.focus) << c.start << (c.shift ? " shift-tab" : " tab");
  }
}

TEST_F(GridNavigation, ReturnAndArrowsWalkAColumnAndWrap) {
  Open();
  struct Case {
    const char* start;
    const char* key;  // "return", "down", "up"
    const char* focus;
  } cases[] = {
      {"0,0", "return", "1,0"}, {"2,0", "return", "0,0"},  // wraps to the top
      {"0,2", "down", "1,2"},   {"0,2", "up", "2,2"},      // wraps to the bottom
      {"1,3", "return", "1,3"}, {"1,3", "up", "1,3"},      // editable in one row only
  };
  for (const Case& c : cases) {
    int row = 0, column = 0;
    ASSERT_EQ(std::sscanf(c.start, "%d,%d", &row, &column), 2);
    grid->GoToCell(LongPoint{row, column});
    grid->log.clear();
    std::string key = c.key;
    if (key == "return")
      Return();
    else if (key == "down")
      Down();
    else
      Up();
    app->PerformUrgentChores();
    EXPECT_EQ(Focus(), c.focus) << c.start << " " << key;
  }
  // Coming back to the cell does nothing at all: the cell is not left and entered again.
  grid->GoToCell(LongPoint{1, kDiscColumn});
  grid->log.clear();
  Return();
  EXPECT_EQ(grid->log, std::vector<std::string>{});
}

TEST_F(GridNavigation, TypedTextIsKeptAsTheCellIsLeft) {
  Open();
  grid->GoToCell(LongPoint{0, kItemColumn});
  grid->CurrentEditor()->SelectAll();
  Type("Z9");
  Tab();
  app->PerformUrgentChores();
  EXPECT_EQ(grid->cells[0][0], "Z9");
  EXPECT_EQ(Focus(), "0,2");
  grid->CurrentEditor()->SelectAll();
  Type("7");
  Return();
  EXPECT_EQ(grid->cells[0][2], "7");
  EXPECT_EQ(Focus(), "1,2");
}

TEST_F(GridNavigation, CtrlTabLeavesTheGridForTheFirstField) {
  Open();
  grid->GoToCell(LongPoint{1, kQtyColumn});
  Press("\t", platform::kTabKeyCode, platform::kCommandKeyFlag);
  app->PerformUrgentChores();
  EXPECT_EQ(Focus(), "item 1");
  EXPECT_EQ(grid->ActiveCell().h, -1);
}

TEST_F(GridNavigation, AGridWithoutRowsIgnoresTabsAndClicks) {
  GridForm::nextCells = {};
  Open();
  form->GoToField(kFirstFieldItem);
  grid->GoToNextCell();
  grid->GoToPrevCell();
  EXPECT_EQ(Focus(), "item 1");
  Click(0, kItemColumn);
  EXPECT_EQ(Focus(), "item 1");
  EXPECT_EQ(grid->ActiveCell().h, -1);
}

TEST_F(GridNavigation, ClicksEnterEditableCellsOnly) {
  Open();
  form->GoToField(kFirstFieldItem);
  struct Case {
    int32_t h, v;
    const char* focus;
  } cases[] = {
      {85, 5, "item 1"},                       // Name: read-only
      {5, 3 * kGridRowHeight + 4, "item 1"},   // below the last row
      {400, 5, "item 1"},                      // right of the last column
      {5, 5, "0,0"},
      {240, kGridRowHeight + 5, "1,2"},
  };
  for (const Case& c : cases) {
    ClickAt(c.h, c.v);
    app->PerformUrgentChores();
    EXPECT_EQ(Focus(), c.focus) << c.h << "," << c.v;
  }
}

TEST_F(GridNavigation, SingleClickSelectSelectsTheWholeCell) {
  gEditTextHooks.singleClickSelect = [] { return true; };
  Open();
  Click(1, kItemColumn);
  int32_t start = -1, end = -1;
  grid->CurrentEditor()->GetSelect(start, end);
  EXPECT_EQ(start, 0);
  EXPECT_EQ(end, 2);
}

}  // namespace
}  // namespace qs_test
