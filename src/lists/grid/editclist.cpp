// The line-item grid's lines: the list it shows, adding, inserting and deleting lines, the
// keys and commands that do so, and the menus that offer them. Dragging and sorting lines
// live in editclist_order.cpp, the scripts' access in editclist_script.cpp.
#include "lists/grid/editclist.h"

#include "foundation/core/alerts.h"
#include "foundation/core/fail.h"
#include "foundation/core/objects.h"
#include "foundation/text/pstring.h"
#include "foundation/core/waitcursor.h"
#include "framework/core/bartender.h"
#include "framework/core/contextmenu.h"
#include "framework/core/machineevent.h"
#include "framework/forms/form.h"
#include "framework/views/window.h"
#include "lists/grid/adhoctext.h"
#include "model/records/record.h"

namespace {
// Ties the grid's rows to a list it owns. Return and the menu commands reach DoCommand, which
// finishes or drops the open cell edit and leads to AddLine or DeleteLine. Both change the list
// first, take rows from its count, call ChangedListSize, and only then redraw and enter a cell.
// Entering a cell can end with the window closed, so both return at once when WindowGone says so.
// The supervisor is told of a delete, and of an add that activates, by kItemMessage combined with
// the item number.
constexpr int16_t kTooManyLinesMessage = 11;
}  // namespace

void CEditCList::IEditList(CView* enclosure, CBureaucrat* supervisor, CForm* form,
                           std::vector<tColumn> columns, int16_t stretchColumn, int16_t rowHeight,
                           int32_t rowCount, int16_t itemNumber) {
  CEditList::IEditList(enclosure, supervisor, form, std::move(columns), stretchColumn, rowHeight,
                       rowCount, itemNumber);
  lines = nullptr;
  maxLines = kDefaultMaxLines;
  addOnReturn = 1;
}

void CEditCList::Dispose() {
  if (lines) lines->DisposeAll();
  lines = nullptr;
  CEditList::Dispose();
}

// Passing the current list again keeps it and just reads its count anew; null leaves the grid with
// no rows.
void CEditCList::SetList(CList* list) {
  // An open cell edits a line that is going: its editor closes without storing.
  DropCellEditor();
  activeCell = kNoCell;
  if (lines && lines != list) lines->DisposeAll();
  lines = list;
  rows = lines ? lines->GetNumItems() : 0;
  ChangedListSize();
}

CStructure* CEditCList::LineAt(int32_t row) {
  auto* line = lines ? dynamic_cast<CStructure*>(lines->NthItem(row + 1)) : nullptr;
  if (!line) QS_FAIL("no line item");
  return line;
}

CStructure* CEditCList::MakeItem() {
  auto* line = new CStructure;
  line->IStructure();
  return line;
}

void CEditCList::RedrawLine(int32_t row) {
  LongRect rect;
  CellToRect(LongPoint{row, 0}, rect);
  Prepare();
  RefreshRect(LongRect{rect.top, frame.left, rect.bottom + 2, frame.right});
}

void CEditCList::GetText(int32_t row, int16_t column, StringPtr text) {
  text[0] = 0;
  if (!lines) return;
  LineAt(row)->Fetch(column, text);
}

void CEditCList::SetText(int32_t row, int16_t column, const std::string& text) {
  if (!lines) return;
  Str255 stored;
  StdToP(text, stored);
  LineAt(row)->Stash(column, stored);
}

// The editor is first detached from the grid and protectedEditor cleared, so nothing here still
// points at it when it is disposed of.
void CEditCList::DropCellEditor() {
  if (!CurrentEditor()) return;
  CAdHocText* detached = ProtectCurrentCellFromDestruction();
  protectedEditor = nullptr;
  if (detached) detached->Dispose();
}

bool CEditCList::EndCellEdit() {
  CAdHocText* editor = CurrentEditor();
  return editor == nullptr || editor->Exit();
}

void CEditCList::AddLine(uint8_t activate, int32_t position) {
  if (!lines) return;
  if (lines->GetNumItems() >= maxLines) {
    StdAlert(3, kTooManyLinesMessage);
    return;
  }
  CStructure* line = MakeItem();
  // Tells kAddLineCommand that a line was added while the old cell was being left.
  lineAdded = 1;
  // With 5 rows, position 2 makes the new line row 2 and pushes the old row 2 down; position 5 or
  // -1 puts it at the end as row 5.
  const bool inserted = position >= 0 && position < rows;
  if (position >= 0 && position <= rows)
    lines->InsertAt(line, position + 1);
  else
    lines->Append(line);
  const int32_t row = inserted ? position : rows;
  rows = lines->GetNumItems();
  ChangedListSize();
  if (inserted)
    Refresh();
  else
    RedrawLine(row);
  // Without activate the supervisor is not notified either.
  if (!activate) return;
  int16_t first = IsEditable(LongPoint{row, 0}) ? 0 : NextEditable(LongPoint{row, 0});
  if (first >= 0) {
    GoToCell(LongPoint{row, first}, 1);
    if (WindowGone()) return;
    ScrollToSelection();
  }
  if (GetSupervisor()) GetSupervisor()->DoCommand(kItemMessage | itemNumber);
}

void CEditCList::DeleteLine(int32_t row) {
  if (!lines) return;
  CStructure* line = LineAt(row);
  const LongPoint active = activeCell;
  if (CAdHocText* editor = CurrentEditor()) {
    // The line goes: its cell's exit tests have nothing left to judge.
    if (Type(active) != kCellNumber && Type(active) != kCellPercent) editor->SetTextPtr("", 0);
    editor->SetChanged(false);
    DropCellEditor();
  }
  activeCell = kNoCell;
  lines->Remove(line);
  line->Dispose();
  rows = lines->GetNumItems();
  ChangedListSize();
  if (rows > 0 && active.v >= 0) {
    LongPoint next = active;
    // Deleting the last of 5 rows while it is active leaves 4, so row 4 becomes row 3; elsewhere
    // the same row number now shows the line that followed.
    if (next.v >= rows) next.v = rows - 1;
    GoToCell(next, 0);
    if (WindowGone()) return;
  }
  // Runs one row past the end to repaint the strip the last line left: deleting row 2 of 5 redraws
  // rows 2, 3 and 4.
  for (int32_t r = row; r <= rows; ++r) RedrawLine(r);
  if (GetSupervisor()) GetSupervisor()->DoCommand(kItemMessage | itemNumber);
}

void CEditCList::DoCommand(int32_t command) {
  switch (command) {
    case kAddLineCommand: {
      gridFlags |= kGridMovingToCell;
      lineAdded = 0;
      // Read before the edit ends, since leaving the cell can change activeCell. Shift inserts at
      // the active row; -1 appends.
      const int32_t position = ModifierKeyIsDown(shiftKey) && rowsMovable ? activeCell.v : -1;
      if (!EndCellEdit()) {
        gridFlags &= uint16_t(~kGridMovingToCell);
        return;
      }
      gridFlags &= uint16_t(~kGridMovingToCell);
      // Skipped when ending the edit already added a line, so one command does not add two.
      if (!lineAdded) AddLine(1, position);
      return;
    }
    case kDeleteLineCommand:
      // Deleting the only line leaves no cell to move to, so the flag is raised just for 2 rows or
      // more.
      if (rows >= 2) gridFlags |= kGridMovingToCell;
      if (activeCell.v < 0 || activeCell.v >= rows)
        SysBeep(10);
      else
        DeleteLine(activeCell.v);
      gridFlags &= uint16_t(~kGridMovingToCell);
      return;
    default:
      CEditList::DoCommand(command);
  }
}

void CEditCList::UpdateMenus() {
  if (IsEnabled() && ReallyVisible() && gBartender) {
    if (addOnReturn) gBartender->EnableCmd(kAddLineCommand);
    if (rows > 0 && activeCell.v >= 0 && activeCell.v < rows) gBartender->EnableCmd(kDeleteLineCommand);
  }
  CEditList::UpdateMenus();
}

void CEditCList::AddContextualCommands(CContextMenu* menu) {
  menu->AddMenuBarCommand(kAddLineCommand);
  menu->AddMenuBarCommand(0);
  menu->AddMenuBarCommand(kDeleteLineCommand);
  menu->AddMenuBarCommand(0);
  menu->AddMenuBarCommand(kReverseLinesCommand);
  CEditList::AddContextualCommands(menu);
}

void CEditCList::DoKeyDown(int key, CMachineEvent* event) {
  // An empty grid swallows every key, Return included.
  if (rows <= 0) return;
  if (key != kReturnChar) {
    CEditList::DoKeyDown(key, event);
    return;
  }
  PrepareToExitCell(activeCell);
  if (WindowGone()) return;
  const int32_t row = activeCell.v;
  if (row == rows - 1 && addOnReturn) {
    DoCommand(kAddLineCommand);
    return;
  }
  if (row >= 0 && row + 1 < rows) {
    const LongPoint start{row + 1, 0};
    int16_t first = IsEditable(start) ? 0 : NextEditable(start);
    if (first >= 0) {
      GoToCell(LongPoint{row + 1, first}, 0);
      if (WindowGone()) return;
      ScrollToSelection();
    }
    return;
  }
  // Reached from the last row, and also when no row is active.
  if (!addOnReturn) EndOfList();
}
