// The detail-line grid's navigation and commands: opening a cell's editor with its side
// button, code-entry modes and validation list; Tab and Return between cells and lines;
// adding, deleting, splitting and merging lines; zooming into the record a cell names;
// and sorting and moving lines together with their descriptions.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "app/document/appdata.h"
#include "app/document/docfile.h"
#include "app/document/globals.h"
#include "app/document/sessionstate.h"
#include "app/shell/commandstrings.h"
#include "app/shell/shellhelpers.h"
#include "database/fssearch.h"
#include "database/selection.h"
#include "foundation/core/alerts.h"
#include "foundation/core/log.h"
#include "foundation/text/pstring.h"
#include "foundation/core/waitcursor.h"
#include "framework/core/bartender.h"
#include "framework/core/contextmenu.h"
#include "framework/core/machineevent.h"
#include "framework/forms/form.h"
#include "framework/forms/formtemplate.h"
#include "framework/forms/modal.h"
#include "framework/forms/smalldialogs.h"
#include "framework/forms/tooltip.h"
#include "framework/views/window.h"
#include "lists/complete/autocomplete.h"
#include "lists/complete/autofill.h"
#include "lists/grid/adhoctext.h"
#include "lists/grid/edlist.h"
#include "lists/validation/validation.h"
#include "model/transactions/detail.h"
#include "model/records/record.h"
#include "model/records/stringspace.h"
#include "model/records/subfile.h"
#include "model/transactions/transaction.h"
#include "model/transactions/transactiontypes.h"
#include "schema/schema.h"
#include "transactions/entry/trndetails.h"

namespace {

using D = CDetail;

constexpr int16_t kViewAccounts = 74;
constexpr int16_t kViewJobs = 84;
constexpr int16_t kViewProducts = 91;
constexpr int16_t kCustomiseValidation = 127;
constexpr int16_t kAccountFormClass = 0, kAccountForm = 3114;
constexpr int16_t kJobFormClass = 10, kJobForm = 8637;
constexpr int16_t kProductFormClass = 9, kProductForm = 17528;
constexpr int16_t kTextWindowForm = 18955;
constexpr int16_t kRecordCodeField = 4;
// The stock location cell carries this number as its list, so GetActiveCellPropertyInfo shows its
// custom validation as off.
constexpr int16_t kNoValidationList = kStockLocationKey;
// Item hits of the form: lines added or removed, the sums changed, a sale's line changed.
constexpr int16_t kLinesHit = 3, kSumsHit = 47, kSaleLineHit = 50;
constexpr const char* kDetailLineNoun = "Detail Line";

// Validation list numbers: the base of each kind of cell, plus a per-type offset.
int16_t TypeOffset(uint16_t type) {
  // The offset is added to a base number in EnterTextField: a purchase order's item code uses
  // 18736 + 6 = 18742. Stored validations are found by that sum, so changing an offset would
  // attach them to another type's cells.
  if (type == kCI) return 2;
  if (type == kCR) return 1;
  if (type == kDI) return 3;
  if (type == kJN) return 4;
  if (type == kPO) return 6;
  if (type == kQU) return 7;
  if (type == kSO) return 5;
  return 0;
}

bool IsSaleType(uint16_t type) { return type == kCR || type == kDI || type == kQU || type == kSO; }

// The records of the table whose code is the text; null for an empty text.
CSelection* RecordsCoded(int16_t table, const std::string& code) {
  // The caller owns the selection and must dispose of it or hand it on. It may hold no record, or
  // several when a code is not unique, so callers count them first.
  if (code.empty()) return nullptr;
  CSelection* selection = CSelection::New(table, "detail zoom");
  if (!selection) return nullptr;
  Str255 value;
  StdToP(code, value);
  selection->Search(kSearchNew, kRecordCodeField, kRelEqual, static_cast<unsigned char*>(value));
  return selection;
}

// The colour (0 to 7) of the one record of the table coded so; 0 for none.
int16_t ColourOfCoded(int16_t table, const std::string& code) {
  CSelection* selection = RecordsCoded(table, code);
  if (!selection) return 0;
  int16_t colour = 0;
  // A code shared by several records gives no colour, like one that matches none.
  if (selection->RecordsInSelection() == 1) {
    CRecord* record = MakeNativeRecord(table);
    record->IRecord(selection);
    if (record->ReadAtIndex(0)) colour = std::clamp<int16_t>(record->RColour(), 0, 7);
    record->Dispose();
  }
  selection->Dispose();
  return colour;
}

}  // namespace

// ---- the salesperson's grid ----

void CBaseDetails::GoToNextCell() {
  if (rows <= 0) return;
  const int32_t row = activeCell.v >= 0 ? activeCell.v : 0;
  // Without an active cell the search starts before the first column, so that column 0 can be
  // found too.
  const int32_t column = activeCell.v >= 0 ? activeCell.h : -1;
  if (NextEditable(LongPoint{row, column}) >= 0 || row + 1 < rows || activeCell.v < 0 ||
      gGlobals.app.tabAlwaysWraps) {
    CEditCList::GoToNextCell();
    return;
  }
  // Tab from the last editable cell of the last line adds a line.
  DoCommand(kAddLineCommand);
}

// ---- opening a cell ----

void CEditTrnDetails::GoToCell(const LongPoint& cell, uint8_t flag) {
  // Opening a cell first leaves the current one, and the checks run then may themselves ask for
  // another cell. Such a nested call only notes its target; the outer call opens it once its own
  // OpenCell has returned, so cells are never opened inside one another.
  if (moveGuard) {
    pendingCell = cell;
    return;
  }
  moveGuard = 1;
  LongPoint target = cell;
  CForm* form = gridForm;
  if (form) DetectDisposal(form);
  // Each pass opens one cell and then looks for a target noted meanwhile. The limit stops two
  // cells that keep sending the user to each other.
  for (int moves = 0; moves < 8; ++moves) {
    pendingCell = kNoCell;
    OpenCell(target, flag);
    // The grid goes with its form, so not even moveGuard may be reset after this.
    if (form && Disposed(form)) return;
    if (pendingCell.v == kNoCell.v && pendingCell.h == kNoCell.h) break;
    target = pendingCell;
  }
  moveGuard = 0;
  gridFlags &= uint16_t(~kGridMovingToCell);
}

void CEditTrnDetails::TweakTemplate(int16_t row, int16_t column, tTemplate* entry) {
  CBaseDetails::TweakTemplate(row, column, entry);
  // The template's text is read for keywords: a cell's own text never goes there.
  StdToP(IsDescriptionCell(LongPoint{row, column}) ? "<ARTN>" : "", entry->text);
}

void CEditTrnDetails::OpenCell(const LongPoint& cell, uint8_t) {
  CForm* form = gridForm;
  if (cell.h >= 0) gridFlags |= kGridMovingToCell;
  // The cell being edited must agree to be left before anything else happens. If it refuses, or
  // its checks close the form, the new cell is not opened.
  if (auto* current = dynamic_cast<CXEditText*>(gEditText); current && current->SameWindowAs(this)) {
    const bool left = current->Exit();
    if ((form && Disposed(form)) || !left) return;
  }
  // Tested only after the old cell was left, because its exit may have added or removed lines and
  // so changed rows.
  if (!ReallyVisible() || cell.v < 0 || cell.v >= rows || cell.h < 0 || cell.h >= columns) return;
  // Cleared before IsEditable and read again for the editor's mode below, so bits raised while the
  // cell is being judged reach the editor. Moving this line after the call would lose them.
  perCellMode = 0;
  decidingCell = 1;
  const bool editable = IsEditable(cell);
  decidingCell = 0;
  if (!editable) {
    // A cell that can't be edited leaves the grid itself as the form's target, so commands still
    // arrive here.
    if (form) form->target = this;
    return;
  }
  activeCell = cell;
  const int16_t column = int16_t(cell.h);
  const int16_t field = ColumnToField(column);
  const bool description = IsDescriptionCell(cell);
  auto* editor = NewCellEditor(cell, kCellText);
  if (Type(cell) == kCellPercent) Range(cell, &editor->minimum, &editor->maximum);

  uint32_t mode = cellMode | perCellMode | kCellPlainEdit;
  const bool arrow = itemLayout ? (field == D::kAccount || field == D::kDescription || field == D::kStockCode ||
                                   field == D::kJobCode)
                                : (column == 0 || description);
  if (arrow) mode |= kEditSideButton;
  if (field == D::kSerialNumber) mode |= kEditSideButton | kEditSplitButton;
  if (description) mode |= kCellOptionReturnBreaks;
  editor->SetMode(mode);

  const std::string text = description ? Description(cell.v) : GetString(cell.v, column);
  // A description longer than the cell's length stays whole in its editor.
  editor->SetLengthLimit(description ? std::max<int32_t>(Length_(cell), int32_t(text.size())) : Length_(cell));
  editor->SetTextPtr(text.data(), text.size());
  // Filling the editor must not count as typing, or the exit checks would run for a cell that was
  // only visited.
  editor->SetChanged(false);
  // DescriptionProtocol compares the text with this on leaving and writes it back only when it
  // differs.
  if (description) enteredDescription = text;

  const uint16_t type = ShortType();
  Str255 code;
  if (CDetail* line = DetailAt(cell.v)) {
    if (itemLayout && field == D::kStockCode) {
      line->RStockCode(code);
      editor->SetArrowColour(ColourOfCoded(kProductFile, PToStd(code)));
    } else if (field == D::kJobCode && type != kJN) {
      line->RJobCode(code);
      editor->SetArrowColour(ColourOfCoded(kJobFile, PToStd(code)));
    } else if (!itemLayout && column == 0) {
      line->RAccount(code);
      editor->SetArrowColour(ColourOfCoded(kAccountFile, PToStd(code)));
    }
  }

  editor->Enter();
  if (form && Disposed(form)) return;
  // Entering may already have moved the user elsewhere, so the editor is used further only while
  // it is still the current one.
  if (gEditText == editor) {
    cellChanged = 0;
    const bool emptyCode = editor->GetString().empty() &&
                           ((itemLayout && field == D::kStockCode) || (!itemLayout && column == 0));
    // An empty code counts as changed, because the exit of an unchanged cell skips its checks.
    // Leaving the cell then runs the code check.
    if (emptyCode) editor->SetChanged(true);
    if (form) form->target = editor;
    editor->BecomeGopher();
  }
  RefreshCell(cell);
}

void CEditTrnDetails::EnterTextField(const LongPoint& cell) {
  CAdHocText* editor = CurrentEditor();
  const int16_t column = int16_t(cell.h);
  const int16_t field = ColumnToField(column);
  const uint16_t type = ShortType();
  const uint32_t base = cellMode | perCellMode;
  const int16_t offset = TypeOffset(type);
  if (editor) {
    if (itemLayout) {
      if (field == D::kTaxCode || field == D::kStockCode) editor->SetMode(editor->GetMode() | base | kCellCodeEntry);
      if (field == D::kJobCode) editor->SetMode(editor->GetMode() | base | kCellJobEntry);
      // Each kind of cell has a base number and each transaction type an offset, so a sales
      // order's item codes use 18736 + 5 = 18741, apart from those of other types.
      if (field == D::kStockCode) editor->validationList = int16_t(18736 + offset);
      if (field == D::kJobCode) editor->validationList = int16_t(18992 + offset);
      if (field == D::kStockLocation) editor->validationList = kStockLocationKey;
    } else {
      if (field == D::kJobCode) {
        editor->SetMode(editor->GetMode() | base | kCellJobEntry);
        editor->validationList = int16_t(18992 + offset);
      }
      if (field == D::kTaxCode && type != kJN) editor->SetMode(editor->GetMode() | base | kCellCodeEntry);
      if (column == 0) {
        editor->SetMode(editor->GetMode() | base | kCellCodeEntry);
        editor->validationList = int16_t(16688 + offset);
      }
    }
  }
  // The first line of an account layout starts with the whole of the transaction.
  if (!itemLayout && cell.v == 0 && column == 0) {
    if (CDetail* line = DetailAt(0)) {
      Str255 account;
      line->RAccDept(account);
      // Only a line with neither account nor amount is filled in, so coming back to the first line
      // never overwrites what was entered.
      if (account[0] == 0 && std::fabs(line->RGross()) <= 0.0001 && owner) {
        line->WGross(owner->TransGross());
        // The transaction's total includes tax, so the tax is taken out of the gross instead of
        // being added to it.
        if (type != kJN) RecalcTax(line, 0, true, owner->TransDate());
        for (int16_t c = 3; c <= 6; ++c) RefreshCell(0, c);
      }
    }
  }
  if (type == kJN && (field == D::kDebit || field == D::kCredit) && cell.v == rows - 1 && owner) {
    double debits = 0, credits = 0;
    owner->JournalTotals(&debits, &credits);
    // Debits of 100 against credits of 80 give a difference of -20, so the tip asks for a credit
    // of 20.00. It appears only in the last line, where the balancing amount is entered.
    if (std::fabs(debits - credits) > 0.0001) {
      char tip[128];
      std::snprintf(tip, sizeof tip, "This journal requires a %s of %1.2f to balance",
                    credits - debits < 0 ? "credit" : "debit", std::fabs(credits - debits));
      DisplayCoachTip(this, tip);
    }
  }
  if (owner) {
    owner->GridItemHit(itemNumber);
    if (IsSaleType(type)) owner->GridItemHit(kSaleLineHit);
  }
}

void CEditTrnDetails::ItemHit(const LongPoint& cell) {
  CAdHocText* editor = CurrentEditor();
  const int16_t field = ColumnToField(int16_t(cell.h));
  const uint16_t type = ShortType();
  if (editor) {
    if (itemLayout && field == D::kStockCode) {
      // Buying types offer only products marked as bought and sale types those marked as sold;
      // other types, such as journals, see them all.
      const char* filter = type == kCI || type == kCP || type == kPO ? "B=Y" : IsSaleType(type) ? "S=Y" : "";
      AutoFill(editor, gProducts, 0, filter);
      editor->SetArrowColour(ColourOfCoded(kProductFile, editor->GetString()));
    } else if (!itemLayout && cell.h == 0) {
      AutoFillAcctOrAccDept(editor, 0);
      // The cell may hold account and department joined by a hyphen, but only the account is
      // looked up: 200-10 becomes 200. Without a hyphen the whole text is used.
      editor->SetArrowColour(ColourOfCoded(kAccountFile, editor->GetString().substr(0, editor->GetString().find('-'))));
    }
    if (field == D::kJobCode) {
      AutoFill(editor, gJobs, 0, "");
      editor->SetArrowColour(ColourOfCoded(kJobFile, editor->GetString()));
    }
    if (field == D::kStockLocation) AutoFillCustom(editor);
    if (field == D::kDescription) AutoFillHistory(editor, -3, GetHistoryTypeFilter(int16_t(type)));
  }
  if (owner) owner->GridItemHit(itemNumber);
}

// ---- keys ----

void CEditTrnDetails::DoKeyDown(int key, CMachineEvent* event) {
  if (key != kReturnChar) {
    CBaseDetails::DoKeyDown(key, event);
    return;
  }
  if (rows <= 0) return;
  CForm* form = gridForm;
  if (form) DetectDisposal(form);
  // The checks of the cell come first, and they may close the form; the row is read only after
  // that.
  PrepareToExitCell(activeCell);
  if (form && Disposed(form)) return;
  const int32_t row = activeCell.v;
  if (addOnReturn && row == rows - 1) {
    const int32_t before = rows;
    if (!EndCellEdit() || (form && Disposed(form))) return;
    // Ending the edit may have added a line already. Comparing the count avoids adding a second
    // one for a single Return.
    if (rows == before) DoCommand(kAddLineCommand);
    return;
  }
  if (row >= 0 && row + 1 < rows) {
    const LongPoint start{row + 1, 0};
    // NextEditable looks beyond the column it is given, so column 0 is tested by itself first. A
    // line with no editable cell leaves the user where they are.
    const int16_t first = IsEditable(start) ? 0 : NextEditable(start);
    if (first >= 0) {
      GoToCell(LongPoint{row + 1, first});
      if (form && Disposed(form)) return;
      ScrollToSelection();
    }
    return;
  }
  if (!addOnReturn) EndOfList();
}

// ---- commands ----

bool CEditTrnDetails::DescriptionProtocol(int32_t command) {
  // Handles the messages of a description cell's editor itself, so that the text goes through
  // StoreDescription. Entering messages, ordinary commands and other cells answer false, and
  // DoCommand carries on with them. True means nothing more is to be done, even when the exit was
  // refused or the form has closed.
  if (command <= 0 || !(command & kItemMessage) || (command & kItemEntering)) return false;
  if (activeCell.h < 0 || !IsDescriptionCell(activeCell)) return false;
  CForm* form = gridForm;
  CAdHocText* editor = CurrentEditor();
  const LongPoint cell = activeCell;
  if (!(command & kItemLeaving)) {
    // While the user is still typing, each hit stores the text at once, before ItemHit offers its
    // completion.
    if (editor) StoreDescription(cell.v, editor->GetString());
    ItemHit(cell);
    return true;
  }
  const bool listening = ScriptsListen() && rows > 0;
  if (listening && gFormScriptHooks.validateCell) {
    // The editor is held aside while the script runs and is put back before the answer is acted
    // on, unless the form has gone meanwhile.
    CAdHocText* detached = ProtectCurrentCellFromDestruction();
    const std::string text = detached ? detached->GetString() : Description(cell.v);
    if (form) DetectDisposal(form);
    const bool accepted = gFormScriptHooks.validateCell(form, this, cell.v, int16_t(cell.h), text);
    if (form && Disposed(form)) return true;
    UnprotectCurrentCell(detached);
    if (!accepted) {
      // The refusal reaches the editor's Exit through this status, so OpenCell and others that
      // leave the cell see it as not left.
      CXEditText::SetExitStatus(false);
      return true;
    }
  }
  if (form) DetectDisposal(form);
  const bool accepted = ExitTextField(cell);
  if (form && Disposed(form)) return true;
  CXEditText::SetExitStatus(accepted);
  if (!accepted) return true;
  editor = CurrentEditor();
  // Only a changed text is written back: an untouched one stays as it was stored.
  if (editor && cell.v < rows) {
    const std::string text = editor->GetString();
    if (text != enteredDescription) StoreDescription(cell.v, text);
  }
  // The cell is given up only after all the checks have accepted it, and before the script is
  // told, so the script finds no cell open.
  activeCell = kNoCell;
  CBureaucrat::BecomeGopher();
  if (form) form->target = this;
  if (listening && gFormScriptHooks.exitedCell) {
    const std::string text = cell.v < rows ? Description(cell.v) : std::string();
    // Comes last because a script may close the form: nothing after it touches the grid. The text
    // is read back from the line, so the script sees what was stored.
    gFormScriptHooks.exitedCell(form, this, cell.v, int16_t(cell.h), text);
  }
  return true;
}

void CEditTrnDetails::DoCommand(int32_t command) {
  if (DescriptionProtocol(command)) return;
  switch (command) {
    case kAddLineCommand:
      if (cellMode & kCellReadOnly) {
        // Never a new line here, so never back to this command from the last cell.
        CEditCList::GoToNextCell();
        return;
      }
      CBaseDetails::DoCommand(command);
      return;
    case kZoomCellCommand:
      ZoomCell();
      return;
    case kTaxExclusiveCommand:
      MakeCurrentLineTaxExlusive();
      return;
    case kSplitOrderLineCommand: {
      CDetail* line = DetailAt(activeCell.v);
      // The line is split at its stock quantity. Without a line or an owner, or when the owner
      // refuses, the user only hears a beep.
      if (!line || !owner || !owner->SplitOrderLine(activeCell.v, line->RStockQty())) SysBeep(1);
      return;
    }
    case kMergeOrderLinesCommand:
      // Merging joins the line with the one below it, so the last line has nothing to merge with.
      if (activeCell.v < 0 || activeCell.v >= rows - 1 || !owner || !owner->MergeOrderLines(activeCell.v)) SysBeep(1);
      return;
    default:
      CBaseDetails::DoCommand(command);
  }
}

void CEditTrnDetails::ZoomCell() {
  CAdHocText* editor = CurrentEditor();
  if (activeCell.h < 0 || !editor) {
    // With no cell open the command belongs to the form.
    if (gridForm) gridForm->DoCommand(kZoomCellCommand);
    return;
  }
  const LongPoint cell = activeCell;
  const int16_t field = ColumnToField(int16_t(cell.h));
  const bool description = IsDescriptionCell(cell);
  const std::string text = editor->GetString();
  if (!description && field != D::kSerialNumber && text.empty()) {
    // As if tabbed into: leaving runs the code check and its choice list.
    editor->SetChanged(true);
    gTabbed = true;
    GoToCell(cell);
    gTabbed = false;
    return;
  }
  const auto drill = [&](tPrivilege privilege, int16_t table, const std::string& code, int16_t formClass,
                         int16_t form) {
    if (!Permitted(privilege, true)) return;
    CSelection* found = RecordsCoded(table, code);
    if (found && found->RecordsInSelection() == 1) {
      // The drill-down takes over the selection, so it is disposed of below only when it was not
      // handed on.
      DoDrillDown(gridForm, nullptr, formClass, form, found, "");
      return;
    }
    if (found) found->Dispose();
    SysBeep(10);
  };
  if ((!itemLayout && cell.h == 7) || field == D::kJobCode) {
    drill(kViewJobs, kJobFile, text, kJobFormClass, kJobForm);
    return;
  }
  if (!itemLayout && cell.h == 0) {
    drill(kViewAccounts, kAccountFile, text.substr(0, text.find('-')), kAccountFormClass, kAccountForm);
    return;
  }
  if (itemLayout && field == D::kStockCode) {
    drill(kViewProducts, kProductFile, text, kProductFormClass, kProductForm);
    return;
  }
  if (description) {
    EditDescriptionInWindow();
    return;
  }
  if (field == D::kSerialNumber) {
    CDetail* line = DetailAt(cell.v);
    // The serial number cell's button splits the line instead of opening a record, and works on an
    // empty cell too.
    if (!line || !owner || !owner->SplitOrderLine(cell.v, line->RStockQty())) SysBeep(1);
    return;
  }
  CBaseDetails::DoCommand(kZoomCellCommand);
}

void CEditTrnDetails::EditDescriptionInWindow() {
  CAdHocText* editor = CurrentEditor();
  if (!editor) return;
  const LongPoint cell = activeCell;
  TextRecord record;
  // The text is copied out of the editor before the editor is dropped, and the window works on
  // that copy. The cell is closed meanwhile, so nothing can write older text over the result.
  record.text = editor->GetString();
  editor->GetSelect(record.selStart, record.selEnd);
  // Kept apart from the record, which the window can change, so the cell reopens with the
  // selection it had before.
  const int32_t selStart = record.selStart, selEnd = record.selEnd;
  DropCellEditor();
  activeCell = kNoCell;
  CForm* form = gridForm;
  if (form) DetectDisposal(form);
  if (ModalForm(new CTextWindow, kTextWindowForm, &record, form)) {
    StoreDescription(cell.v, record.text);
    if (owner) owner->MarkChanged();
  }
  if (form && Disposed(form)) return;
  // Reopened after a cancel as well, since the editor was dropped before the window was shown.
  GoToCell(cell);
  if (CAdHocText* reopened = CurrentEditor()) reopened->SetSelect(selStart, selEnd);
}

void CEditTrnDetails::UpdateMenus() {
  const uint16_t type = ShortType();
  const bool orders = type == kPO || type == kSO || type == kQU;
  const bool activeRow = activeCell.v >= 0 && activeCell.v < rows;
  if (IsEnabled() && ReallyVisible() && !(cellMode & kCellReadOnly) && gBartender) {
    gBartender->EnableCmd(kAddLineCommand);
    if (rows > 0 && activeRow) gBartender->EnableCmd(kDeleteLineCommand);
    // Splitting needs an active line; merging also needs one below it, so it stays disabled on the
    // last line.
    if (orders && activeRow) {
      gBartender->EnableCmd(kSplitOrderLineCommand);
      if (activeCell.v < rows - 1) gBartender->EnableCmd(kMergeOrderLinesCommand);
    }
  }
  CEditList::UpdateMenus();
  Str255 noun;
  StdToP(kDetailLineNoun, noun);
  AdjustEditMenu(noun, false);
}

void CEditTrnDetails::AddContextualCommands(CContextMenu* menu) {
  const uint16_t type = ShortType();
  if (type == kPO || type == kSO || type == kQU) {
    menu->AddMenuBarCommand(kSplitOrderLineCommand);
    menu->AddMenuBarCommand(kMergeOrderLinesCommand);
    menu->AddMenuBarCommand(0);
  }
  CBaseDetails::AddContextualCommands(menu);
}

// ---- validation lists of cells ----

bool CEditTrnDetails::GetActiveCellPropertyInfo(std::string* names, std::vector<bool>* on) {
  CAdHocText* editor = CurrentEditor();
  if (!editor) return false;
  *names = "Custom Validation...;No Validation";
  on->assign(1, editor->validationList != kNoValidationList && HasValidation(editor->validationList));
  return true;
}

void CEditTrnDetails::ActiveCellPropertyChanged(int16_t, bool on) {
  if (!Permitted(kCustomiseValidation, true)) return;
  CAdHocText* editor = CurrentEditor();
  if (!editor) return;
  // Read now, because the editor is gone once the cell has been left and the number is still
  // needed to store the definition.
  const int16_t list = editor->validationList;
  if (!on) {
    StoreValidationDefinition(list, "", 0);
    return;
  }
  const LongPoint cell = activeCell;
  CForm* form = gridForm;
  if (form) DetectDisposal(form);
  // Cell and form must both survive the exit: a value the present checks refuse has to be
  // corrected before the rule can be changed.
  if (!editor->Exit() || (form && Disposed(form))) return;
  Str255 spec;
  int16_t option = 0;
  LoadValidationDefinition(list, spec, &option);
  uint8_t recheck = uint8_t(option);
  if (EditValidationSpec(spec, 1, recheck)) StoreValidationDefinition(list, PToStd(spec), recheck);
  if (form && Disposed(form)) return;
  GoToCell(cell);
  // Marked as changed so that leaving the cell tests its value against the new definition, even if
  // the user types nothing.
  if (CAdHocText* reopened = CurrentEditor()) reopened->SetChanged(true);
}

// ---- deleting, sorting and moving lines ----

void CEditTrnDetails::DeleteLine(int32_t row) {
  CDetail* line = DetailAt(row);
  if (!line) {
    ConsoleOutput("[ERROR] delete of line %d, which does not exist", int(row + 1));
    return;
  }
  const uint16_t type = ShortType();
  // An order line with a quantity already shipped or received must stay, or the order would lose
  // the record of it.
  if ((type == kPO || type == kSO || type == kQU) && line->RPrevShipQty() != 0) {
    DisplayCoachTip(this, "Can't delete a processed or partially processed line item");
    return;
  }
  const LongPoint active = activeCell;
  if (CAdHocText* editor = CurrentEditor(); editor && active.v == row) {
    // The line goes: its cell's exit tests have nothing left to judge.
    if (Type(active) != kCellPercent) editor->SetTextPtr("", 0);
    editor->SetChanged(false);
  }
  // Removing a line moves those below it up by one, so an editor at or below the row would belong
  // to the wrong line. One further up stays open.
  if (CurrentEditor() && active.v >= row) {
    DropCellEditor();
    activeCell = kNoCell;
  }
  // The line leaves the list before it is disposed of, and rows is then read back from the list,
  // because everything that follows relies on the new count.
  lines->Remove(line);
  line->Dispose();
  rows = lines->GetNumItems();
  if (CTransaction* transaction = owner ? owner->Transaction() : nullptr; transaction && transaction->StringSpace())
    transaction->StringSpace()->RemoveLine(kDetailFile, int16_t(row + 1));
  ChangedListSize();
  // The user returns to the same row, which now holds the next line, or to the new last line when
  // the last one was deleted. Opening the cell may close the window, so that is tested before
  // drawing.
  if (rows > 0 && active.v >= 0 && activeCell.v < 0) {
    LongPoint next = active;
    if (next.v >= rows) next.v = rows - 1;
    GoToCell(next);
    if (WindowGone()) return;
  }
  // Runs one row past the new count, to clear the place where the last line used to be drawn.
  for (int32_t r = row; r <= rows; ++r) RedrawLine(r);
  if (owner) {
    owner->GridItemHit(kLinesHit);
    owner->GridItemHit(kSumsHit);
  }
}

int16_t CEditTrnDetails::ScriptDeleteLine(int32_t row) {
  if (!DetailAt(row)) {
    ConsoleOutput("[ERROR] delete of line %d, which does not exist", int(row + 1));
    return kScriptCellOutside;
  }
  DeleteLine(row);
  return kScriptCellOK;
}

bool CEditTrnDetails::SortByColumn(int16_t column, int16_t direction) {
  auto* embedding = dynamic_cast<CEdList*>(container);
  // On a sales order a click on this column does not sort. It switches between stock on hand and
  // stock less what is committed to orders, and false tells the caller that the lines have not
  // moved.
  if (ShortType() == kSO && column == 2) {
    const bool shown = !Options().availabilityNetOfOrders;
    if (owner) owner->SetAvailabilityNetOfOrders(shown);
    if (embedding) embedding->SetColumnTitle(2, shown ? "Avail" : "SOH");
    Refresh();
    return false;
  }
  if (rows < 2) return false;
  // The question comes only while the lines are in their entered order; once sorted, another sort
  // loses nothing more. Moving lines by hand sets sortColumn back to -1, so the question returns.
  if ((!embedding || embedding->sortColumn == -1) &&
      SimpleAlert("Really sort the details lines?", "You will lose the current sort order", 3, nullptr, "Sort",
                  "Cancel") != 1)
    return false;
  if (!CBaseDetails::SortByColumn(column, direction)) return false;
  if (owner) owner->MarkChanged();
  return true;
}

void CEditTrnDetails::SwapRows(int32_t a, int32_t b) {
  if (a == b || !DetailAt(a) || !DetailAt(b)) return;
  CBaseDetails::SwapRows(a, b);
}

void CEditTrnDetails::Swap(int32_t source, int32_t destination) {
  // A drag moves one line past its neighbours: the descriptions follow step by step.
  SetSwapProc(EditTrnSwapProc, this);
  CBaseDetails::Swap(source, destination);
  // The quicksort procedure is put back, because sorting exchanges two rows directly whereas a
  // drag passes each neighbour in turn.
  SetSwapProc(QuicksortSwapProc, this);
  NotifyLinesChanged();
}

void CEditTrnDetails::NotifyLinesChanged() {
  // A line added to the order by hand makes the sort mark untrue, so it is cleared.
  if (auto* embedding = dynamic_cast<CEdList*>(container)) embedding->sortColumn = -1;
  if (owner) owner->LinesChanged();
}

// Descriptions kept in a record's own fields move with it; only those continued in a
// previous-format string space, by line number, must be moved as the lines move. Each is
// moved whole, however long.
void CEditTrnDetails::QuicksortSwapProc(void* grid, int32_t a, int32_t b) {
  auto* self = static_cast<CEditTrnDetails*>(grid);
  CTransaction* transaction = self && self->owner ? self->owner->Transaction() : nullptr;
  CStringSpace* space = transaction ? transaction->StringSpace() : nullptr;
  if (!space || a == b) return;
  // Large enough for the longest length an int16_t can give, 32767 bytes. Both texts are read
  // before either is written, or the first write would destroy the second text's counterpart.
  std::string first(32768, '\0'), second(32768, '\0');
  int16_t firstLength = 0, secondLength = 0;
  space->GetString(kDetailFile, D::kDescription, int16_t(a + 1), first.data(), &firstLength, int32_t(first.size()));
  space->GetString(kDetailFile, D::kDescription, int16_t(b + 1), second.data(), &secondLength, int32_t(second.size()));
  space->PutString(kDetailFile, D::kDescription, int16_t(a + 1), second.data(), secondLength);
  space->PutString(kDetailFile, D::kDescription, int16_t(b + 1), first.data(), firstLength);
}

void CEditTrnDetails::EditTrnSwapProc(void* grid, int32_t source, int32_t destination) {
  const int32_t step = destination > source ? 1 : -1;
  // Source and destination count from 1, the swap from 0. Moving 2 to 4 swaps rows 1 and 2, then 2
  // and 3, so A B C D becomes A C D B. Moving upwards steps by -1 in the same way, and equal
  // positions do nothing.
  for (int32_t at = source; at != destination; at += step) QuicksortSwapProc(grid, at - 1, at + step - 1);
}
