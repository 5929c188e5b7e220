// The sub-code grid of the tax code window. Its rows belong to the grid; the window reads
// them to build the formula and fills them from it.
#include "setup/tax/taxcombo.h"

#include <cmath>

#include "foundation/core/fail.h"
#include "foundation/core/objects.h"
#include "foundation/text/numformat.h"
#include "foundation/text/pstring.h"
#include "framework/forms/form.h"
#include "framework/forms/smallwidgets.h"
#include "framework/forms/tooltip.h"
#include "framework/forms/xedittext.h"
#include "lists/checks/codechecks.h"
#include "lists/grid/adhoctext.h"
#include "model/ledgers/taxtable.h"

namespace {

constexpr int16_t kCodeCellMode = kEditUpperCase | kEditSpaceToUnderscore;
constexpr int16_t kCompoundBoxSide = 10;

// List items count from 1, so a caller holding a grid row passes row + 1. A null list or an item
// of another class gives null, which the callers skip.
const CSubTax* SubTaxAt(const CList* lines, int32_t index) {
  return lines ? dynamic_cast<const CSubTax*>(lines->NthItem(index)) : nullptr;
}

// One infinite rate of the two is enough. Added to or multiplied into the other rows, it would
// make the whole combined rate infinite.
bool AllTax(const CTaxRate& rate) { return std::isinf(rate.RRate1()) || std::isinf(rate.RRate2()); }

}  // namespace

std::string SubTaxRefusal(const CTaxTab& table, const CList* lines, int32_t row, ConstStringPtr code) {
  // The lookup comes first because the later tests read the record it finds. The first test that
  // fails decides the text, so the user gets one reason at a time.
  const CTaxRate* rate = table.GetTaxRateRec(code);
  if (!rate) return "Not a tax code";
  if (rate->RType() == kTaxCombined) return "A combined tax can't be a sub-tax";
  if (code[0] == 1 && code[1] == '*') return "'*' can't be a sub-tax";
  if (AllTax(*rate)) return "'All tax' can't be a sub-tax";
  const int32_t count = lines ? lines->GetNumItems() : 0;
  for (int32_t other = 0; other < count; ++other) {
    const CSubTax* line = SubTaxAt(lines, other + 1);
    // The row's own line is passed over: ExitTextField has already stored the new code there when
    // it asks, and the code would otherwise clash with itself.
    if (other != row && line && MatchPStrings(line->code, code) == 0) return "Codes may not be repeated";
  }
  return {};
}

double CombinedRowsRate(const CTaxTab& table, const CList* lines, tDate date) {
  const int32_t count = lines ? lines->GetNumItems() : 0;
  if (count == 0) return 0;
  // Rows of 5% plain and 10% compounded give 1.05 * 1.10 = 1.155, so 0.155; both plain give 0.15.
  // A plain 2% row after the compounded one makes it 0.175, so the order of the rows matters.
  double combined = 1;
  for (int32_t index = 1; index <= count; ++index) {
    const CSubTax* line = SubTaxAt(lines, index);
    if (!line) continue;
    const double rate = table.GetTaxRate(line->code, date);
    if (line->compound && index > 1)
      combined *= 1 + rate;
    else
      combined += rate;
  }
  return combined - 1;
}

CSubTax* CTaxCombo::Row(int32_t row) {
  auto* line = dynamic_cast<CSubTax*>(LineAt(row));
  if (!line) QS_FAIL("no line item");
  return line;
}

CStructure* CTaxCombo::MakeItem() { return new CSubTax; }

void CTaxCombo::GetText(int32_t row, int16_t column, StringPtr text) {
  // Cleared first, so a code the table doesn't know, or a grid without a table, shows a blank name
  // and rate.
  text[0] = 0;
  if (row < 0 || row >= rows || column < kCodeColumn || column > kCompoundColumn) QS_FAIL("no line item");
  const CSubTax* line = Row(row);
  switch (column) {
    case kCodeColumn: CopyPString(line->code, text); return;
    case kNameColumn:
      if (const CTaxRate* rate = table ? table->GetTaxRateRec(line->code) : nullptr) rate->RName(text);
      return;
    case kRateColumn:
      if (table && table->GetTaxRateRec(line->code))
        NumberFormatter().FmtFtoP(kRateFormat, table->GetTaxRate(line->code, CurrentDate()) * 100, text);
      return;
    default: CopyCtoPstr(line->compound ? "1" : "0", text, 255); return;
  }
}

void CTaxCombo::SetText(int32_t row, int16_t column, const std::string& text) {
  // Name and rate are derived from the code, and the compound flag changes through ToggleCompound,
  // so text for those columns is dropped.
  if (column != kCodeColumn) return;
  StdToP(text.substr(0, size_t(kCodeChars)), Row(row)->code);
}

bool CTaxCombo::IsEditable(const LongPoint& cell) {
  if (inUse || cell.v < 0 || cell.v >= rows) return false;
  return cell.h == kCodeColumn;
}

void CTaxCombo::EnterTextField(const LongPoint& cell) {
  if (CAdHocText* editor = CurrentEditor(); editor && cell.h == kCodeColumn) {
    editor->SetMode(kCodeCellMode);
    // Marked as changed on entry, because ExitTextField skips its checks for an unchanged editor.
    editor->SetChanged(true);
  }
  CEditCList::EnterTextField(cell);
}

bool CTaxCombo::ExitTextField(const LongPoint& cell) {
  CAdHocText* editor = CurrentEditor();
  if (cell.h != kCodeColumn || cell.v < 0 || cell.v >= rows || !editor || !editor->IsChanged())
    return CEditCList::ExitTextField(cell);
  // The editor is held while CheckTaxCode runs and released straight after, before any return. The
  // window may be gone by then, so that is tested before the editor or the rows are touched.
  CAdHocText* detached = ProtectCurrentCellFromDestruction();
  const bool checked = CheckTaxCode(detached, 0, 1, 0);
  UnprotectCurrentCell(detached);
  if (WindowGone()) return false;
  Str255 code;
  editor->GetPString(code, kCodeChars + 1);
  // The code goes into the row before it is judged. A refused code therefore stays in the row, and
  // the false result reports that the cell was not left.
  CopyPString(code, Row(cell.v)->code);
  if (!checked || !table) return false;
  const std::string refusal = SubTaxRefusal(*table, lines, cell.v, code);
  if (!refusal.empty()) {
    DisplayCoachTip(this, refusal);
    return false;
  }
  RefreshCell(cell.v, kNameColumn);
  RefreshCell(cell.v, kRateColumn);
  if (!CEditCList::ExitTextField(cell)) return false;
  // The window's combined rate and validity follow the code as taken.
  if (gridForm) gridForm->ItemHit(itemNumber);
  return !WindowGone();
}

void CTaxCombo::ItemHit(const LongPoint& cell) {
  CEditCList::ItemHit(cell);
  if (gridForm) gridForm->ItemHit(itemNumber);
}

LongRect CTaxCombo::CompoundBox(int32_t row) {
  if (row <= 0 || row >= rows) return {};
  LongRect cellRect;
  CellToRect(LongPoint{row, kCompoundColumn}, cellRect);
  // Centred in the cell: from 0 to 40 with a side of 10, the box runs from 15 to 25.
  const int32_t left = (cellRect.left + cellRect.right - kCompoundBoxSide) / 2;
  const int32_t top = (cellRect.top + cellRect.bottom - kCompoundBoxSide) / 2;
  return LongRect{top, left, top + kCompoundBoxSide, left + kCompoundBoxSide};
}

void CTaxCombo::DrawCell(int32_t row, int16_t column, const LongRect& rect, char alignment) {
  if (column != kCompoundColumn) {
    CEditCList::DrawCell(row, column, rect, alignment);
    return;
  }
  EraseRect(&rect);
  // The first row has nothing above it to compound on, so its cell stays blank after the erase.
  if (row <= 0 || row >= rows) return;
  const LongRect box = CompoundBox(row);
  DrawSmallCheckBox(this, Row(row)->compound ? 1 : 0, LongPoint{box.top + 1, box.left}, pressedRow == row);
}

bool CTaxCombo::ToggleCompound(int32_t row) {
  if (inUse || row <= 0 || row >= rows) return false;
  CSubTax* line = Row(row);
  line->compound = !line->compound;
  RefreshCell(row, kCompoundColumn);
  if (gridForm) gridForm->ItemHit(itemNumber);
  return true;
}

void CTaxCombo::DoClick(const LongPoint& point, CMachineEvent* event) {
  if (inUse) return;
  LongPoint cell{};
  // A click outside the compound column, or on the first row's blank box, is handled as an
  // ordinary grid click.
  if (!PointToCell(point, cell) || cell.h != kCompoundColumn || cell.v <= 0 || cell.v >= rows) {
    CEditCList::DoClick(point, event);
    return;
  }
  // The cell being typed in is left first, as any click elsewhere leaves it.
  if (!EndCellEdit() || WindowGone()) return;
  // Pressed while the mouse stays inside the cell; a release inside flips the flag.
  LongRect cellRect;
  CellToRect(cell, cellRect);
  const int32_t row = cell.v;
  lastMouse = point;
  bool in = true;
  pressedRow = row;
  RefreshCell(row, kCompoundColumn);
  while (StillDown(event)) {
    const bool now = PtInRect(lastMouse, cellRect);
    // Redrawn only when the mouse crosses the cell's edge, not on each pass of the loop.
    if (now == in) continue;
    in = now;
    pressedRow = in ? row : -1;
    RefreshCell(row, kCompoundColumn);
  }
  // Reset before the last refresh, so that the box is drawn released.
  pressedRow = -1;
  if (PtInRect(lastMouse, cellRect))
    ToggleCompound(row);
  else
    RefreshCell(row, kCompoundColumn);
}
