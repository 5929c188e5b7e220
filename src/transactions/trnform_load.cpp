// Loading a transaction into the entry window, as far as showing it: which record, its
// type and sequence number, its lines (system lines taken out, a copy's reconciliation
// state cleared), the grid in the layout the type and lines want (a journal by its kind,
// with its main line taken out), the grid read-only for a posted transaction, an empty
// line for an unposted one without lines, and the header fields from the record.
#include <cstring>

#include "database/selection.h"
#include "foundation/pstring.h"
#include "framework/forms/xpopup.h"
#include "framework/forms/xtabs.h"
#include "lists/grid/adhoctext.h"
#include "lists/grid/edlist.h"
#include "model/detail.h"
#include "model/names.h"
#include "model/subfile.h"
#include "model/systemlines.h"
#include "model/transaction.h"
#include "model/transactiontypes.h"
#include "transactions/trnform.h"
#include "transactions/transsettings.h"

namespace {

using namespace trnitem;

constexpr int16_t kOrderItemSets[] = {213, 211, 212};  // PO, QU, SO
constexpr int16_t kGeneralJournalSet = 199, kRevaluationSet = 194, kAccountJournalSet = 195,
                  kTransferJournalSet = 196;
// The order of the names fixes the numbers in kTabOfKind. Kinds 6 and 7 cross over: kind 6 opens
// tab 7, Stock Changes, and kind 7 opens tab 6, Revaluation.
constexpr char kJournalTabs[] =
    "General;Parts Used;Parts Made;Write-Off;Stock Creation;Revaluation;Stock Changes";
// The tab of each journal kind (kind 3 has none).
constexpr int16_t kTabOfKind[] = {1, 2, 3, 0, 4, 5, 7, 6};
// Pop-ups shown in one another's place: the process modes of the order types.
constexpr int16_t kProcessPopups[] = {kPOProcess, kSOProcess, kQUProcess};

// Label items that show and hide with their fields.
struct LabelOf {
  int16_t field;
  int16_t label;
};
// ShowForType copies each field's visibility to its label, so a new pair here needs no further
// code.
constexpr LabelOf kLabels[] = {{kPeriod, kPeriodLabel}, {kBank, kBankLabel}, {kPayMethod, kMethodLabel},
                               {kPriceLevel, kPriceLabel}};

bool IsStockKind(tJnType kind) { return kind >= 1 && kind <= 7 && kind != 3; }

// Kinds 0 and 3, and values out of range, fall to the general set.
int16_t JournalSet(tJnType kind) {
  switch (kind) {
    case 1:
    case 2: return kTransferJournalSet;
    case 4:
    case 5:
    case 6: return kAccountJournalSet;
    case 7: return kRevaluationSet;
    default: return kGeneralJournalSet;
  }
}

}  // namespace

// Loads in a fixed order: the record, its number and type, the items for that type, the lines, the
// layout, then the fields. Each step reads members that earlier ones set, so moving one up would
// make it work with the values of the record shown before. Without a transaction only the base
// class runs.
void CTrnForm::Before(CObject* data) {
  LoadRec();
  actionPending = false;
  CTransaction* trans = Trans();
  if (!trans) {
    CRForm::Before(data);
    return;
  }
  seqNum = selection && selection->RecordsInSelection() > 0 ? int32_t(selection->SequenceNumber()) : 0;
  // Comes before the type is read below, since an active request writes the type, name and amount
  // into the new record, and the whole window follows from that type.
  if (mode == kNewRecordMode) TakePayInvoiceRequest();
  orderNumberRequired = false;
  attachmentChanged = false;

  transType = trans->RShortType();
  isOrder = IsOrderOrQuote(transType);
  if (isOrder) {
    itemColumnSet = transType == kPO ? kOrderItemSets[0] : transType == kQU ? kOrderItemSets[1] : kOrderItemSets[2];
    const unsigned char empty[1] = {0};
    trans->WStatus(empty);
    trans->WPeriod(0);
  } else {
    itemColumnSet = TransOption(tTransSettingId::kDropTaxColumns) ? 209 : 198;
  }
  // Types other than orders also end up with kQUProcess here, which does no harm because
  // ShowForType shows a process pop-up for order types only.
  processModeItem = transType == kPO ? kPOProcess : transType == kSO ? kSOProcess : kQUProcess;
  payingInvoices = false;
  nameAutoSplit = false;
  loading = true;

  ShowForType();
  NameTypeTool();
  const bool posted = trans->IsPosted();
  // The two reference items swap roles for kCI, where FillFields puts the other party's number in
  // kOurRef. A posted kCI therefore locks kTheirRef and leaves kOurRef open; for other types it is
  // the reverse. The due date stays open for both.
  for (int16_t item : {kName, trnitem::kDate, kDueDate, kGross, kOurRef, kTheirRef, kJournalProduct, kJournalAccount,
                       kJournalQuantity})
    if (auto* field = dynamic_cast<CXEditText*>(GetPane(item))) {
      // Posted: the name, the reference, date, amount and journal fields stay as they are.
      const bool locks = posted && item != kDueDate &&
                         (item != kTheirRef || transType == kCI) && (item != kOurRef || transType != kCI);
      // The bit is cleared as well as set, so a lock left by a posted transaction does not stay on
      // for an unposted one; the other mode bits are kept.
      const uint32_t mode = field->GetMode();
      field->SetMode(locks ? (mode | kCellReadOnly) : (mode & ~uint32_t(kCellReadOnly)));
    }
  if (grid) grid->cellMode = posted ? kCellReadOnly : 0;
  for (int16_t item : {kInsertLine, kDeleteLine, kPriceLevel}) SetItemEnable(item, !posted);

  // ReadLines takes the list away from the grid and ChooseLayout gives it back, so the row count
  // tested below is valid only after both. A stock journal whose single line was its main line
  // arrives there with no rows and gets an empty one.
  ReadLines();
  ChooseLayout();
  FillFields();
  LookUpName();

  // An unposted transaction always has a line to type into.
  if (grid && grid->rows == 0 && !posted) grid->AddLine(0, -1);
  orderSeqNum = transType == kSO && mode == kExistingMode ? seqNum : 0;
  shownType = transType;
  shownPosted = posted;
  loading = false;
  // Cleared after the fields are filled, so that the window starts with no field marked as
  // touched.
  std::fill(std::begin(fieldTouched), std::end(fieldTouched), false);
  CRForm::Before(data);
  nameProcessed = false;
  // Must follow FillFields, which puts the record's gross into the field that this call may set
  // again.
  ApplyPayInvoiceRequest();
}

// Relies on transType, isOrder and processModeItem being set already.
void CTrnForm::ShowForType() {
  const bool orderType = isOrder;
  const bool incomplete = !Trans()->IsComplete();
  SetItemVisibility(kPost, !orderType);
  for (int16_t item : kProcessPopups) {
    // At most one of the three pop-ups passes this test; a complete order shows none.
    const bool shown = orderType && incomplete && item == processModeItem;
    SetItemVisibility(item, shown);
    if (shown) SelectMenuItem(item, 1);
  }
  SetItemVisibility(kProcessLabel, orderType && incomplete);
  if (orderType) HideItem(kDeposit);
  SetItemVisibility(kGross, !orderType);
  SetItemVisibility(kOrderTotal, orderType);
  SetFieldString(kAmountLabel, orderType ? "Order Total:" : "Amount:");
  // Payments and receipts have the name check box, a bank and a payment method.
  const bool cash = transType == kCP || transType == kCR;
  SetItemVisibility(kWithName, cash);
  SetItemVisibility(kNamePlace, !cash);
  SetItemVisibility(kBank, cash);
  SetItemVisibility(kPayMethod, cash);
  SetItemVisibility(kQuote, transType == kQU || transType == kSO);
  SetItemVisibility(kSalesOrder, transType == kQU || transType == kSO);
  SetItemVisibility(kPriceLevel, !cash && transType != kJN);
  SetItemVisibility(kTerms, !Trans()->IsPosted() && (transType == kDI || transType == kCI));
  SetItemVisibility(kPostedMark, Trans()->IsPosted());
  // Runs after the fields above have been shown or hidden; earlier, the labels would copy the
  // state of the previous type.
  for (const LabelOf& label : kLabels) SetItemVisibility(label.label, GetPane(label.field)->IsVisible());
  const char* nameLabel = "Name:";
  switch (transType) {
    case kCI:
    case kCP: nameLabel = "Creditor:"; break;
    case kDI:
    case kCR: nameLabel = "Debtor:"; break;
    case kPO: nameLabel = "Supplier:"; break;
    case kSO:
    case kQU: nameLabel = "Customer:"; break;
    default: break;
  }
  SetFieldString(kNameLabel, nameLabel);
  SetFieldString(kToFromLabel, transType == kCI || transType == kCP || transType == kPO ? "To:" : "From:");
}

void CTrnForm::ReadLines() {
  CTransaction* trans = Trans();
  if (!details || !trans) return;
  // The grid lets go of the lines while they are read again; they stay the form's.
  if (grid && grid->List() == details) {
    // The pointer is cleared first, so that SetList no longer finds the old list in it.
    grid->lines = nullptr;
    grid->SetList(nullptr);
  }
  details->ReadSubRecords(uint32_t(seqNum));
  // Lines read for a new record or a copy have not been reconciled themselves, so they must not
  // carry the flags of their source.
  if (mode != kExistingMode) ClearReconciliationFlags(*details);
  RemoveSystemDetailLines(*trans, *details);
}

// Settles the column set, the tab and the item or account layout first, then applies them once at
// the end. Journals go by their kind, other types by their lines and options.
void CTrnForm::ChooseLayout() {
  CTransaction* trans = Trans();
  auto* tabs = dynamic_cast<CTabControl*>(GetPane(kTabs));
  auto installTabs = [&](const std::string& names) {
    // The same set of names is not installed twice.
    if (names == tabSet) return;
    tabSet = names;
    if (tabs) tabs->ReplaceTabsMenu(names);
  };
  int16_t wanted = accountColumnSet;
  int16_t tab = 1;
  if (transType == kJN) {
    const tJnType kind = trans->RJournalType();
    installTabs(kJournalTabs);
    wanted = JournalSet(kind);
    // Kind 4 gives tab 4; kind 3 or one out of range gives 0, which leaves the tab selection alone
    // further down.
    tab = kind >= 0 && kind <= 7 ? kTabOfKind[kind] : 0;
    itemLayout = IsStockKind(kind);
    journalStockCode[0] = 0;
    journalStockQty = 1.0;
    journalAccount[0] = 0;
    if (IsStockKind(kind)) {
      // The journal's main line is shown in the fields above the grid, not in it.
      CDetail* main = nullptr;
      // Searches from the end, so the last flagged line wins if there are several. With none, the
      // fields show the defaults set above: empty codes and a quantity of 1.
      for (int32_t n = details->GetNumItems(); n >= 1 && !main; --n) {
        auto* line = dynamic_cast<CDetail*>(details->NthRecord(n));
        if (line && (line->TestFlags(kStockJournalLine))) main = line;
      }
      if (main) {
        // Once removed, the line no longer belongs to the list, so it is disposed of here, after
        // its values have been copied out.
        details->Remove(main);
        if (kind == 1 || kind == 2) {
          main->RStockCode(journalStockCode);
          // Kind 2 has its sign turned for display: a stored -5 shows as 5.
          journalStockQty = kind == 2 ? -main->RStockQty() : main->RStockQty();
        } else {
          Str255 code;
          main->RAccDept(code);
          CopyPStringLL(code, journalAccount, sizeof journalAccount);
        }
        main->Dispose();
      }
      if (kind == 1 || kind == 2) {
        SetTextString(kJournalProduct, journalStockCode);
        SetFloat(kJournalQuantity, journalStockQty);
      } else {
        SetTextString(kJournalAccount, journalAccount);
      }
    }
    if (grid) grid->journalKind = uint8_t(kind);
  } else {
    // A single line with a stock code is enough for the item layout.
    bool hasItems = false;
    for (int32_t n = 1; n <= details->GetNumItems() && !hasItems; ++n) {
      auto* line = dynamic_cast<CDetail*>(details->NthRecord(n));
      Str255 code;
      if (line) line->RStockCode(code);
      hasItems = line && code[0] != 0;
    }
    // The option counts only while there are no lines: an empty kCI with it set opens by item, but
    // one with lines and no stock codes opens by account.
    const bool byItem =
        isOrder || hasItems ||
        (details->GetNumItems() == 0 && TransOption(TransSettingForType(tTransSettingId::kItemLayoutCI, transType)) &&
         (transType == kCI || transType == kCP || transType == kCR || transType == kDI));
    wanted = byItem ? itemColumnSet : accountColumnSet;
    if (transType == kPO || transType == kSO)
      installTabs("All Order Lines;Backorders");
    else if (transType == kQU)
      installTabs("Items");
    else
      installTabs("By Account;By Item");
    tab = isOrder ? 1 : byItem ? 2 : 1;
    itemLayout = byItem;
    itemSetInstalled = byItem;
  }
  // The list definition is changed only when the set differs from the installed one.
  if (detailEdList && detailEdList->listId != wanted) detailEdList->ChangeListDef(wanted, 6);
  gridSet = wanted;
  if (tab > 0) SelectTab(kTabs, tab);
  // Allocation rules apply to account lines only.
  SetItemVisibility(kAllocate, !itemLayout && transType != kJN);
  if (grid) {
    // The grid learns its layout and type before it receives the lines, so that it never takes
    // them under the previous layout.
    grid->itemLayout = itemLayout;
    grid->transType = transType;
    grid->SetList(details);
  }
}

// Changes only the columns; the same lines are handed back to the grid and nothing is read again.
void CTrnForm::SwitchLayoutForTab() {
  auto* tabs = dynamic_cast<CTabControl*>(GetPane(kTabs));
  // Journals change their kind and orders their lines on a tab: neither is a layout switch.
  if (!tabs || !grid || !detailEdList || transType == kJN || isOrder) return;
  // The cell being edited finishes first; one that refuses keeps the layout it is in.
  if (CAdHocText* editor = grid->CurrentEditor(); editor && !editor->Exit()) {
    // Puts the tab back to match the layout that stays.
    SelectTab(kTabs, itemLayout ? 2 : 1);
    return;
  }
  const bool byItem = tabs->GetValue() == 2;
  if (byItem == itemLayout) return;
  const int16_t wanted = byItem ? itemColumnSet : accountColumnSet;
  detailEdList->ChangeListDef(wanted, 6);
  gridSet = wanted;
  itemSetInstalled = byItem;
  itemLayout = byItem;
  // Allocation rules apply to account lines only.
  SetItemVisibility(kAllocate, !itemLayout);
  grid->itemLayout = itemLayout;
  grid->SetList(details);
  grid->Refresh();
}

// Copies the record into the items, reusing one text buffer throughout, so each value must be set
// before the next is read.
void CTrnForm::FillFields() {
  CTransaction* trans = Trans();
  Str255 text;
  // A purchase invoice shows the supplier's number first.
  if (transType == kCI) {
    trans->RTheirRef(text);
    SetTextString(kOurRef, text);
    trans->ROurRef(text);
    SetTextString(kTheirRef, text);
  } else {
    trans->ROurRef(text);
    SetTextString(kOurRef, text);
    trans->RTheirRef(text);
    SetTextString(kTheirRef, text);
  }
  loadedTransDate = trans->RTransDate();
  SetDate(trnitem::kDate, int32_t(loadedTransDate));
  SetDate(kDueDate, int32_t(trans->RDueDate()));
  SetFloat(kGross, trans->RGross());
  if (isOrder) {
    orderLinesGross = 0;
    for (int32_t n = 1; n <= details->GetNumItems(); ++n)
      if (auto* line = dynamic_cast<CDetail*>(details->NthRecord(n))) {
        // The line's order gross is calculated just before it is read, for this type and date.
        line->CalcOrderGross(transType, loadedTransDate);
        orderLinesGross += line->ROrderGross();
      }
    orderGross = orderLinesGross + trans->RFreightAmount();
    // Keeps two decimals by cutting the text: 120.5 becomes "120.500000", the point is at index 3,
    // and the first 6 characters give "120.50".
    SetFieldString(kOrderTotal, std::to_string(orderGross).substr(0, std::to_string(orderGross).find('.') + 3));
  }
  SetFieldString(kDescription, trans->RLongFieldString(kTransDescription));
  trans->RLongToFor(text);
  SetTextString(kToFrom, text);
  constexpr int16_t kUserFields[] = {kTransUser1, kTransUser2, kTransUser3, 67, 68, 69, 70, 71};
  // The eight fields go to two runs of consecutive items: n = 2 fills kUser1 + 2, and n = 4, field
  // 68, fills kUser4 + 1.
  for (int n = 0; n < 8; ++n) {
    trans->Fetch(kUserFields[n], text);
    SetTextString(int16_t(n < 3 ? kUser1 + n : kUser4 + n - 3), text);
  }
  SetTextString(kAnalysis, trans->RAnalysis(text));
  SetTextString(kFlag, trans->RFlag(text));
  SetTextString(kSalesperson, trans->RSalesPerson(text));
  const int16_t colour = trans->RColour();
  // Colour 0 is menu item 1 and colour 1 is item 3, so item 2 is never chosen for colours from 0
  // up.
  SelectMenuItem(kColour, colour == 0 ? 1 : int16_t(colour + 2));
  // Price code 'A' selects item 1, 'C' item 3.
  SelectMenuItem(kPriceLevel, int16_t(trans->RPriceCode() - 'A' + 1));
  SetCheck(kHold, trans->RHold());
  SetCheck(kRecurring, trans->RRecurring());
  SetTextString(kName, trans->RDebtorCreditor(text));
  // Tests the name code that the line above left in the buffer, so the two must stay together.
  if (transType == kCP || transType == kCR) SetCheck(kWithName, text[0] != 0);
  if (transType == kQU) SetRadio(kQuote);
  if (transType == kSO) SetRadio(kSalesOrder);
}

// Sets nameKnown for each type, but the icon and the discount only for the four types in looks;
// elsewhere the discount stays 0. An empty code is not searched for.
void CTrnForm::LookUpName() {
  nameDiscount = 0;
  Str255 code;
  Trans()->RDebtorCreditor(code);
  const bool looks = transType == kCR || transType == kDI || transType == kSO || transType == kQU;
  bool found = false;
  if (code[0] && nameSel && nameRecord)
    found = nameSel->LoadRecordByCode(code, nullptr, 0, CName::kCode, nameRecord);
  // Blanks the record, so that the name of an earlier transaction does not remain in it.
  if (!found && nameRecord) nameRecord->New();
  nameKnown = found;
  if (looks) {
    SetItemEnable(kNameIcon, found);
    if (found) nameDiscount = nameRecord->RDiscount();
  }
}
