// The cell editor's reports to the grid: a refused validation or exit test keeps the
// editor on its cell, an exit without an active cell is logged, the helper script hears the
// cell events in order, and a script or a value change that closes the window or deletes
// lines leaves nothing touching the grid afterwards (ASan watches).
#include <gtest/gtest.h>

#include <algorithm>

#include "foundation/core/log.h"
#include "lists/grid/grid_fixture.h"

namespace qs_test {
namespace {

class GridProtocol : public GridTest {};

TEST_F(GridProtocol, ARefusedExitKeepsTheEditorOnItsCell) {
  InstallCellScript();
  Open();
  struct Case {
    const char* text;
    bool refuseExit;
    const char* focus;
    bool exited;  // the script heard the cell was left
  } cases[] = {
      {"nope", false, "0,0", false},  // the script's ValidateCell refuses
      {"X", true, "0,0", false},      // the grid's ExitTextField refuses
      {"X", false, "0,2", true},
  };
  for (const Case& c : cases) {
    grid->cells[0][0] = "A1";
    grid->GoToCell(LongPoint{0, kItemColumn});
    grid->refuseExit = c.refuseExit;
    grid->CurrentEditor()->SelectAll();
    Type(c.text);
    CAdHocText* editor = grid->CurrentEditor();
    CellEvents().clear();
    Tab();
    app->PerformUrgentChores();
    EXPECT_EQ(Focus(), c.focus) << c.text;
    if (std::string(c.focus) == "0,0") {
      EXPECT_EQ(grid->CurrentEditor(), editor);
      EXPECT_FALSE(CXEditText::exitStatus);
    }
    // The typed text reached the cell as it changed; a refusal leaves it in the editor.
    EXPECT_EQ(grid->cells[0][0], c.text);
    EXPECT_EQ(std::count(CellEvents().begin(), CellEvents().end(), "exited 0,0 " + std::string(c.text)),
              c.exited ? 1 : 0);
    grid->refuseExit = false;
  }
}

TEST_F(GridProtocol, AnExitWithoutAnActiveCellIsLogged) {
  Open();
  ClearLastError();
  grid->DoCommand(kItemMessage | kItemLeaving | kItemColumn);
  EXPECT_NE(GetLastErrorFromLog().find("got Deactivate for nonexistent cell"), std::string::npos);
  EXPECT_EQ(grid->log, std::vector<std::string>{});
}

TEST_F(GridProtocol, TheScriptHearsEnteringChangingAndLeaving) {
  InstallCellScript();
  Open();
  CellEvents().clear();
  grid->GoToCell(LongPoint{1, kQtyColumn});
  grid->CurrentEditor()->SelectAll();
  Type("4");
  Tab();
  app->PerformUrgentChores();
  std::vector<std::string> expected = {
      "hit 2",          // the form hears the grid item hit as the cell is entered
      "enter 1,2 2",
      "hit 2",          // the grid's ItemHit after the entering report
      "hit 2",          // the typed change
      "validate 1,2 4",
      "exited 1,2 4",
      "hit 2",          // the form hears of the next cell
      "enter 1,3 5%",
      "hit 2",
  };
  EXPECT_EQ(CellEvents(), expected);
}

TEST_F(GridProtocol, AScriptClosingTheWindowFromAnyCellEventStopsTheGrid) {
  for (const char* hook : {"validate", "enter", "exited", "hit"}) {
    SCOPED_TRACE(hook);
    InstallCellScript();
    static std::string closing;
    closing = hook;
    auto closeFrom = [](CForm* f, const char* which) {
      if (closing == which) f->Close(false);
    };
    static decltype(closeFrom)* close = nullptr;
    close = &closeFrom;
    gFormScriptHooks.validateCell = [](CForm* f, CPane*, int32_t, int16_t, const std::string&) {
      (*close)(f, "validate");
      return true;
    };
    gFormScriptHooks.enterCell = [](CForm* f, CPane*, int32_t, int16_t, const std::string&) { (*close)(f, "enter"); };
    gFormScriptHooks.exitedCell = [](CForm* f, CPane*, int32_t, int16_t, const std::string&) { (*close)(f, "exited"); };
    gFormScriptHooks.itemHit = [](CForm* f, int16_t) { (*close)(f, "hit"); };
    Open();
    if (!FormGone()) grid->GoToCell(LongPoint{0, kItemColumn});
    if (!FormGone()) Tab();
    if (!FormGone()) Tab();
    app->PerformUrgentChores();
    EXPECT_TRUE(FormGone());
    form = nullptr;
    gFormScriptHooks = {};
  }
}

TEST_F(GridProtocol, AValueChangeThatDeletesLinesEntersNothingBeyondThem) {
  Open();
  grid->GoToCell(LongPoint{2, kItemColumn});
  grid->onItemHit = [](FixtureGrid* g) { g->DeleteRowsFrom(1); };
  grid->CurrentEditor()->SelectAll();
  Type("Q");
  app->PerformUrgentChores();
  EXPECT_EQ(grid->rows, 1);
  grid->onItemHit = nullptr;
  // The old cell lies outside the rows: neither editable nor entered.
  EXPECT_FALSE(grid->IsEditable(LongPoint{2, kItemColumn}));
  grid->GoToCell(LongPoint{2, kItemColumn});
  app->PerformUrgentChores();
  EXPECT_EQ(grid->ActiveCell().v, -1);
  Return();
  app->PerformUrgentChores();
}

}  // namespace
}  // namespace qs_test
