// The line-item grid in a headless window, embedded in the fixture form over the sales lines'
// column list: Return in the last row adding a line and entering it, Alt-dragging a line
// with one call of the swap procedure, sorting numbers and texts, Shift with add-line, the
// line limit, deleting, and the scripts' answers 514 to 516 with the old text kept.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lists/columnsoverride.h"
#include "lists/grid/adhoctext.h"
#include "lists/grid/lines_window_fixture.h"
#include "platform/alert.h"

namespace qs_test {
namespace {

using LineGrid = LinesWindowTest;

TEST_F(LineGrid, ReturnInTheLastRowAddsALineAndEntersItsFirstEditableCell) {
  Fill({"A", "B"});
  grid->GoToCell(LongPoint{1, 2});
  ASSERT_EQ(grid->ActiveCell().v, 1);
  form->commands.clear();
  Key(kReturnChar);
  EXPECT_EQ(grid->rows, 3);
  EXPECT_EQ(grid->List()->GetNumItems(), 3);
  EXPECT_EQ(grid->ActiveCell().v, 2);
  EXPECT_EQ(grid->ActiveCell().h, 0);
  EXPECT_NE(grid->CurrentEditor(), nullptr);
  EXPECT_NE(std::find(form->commands.begin(), form->commands.end(), kItemMessage | kLinesItem), form->commands.end())
      << "the form hears the lines changed";

  // From a row above the last: the next row's first editable cell, nothing added.
  grid->GoToCell(LongPoint{0, 3});
  Key(kReturnChar);
  EXPECT_EQ(grid->rows, 3);
  EXPECT_EQ(grid->ActiveCell().v, 1);
  EXPECT_EQ(grid->ActiveCell().h, 0);

  // Without adding on Return the last row ends the list instead.
  grid->addOnReturn = 0;
  grid->GoToCell(LongPoint{2, 0});
  Key(kReturnChar);
  EXPECT_EQ(grid->rows, 3);
  EXPECT_EQ(grid->endsOfList, 1);
}

TEST_F(LineGrid, AltDraggingRowFourToRowTwoMovesItWithOneSwapCall) {
  Fill({"A", "B", "C", "D", "E"});
  grid->rowsMovable = 1;
  AltDrag(4, 2);
  EXPECT_EQ(ColumnTexts(grid, 0), (Texts{"A", "B", "E", "C", "D"}));
  ASSERT_EQ(grid->swaps.size(), 1u);
  EXPECT_EQ(grid->swaps[0], (std::pair<int32_t, int32_t>{5, 3})) << "list positions from 1";
  EXPECT_EQ(grid->dropMarker.right, grid->dropMarker.left) << "the marker is gone";
  EXPECT_NE(std::find(form->commands.begin(), form->commands.end(), kLinesChangedCommand), form->commands.end());

  // Downwards the same way; without movable rows an Alt-drag moves nothing.
  grid->swaps.clear();
  AltDrag(0, 3);
  EXPECT_EQ(ColumnTexts(grid, 0), (Texts{"B", "E", "C", "A", "D"}));
  EXPECT_EQ(grid->swaps, (std::vector<std::pair<int32_t, int32_t>>{{1, 4}}));
  grid->rowsMovable = 0;
  grid->swaps.clear();
  AltDrag(4, 0);
  EXPECT_EQ(ColumnTexts(grid, 0), (Texts{"B", "E", "C", "A", "D"}));
  EXPECT_TRUE(grid->swaps.empty());
}

TEST_F(LineGrid, SortingOrdersNumbersByValueAndTextsWithoutRegardToCase) {
  struct Case {
    int16_t column;
    int16_t direction;
    Texts column0;  // the lines' item codes afterwards
  };
  // Item codes and quantities: quantities as numbers, codes as texts.
  const std::vector<std::vector<std::string>> rows = {
      {"pear", "10"}, {"Apple", "2"}, {"banana", "1000"}, {"apple", "-3"}, {"Cherry", "2.5"}};
  const Case cases[] = {
      {1, kSortAscending, {"apple", "Apple", "Cherry", "pear", "banana"}},
      {1, kSortDescending, {"banana", "pear", "Cherry", "Apple", "apple"}},
  };
  for (const Case& c : cases) {
    grid->SetList(FixtureLineList(rows));
    grid->swaps.clear();
    ASSERT_TRUE(grid->SortByColumn(c.column, c.direction));
    EXPECT_EQ(ColumnTexts(grid, 0), c.column0) << c.column << " " << c.direction;
    for (auto [a, b] : grid->swaps) {
      EXPECT_GE(a, 0) << "rows from 0";
      EXPECT_LT(b, 5);
    }
  }
  // 2 before 10, whatever else.
  grid->SetList(FixtureLineList({{"x", "10"}, {"y", "2"}}));
  grid->swaps.clear();
  ASSERT_TRUE(grid->SortByColumn(1, kSortAscending));
  EXPECT_EQ(ColumnTexts(grid, 1), (Texts{"2", "10"}));
  EXPECT_EQ(grid->swaps.size(), 1u) << "the owner follows the one exchange";

  // Texts: letter case aside; the two apples compare equal and stay together.
  grid->SetList(FixtureLineList(rows));
  ASSERT_TRUE(grid->SortByColumn(0, kSortAscending));
  Texts sorted = ColumnTexts(grid, 0);
  EXPECT_EQ(Texts(sorted.begin() + 2, sorted.end()), (Texts{"banana", "Cherry", "pear"}));
  EXPECT_EQ(Texts(sorted.begin(), sorted.begin() + 2) == (Texts{"Apple", "apple"}) ||
                Texts(sorted.begin(), sorted.begin() + 2) == (Texts{"apple", "Apple"}),
            true);
  EXPECT_EQ(grid->CompareRows(0, 1), 0) << "only the case differs";

  // Fewer than two lines: nothing to sort.
  grid->SetList(FixtureLineList({{"only", "1"}}));
  EXPECT_FALSE(grid->SortByColumn(0, kSortAscending));

  // Exchanging two rows reports rows from 0.
  grid->SetList(FixtureLineList({{"a"}, {"b"}, {"c"}}));
  grid->swaps.clear();
  grid->SwapRows(0, 2);
  EXPECT_EQ(ColumnTexts(grid, 0), (Texts{"c", "b", "a"}));
  EXPECT_EQ(grid->swaps, (std::vector<std::pair<int32_t, int32_t>>{{0, 2}}));
  grid->SwapRows(1, 1);
  grid->SwapRows(1, 3);
  EXPECT_EQ(grid->swaps.size(), 1u) << "the same row, or a row outside, is not exchanged";
}

TEST_F(LineGrid, SortingReopensTheEditorOnTheSameCell) {
  grid->SetList(FixtureLineList({{"b", "2"}, {"a", "1"}}));
  grid->GoToCell(LongPoint{0, 2});
  ASSERT_TRUE(grid->SortByColumn(0, kSortAscending));
  EXPECT_EQ(grid->ActiveCell().v, 0);
  EXPECT_EQ(grid->ActiveCell().h, 2);
  EXPECT_NE(grid->CurrentEditor(), nullptr);
  EXPECT_EQ(ColumnTexts(grid, 0), (Texts{"a", "b"}));
}

TEST_F(LineGrid, ShiftWithAddLineInsertsAboveTheActiveRowOnlyWhenRowsAreMovable) {
  struct Case {
    uint8_t movable;
    bool shift;
    Texts items;  // column 0 afterwards; the new line is empty
    int32_t entered;
  };
  const Case cases[] = {
      {1, true, {"A", "", "B", "C"}, 1},
      {0, true, {"A", "B", "C", ""}, 3},
      {1, false, {"A", "B", "C", ""}, 3},
  };
  for (const Case& c : cases) {
    Fill({"A", "B", "C"});
    grid->rowsMovable = c.movable;
    grid->GoToCell(LongPoint{1, 2});
    platform::HeadlessCursors::Instance().SetModifierFlags(c.shift ? platform::kShiftKeyFlag : 0);
    grid->DoCommand(kAddLineCommand);
    platform::HeadlessCursors::Instance().SetModifierFlags(0);
    EXPECT_EQ(ColumnTexts(grid, 0), c.items) << int(c.movable) << c.shift;
    EXPECT_EQ(grid->ActiveCell().v, c.entered) << int(c.movable) << c.shift;
  }
}

TEST_F(LineGrid, TheLineLimitIsReportedWithMessageElevenAndNothingIsAdded) {
  std::vector<std::vector<std::string>> rows(size_t(kDefaultMaxLines), std::vector<std::string>{"x"});
  grid->SetList(FixtureLineList(rows));
  ASSERT_EQ(grid->rows, 1919);
  grid->DoCommand(kAddLineCommand);
  EXPECT_EQ(grid->rows, 1919);
  EXPECT_EQ(grid->List()->GetNumItems(), 1919);
  ASSERT_EQ(Alerts(), 1);
  const platform::AlertSpec& shown = platform::HeadlessAlerts::Instance().Shown()[0];
  EXPECT_NE((shown.messageText + shown.informativeText).find("maximum number of detail lines"), std::string::npos);
  // One fewer takes one more.
  grid->DeleteLine(0);
  grid->DoCommand(kAddLineCommand);
  EXPECT_EQ(grid->rows, 1919);
  EXPECT_EQ(Alerts(), 1);
}

TEST_F(LineGrid, DeletingALineEntersTheSameCellOrTheOneAbove) {
  Fill({"A", "B", "C"});
  grid->GoToCell(LongPoint{1, 2});
  grid->DoCommand(kDeleteLineCommand);
  EXPECT_EQ(ColumnTexts(grid, 0), (Texts{"A", "C"}));
  EXPECT_EQ(grid->ActiveCell().v, 1);
  EXPECT_EQ(grid->ActiveCell().h, 2);
  grid->DoCommand(kDeleteLineCommand);
  EXPECT_EQ(ColumnTexts(grid, 0), (Texts{"A"}));
  EXPECT_EQ(grid->ActiveCell().v, 0) << "the last row went: the one above";
  // Without an active row: a beep, nothing deleted.
  grid->GoToCell(LongPoint{0, 2});
  CAdHocText* editor = grid->CurrentEditor();
  ASSERT_NE(editor, nullptr);
  ASSERT_TRUE(editor->Exit());
  const int beeps = platform::HeadlessAlerts::Instance().BeepCount();
  grid->DoCommand(kDeleteLineCommand);
  EXPECT_EQ(grid->rows, 1);
  EXPECT_EQ(platform::HeadlessAlerts::Instance().BeepCount(), beeps + 1);
}

TEST_F(LineGrid, ScriptsGetAnswerCodesAndARefusedValueKeepsTheOldText) {
  Fill({"A", "B"});
  struct Case {
    int32_t row;
    int16_t column;
    std::string value;
    int16_t answer;
    std::string shown;  // the cell afterwards
  };
  const Case cases[] = {
      {5, 0, "X", kScriptCellOutside, ""},
      {0, 8, "X", kScriptCellOutside, ""},
      {-1, 0, "X", kScriptCellOutside, ""},
      {0, 4, "X", kScriptCellLocked, ""},          // "per" is read-only
      {0, 7, "ABCD", kScriptCellRefused, ""},      // longer than the TC cell's 3
      {0, 0, "bad", kScriptCellRefused, "A"},     // the exit test refuses it
      {0, 0, "NEW", kScriptCellOK, "NEW"},
      {1, 7, "GST", kScriptCellOK, "GST"},
  };
  for (bool editing : {false, true}) {
    for (const Case& c : cases) {
      Fill({"A", "B"});
      if (editing) grid->GoToCell(LongPoint{std::max<int32_t>(c.row, 0) % 2, c.column == 7 ? 7 : 0});
      EXPECT_EQ(grid->ScriptSetFieldValue(c.row, c.column, c.value), c.answer)
          << editing << " " << c.row << "," << c.column << " " << c.value;
      if (c.answer == kScriptCellOutside) continue;
      std::string value;
      EXPECT_EQ(grid->ScriptGetFieldValue(c.row, c.column, value), kScriptCellOK);
      if (!c.shown.empty()) EXPECT_EQ(value, c.shown) << editing << " " << c.value;
    }
  }
  std::string value;
  EXPECT_EQ(grid->ScriptGetFieldValue(2, 0, value), kScriptCellOutside);
  EXPECT_EQ(grid->ScriptGetFieldValue(0, -1, value), kScriptCellOutside);
  EXPECT_EQ(grid->GetColumnNameString(1, value), kScriptCellOK);
  EXPECT_EQ(value, "Qty");
  EXPECT_EQ(grid->GetColumnNameString(8, value), kScriptCellOutside);
  EXPECT_EQ(grid->ScriptFindNamedColumn("unit price"), 3);
  EXPECT_EQ(grid->ScriptFindNamedColumn("Unit"), -1);
  grid->ScriptGetName(value);
  EXPECT_EQ(value, "unnamed list");
}

TEST_F(LineGrid, ARefusedValueInTheCellBeingEditedLeavesTheEditorOnTheOldText) {
  Fill({"A", "B"});
  grid->GoToCell(LongPoint{0, 0});
  ASSERT_NE(grid->CurrentEditor(), nullptr);
  EXPECT_EQ(grid->ScriptSetFieldValue(0, 0, "bad"), kScriptCellRefused);
  ASSERT_NE(grid->CurrentEditor(), nullptr);
  EXPECT_EQ(grid->CurrentEditor()->GetString(), "A");
  EXPECT_EQ(grid->ActiveCell().v, 0);
  // A refused value in another cell: the cell being edited stays as it was.
  grid->GoToCell(LongPoint{1, 2});
  CAdHocText* editing = grid->CurrentEditor();
  ASSERT_NE(editing, nullptr);
  EXPECT_EQ(grid->ScriptSetFieldValue(0, 0, "bad"), kScriptCellRefused);
  EXPECT_EQ(grid->CurrentEditor(), editing);
  EXPECT_EQ(grid->ActiveCell().v, 1);
  EXPECT_EQ(grid->ActiveCell().h, 2);
  EXPECT_EQ(ColumnTexts(grid, 0), (Texts{"A", "B"}));
}

}  // namespace
}  // namespace qs_test
