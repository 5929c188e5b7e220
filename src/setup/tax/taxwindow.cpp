// The tax code window. Its layers follow the type: the accounts and rates of a plain code,
// or the sub-code grid of a combined one. A save writes the one record in a database
// transaction of its own; the list window that opened it undoes the lot on Cancel.
#include "setup/tax/taxwindow.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/document/sessionstate.h"
#include "app/windows/windowfactory.h"
#include "database/selection.h"
#include "database/tablefile.h"
#include "foundation/core/country.h"
#include "foundation/core/objects.h"
#include "foundation/text/numformat.h"
#include "foundation/text/pstring.h"
#include "framework/core/bartender.h"
#include "framework/forms/formtemplate.h"
#include "framework/forms/tooltip.h"
#include "framework/forms/xedittext.h"
#include "framework/forms/xpopup.h"
#include "framework/views/view.h"
#include "foundation/core/alerts.h"
#include "lists/checks/codechecks.h"
#include "lists/grid/edlist.h"
#include "lists/grid/gridembed.h"
#include "model/ledgers/taxrate.h"
#include "model/ledgers/taxtable.h"
#include "model/transactions/detail.h"
#include "platform/alert.h"
#include "posting/codes/coderecords.h"
#include "schema/schema.h"
#include "setup/tax/taxcombo.h"

namespace {

using W = CTaxRateEntry6;

// The layer of plain codes (types 1 and 2) and that of combined codes; the grid (30) is
// shown and hidden through its frame.
constexpr int16_t kPlainLayer[] = {13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 26, 27, 28, 29, 0};
// Zero ends the list. Items 8, 12, 37 and 38 are in neither layer, because ShowType shows them by
// a finer test than plain or combined.
constexpr int16_t kCombinedLayer[] = {31, 32, 33, 34, 35, 36, 0};

constexpr uint16_t kPaidSystem = TwoLetterCode("GP");
constexpr uint16_t kReceivedSystem = TwoLetterCode("GR");
constexpr tFilterID kPaidFilter = 26;
constexpr tFilterID kReceivedFilter = 25;
constexpr int16_t kRateFormat = 11;

constexpr const char* kOrderTip = "GST must precede sales taxes";
constexpr const char* kTooFewTip = "Must contain at least 2 valid tax codes";
constexpr const char* kOwnCodeTip = "A combined tax can't name itself as a sub-tax";
constexpr const char* kFormulaTip = "The sub-tax codes are too long together: they must fit 31 characters";
constexpr const char* kReadOnlyTip = "Read only mode: no changes made";

// Byte 0 of a Pascal string is its length, so the first test keeps an empty code from being read
// past its end.
bool StartsWithStar(ConstStringPtr code) { return code[0] >= 1 && code[1] == '*'; }

// The cast is unchecked. It holds because IForm makes the record for the tax rate file when the
// window has none.
CTaxRate* RateRecord(CRecord* record) { return static_cast<CTaxRate*>(record); }

// Rows count from 1. Null comes back for a missing list and for an item of another type, so
// callers test the result before using it.
const CSubTax* SubTaxLine(const CList* lines, int32_t index) {
  return lines ? dynamic_cast<const CSubTax*>(lines->NthItem(index)) : nullptr;
}

}  // namespace

// Rows A, B compounded and C not compounded give "A*B+C". The compound mark of the first row is
// ignored, since nothing stands before it to compound on. A null list gives an empty formula.
std::string TaxFormulaOfRows(const CList* lines) {
  std::string formula;
  const int32_t count = lines ? lines->GetNumItems() : 0;
  for (int32_t index = 1; index <= count; ++index) {
    const CSubTax* line = SubTaxLine(lines, index);
    if (!line) continue;
    if (index > 1) formula += line->compound ? '*' : '+';
    formula += PToStd(line->code);
  }
  return formula;
}

// An empty code counts as unused and is not searched for. The selection belongs to this function
// and is disposed of once its count has been read.
bool TaxCodeOnDetailLines(ConstStringPtr code) {
  if (code[0] == 0) return false;
  CSelection* lines = CSelection::New(kDetailFile, "tax code in use");
  if (!lines) return false;
  lines->Search(kSearchNew, CDetail::kTaxCode, kRelEqual, code);
  const bool used = lines->RecordsInSelection() > 0;
  lines->Dispose();
  return used;
}

// A selection or record that is already set is kept; otherwise both are made here and tied
// together before the base form starts. The record must be set by the time Before runs, which
// reads it without a test.
bool CTaxRateEntry6::IForm(int16_t formNumber, CObject* data, CBureaucrat* caller) {
  if (!selection) {
    selection = CSelection::New(kTaxRateFile, "tax code");
    selection->ClearSelection();
  }
  if (!record) {
    record = MakeNativeRecord(kTaxRateFile);
    record->IRecord(selection);
  }
  previousItem = kPrevious;
  nextItem = kNext;
  okItem = kOK;
  return CRForm::IForm(formNumber, data, caller);
}

// The grid item gets the type that the cast in Setup asks for; all other list items are left to
// the base.
CPane* CTaxRateEntry6::MakeListPane(int16_t item, int16_t flags) {
  if (item == kGrid) return new CTaxCombo;
  return CRForm::MakeListPane(item, flags);
}

// The tax table is read before the grid is embedded, because the grid borrows a pointer to it. The
// grid starts with an empty row list, which Before fills from the record.
void CTaxRateEntry6::Setup(CObject* data) {
  table = new CTaxTab;
  table->IList();
  table->ReadTaxRates();
  if ((gridEd = EmbedEditGrid(this, kGrid, CTaxCombo::kColumnList)))
    grid = dynamic_cast<CTaxCombo*>(gridEd->grid);
  if (grid) {
    auto* rows = new CList;
    rows->IList();
    grid->SetList(rows);
    grid->maxLines = kMostRows;
    grid->table = table;
  }
  DisableItem(kNoClicks);
  CRForm::Setup(data);
}

// The table is detached from the window and the grid first and freed last, so nothing that runs
// during the base's Dispose can reach a freed table. The pointer is held in a local so that no
// member is read once the base has disposed of the window.
void CTaxRateEntry6::Dispose() {
  CTaxTab* owned = table;
  table = nullptr;
  if (grid) grid->table = nullptr;
  grid = nullptr;
  gridEd = nullptr;
  CRForm::Dispose();
  if (owned) owned->DisposeAll();
}

// Loads the record, works out what may still be changed, fills the fields and the grid, then sends
// the hits that make the layers and buttons follow those values. The locks come from the stored
// code and type, so they are settled before the user can choose anything.
void CTaxRateEntry6::Before(CObject* data) {
  LoadRec();
  CTaxRate* rate = RateRecord(record);
  // A new or copied record starts without a code. ValidityCheck refuses an empty code, so a copy
  // has to be given one of its own before it can be saved.
  if (mode != kExistingMode) rate->WCode(reinterpret_cast<ConstStringPtr>("\0"));
  Str255 code;
  rate->RCode(code);
  starCode = StartsWithStar(code);
  SetItemEnable(kType, !starCode);
  SetItemEnable(kAllTax, !starCode);
  inUse = false;
  if (mode == kExistingMode) {
    if (rate->RType() != kTaxCombined) {
      // A plain code that is part of a combined one keeps both its type and its all-tax setting.
      // The detail lines are not searched in that case, as they would lock no more than the type.
      if (table && table->IsUsedByCombinedTax(code)) {
        DisableItem(kType);
        DisableItem(kAllTax);
      } else if (TaxCodeOnDetailLines(code)) {
        DisableItem(kType);
      }
    } else if (TaxCodeOnDetailLines(code)) {
      inUse = true;
      DisableItem(kAddRow);
      DisableItem(kDeleteRow);
      DisableItem(kType);
    }
  }
  if (grid) {
    grid->inUse = inUse;
    grid->addOnReturn = inUse ? 0 : 1;
  }
  SetItemVisibility(kInUseNote, inUse);
  struct Limit {
    int16_t item, chars;
  };
  for (const Limit& limit : {Limit{kCode, kCodeChars}, Limit{kName, kNameChars}, Limit{kPaidAccount, kAccountChars},
                             Limit{kRecAccount, kAccountChars}})
    if (auto* field = dynamic_cast<CXEditText*>(GetPane(limit.item, kItemEditText)))
      field->SetLengthLimit(limit.chars);
  if (auto* field = dynamic_cast<CXEditText*>(GetPane(kCode, kItemEditText))) field->SetMode(kCodeMode);
  for (int16_t item : {kPaidAccount, kRecAccount})
    if (auto* field = dynamic_cast<CXEditText*>(GetPane(item, kItemEditText)))
      field->SetMode(kEditUpperCase | kEditNoAt);
  for (int16_t item : {kRate1, kRate2})
    if (auto* field = dynamic_cast<CXEditText*>(GetPane(item, kItemEditText)))
      field->SetNumBounds(0, std::numeric_limits<double>::max());

  SetTextString(kCode, code);
  // With a code that begins with "*" these fields are closed as well as the type; the name is not
  // in the list and can still be changed.
  for (int16_t item : {kCode, kPaidAccount, kRecAccount, kRate1, kDate, kRate2}) SetItemEnable(item, !starCode);
  Str255 text;
  SetTextString(kPaidAccount, rate->RAccountEx(text));
  SetTextString(kRecAccount, rate->RAccountIn(text));
  SetTextString(kName, rate->RName(text));
  // An infinite rate is how After stores all tax, so it is shown as a blank field and not as a
  // number.
  if (std::isinf(rate->RRate1()))
    SetFieldString(kRate1, "");
  else
    SetFloat(kRate1, rate->RRate1());
  if (std::isinf(rate->RRate2()))
    SetFieldString(kRate2, "");
  else
    SetFloat(kRate2, rate->RRate2());
  SetDate(kDate, rate->RDate());

  tTaxType type = rate->RType();
  if (mode == kNewRecordMode) type = gCountryCode == kCountryUSA ? kTaxSales : kTaxValueAdded;
  if (mode == kExistingMode) DisableItem(kCode);
  // The menu items are numbered like the types, 1 to 3. The clamp keeps an odd stored value on the
  // menu: 0 selects item 1, and 5 selects item 3.
  SelectMenuItem(kType, int16_t(std::clamp<int>(type, kTaxValueAdded, kTaxCombined)));
  if (grid && grid->List()) {
    CList* rows = grid->List();
    // Rows left from an earlier load are removed first, or the new ones would be added below them.
    rows->DisposeItems();
    if (type == kTaxCombined) {
      Str255 sub;
      char op = 0;
      // Turns the stored formula back into rows, the reverse of TaxFormulaOfRows. GetNextSubTax
      // returns the position to go on from, and 0 ends the loop. The first row is never marked as
      // compounded.
      for (int16_t at = 1; (at = rate->GetNextSubTax(at, sub, op)) != 0;) {
        auto* row = new CSubTax;
        CopyPString(sub, row->code);
        row->compound = op == '*' && rows->GetNumItems() > 0;
        rows->Append(row);
      }
    }
    // The grid keeps its row count apart from the list, and GridChanged and the tabbing go by that
    // count, so it must be set whenever the list is refilled here.
    grid->rows = rows->GetNumItems();
    grid->ChangedListSize();
    grid->Refresh();
  }
  if (gCountryCode == kCountryUSA)
    if (auto* popup = dynamic_cast<CPopup*>(GetPane(kType))) popup->PDisableItem(kTaxValueAdded);

  ItemHit(kType);
  SetRadio(std::isinf(rate->RRate2()) ? kAllTax : kByDate);
  ItemHit(std::isinf(rate->RRate2()) ? kAllTax : kByDate);
  // The hits above set the changed mark, but filling the window is no change by the user, so it is
  // cleared after them.
  changed = 0;
  CRForm::Before(data);
}

// Sets the two layers first, then the items that depend on the exact type. The paid account shows
// for type 1, the sales note for type 2 and the in-use note for a locked type 3.
void CTaxRateEntry6::ShowType() {
  const int16_t type = ChosenType();
  const bool combined = type == kTaxCombined;
  SetLayerVisibility(kPlainLayer, !combined);
  SetLayerVisibility(kCombinedLayer, combined);
  SetItemVisibility(kPaidLabel, type == kTaxValueAdded);
  SetItemVisibility(kPaidAccount, type == kTaxValueAdded);
  SetItemVisibility(kSalesNote, type == kTaxSales);
  SetItemVisibility(kInUseNote, inUse && combined);
  // The grid shows and hides with its frame, header, footer and scroll pane.
  if (gridEd && !combined) gridEd->Hide();
  // Walks outwards from the grid and stops at its frame, so views that enclose the frame are not
  // touched.
  if (gridEd && grid && combined)
    for (CView* view = grid; view; view = view->GetEnclosure()) {
      view->Show();
      if (view == gridEd) break;
    }
  if (combined) ItemHit(kGrid);
}

// Closing the fields does not clear them, so going to all tax and back keeps what was typed. After
// ignores them while all tax is set.
void CTaxRateEntry6::ShowRateChoice() {
  const bool byDate = IsSet(kByDate);
  for (int16_t item : {kRate1, kDate, kRate2}) SetItemEnable(item, byDate && !starCode);
}

// Brings the row buttons and the combined rate up to date after any change to the rows. Cells
// count from 0, so with 3 rows the delete button needs an active row from 0 to 2.
void CTaxRateEntry6::GridChanged() {
  const int32_t rows = grid ? grid->rows : 0;
  SetItemEnable(kAddRow, !inUse && rows < kMostRows);
  SetItemEnable(kDeleteRow, !inUse && grid && grid->ActiveCell().v >= 0 && grid->ActiveCell().v < rows);
  // The rate is worked out for today and is a fraction, so 0.1 is passed on for display as 10.
  const double rate = table && grid ? CombinedRowsRate(*table, grid->List(), CurrentDate()) : 0;
  Str255 shown;
  NumberFormatter().FmtFtoP(kRateFormat, rate * 100, shown);
  SetTextString(kCombinedRate, shown);
}

// Validity is checked before the item is acted on. OK, Previous and Next do not count as changes,
// and they return without reaching the base's ItemHit.
void CTaxRateEntry6::ItemHit(int16_t item) {
  valid = 1;
  if (item != kOK && item != kPrevious && item != kNext) changed = 1;
  lastHitItem = item;
  ValidityCheck();
  switch (item) {
    case kOK: OKRecord(); return;
    case kPrevious: PreviousRecord(); return;
    case kNext: NextRecord(); return;
    case kType: ShowType(); break;
    case kAllTax:
    case kByDate: ShowRateChoice(); break;
    case kGrid: GridChanged(); break;
    case kAddRow:
    case kDeleteRow:
      // The check above saw the rows as they were. DoCommand changes them and calls ItemHit again
      // for the grid, which repeats the check on the new rows.
      DoCommand(item == kAddRow ? kAddRowCommand : kDeleteRowCommand);
      changed = 1;
      break;
    default: break;
  }
  CRForm::ItemHit(item);
}

// The lock on a combined code in use is kept here too, so a command that comes by another way than
// the buttons cannot change its rows. Both row commands end here and never reach the base.
void CTaxRateEntry6::DoCommand(int32_t command) {
  if (command == kAddRowCommand || command == kDeleteRowCommand) {
    if (!inUse && grid) grid->DoCommand(command);
    if (grid) ItemHit(kGrid);
    return;
  }
  CRForm::DoCommand(command);
}

// The base goes first, so that it cannot turn the two commands on again after they are disabled.
void CTaxRateEntry6::UpdateMenus() {
  CRForm::UpdateMenus();
  if (inUse && gBartender) {
    gBartender->DisableCmd(kAddRowCommand);
    gBartender->DisableCmd(kDeleteRowCommand);
  }
}

// For a combined code the tab goes on into the first cell of the grid, or adds a row when there is
// none. A locked grid is passed over and the base decides.
bool CTaxRateEntry6::TabbedOutOfLastField(int16_t focusClass) {
  if (ChosenType() == kTaxCombined && grid && !inUse) {
    if (grid->rows > 0)
      grid->GoToCell(LongPoint{0, CTaxCombo::kCodeColumn});
    else
      DoCommand(kAddRowCommand);
    return true;
  }
  return CRForm::TabbedOutOfLastField(focusClass);
}

bool CTaxRateEntry6::ExitTextField(int16_t item) {
  if (item != kPaidAccount && item != kRecAccount) return CRForm::ExitTextField(item);
  auto* field = dynamic_cast<CXEditText*>(GetPane(item, kItemEditText));
  if (!field) return CRForm::ExitTextField(item);
  // An untouched account that is filled in needs no check; an empty one is checked even when
  // nobody changed it.
  if (!GetFieldString(item).empty() && !field->IsChanged()) return CRForm::ExitTextField(item);
  const bool paid = item == kPaidAccount;
  const bool checked = CheckTypeAccount(field, short(paid ? kPaidSystem : kReceivedSystem), nullptr, 0,
                                        paid ? kPaidFilter : kReceivedFilter, nullptr, nullptr);
  // The window may be gone when the account check returns, so this is tested before any member is
  // used.
  if (Disposed(this)) return false;
  ValidityCheck();
  return checked;
}

bool CTaxRateEntry6::CodeHasForbiddenCharacters(const std::string& code) const {
  // A pasted code escapes the entry mode; these would break formulas and searches.
  return code.find_first_of("@\"'*+:;") != std::string::npos;
}

// Decides whether the record can be saved, stores that in valid and sets the buttons to match. The
// tests go from the code to the accounts to the rows, and once one has failed the later ones are
// skipped.
void CTaxRateEntry6::ValidityCheck() {
  const std::string code = GetFieldString(kCode);
  Str255 pcode;
  StdToP(code, pcode);
  bool ok = !code.empty();
  // An existing code cannot be edited and would be found in the table as itself, so these two
  // tests are for new and copied codes.
  if (ok && mode != kExistingMode) {
    if (CodeHasForbiddenCharacters(code) || (table && table->GetTaxRateRec(pcode))) ok = false;
  }
  const int16_t type = ChosenType();
  // A star code is let through without accounts, because its account fields are closed and nobody
  // could fill them in.
  if (ok && type == kTaxValueAdded && !starCode)
    ok = !GetFieldString(kRecAccount).empty() && !GetFieldString(kPaidAccount).empty();
  if (ok && type == kTaxSales) ok = !GetFieldString(kRecAccount).empty();
  if (ok && type == kTaxCombined) {
    const CList* rows = grid ? grid->List() : nullptr;
    const int32_t count = rows ? rows->GetNumItems() : 0;
    // At most two value added codes may stand in the rows, all before any other. Two value added
    // and then a sales tax pass; value added, sales tax, value added fails at the third row with
    // the order tip.
    ok = count >= 2;
    bool otherSeen = false;
    int32_t valueAdded = 0;
    for (int32_t index = 1; ok && index <= count; ++index) {
      const CSubTax* row = SubTaxLine(rows, index);
      if (!row) continue;
      if (MatchPStrings(row->code, pcode) == 0) {
        // Made combined, the code would take part in itself.
        DisplayCoachTip(grid, kOwnCodeTip);
        ok = false;
        break;
      }
      const CTaxRate* rate = table ? table->GetTaxRateRec(row->code) : nullptr;
      // A code that is not in the table counts as another tax here. After is the one that refuses
      // it.
      const bool plainValueAdded = rate && rate->RType() != kTaxSales && rate->RType() != kTaxCombined;
      if (!plainValueAdded) {
        otherSeen = true;
      } else if (otherSeen) {
        DisplayCoachTip(grid, kOrderTip);
        ok = false;
      } else if (++valueAdded > 2) {
        ok = false;
      }
    }
  }
  valid = ok ? 1 : 0;
  ButtonHighlighting(kPrevious, kNext, kOK);
}

// Everything that can refuse the save is tested before the record's fields are written. The fields
// are then filled in memory and saved in one transaction, and the window's table is read again.
void CTaxRateEntry6::After() {
  if (readOnly) {
    DisplayCoachTip(GetPane(kOK), kReadOnlyTip);
    return;
  }
  CTaxRate* rate = RateRecord(record);
  const int16_t type = ChosenType();
  std::string formula;
  if (type == kTaxCombined) {
    const CList* rows = grid ? grid->List() : nullptr;
    const int32_t count = rows ? rows->GetNumItems() : 0;
    // ValidityCheck lets unknown codes pass, so each row is looked up here; a single one that is
    // missing stops the save.
    bool known = count >= 2;
    for (int32_t index = 1; known && index <= count; ++index) {
      const CSubTax* row = SubTaxLine(rows, index);
      known = row && table && table->GetTaxRateRec(row->code);
    }
    if (!known) {
      platform::Beep();
      DisplayCoachTip(grid, kTooFewTip);
      valid = 0;
      return;
    }
    // The rows may have changed since the last check: the order and the window's own code.
    ValidityCheck();
    if (!valid) return;
    formula = TaxFormulaOfRows(rows);
    // The field holds 31 characters: a longer formula is refused, never cut.
    if (formula.size() > size_t(kFormulaChars)) {
      platform::Beep();
      DisplayCoachTip(grid, kFormulaTip);
      valid = 0;
      return;
    }
  }
  Str255 text;
  rate->WType(tTaxType(type));
  StdToP(GetFieldString(kCode).substr(0, size_t(kCodeChars)), text);
  rate->WCode(text);
  StdToP(GetFieldString(kPaidAccount), text);
  rate->WAccountEx(text);
  StdToP(GetFieldString(kRecAccount), text);
  rate->WAccountIn(text);
  StdToP(GetFieldString(kName), text);
  rate->WName(text);
  rate->WDate(GetDate(kDate));
  if (IsSet(kAllTax)) {
    rate->WRate1(std::numeric_limits<double>::infinity());
    rate->WRate2(std::numeric_limits<double>::infinity());
  } else {
    // A blank rate is saved as 0, so it cannot be taken for all tax when the record is loaded
    // again.
    rate->WRate1(GetFieldString(kRate1).empty() ? 0 : GetFloat(kRate1));
    rate->WRate2(GetFieldString(kRate2).empty() ? 0 : GetFloat(kRate2));
  }
  // A plain code has an empty formula here, which clears the parts of a code that used to be
  // combined.
  StdToP(formula, text);
  rate->WCombination(text);

  // Asked before the write, because the answer is still needed afterwards for the failure path and
  // for the notice to other windows.
  const bool added = rate->IsNew();
  std::string why;
  if (!RunAbortable(added ? kTransAddRecord : kTransModifyRecord, [&](std::string&) {
        rate->Write();
        return true;
      }, &why)) {
    // Reading the record again drops the values set above, so memory matches the database. A new
    // record has nothing stored to go back to.
    if (!added) rate->Read();
    SimpleAlert("The tax code could not be saved", why.c_str());
    valid = 0;
    return;
  }
  // Without this the duplicate test and the row look-ups would go on using the rates from before
  // the save.
  if (table) table->ReadTaxRates();
  changed = 0;
  // CForm's version is called directly, past CRForm's, as the record has already been written by
  // the transaction above.
  CForm::After();
  if (added) NotifyRecordAdded(selection->RecordNumber(), record);
  SendClosingMessage();
}

void InstallTaxWindow() {
  RegisterClassMaker(CTaxRateEntry6::kClass, [] { return static_cast<CObject*>(new CTaxRateEntry6); });
}
