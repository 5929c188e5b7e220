// The memo grid: cells are the memo records' fields as their Fetch and Stash read and write
// them; the records belong to the names window's list, never to the grid.
#include "receivables/names/contacteditlist.h"

#include "app/document/globals.h"
#include "app/shell/shellhelpers.h"
#include "foundation/core/fail.h"
#include "foundation/core/objects.h"
#include "foundation/text/pstring.h"
#include "foundation/text/stringlists.h"
#include "framework/core/contextmenu.h"
#include "framework/forms/form.h"
#include "framework/views/view.h"
#include "model/records/record.h"
#include "foundation/core/log.h"

namespace {

constexpr int16_t kMemoDateField = 6;
constexpr int16_t kMemoRecallField = 7;
constexpr int16_t kMemoTextField = 9;
constexpr int16_t kRecordNouns = 133;
constexpr int16_t kContactMemoNoun = 13;
constexpr int32_t kPrintCommand = 9;

// A broken promise of the window that owns the grid: logged with the operation's name.
[[noreturn]] void FailIn(const char* operation, const char* message, int line) {
  ConsoleOutput("[FAIL]  %s (%s, %d)", message, operation, line);
  Fail(message, operation, line);
}

}  // namespace

int16_t CContactEditList::FieldOf(int16_t column, const char* operation) {
  switch (column) {
    case kDateColumn: return kMemoDateField;
    case kTextColumn: return kMemoTextField;
    case kRecallColumn: return kMemoRecallField;
    default: FailIn(operation, "no such column", __LINE__);
  }
}

void CContactEditList::Dispose() {
  // The window owns the memos: the grid lets go of them before it goes.
  DropCellEditor();
  lines = nullptr;
  CEditCList::Dispose();
}

void CContactEditList::SetList(CList* list) {
  // A list the grid does not own: never disposed of here when another replaces it.
  lines = nullptr;
  CEditCList::SetList(list);
  maxLines = kMostMemos;
}

void CContactEditList::UpdateMenus() {
  CEditCList::UpdateMenus();
  Str255 noun;
  GetIndStringFromResource(noun, kRecordNouns, kContactMemoNoun);
  AdjustEditMenu(noun, false);
}

void CContactEditList::Show() {
  CEditCList::Show();
  if (container) container->Show();
}

void CContactEditList::Hide() {
  EndCellEdit();
  CEditCList::Hide();
  if (container) container->Hide();
}

void CContactEditList::AddContextualCommands(CContextMenu* menu) {
  CEditCList::AddContextualCommands(menu);
  menu->AddMenuBarCommand(kPrintCommand);
}

void CContactEditList::GetText(int32_t row, int16_t column, StringPtr text) {
  text[0] = 0;
  const int16_t field = FieldOf(column, "CContactEditList::GetText");
  auto* memo = lines && row >= 0 ? dynamic_cast<CRecord*>(lines->NthItem(row + 1)) : nullptr;
  if (!memo) {
    ConsoleOutput("[ERROR] CContactEditList::GetText");
    return;
  }
  if (field != kMemoTextField && memo->GetDate(field) == 0) return;
  memo->Fetch(field, text);
}

void CContactEditList::SetText(int32_t row, int16_t column, const std::string& text) {
  const int16_t field = FieldOf(column, "CContactEditList::SetText");
  auto* memo = lines && row >= 0 ? dynamic_cast<CRecord*>(lines->NthItem(row + 1)) : nullptr;
  if (!memo) FailIn("CContactEditList::SetText", "no such memo", __LINE__);
  Str255 stored;
  StdToP(text, stored);
  // An emptied date cell is no date, not a date the scanner guesses.
  if (field != kMemoTextField && stored[0] == 0) {
    memo->SetDate(field, 0);
    return;
  }
  memo->Stash(field, stored);
}

bool CContactEditList::ExitTextField(const LongPoint& cell) {
  if (!CEditCList::ExitTextField(cell)) return false;
  if (cell.h >= kDateColumn && cell.h <= kRecallColumn && cell.v >= 0 && cell.v < rows)
    RefreshCell(cell);
  if (memosChanged) *memosChanged = 1;
  return true;
}

void CContactEditList::ItemHit(const LongPoint& cell) {
  CEditCList::ItemHit(cell);
  if (gridForm) gridForm->ItemHit(itemNumber);
}

int16_t CContactEditList::Type(const LongPoint& cell) {
  FieldOf(int16_t(cell.h), "CContactEditList::Type");
  return kCellText;
}

int16_t CContactEditList::Format(const LongPoint& cell) {
  FieldOf(int16_t(cell.h), "CContactEditList::Format");
  return -1;
}

int16_t CContactEditList::Length_(const LongPoint& cell) {
  return FieldOf(int16_t(cell.h), "CContactEditList::Length_") == kMemoTextField ? 255 : 16;
}

void CContactEditList::GoToCell(const LongPoint& cell, uint8_t flag) { CEditCList::GoToCell(cell, flag); }

void CContactEditList::GoToNextCell() {
  const bool lastCell = rows <= 0 || (activeCell.v >= rows - 1 && NextEditable(activeCell) < 0);
  if (!lastCell || gGlobals.app.tabAlwaysWraps) {
    CEditCList::GoToNextCell();
    return;
  }
  DoCommand(kAddLineCommand);
}

CStructure* CContactEditList::MakeItem() {
  maxLines = kMostMemos;
  auto* memo = new CMemoRecord;
  memo->IRecord(nullptr);
  memo->SetDate(kMemoDateField, CurrentDateTime());
  memo->SetDate(kMemoRecallField, 0);
  return memo;
}
