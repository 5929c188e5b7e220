// The tax amount override window and its grid. The rows are detail lines used as holders
// of a tax code and an amount; they come from the tax table's scratch accumulators and go
// back into them when the window is accepted, so the entry window alone decides what the
// transaction's lines become.
#include "setup/tax/override.h"

#include <cmath>

#include "foundation/core/dates.h"
#include "foundation/core/objects.h"
#include "foundation/text/numformat.h"
#include "foundation/text/pstring.h"
#include "framework/forms/modal.h"
#include "framework/forms/tooltip.h"
#include "framework/views/window.h"
#include "lists/checks/codechecks.h"
#include "lists/grid/adhoctext.h"
#include "lists/grid/edlist.h"
#include "model/ledgers/taxrate.h"
#include "model/ledgers/taxtable.h"
#include "model/transactions/detail.h"
#include "model/transactions/systemlines.h"
#include "model/transactions/transaction.h"

namespace {

// The grid's code cells: upper case, a typed space becomes "_".
constexpr uint32_t kTaxCodeEntryMode = 20;
// The rate column: format 11 with a percent sign.
constexpr tFmtIndex kRatePercentFormat = kFmtPercent + 11;
constexpr tFmtIndex kMoneyFormat = 1;
// Accumulated tax nearer zero than this is no tax.
constexpr double kNoTax = 0.0001;

// How the last window closed, kept as it goes for the run that opened it.
TrnTaxOverride lastClosed = TrnTaxOverride::kCancelled;

CDetail* OverrideLineAt(CList* lines, int32_t row) {
  return lines && row >= 0 && row < lines->GetNumItems() ? dynamic_cast<CDetail*>(lines->NthItem(row + 1))
                                                          : nullptr;
}

CDetail* NewOverrideLine() {
  auto* line = new CDetail;
  line->IRecord(nullptr);
  line->SetFlags(kTaxOverrideLine, kTaxOverrideLine);
  return line;
}

}  // namespace

// ---- the grid ----

double CTaxOverride::Total() {
  double total = 0;
  for (int32_t row = 0; lines && row < lines->GetNumItems(); ++row)
    if (CDetail* line = OverrideLineAt(lines, row)) total += line->RTax();
  return total;
}

void CTaxOverride::GetText(int32_t row, int16_t column, StringPtr text) {
  text[0] = 0;
  CDetail* line = OverrideLineAt(lines, row);
  if (!line) return;
  Str255 code;
  line->RTaxRate(code);
  CTaxRate* rate = gTaxTab && code[0] ? gTaxTab->GetTaxRateRec(code) : nullptr;
  switch (column) {
    case kCodeColumn:
      CopyPString(code, text);
      return;
    case kNameColumn:
      if (rate) rate->RName(text);
      return;
    case kRateColumn:
      if (rate) NumberFormatter().FmtFtoP(kRatePercentFormat, gTaxTab->GetTaxRate(code, CurrentDate()) * 100, text);
      return;
    case kTaxColumn:
      NumberFormatter().FmtFtoP(kMoneyFormat, line->RTax(), text);
      return;
    default:
      return;
  }
}

void CTaxOverride::SetText(int32_t row, int16_t column, const std::string& text) {
  CDetail* line = OverrideLineAt(lines, row);
  if (!line || readOnly) return;
  Str255 p;
  StdToP(text, p);
  if (column == kCodeColumn) {
    if (p[0] > 5) p[0] = 5;
    line->WTaxRate(p);
  } else if (column == kTaxColumn) {
    line->WTax(NumberFormatter().PtoF(p));
  }
}

void CTaxOverride::ItemHit(const LongPoint& cell) {
  CEditCList::ItemHit(cell);
  if (gridForm) gridForm->ItemHit(itemNumber);
}

CStructure* CTaxOverride::MakeItem() {
  maxLines = kMostRows;
  return NewOverrideLine();
}

void CTaxOverride::EnterTextField(const LongPoint& cell) {
  if (cell.h == kCodeColumn) {
    if (CAdHocText* editor = CurrentEditor()) {
      editor->SetMode(editor->GetMode() | kTaxCodeEntryMode);
      editor->SetChanged(true);
    }
  }
  CEditCList::EnterTextField(cell);
}

bool CTaxOverride::ExitTextField(const LongPoint& cell) {
  if (readOnly) return true;
  CAdHocText* editor = CurrentEditor();
  CDetail* line = OverrideLineAt(lines, cell.v);
  if (cell.h != kCodeColumn || !editor || !line || !editor->IsChanged()) return CEditCList::ExitTextField(cell);
  Str255 code;
  editor->GetPString(code, 6);
  // A row left without a code carries nothing: no list is forced on the user for it.
  if (code[0] == 0) {
    line->WTaxRate(code);
    return true;
  }
  CAdHocText* detached = ProtectCurrentCellFromDestruction();
  const bool checked = CheckTaxCode(detached, 0, 1, 1);
  UnprotectCurrentCell(detached);
  if (!checked) return false;
  editor->GetPString(code, 6);
  CTaxRate* rate = gTaxTab ? gTaxTab->GetTaxRateRec(code) : nullptr;
  if (!rate) return false;
  if (rate->RType() == kTaxCombined) {
    DisplayCoachTip(this, "Base taxes only");
    return false;
  }
  if (PToStd(code) == "*") {
    DisplayCoachTip(this, "'*' can't have tax");
    return false;
  }
  // The table's own spelling of the code.
  line->WTaxRate(rate->RCode(code));
  editor->SetTextPtr(reinterpret_cast<const char*>(code + 1), code[0]);
  for (int16_t column : {kNameColumn, kRateColumn, kTaxColumn}) RefreshCell(cell.v, column);
  return true;
}

int16_t CTaxOverride::Type(const LongPoint& cell) { return cell.h == kTaxColumn ? kCellPercent : kCellText; }

int16_t CTaxOverride::Format(const LongPoint& cell) { return cell.h == kTaxColumn ? kMoneyFormat : -1; }

int16_t CTaxOverride::Length_(const LongPoint& cell) {
  return cell.h == kCodeColumn ? 5 : CEditCList::Length_(cell);
}

bool CTaxOverride::IsEditable(const LongPoint& cell) {
  // A posted transaction's overrides are shown, never changed: it is not reposted here.
  if (readOnly) return false;
  if (cell.v < 0 || cell.v >= rows) return false;
  if (cell.h == kCodeColumn || cell.h == kTaxColumn) return true;
  return CEditCList::IsEditable(cell);
}

// ---- the window ----

CPane* CTaxOverrideForm::MakeListPane(int16_t item, int16_t flags) {
  if (item != kGrid) return CForm::MakeListPane(item, flags);
  grid = new CTaxOverride;
  return grid;
}

void CTaxOverrideForm::Setup(CObject* data) {
  auto* transaction = dynamic_cast<CTransaction*>(data);
  posted = transaction && transaction->IsPosted();
  auto* rows = new CXList;
  rows->IList();
  // From the table's last code to its first: the rows stand in reverse table order.
  for (int32_t n = gTaxTab ? gTaxTab->GetNumItems() : 0; n >= 1; --n) {
    CTaxRate* rate = gTaxTab->NthRate(n);
    if (!rate || (rate->scratchpad > -kNoTax && rate->scratchpad < kNoTax)) continue;
    CDetail* line = NewOverrideLine();
    Str255 code;
    line->WTax(rate->scratchpad);
    line->WTaxRate(rate->RCode(code));
    rows->Append(line);
  }
  embedded = new CEdList;
  if (!embedded->IEdList(this, kColumnList, kGrid, false, 0)) {
    embedded->Dispose();
    embedded = nullptr;
  }
  if (grid) {
    grid->readOnly = posted;
    grid->SetList(rows);
    grid->maxLines = CTaxOverride::kMostRows;
    listPane = grid;
  } else {
    rows->DisposeItems();
    rows->Dispose();
  }
  if (posted) {
    DisableItem(kCancel);
    DisableItem(kRemove);
    DisableItem(kAdd);
    DisableItem(kDelete);
  }
  CForm::Setup(data);
}

void CTaxOverrideForm::Before(CObject* data) {
  ItemHit(kGrid);
  CForm::Before(data);
  if (window) window->Select();
  if (grid && !posted) {
    grid->GoToNextCell();
    grid->GoToNextCell();
  }
}

void CTaxOverrideForm::ItemHit(int16_t item) {
  valid = 1;
  CForm::ItemHit(item);
  switch (item) {
    case kGrid:
      if (!grid) return;
      SetItemEnable(kAdd, !posted && grid->rows < CTaxOverride::kMostRows);
      SetItemEnable(kDelete, !posted && grid->ActiveCell().v >= 0 && grid->ActiveCell().v < grid->rows);
      if (embedded && embedded->grid) embedded->grid->SetFooterFloat(CTaxOverride::kTaxColumn, 1, grid->Total());
      return;
    case kAdd:
      if (!posted) DoCommand(kAddLineCommand);
      changed = 1;
      return;
    case kDelete:
      if (!posted) DoCommand(kDeleteLineCommand);
      changed = 1;
      return;
    case kRemove:
      if (posted) return;
      closed = TrnTaxOverride::kRemoveOverrides;
      HitCancel();
      return;
    default:
      return;
  }
}

void CTaxOverrideForm::DoCommand(int32_t command) {
  if (command == kAddLineCommand || command == kDeleteLineCommand) {
    if (grid && !posted) grid->DoCommand(command);
    return;
  }
  if (command == (kItemMessage | kCancel) && posted) return;
  CForm::DoCommand(command);
}

void CTaxOverrideForm::UpdateMenus() { CForm::UpdateMenus(); }

void CTaxOverrideForm::After() {
  // A posted transaction keeps what it has: nothing goes back to the entry window.
  if (!posted && gTaxTab && grid) {
    gTaxTab->ClearScratchpad();
    for (int32_t row = 0; row < grid->rows; ++row) {
      CDetail* line = OverrideLineAt(grid->lines, row);
      if (!line) continue;
      Str255 code;
      line->RTaxRate(code);
      if (code[0]) gTaxTab->Accumulate(code, line->RTax());
    }
    closed = TrnTaxOverride::kAccepted;
  }
  CForm::After();
}

void CTaxOverrideForm::Dispose() {
  lastClosed = closed;
  grid = nullptr;
  embedded = nullptr;
  CForm::Dispose();
}

TrnTaxOverride RunTaxOverride(CTransaction& transaction) {
  lastClosed = TrnTaxOverride::kCancelled;
  const bool accepted = ModalForm(new CTaxOverrideForm, CTaxOverrideForm::kForm, &transaction, nullptr);
  // A posted transaction's run is never an accepted one, whatever closed it.
  if (lastClosed == TrnTaxOverride::kAccepted && !accepted) return TrnTaxOverride::kCancelled;
  return lastClosed;
}

void InstallTaxOverride() {
  gTrnEntryHooks.overrideTax = [](CTrnForm*, CTransaction& transaction) { return RunTaxOverride(transaction); };
}
