// The editable grid's fixture: form 165 (a first field, the grid's place, a last field, OK
// and Cancel) open in a headless window, its grid showing a table of texts in four columns:
// Item (editable), Name (read-only), Qty (an editable number) and Disc. (a percentage,
// editable in row 1 only). Keys reach the grid as the user types them, through the window
// and the cell editor; a recording helper script hears the cell events.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "foundation/text/pstring.h"
#include "framework/core/chore.h"
#include "framework/form_fixture.h"
#include "framework/forms/formmakers.h"
#include "framework/views/panorama.h"
#include "lists/grid/adhoctext.h"
#include "lists/grid/editlist.h"
#include "platform/events.h"
#include "platform/nativeview.h"

namespace qs_test {

// Puts an editable grid into a real form and lets a test drive it by window events, then read back
// what happened. SetUp clears the global hooks and stages three rows in GridForm::nextCells; a
// test may replace those rows before it calls Open, which builds the form and has Setup copy them
// into the grid. Keys and clicks then pass through the native window. The outcome shows in the
// grid's cells and log, in Focus, and in CellEvents once InstallCellScript has been called.
constexpr int16_t kGridForm = 165;
constexpr int16_t kFirstFieldItem = 1;
constexpr int16_t kGridItem = 2;
constexpr int16_t kLastFieldItem = 3;
enum : int16_t { kItemColumn = 0, kNameColumn = 1, kQtyColumn = 2, kDiscColumn = 3 };
constexpr int16_t kGridRowHeight = 18;

// The order must match the column enum above, since cells are addressed by index. Disc. is flagged
// editable as a whole column; FixtureGrid::IsEditable narrows it to one row.
inline std::vector<tColumn> FixtureGridColumns() {
  auto column = [](int16_t width, char align, uint8_t flags, const char* title) {
    tColumn c;
    c.width = width;
    c.headAlign = c.cellAlign = c.footAlign = align;
    c.flags = flags;
    c.title = title;
    return c;
  };
  return {column(80, 'L', kColumnEditable, "Item"), column(150, 'L', 0, "Name"),
          column(60, 'R', kColumnEditable, "Qty"), column(60, 'R', kColumnEditable, "Disc.")};
}

class FixtureGrid : public CEditList {
 public:
  void GetText(int32_t row, int16_t column, StringPtr text) override {
    // Emptied first, so a cell outside the table or beyond the end of a short row reads as an
    // empty string.
    text[0] = 0;
    if (row >= 0 && size_t(row) < cells.size() && column >= 0 && size_t(column) < cells[size_t(row)].size())
      StdToP(cells[size_t(row)][size_t(column)], text);
  }
  void SetText(int32_t row, int16_t column, const std::string& text) override {
    // Logged before the range check, so a write outside the table still leaves a trace although it
    // changes no cell. Log entries give the row first: "set 1,2 7" is row 1, Qty.
    log.push_back("set " + std::to_string(row) + "," + std::to_string(column) + " " + text);
    if (row >= 0 && size_t(row) < cells.size() && column >= 0 && size_t(column) < cells[size_t(row)].size())
      cells[size_t(row)][size_t(column)] = text;
  }
  bool IsEditable(const LongPoint& cell) override {
    // The base class must agree first; then (1,3) passes while (0,3) and (2,3) are refused.
    return CEditList::IsEditable(cell) && (cell.h != kDiscColumn || cell.v == 1);
  }
  int16_t Type(const LongPoint& cell) override {
    return cell.h == kQtyColumn ? kCellNumber : cell.h == kDiscColumn ? kCellPercent : kCellText;
  }
  bool ExitTextField(const LongPoint& cell) override {
    log.push_back("exit " + std::to_string(cell.v) + "," + std::to_string(cell.h));
    // Samples the global flag at the moment of the exit test, because a test looking after the
    // event would see only its later value.
    deferredAtExit = CAutoReleaseChore::deferAutorelease;
    return !refuseExit;
  }
  void EnterTextField(const LongPoint& cell) override {
    log.push_back("enter " + std::to_string(cell.v) + "," + std::to_string(cell.h));
    CEditList::EnterTextField(cell);
  }
  void ItemHit(const LongPoint& cell) override {
    log.push_back("hit " + std::to_string(cell.v) + "," + std::to_string(cell.h));
    if (onItemHit) {
      // Runs a copy, so the callable stays alive even if the action replaces onItemHit or disposes
      // of the grid. For the same reason nothing here touches the grid afterwards.
      auto action = onItemHit;
      action(this);
      return;
    }
    CEditList::ItemHit(cell);
  }
  bool GetActiveCellPropertyInfo(std::string* names, std::vector<bool>* on) override {
    // With no properties set, the answer is false and both outputs keep what the caller had in
    // them.
    if (properties.empty()) return false;
    *names = properties;
    *on = propertyStates;
    return true;
  }
  void ActiveCellPropertyChanged(int16_t pair, bool on) override {
    log.push_back("property " + std::to_string(pair) + (on ? " on" : " off"));
  }
  // Drops the rows from the given one on, as a line deletion would.
  void DeleteRowsFrom(int32_t row) {
    // A negative row empties the table; without the max, -1 would turn into an enormous size_t.
    // The row count has to follow the cells before ChangedListSize is called.
    cells.resize(size_t(std::max(row, 0)));
    rows = int32_t(cells.size());
    ChangedListSize();
  }

  std::vector<std::vector<std::string>> cells;
  std::vector<std::string> log;
  bool refuseExit = false;
  bool deferredAtExit = false;
  std::string properties;
  std::vector<bool> propertyStates;
  std::function<void(FixtureGrid*)> onItemHit;
};

class GridForm : public CForm {
 public:
  void Setup(CObject*) override {
    CScrollPane* scroll = GetScrollPane(kGridItem);
    grid = new FixtureGrid;
    // Filled before IEditList, which is given the row count of the same table, so count and texts
    // agree from the start.
    grid->cells = nextCells;
    grid->IEditList(scroll, this, this, FixtureGridColumns(), -1, kGridRowHeight,
                    int32_t(nextCells.size()), kGridItem);
    InstallNewListPane(kGridItem, grid);
  }
  // Static because the rows must be chosen before a form exists. Setup copies them, so a later
  // change here does not reach a grid that is already open.
  static inline std::vector<std::vector<std::string>> nextCells;
  FixtureGrid* grid = nullptr;
};

inline std::vector<std::vector<std::string>> ThreeFixtureRows() {
  return {{"A1", "Apples", "1", ""}, {"B2", "Bread", "2", "5%"}, {"C3", "Cheese", "3", ""}};
}

// What the recording grid script heard, one line a call.
inline std::vector<std::string>& CellEvents() {
  // Shared by all tests in the process, hence the clear in SetUp.
  static std::vector<std::string> events;
  return events;
}

class GridTest : public ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    gFormTemplateTable = CompiledFixtureForms("lists", {"165-grid.txt"});
    // Emptied before installing, so that no maker left by an earlier test survives in a slot.
    for (auto& maker : gFormItemMakers) maker = nullptr;
    InstallFormItemMakers();
    gFormScriptHooks = {};
    gEditTextHooks = {};
    gEditText = nullptr;
    CellEvents().clear();
    platform::HeadlessAlerts::Instance().Reset();
    GridForm::nextCells = ThreeFixtureRows();
  }
  void TearDown() override {
    // A test may have closed the form itself, so it is closed only if still alive. This comes
    // before the hooks, makers and templates are reset, while the form still has the surroundings
    // it was opened with.
    if (form && !Disposed(form)) form->Close(false);
    if (form) ForgetDisposal(form);
    app->PerformUrgentChores();
    for (auto& maker : gFormItemMakers) maker = nullptr;
    gFormScriptHooks = {};
    gEditTextHooks = {};
    gEditText = nullptr;
    gFormTemplateTable = kBuiltInFormTemplates;
    platform::HeadlessAlerts::Instance().Reset();
    CPane::gMouseDown = false;
    ViewTest::TearDown();
  }
  void Open() {
    form = new GridForm;
    // A failed assertion leaves only Open, not the calling test. The grid pointer exists once
    // IForm has run Setup, and it is not cleared when the form goes, so ask FormGone before using
    // it after a close.
    ASSERT_TRUE(form->IForm(kGridForm, nullptr, nullptr));
    DetectDisposal(form);
    grid = form->grid;
    ASSERT_TRUE(grid);
  }
  bool FormGone() const { return !form || Disposed(form); }

  // A key pressed in the window, as the user types it.
  void Press(const std::string& characters, uint16_t keyCode = 0, uint32_t modifiers = 0) {
    form->window->GetNativeWindow()->SendEvent(
        platform::MakeKeyEvent(platform::kKeyDown, keyCode, characters, modifiers));
  }
  void Type(const std::string& text) {
    // Sends one key event a byte, with key code 0, so the text should hold single-byte characters
    // only.
    for (char c : text) Press(std::string(1, c));
  }
  void Tab(bool shift = false) {
    Press("\t", platform::kTabKeyCode, shift ? platform::kShiftKeyFlag : 0);
  }
  void Return() { Press("\r", platform::kReturnKeyCode); }
  void Up() { Press("", platform::kUpArrowKeyCode); }
  void Down() { Press("", platform::kDownArrowKeyCode); }

  // Clicks the cell (row, column), or any point in the grid's coordinates.
  void ClickAt(int32_t h, int32_t v) {
    // LongPoint takes the vertical coordinate first, the reverse of this method's parameters.
    LongPoint p{v, h};
    grid->FrameToWind(p);
    // The release is queued before the press is sent, because tracking reads it while the press is
    // still being handled; queued later, it would not be there to end the tracking.
    platform::QueueTrackingEvent(platform::MakeMouseEvent(platform::kLeftMouseUp, p.h, p.v, 0));
    form->window->GetNativeWindow()->SendEvent(
        platform::MakeMouseEvent(platform::kLeftMouseDown, p.h, p.v, 0));
  }
  void Click(int32_t row, int16_t column) {
    LongRect rect;
    grid->CellToRect(LongPoint{row, column}, rect);
    // Five units in from the left edge and half a row down, 18 / 2 = 9, which lands well inside
    // the cell.
    ClickAt(rect.left + 5, rect.top + kGridRowHeight / 2);
  }

  // Where the keyboard is: "r,c" for the active cell, "item n" for a form item, or "none".
  std::string Focus() {
    // An active cell counts only while it has an editor; otherwise the answer falls through to the
    // form's field with the keyboard, where item 0 means none.
    if (grid->ActiveCell().h >= 0 && grid->CurrentEditor())
      return std::to_string(grid->ActiveCell().v) + "," + std::to_string(grid->ActiveCell().h);
    int16_t item = gEditText ? form->FindItemID(gEditText) : 0;
    if (item) return "item " + std::to_string(item);
    return "none";
  }

  // A helper script that records the cell events and refuses values given.
  static void InstallCellScript() {
    // The hooks are global and last until SetUp or TearDown clears them. Only the text "nope"
    // fails validation, and the attempt is recorded before it is refused.
    gFormScriptHooks.installed = true;
    gFormScriptHooks.validateCell = [](CForm*, CPane*, int32_t row, int16_t column, const std::string& text) {
      CellEvents().push_back("validate " + std::to_string(row) + "," + std::to_string(column) + " " + text);
      return text != "nope";
    };
    gFormScriptHooks.enterCell = [](CForm*, CPane*, int32_t row, int16_t column, const std::string& text) {
      CellEvents().push_back("enter " + std::to_string(row) + "," + std::to_string(column) + " " + text);
    };
    gFormScriptHooks.exitedCell = [](CForm*, CPane*, int32_t row, int16_t column, const std::string& text) {
      CellEvents().push_back("exited " + std::to_string(row) + "," + std::to_string(column) + " " + text);
    };
    gFormScriptHooks.itemHit = [](CForm*, int16_t item) {
      CellEvents().push_back("hit " + std::to_string(item));
    };
  }

  GridForm* form = nullptr;
  FixtureGrid* grid = nullptr;
};

}  // namespace qs_test
