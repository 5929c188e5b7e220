// Moving the active cell: entering a cell, Tab and Shift-Tab across the grid and out to the
// form, Return and the vertical arrows down and up a column, clicks, and the reports the
// cell editor sends as it enters, changes and leaves a cell.
#include <cmath>
#include <algorithm>

#include "foundation/core/log.h"
#include "foundation/text/pstring.h"
#include "framework/core/machineevent.h"
#include "framework/forms/form.h"
#include "framework/forms/formtemplate.h"
#include "framework/views/window.h"
#include "lists/grid/adhoctext.h"
#include "lists/grid/editlist.h"
#include "lists/listreport.h"
#include "platform/alert.h"

namespace {

// Moves the one active cell about the grid and passes its text between the cell editor, the grid's
// virtual methods and the form's scripts. Keys and clicks pick an editable cell and hand it to
// GoToCell, which first makes the window's current editor exit, then lays a new one over the cell.
// Editors report back through DoCommand, where leaving, entering and changing are told apart by
// bits of the command. Leaving can be refused, and then the old cell stays active. Nearly every
// step can run form or script code, so disposal is checked before the grid is used again.
constexpr int32_t kPointerOverBit = 0x4000000;
enum : int32_t { cmdPageSetup = 8, cmdPrint = 9 };

// The editor of any window that has the keyboard.
CXEditText* KeyboardEditor() { return dynamic_cast<CXEditText*>(gEditText); }

}  // namespace

// ---- Entering a cell ----

void CEditList::GoToCell(const LongPoint& cell, uint8_t) {
  CForm* owner = gridForm;
  // The earlier state of the flag is saved so that a nested move does not clear it for the outer
  // one.
  const uint16_t saved = gridFlags & kGridMovingToCell;
  gridFlags |= kGridMovingToCell;
  auto restore = [&] { gridFlags = uint16_t((gridFlags & ~kGridMovingToCell) | saved); };
  if (CXEditText* current = KeyboardEditor(); current && current->SameWindowAs(this)) {
    if (owner) DetectDisposal(owner);
    const bool left = current->Exit();
    // No restore here: the grid may have gone with its form, and restore writes to a member.
    if (owner && Disposed(owner)) return;
    // The old editor refused to go, so its cell stays active; the item is still reported to
    // DoCommand.
    if (!left) {
      restore();
      if (itemNumber > 0) DoCommand(kItemMessage | itemNumber);
      return;
    }
  }
  if (ReallyVisible() && IsEditable(cell)) {
    // Set before the editor enters, because the entering report in DoCommand reads activeCell.
    activeCell = cell;
    const int16_t column = int16_t(cell.h);
    CAdHocText* editor = NewCellEditor(cell, kCellText);
    editor->SetLengthLimit(Length_(cell));
    const std::string text = GetString(cell.v, column);
    editor->SetTextPtr(text.data(), text.size());
    // Loading the text must not count as a change by the user.
    editor->SetChanged(false);
    if (owner) DetectDisposal(owner);
    editor->Enter();
    if (owner && Disposed(owner)) return;
    // Entering can run code that moves the keyboard elsewhere; the form's target follows only if
    // this editor still has it.
    if (owner && gEditText == editor) owner->target = editor;
    RefreshCell(cell);  // the editor's text, not the grid's, shows in the cell now
  }
  restore();
  // This report has no leaving or entering bit, so DoCommand passes the editor's text to SetText
  // and then calls ItemHit. SetText must therefore cope with a text that has not changed.
  if (itemNumber > 0) DoCommand(kItemMessage | itemNumber);
}

CAdHocText* CEditList::NewCellEditor(const LongPoint& cell, int16_t kind) {
  const int16_t column = int16_t(cell.h);
  tTemplate entry{};
  entry.kind = kItemEditText;
  entry.flags = kItemFlagEnabled | kItemFlagVisible;
  CellToRect(cell, entry.rect);
  // Undoes the inset of CellToRect and reaches a little further right: a cell 50 wide starting at
  // 100 has the rectangle 101 to 149, and its editor 100 to 151.
  entry.rect.left -= 1;
  entry.rect.right += 2;
  entry.fontSize = 11;
  const char align = colList[size_t(column)].cellAlign;
  // Columns marked 'D' are justified right like those marked 'R'; anything other than these and
  // 'C' is justified left.
  entry.alignment = align == 'C' ? 'C' : (align == 'D' || align == 'R') ? 'R' : 'L';
  entry.fieldType = kind;
  entry.hSizing = sizeFIXEDLEFT;
  entry.vSizing = sizeFIXEDTOP;
  // Comes after the defaults and before IXEditText, so that what the grid changes in the template,
  // such as the field type, reaches the editor.
  TweakTemplate(int16_t(std::min<int32_t>(cell.v, INT16_MAX)), column, &entry);
  auto* editor = new CAdHocText;
  editor->cellEditor = 1;
  GetCellColour(cell, &editor->background);
  editor->IXEditText(this, this, entry, column);
  // The test looks at the kind passed in, not at the field type TweakTemplate may have set.
  if (kind == kCellNumber || kind == kCellPercent) {
    double low = 0, high = 0;
    Range(cell, &low, &high);
    editor->minimum = low;
    editor->maximum = high;
  }
  return editor;
}

// ---- Tab and Shift-Tab ----

bool CEditList::LeaveForField(bool first) {
  CForm* owner = gridForm;
  if (CXEditText* current = KeyboardEditor(); current && current->SameWindowAs(this)) {
    if (owner) DetectDisposal(owner);
    const bool left = current->Exit();
    // Both a refused exit and a vanished form give false, which stops the caller's search.
    if ((owner && Disposed(owner)) || !left) return false;
  }
  if (!owner) return false;
  first ? owner->GoToFirstField() : owner->GoToLastField();
  return !Disposed(owner);
}

void CEditList::GoToNextCell() {
  if (rows <= 0) return;
  CForm* owner = gridForm;
  int32_t row = activeCell.v >= 0 ? activeCell.v : 0;
  // With no active cell the search starts at column -1 of row 0, so the first cell is tried too.
  int32_t column = activeCell.v >= 0 ? activeCell.h : -1;
  for (int32_t rounds = 0;;) {
    const int16_t next = NextEditable(LongPoint{row, column});
    if (next >= 0) {
      GoToCell(LongPoint{row, next});
      if (owner && Disposed(owner)) return;
      ScrollToSelection();
      return;
    }
    // Counts the rows used up, so a grid without any editable cell ends the search instead of
    // circling for good.
    if (++rounds > rows) return;
    column = -1;
    if (++row < rows) continue;
    // Past the last row: out to the form's first field.
    if (!LeaveForField(true) || GetGopher() != owner) return;
    // Reached when the form itself is the gopher after the move, that is, no field took the
    // keyboard; Tab then wraps to the first row.
    row = 0;
  }
}

void CEditList::GoToPrevCell() {
  if (rows <= 0) return;
  CForm* owner = gridForm;
  int32_t row = activeCell.v >= 0 ? activeCell.v : rows - 1;
  // Starting one past the last column lets the loop below try the last column as well.
  int32_t column = activeCell.v >= 0 ? activeCell.h : columns;
  for (int32_t rounds = 0;;) {
    for (int32_t c = std::min<int32_t>(column, columns) - 1; c >= 0; --c) {
      if (!IsEditable(LongPoint{row, c})) continue;
      GoToCell(LongPoint{row, c});
      if (owner && Disposed(owner)) return;
      ScrollToSelection();
      return;
    }
    if (++rounds > rows) return;
    column = columns;
    if (--row >= 0) continue;
    // Before the first row: out to the form's last field.
    if (!LeaveForField(false) || GetGopher() != owner) return;
    // The mirror of GoToNextCell: with no field to take the keyboard, Shift-Tab wraps to the last
    // row.
    row = rows - 1;
  }
}

// ---- Keys ----

void CEditList::DoKeyDown(int key, CMachineEvent* event) {
  // A null event counts as a key without modifiers.
  const bool command = event && event->ModifierKeyWasDown(cmdKey);
  const bool shift = event && event->ModifierKeyWasDown(shiftKey);
  CForm* owner = gridForm;
  if (command) {
    if (key == kTabChar) {
      // Command-Tab leaves the grid at once for the form's first field, whatever cells remain.
      LeaveForField(true);
      return;
    }
    CListBase::DoKeyDown(key, event);
    return;
  }
  switch (key) {
    case kTabChar:
      if (owner) DetectDisposal(owner);
      PrepareToExitCell(activeCell);
      if (owner && Disposed(owner)) return;
      shift ? GoToPrevCell() : GoToNextCell();
      if (owner && Disposed(owner)) return;
      ScrollToSelection();
      return;
    case kReturnChar:
    case kDownArrowChar:
    case kUpArrowChar: {
      if (owner) DetectDisposal(owner);
      PrepareToExitCell(activeCell);
      if (owner && Disposed(owner)) return;
      if (activeCell.h < 0 || rows <= 0) return;
      const int32_t step = key == kUpArrowChar ? -1 : 1;
      const LongPoint from = activeCell;
      int32_t row = from.v;
      for (int32_t n = 0; n < rows; ++n) {
        row += step;
        // The column is treated as a ring: in a grid of 4 rows, Down from row 3 gives 4 and so row
        // 0, and Up from row 0 gives row 3. Rows whose cell cannot be edited are stepped over.
        if (row >= rows) row = 0;
        if (row < 0) row = rows - 1;
        if (row == from.v) return;  // round to where it started: nothing to move to
        if (!IsEditable(LongPoint{row, from.h})) continue;
        GoToCell(LongPoint{row, from.h});
        if (owner && Disposed(owner)) return;
        ScrollToSelection();
        return;
      }
      return;
    }
    default:
      CListBase::DoKeyDown(key, event);
  }
}

// ---- Clicks ----

void CEditList::DoClick(const LongPoint& point, CMachineEvent*) {
  if (!IsEnabled()) return;
  LongPoint cell{};
  if (!PointToCell(point, cell) || !IsEditable(cell)) return;
  CForm* owner = gridForm;
  if (owner) DetectDisposal(owner);
  GoToCell(cell);
  if (owner && Disposed(owner)) return;
  CAdHocText* editor = CurrentEditor();
  // The move may have been refused or redirected, so the insertion point is set only if the
  // clicked cell really became active.
  if (!editor || activeCell.v != cell.v || activeCell.h != cell.h) return;
  if (gEditTextHooks.singleClickSelect && gEditTextHooks.singleClickSelect()) {
    editor->SelectAll();
    return;
  }
  // The insertion point goes to the character under the mouse.
  const std::string text = editor->GetString();
  LongRect rect;
  CellToRect(cell, rect);
  const int32_t offset = point.h - rect.left - 2;
  int32_t characters = 0;
  size_t at = 0;
  while (at < text.size()) {
    // Steps over UTF-8 continuation bytes (10xxxxxx) so that a character of several bytes is
    // measured and counted as one.
    size_t next = at + 1;
    while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80) ++next;
    const int32_t before = int32_t(std::ceil(editor->XTextWidth(text.data(), 0, int16_t(std::min<size_t>(at, INT16_MAX)))));
    const int32_t after = int32_t(std::ceil(editor->XTextWidth(text.data(), 0, int16_t(std::min<size_t>(next, INT16_MAX)))));
    // The middle of a character decides the side. For one reaching from 10 to 18 the middle is 14:
    // an offset of 13 puts the insertion point before it, 14 after it.
    if ((before + after) / 2 > offset) break;
    ++characters;
    at = next;
  }
  // The selection is given in characters, while at counts bytes; the two differ as soon as the
  // text is not plain ASCII.
  editor->SetSelect(characters, characters);
}

void CEditList::AdjustCursor(const LongPoint& point) {
  CListBase::AdjustCursor(point);
  DoCommand(kPointerOverBit | itemNumber);
}

// ---- The cell editor's reports ----

void CEditList::DoCommand(int32_t command) {
  if (command > 0 && (command & kPointerOverBit) && !(command & kItemMessage)) {
    // Pointer reports go straight up to the supervisor, under this grid's item number, and touch
    // no cell.
    if (supervisor) supervisor->DoCommand(kPointerOverBit | itemNumber);
    return;
  }
  if (command > 0 && (command & kItemMessage)) {
    CForm* owner = gridForm;
    const bool listening = ScriptsListen() && rows > 0;
    CAdHocText* editor = CurrentEditor();
    if (command & kItemLeaving) {
      // The leaving code below uses the active cell's row and column, so a report without one is
      // logged and dropped.
      if (activeCell.h < 0) {
        ConsoleOutput("[ERROR] got Deactivate for nonexistent cell");
        return;
      }
      const LongPoint cell = activeCell;
      if (listening && gFormScriptHooks.validateCell) {
        // The editor is detached while the script runs, so it is not the current editor that other
        // code finds and closes. UnprotectCurrentCell must follow on both answers, but not once
        // the form is gone.
        CAdHocText* detached = ProtectCurrentCellFromDestruction();
        const std::string text = detached ? detached->GetString() : GetString(cell.v, int16_t(cell.h));
        DetectDisposal(owner);
        const bool accepted = gFormScriptHooks.validateCell(owner, this, cell.v, int16_t(cell.h), text);
        if (Disposed(owner)) return;
        UnprotectCurrentCell(detached);
        if (!accepted) {
          // The refusal travels through the exit status, and activeCell is left as it was, so the
          // user stays in the cell.
          CXEditText::SetExitStatus(false);
          return;
        }
      }
      if (owner) DetectDisposal(owner);
      const bool accepted = ExitTextField(cell);
      if (owner && Disposed(owner)) return;
      CXEditText::SetExitStatus(accepted);
      if (!accepted) return;
      // Fetched again, since ExitTextField may have closed or replaced the editor.
      editor = CurrentEditor();
      std::string text;
      if (editor) {
        text = CutAtUtf8Boundary(editor->GetString(), 255);
        // Must come before activeCell is cleared: CEditFields::SetText compares it with the cell
        // to decide whether to put the kept value back into the editor.
        SetText(cell.v, int16_t(cell.h), text);
        if (owner && Disposed(owner)) return;
      } else {
        platform::Beep();
      }
      activeCell = kNoCell;
      CBureaucrat::BecomeGopher();
      if (owner) owner->target = this;
      if (listening && gFormScriptHooks.exitedCell) {
        // Read back from the grid, because SetText may have refused or altered the typed text. The
        // row is tested since the grid may have fewer rows by now.
        if (cell.v < rows) text = GetString(cell.v, int16_t(cell.h));
        gFormScriptHooks.exitedCell(owner, this, cell.v, int16_t(cell.h), text);
      }
      return;
    }
    if (command & kItemEntering) {
      const LongPoint cell = activeCell;
      if (owner) DetectDisposal(owner);
      // The grid's own method runs before the script's hook, so the editor is looked up again for
      // the text the script gets.
      EnterTextField(cell);
      if (owner && Disposed(owner)) return;
      if (listening && gFormScriptHooks.enterCell) {
        editor = CurrentEditor();
        const std::string text = editor ? editor->GetString() : std::string();
        gFormScriptHooks.enterCell(owner, this, cell.v, int16_t(cell.h), text);
      }
      return;
    }
    if (activeCell.h >= 0 && editor) {
      // An ordinary report stores the text at once, not just on leaving, so SetText runs with
      // unfinished input.
      SetText(activeCell.v, int16_t(activeCell.h), CutAtUtf8Boundary(editor->GetString(), 255));
      if (owner && Disposed(owner)) return;
    }
    ItemHit(activeCell);
    return;
  }
  if (command == cmdPageSetup || command == cmdPrint) {
    if (!ListPrintingAvailable()) return;
    ListPrintOptions options;
    gListPrintHooks.readOptions(kGridPrintOptionsNumber, options);
    if (command == cmdPageSetup) {
      // The options are written only when the page set-up was confirmed.
      if (gListPrintHooks.pageSetup(options)) gListPrintHooks.writeOptions(kGridPrintOptionsNumber, options);
      return;
    }
    if (CWindow* window = GetEnclosingWindow()) {
      // The print job takes the window's title as its name; without a window jobName stays as the
      // options gave it.
      Str255 title;
      window->GetTitle(title);
      options.jobName = PToStd(title);
    }
    // A grid has no sort column: the subtotals are not offered.
    if (!gListPrintHooks.printDialog(options, "<")) return;
    PrintEditList(options);
    gListPrintHooks.writeOptions(kGridPrintOptionsNumber, options);
    return;
  }
  CListBase::DoCommand(command);
}
