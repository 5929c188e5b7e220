// The scripts' access to a line-item grid: reading a cell, setting one as if the user typed
// the value (with the cell's exit tests, the old value kept when they refuse), the column
// titles and finding a column by title. Scripts get answer codes, never failures.
#include "foundation/text/pstring.h"
#include "foundation/text/textencoding.h"
#include "framework/forms/form.h"
#include "lists/grid/adhoctext.h"
#include "lists/grid/editclist.h"

namespace {

bool SameCell(const LongPoint& a, const LongPoint& b) { return a.v == b.v && a.h == b.h; }

bool SameTitle(const std::string& a, const std::string& b) {
  Str255 x, y;
  StdToP(a, x);
  StdToP(b, y);
  return a.size() == b.size() && MatchPStrings(x, y) == 0;
}

// The helper scripts' cell messages stay quiet while a script's value goes into another
// cell through a temporary editor.
class QuietCellMessages {
 public:
  explicit QuietCellMessages(CForm* form)
      : form_(form), watched_(form && !Disposed(form)), was_(form ? form->suppressValidation : 0) {
    if (form_) form_->suppressValidation = 1;
  }
  ~QuietCellMessages() {
    // A form on the watch list may have gone meanwhile; one that is not is never closed here.
    if (form_ && !(watched_ && Disposed(form_))) form_->suppressValidation = was_;
  }
  QuietCellMessages(const QuietCellMessages&) = delete;
  QuietCellMessages& operator=(const QuietCellMessages&) = delete;

 private:
  CForm* form_;
  bool watched_;
  uint8_t was_;
};

}  // namespace

int16_t CEditCList::ScriptGetFieldValue(int32_t row, int16_t column, std::string& value) {
  value.clear();
  if (row < 0 || row >= rows || column < 0 || column >= columns || !lines) return kScriptCellOutside;
  CAdHocText* editor = CurrentEditor();
  if (editor && activeCell.v == row && activeCell.h == column) {
    value = editor->GetString();
    return kScriptCellOK;
  }
  Str255 text;
  GetText(row, column, text);
  value = PToStd(text);
  return kScriptCellOK;
}

bool CEditCList::EnterValueInEditor(CAdHocText* editor, const std::string& value) {
  const LongPoint cell = activeCell;
  editor->SetTextPtr(value.data(), value.size());
  editor->SetChanged(true);
  DoCommand(kItemMessage | itemNumber);
  if (WindowGone() || !SameCell(activeCell, cell)) return false;
  PrepareToExitCell(cell);
  if (WindowGone()) return false;
  return ExitTextField(cell);
}

int16_t CEditCList::ScriptSetFieldValue(int32_t row, int16_t column, const std::string& value) {
  const LongPoint cell{row, column};
  if (row < 0 || row >= rows || column < 0 || column >= columns || !lines) return kScriptCellOutside;
  if (!IsEditable(cell)) return kScriptCellLocked;
  if (UTF8CharacterCount(value) > size_t(std::max<int16_t>(Length_(cell), 0))) return kScriptCellRefused;

  CAdHocText* editor = CurrentEditor();
  if (editor && SameCell(activeCell, cell)) {
    const std::string old = editor->GetString();
    if (EnterValueInEditor(editor, value)) {
      if (WindowGone()) return kScriptCellOK;
      GoToCell(cell, 0);
      return kScriptCellOK;
    }
    if (WindowGone()) return kScriptCellRefused;
    // Refused: the old text goes back through the same road, and a fresh editor shows it.
    if (CurrentEditor() == editor && SameCell(activeCell, cell)) {
      editor->SetTextPtr(old.data(), old.size());
      DoCommand(kItemMessage | itemNumber);
      if (WindowGone()) return kScriptCellRefused;
    }
    DropCellEditor();
    activeCell = kNoCell;
    if (IsEditable(cell)) GoToCell(cell, 0);
    return kScriptCellRefused;
  }

  // Another cell: a temporary editor takes the value while the one open now waits aside.
  QuietCellMessages quiet(gridForm);
  const LongPoint saved = activeCell;
  Str255 oldText;
  GetText(row, column, oldText);
  CAdHocText* waiting = editor ? ProtectCurrentCellFromDestruction() : nullptr;
  activeCell = kNoCell;
  GoToCell(cell, 0);
  if (WindowGone()) return kScriptCellRefused;
  CAdHocText* temporary = CurrentEditor();
  bool accepted = temporary != nullptr && SameCell(activeCell, cell) && EnterValueInEditor(temporary, value);
  if (WindowGone()) return accepted ? kScriptCellOK : kScriptCellRefused;
  if (accepted && CurrentEditor() == temporary) accepted = temporary->Exit();
  if (WindowGone()) return accepted ? kScriptCellOK : kScriptCellRefused;
  if (accepted) {
    if (waiting) {
      protectedEditor = nullptr;
      waiting->Dispose();
    }
    activeCell = kNoCell;
    if (saved.v >= 0 && saved.v < rows && IsEditable(saved)) GoToCell(saved, 0);
    return kScriptCellOK;
  }
  if (row < rows) SetText(row, column, PToStd(oldText));
  if (temporary && CurrentEditor() == temporary) DropCellEditor();
  activeCell = saved;
  if (waiting) UnprotectCurrentCell(waiting);
  RefreshCell(cell);
  return kScriptCellRefused;
}

int16_t CEditCList::GetColumnNameString(int16_t column, std::string& name) {
  name.clear();
  if (column < 0 || column >= columns) return kScriptCellOutside;
  if (header && size_t(column) < colList.size() && colList[size_t(column)].title)
    name = *colList[size_t(column)].title;
  return kScriptCellOK;
}

int16_t CEditCList::ScriptFindNamedColumn(const std::string& name) {
  for (int16_t column = 0; column < columns && size_t(column) < colList.size(); ++column) {
    const auto& title = colList[size_t(column)].title;
    if (title && SameTitle(*title, name)) return column;
  }
  return -1;
}

void CEditCList::ScriptGetName(std::string& name) { name = "unnamed list"; }
