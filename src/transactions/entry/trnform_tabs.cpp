// The detail area's tabs and what they switch: invoices, receipts and payments between the
// account layout, the item layout and paying invoices; orders between all their lines and
// their backorders (fully shipped lines set aside and put back); journals between the
// general journal and the stock-journal kinds, whose lines are converted. Also the quote and
// sales-order radio buttons and the order process-mode pop-ups, which prepare the lines for
// the order's next step.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "app/document/docfile.h"
#include "app/shell/appcommands.h"
#include "database/selection.h"
#include "foundation/core/alerts.h"
#include "foundation/core/objects.h"
#include "foundation/text/pstring.h"
#include "framework/forms/formicon.h"
#include "framework/forms/xedittext.h"
#include "framework/forms/xtabs.h"
#include "lists/grid/edlist.h"
#include "lists/grid/editlist.h"
#include "model/transactions/detail.h"
#include "model/ledgers/ledger.h"
#include "model/business/product.h"
#include "model/records/stringspace.h"
#include "model/records/subfile.h"
#include "model/transactions/transaction.h"
#include "model/transactions/transactiontypes.h"
#include "platform/alert.h"
#include "schema/schema.h"
#include "transactions/entry/trnform.h"
#include "transactions/list/transsettings.h"

namespace {

using namespace trnitem;

// Column layouts for the journal lines; JournalSet picks one by kind and InstallDetailSet passes
// it to the list.
constexpr int16_t kGeneralJournalList = 199, kRevaluationList = 194, kAccountJournalList = 195,
                  kTransferJournalList = 196;
// HitQuoteOrSalesOrder puts one of these in itemColumnSet, so that later tab hits install the
// layout of the present type.
constexpr int16_t kQuoteItemSet = 211, kSalesOrderItemSet = 212;
// The position of a name is its tab number: HitTab sets the fully shipped lines aside on tab 2, so
// the order of these names matters.
constexpr char kOrderTabs[] = "All Order Lines;Backorders";
constexpr char kQuoteTabs[] = "Items";
// Privileges of the journal tabs.
constexpr int16_t kStockJournalsRight = 96, kJournalAdjustmentsRight = 79;
// The journal kind of each journal tab, from tab 1 (the general journal).
constexpr int16_t kJournalKindOfTab[] = {0, 0, 1, 2, 4, 5, 7, 6};
// Freight items shown under an order's lines: the code, its button, the details, the
// amount and its label.
constexpr int16_t kFreightItems[] = {89, 90, 92, 94, 95};
constexpr int16_t kFreightLabel = 95;
// Detail fields of the grid columns that line items up and take the receive quantity.
constexpr int16_t kAmountField = 12, kStockQtyField = 15;
constexpr int16_t kMarginDisplayHit = 47, kEnablingHit = 3, kFacesHit = 999, kJournalKindHit = 998;
// Heights counted in grid rows and multiplied by the row height before the list is moved or
// resized; with rows of 20, the stock journal fields take 60.
constexpr int16_t kExtraStockJournalRows = 3, kFreightRows = 2;
// Tolerance for the sign tests in TranslateStockJournal, wide enough that a zero quantity counts
// as having the wrong sign for both the out and the in kinds.
constexpr double kTiny = 0.00001;

// A tab outside 1 to 7 gives kind 0, so the table is not read past its ends. Kinds do not follow
// tab order: tab 6 gives kind 7 and tab 7 gives kind 6.
int16_t KindOfTab(int32_t tab) { return tab >= 1 && tab <= 7 ? kJournalKindOfTab[tab] : 0; }

// The tab of a journal kind; a kind without a tab shows the general journal's.
int32_t TabOfKind(int16_t kind) {
  // The search starts at 1 because entry 0 only fills the place of a tab 0; it holds the same kind
  // as tab 1.
  for (int32_t tab = 1; tab <= 7; ++tab)
    if (kJournalKindOfTab[tab] == kind) return tab;
  return 1;
}

// These kinds take their heading from the account field, while kinds 1 and 2 take theirs from the
// product and quantity fields. HitJournalKind relies on this split to know which values to keep.
bool IsAccountKind(int16_t kind) { return kind >= 4 && kind <= 7; }
bool IsTransferKind(int16_t kind) { return kind == 1 || kind == 2; }
// Out kinds carry negative stock quantities and in kinds positive ones; TranslateStockJournal
// enforces this on the lines.
bool IsOutKind(int16_t kind) { return kind == 1 || kind == 4; }
bool IsInKind(int16_t kind) { return kind == 2 || kind == 5; }

int16_t JournalSet(int16_t kind) {
  if (IsTransferKind(kind)) return kTransferJournalList;
  // Kind 7 must be tested before IsAccountKind, which accepts it too and would give it the
  // ordinary account layout.
  if (kind == 7) return kRevaluationList;
  return IsAccountKind(kind) ? kAccountJournalList : kGeneralJournalList;
}

// The mode of UpdatePOBackorderQuantities for a purchase order's process-mode item.
int16_t PurchaseModeOf(int16_t item) {
  // Menu positions and modes are separate numberings: item 10 is mode 5, which bills earlier
  // receipts, while item 3 is mode 4. An item not listed gives mode 0, which only resets the lines
  // to their open quantities.
  switch (item) {
    case 3: return 4;
    case 4: return 3;
    case 6: return 1;
    case 7: return 6;
    case 8: return 7;
    case 10: return 5;
    default: return 0;
  }
}

bool MayUse(int16_t privilege) {
  // An installed hook decides alone; the built-in check is asked only when there is none.
  return gAppCommandHooks.allowed ? gAppCommandHooks.allowed(privilege, false) : Allowed(privilege, false);
}

void Tip(const std::string& text) {
  // Without a hook the tip is dropped silently, so a refusal has to be signalled by the return
  // value or the menu as well.
  if (gFormHooks.displayCoachTipAsync) gFormHooks.displayCoachTipAsync(text, 0);
}

CTabControl* Tabs(CForm& form) { return dynamic_cast<CTabControl*>(form.GetPane(kTabs)); }

// The text field of this window that has the keyboard, if any.
CXEditText* EditedField(CForm& form) {
  // gEditText is shared by the whole program, so a field of another window must be ruled out
  // before this form acts on it.
  auto* field = dynamic_cast<CXEditText*>(gEditText);
  return field && form.window && field->SameWindowAs(form.window) ? field : nullptr;
}

// The field being edited gives up the keyboard; false when it refuses.
bool EditedFieldLetsGo(CForm& form) {
  // Exit can refuse, in which case the field keeps the keyboard and the caller has to undo the
  // tab, radio button or other choice that led here.
  CXEditText* field = EditedField(form);
  return !field || field->Exit();
}

// No field of the window has the keyboard.
void NoActiveField(CForm& form) {
  // This drops the field without calling Exit, so its content is not checked here; callers run
  // EditedFieldLetsGo first.
  if (EditedField(form)) gEditText = nullptr;
  form.target = &form;
}

bool EditingItem(CForm& form, int16_t item) {
  CXEditText* field = EditedField(form);
  return field && field == form.GetPane(item);
}

void SwapDebitAndCredit(CDetail& line) {
  const double debit = line.RDebit();
  line.WDebit(line.RCredit());
  line.WCredit(debit);
}

void RecalcLineTax(CDetail& line, uint16_t type, tDate date) {
  // The flag decides the direction: a line with a tax-inclusive price has its tax taken out of the
  // gross, another has it worked out from the net. Call this after a change of quantity.
  line.CalcExtension(type);
  if (line.TestFlags(fDetail_uprice_inclusive))
    line.CalcTaxFromGross(type, date);
  else
    line.CalcTaxFromNet(type, date, nullptr, 0);
}

// Lines count from 1. The result is null for a missing list or a record that is not a detail line,
// so callers test it.
CDetail* LineOf(CSubFile* lines, int32_t n) { return lines ? dynamic_cast<CDetail*>(lines->NthRecord(n)) : nullptr; }

std::string Upper(ConstStringPtr code) {
  std::string text = PToStd(code);
  // The cast matters because toupper is undefined for negative char values, which accented letters
  // can have.
  for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// What the order's stock receipts without invoice (JNS journals made from it) received, per
// product code in sale units; false when there are none.
bool ReceivedWithoutInvoice(CTrnForm& form, std::map<std::string, double>& received) {
  // The form's own product record is borrowed for the conversions below, so after this call it
  // holds whichever product was loaded last.
  CSelection* productSel = form.productSel;
  CProduct* product = form.product;
  // An order without a sequence number has not been stored, so no receipt can point back to it.
  if (form.seqNum <= 0) return false;
  CSelection* receipts = CSelection::New(kTransactionFile, "uninvoiced receipts");
  AutoDispose disposeReceipts(&receipts);
  Str255 type;
  StdToP("JNS", type);
  receipts->Search(kSearchNew, kTransType, kRelEqual, type);
  // The second search narrows the first, leaving journals that are both of type JNS and made from
  // this order.
  receipts->Search(kSearchNarrow, kTransOriginatingOrderSeq, kRelEqual, form.seqNum);
  const int32_t count = receipts->RecordsInSelection();
  if (count <= 0) return false;
  std::vector<uint32_t> sequences;
  receipts->FirstRecord();
  for (int32_t n = 0; n < count; ++n, receipts->NextRecord()) sequences.push_back(receipts->SequenceNumber());

  CSelection* lineSelection = CSelection::New(kDetailFile, "receipt lines");
  auto* receiptLines = new CSubFile;
  receiptLines->ISubFile(lineSelection, kDetailFile);
  for (uint32_t sequence : sequences) {
    receiptLines->ReadSubRecords(sequence);
    for (int32_t n = 1; n <= receiptLines->GetNumItems(); ++n) {
      CDetail* line = LineOf(receiptLines, n);
      Str255 code = {0};
      if (line) line->RStockCode(code);
      if (!code[0]) continue;
      double conversion = 1.0;
      // A product that cannot be loaded keeps a conversion of 1. Otherwise 2 stock units with a
      // conversion of 12 add 24 to the total.
      if (productSel && product && productSel->LoadRecordByCode(code, nullptr, 0, CProduct::kCode, product))
        conversion = product->RUConversion();
      // Receipts of one product add up under its upper-case code, so "ab1" and "AB1" share an
      // entry; look-ups must use Upper too.
      received[Upper(code)] += line->RStockQty() * conversion;
    }
  }
  // The line file was set up on lineSelection, so it is disposed of before the selection.
  receiptLines->DisposeAll();
  lineSelection->Dispose();
  // True means that receipts exist; the map can still be empty if their lines have no product
  // code.
  return true;
}

}  // namespace

// ---- the tab control ----

void CTrnForm::HitTab() {
  // Control runs from releasing the edited field, through the change of layout or journal kind, to
  // FinishTabHit. The stock journal tabs reach FinishTabHit through HitJournalKind instead. The
  // tab control already shows the new tab here, so each refusal must select the old one again.
  CTransaction* trans = Trans();
  if (!trans) return;
  const LongPoint noted = grid ? grid->ActiveCell() : kNoCell;
  // A journal's own fields are left by the kind change, which takes them as they stand.
  const bool leaves = noted.v >= 0 || transType != kJN;
  if (leaves && !EditedFieldLetsGo(*this)) {
    // The tab shown before goes back.
    int32_t present = itemLayout ? 2 : 1;
    // The old tab is worked out from state that has not changed yet. For an order, a list in
    // setAsideLines means that the Backorders tab was showing.
    if (transType == kJN) present = TabOfKind(trans->RJournalType());
    else if (payingInvoices) present = 3;
    else if (isOrder) present = setAsideLines ? 2 : 1;
    // The quiet form is needed, as an ordinary selection would send the tab command and run this
    // method again.
    SelectTabQuietly(present);
    return;
  }
  if (leaves) NoActiveField(*this);
  const int32_t tab = SelectedTab(kTabs);
  // Without a grid the height is 0, which makes the list moves below do nothing.
  const int32_t rowHeight = grid && grid->rowHeight > 0 ? grid->rowHeight : 0;

  if (transType == kCP || transType == kCR) {
    // Tab 3 of a payment or receipt is the paying of invoices. Comparing it with payingInvoices
    // makes the switch happen only on entering or leaving that tab.
    if (tab == 3 && !payingInvoices) {
      SwitchToInvoicePayment(true);
      HideItem(kPriceLevel);
    } else if (tab != 3 && payingInvoices) {
      SwitchToInvoicePayment(false);
    }
  }
  // listScrollPending means the list still stands three rows lower to make room for the stock
  // journal fields; a window that is no longer a journal takes that room back.
  if (listScrollPending && transType != kJN) {
    MoveDetailList(-kExtraStockJournalRows * rowHeight);
    listScrollPending = false;
  }

  if (transType == kJN) {
    // The method has already put the old tab back when the user declines, so returning is enough.
    if (!AllowJournalTypeChange()) return;
    if (payingInvoices) SwitchToInvoicePayment(false);
    // A journal's number tells a general journal (JN) from a stock journal (JS); a record
    // being loaded shows the number it has.
    std::string reference = GetFieldString(kOurRef);
    // Only the second letter tells the two apart: JN000123 becomes JS000123 on a stock tab and
    // changes back on tab 1. The length test protects the two writes.
    if (!loading && trans->RShortType() == kJN && reference.size() >= 2) {
      reference[0] = 'J';
      reference[1] = tab == 1 ? 'N' : 'S';
      SetFieldString(kOurRef, reference);
    }
    if (tab == 1) {
      if (itemLayout) {
        ShowItem(kRecurring);
        ShowItem(kRecurrence);
        if (!MayUse(kJournalAdjustmentsRight)) {
          SelectTabQuietly(TabOfKind(int16_t(ReadTransSetting(tTransSettingId::kJournalKind))));
          return;
        }
        // The kind's own field goes with the kind; another field must let go first.
        if (EditingItem(*this, kJournalAccount)) SetFieldString(kJournalAccount, "");
        if (EditingItem(*this, kJournalProduct)) SetFieldString(kJournalProduct, "");
        if (!EditedFieldLetsGo(*this)) {
          SelectTabQuietly(TabOfKind(trans->RJournalType()));
          platform::Beep();
          return;
        }
        NoActiveField(*this);
        itemLayout = false;
        if (grid) grid->itemLayout = 0;
        if (listScrollPending) {
          MoveDetailList(-kExtraStockJournalRows * rowHeight);
          listScrollPending = false;
        }
        // The kind is kept both in the transaction and in the grid; the two must change together.
        trans->WJournalType(0);
        if (grid) grid->journalKind = 0;
        InstallDetailSet(kGeneralJournalList);
        SetTrnItemVisibility(kJN);
        SetWindowTitle();
        return;
      }
    } else {
      HideItem(kRecurring);
      HideItem(kRecurrence);
      SetCheck(kRecurring, false);
      if (!MayUse(kStockJournalsRight)) {
        SelectTabQuietly(1);
        return;
      }
      // The flag is set here, ahead of FinishTabHit, because HitJournalKind lays out the window
      // before it gets there.
      itemLayout = true;
      if (grid) grid->itemLayout = 1;
      // Room above the grid for the stock journal's own fields.
      if (!listScrollPending) {
        // The flag keeps the list from sinking another three rows each time the user goes from one
        // stock tab to the next.
        MoveDetailList(kExtraStockJournalRows * rowHeight);
        listScrollPending = true;
      }
      // HitJournalKind reads the old kind from the transaction, so a general journal is entered as
      // kind 1 before the call.
      if (trans->RJournalType() == 0) trans->WJournalType(1);
      if (grid) grid->SetList(details);
      HitJournalKind();
      return;
    }
  } else if (!payingInvoices) {
    if (!isOrder && tab == 1) {
      // The layout is installed only if it is not already in place, so a repeated hit on tab 1
      // does not rebuild the columns.
      if (!(ColumnSet() == accountColumnSet && !itemLayout)) InstallDetailSet(accountColumnSet);
      itemSetInstalled = false;
    }
    // itemLayout still describes the tab being left; FinishTabHit updates it later. The test
    // therefore means that the window is coming from the account layout.
    if ((tab == 2 || isOrder) && !itemLayout) {
      if (!(itemSetInstalled && ColumnSet() == itemColumnSet)) InstallDetailSet(itemColumnSet);
      itemSetInstalled = true;
      // The list is shortened once only; orderPanesMoved remembers it, and FinishTabHit gives the
      // room back when the transaction is no longer an order.
      if (isOrder && !orderPanesMoved) {
        // Room under the lines for the freight.
        ResizeDetailList(-kFreightRows * rowHeight);
        for (int16_t item : kFreightItems) ShowItem(item);
        orderPanesMoved = true;
      }
    }
    if (transType == kPO || transType == kSO) {
      // Lines set aside come back before any new split, even if tab 2 is hit twice. Otherwise the
      // new list would replace the old one and its lines would be lost to the order. CombineLines
      // empties the list, so disposing of it takes no lines with it.
      if (setAsideLines) {
        CombineLines(setAsideLines, details);
        setAsideLines->Dispose();
        setAsideLines = nullptr;
      }
      // The fully shipped lines leave details, so what remains on the Backorders tab is what is
      // still outstanding.
      if (tab == 2) setAsideLines = RemoveLines(details, true);
      // The grid must be given the list again, as the number of rows has changed.
      if ((tab == 1 || tab == 2) && grid) grid->SetList(details);
    }
    HideItem(kPriceLevel);
  }
  FinishTabHit(tab, noted);
}

void CTrnForm::FinishTabHit(int32_t tab, LongPoint noted) {
  // Shared end of the tab changes: it brings the flags, buttons and grid into line with the tab.
  // The noted cell is where the user was; kNoCell leaves the active cell as it is.
  CTransaction* trans = Trans();
  if (!trans) return;
  if (!isOrder && orderPanesMoved) {
    const int32_t rowHeight = grid && grid->rowHeight > 0 ? grid->rowHeight : 0;
    ResizeDetailList(kFreightRows * rowHeight);
    for (int16_t item : kFreightItems) HideItem(item);
    orderPanesMoved = false;
    // The freight amount lines up with the amount column, its label just left of it.
    const int16_t column = grid ? grid->FieldToColumn(kAmountField) : -1;
    CPane* amount = GetPane(kFreightAmount);
    // The column is -1 when there is no grid, so this test also guards the use of grid below.
    if (column >= 0 && amount) {
      LongRect cell;
      grid->CellToRect(LongPoint{0, column}, cell);
      LongPoint corner{cell.top, cell.left};
      // The cell position is relative to the list frame and is converted in place to window
      // coordinates. With the column at 400 and a label 60 wide, the label starts at 336, leaving
      // a gap of 4.
      grid->FrameToWind(corner);
      amount->Place(corner.h, amount->vLocation, true);
      if (CPane* label = GetPane(kFreightLabel)) label->Place(corner.h - 4 - label->width, label->vLocation, true);
    }
  }
  const bool hold = IsSet(kHold);
  SetItemEnable(kPost, !trans->IsPosted() && !hold && !readOnly);
  // A hold also blocks the process menu, whichever of the three menus the present type uses.
  if (processModeItem && GetPane(processModeItem)) SetItemEnable(processModeItem, !hold);
  // Orders use the item layout on both tabs, journals on each tab but the first, and other types
  // on tab 2 only.
  itemLayout = transType == kJN ? tab != 1 : isOrder ? true : tab == 2;
  HideItem(kLayoutNote);
  // Allocation rules apply to account lines only.
  SetItemVisibility(kAllocate, !itemLayout && transType != kJN);
  if (grid) {
    grid->itemLayout = itemLayout;
    // The row count is refreshed before the cell is chosen; with an old count the limit below
    // could point past the last line.
    grid->rows = details ? details->GetNumItems() : 0;
    grid->ChangedListSize();
    grid->Refresh();
    // Rows count from 0 and the list may have become shorter: a noted row 7 with 5 rows left
    // becomes row 4. An empty list gets no active cell.
    if (noted.v >= 0 && grid->rows > 0)
      grid->GoToCell(LongPoint{std::min<int32_t>(noted.v, grid->rows - 1), noted.h});
  }
  if (CXEditText* field = EditedField(*this)) field->Refresh();
  ValidityCheck();
  SetClickableFooter();
  ItemHit(kMarginDisplayHit);
}

void CTrnForm::SelectTabQuietly(int32_t tab) {
  CTabControl* tabs = Tabs(*this);
  if (!tabs) return;
  const int32_t kept = tabs->command;
  // With the command at 0 the change of value has nothing to send, so HitTab does not run; the
  // command must be restored for the user's next click.
  tabs->command = 0;
  tabs->SetValue(tab);
  tabs->command = kept;
}

void CTrnForm::InstallDetailSet(int16_t set) {
  if (detailEdList && detailEdList->listId != set) detailEdList->ChangeListDef(set, kDetailFile);
  // gridSet is recorded even when the list already shows the layout or there is no list.
  gridSet = set;
}

void CTrnForm::MoveDetailList(int32_t down) {
  if (!detailEdList || down == 0) return;
  // Moving the top down and shortening by the same amount keeps the bottom edge in place: 60 down
  // means 60 less height. A negative value reverses both.
  detailEdList->Place(detailEdList->hLocation, detailEdList->vLocation + down, true);
  ResizeDetailList(-down);
}

void CTrnForm::ResizeDetailList(int32_t longer) {
  if (!detailEdList || longer == 0) return;
  // Only the bottom edge moves; a negative value shortens the list.
  detailEdList->ChangeSize(LongRect{0, 0, longer, 0}, true);
}

// ---- journal kinds ----

void CTrnForm::HitJournalKind() {
  CTransaction* trans = Trans();
  if (!trans) return;
  // The order here matters: the old kind's fields are kept, the edited field lets go, the codes
  // are checked, the lines are converted, and only then are the new kind and its fields written.
  // The old kind must be read first, since everything up to the conversion depends on it.
  const int16_t old = trans->RJournalType();
  if (IsAccountKind(old)) {
    // The account and the product are remembered separately, so a journal moved from a product
    // kind to an account kind and back finds its product again. The text is cut to fit.
    StdToP(GetFieldString(kJournalAccount).substr(0, 14), journalAccount);
  } else {
    // One byte less than the buffer, because a Pascal string starts with its length.
    StdToP(GetFieldString(kJournalProduct).substr(0, sizeof journalStockCode - 1), journalStockCode);
    journalStockQty = GetFloat(kJournalQuantity);
  }
  // The field is taken as it stands: its exit would check a code that is going anyway.
  const int16_t kindField = IsAccountKind(old) ? kJournalAccount : IsTransferKind(old) ? kJournalProduct : 0;
  // The value was copied above, so emptying the field loses nothing.
  if (kindField && EditingItem(*this, kindField)) SetFieldString(kindField, "");
  CXEditText* edited = EditedField(*this);
  if (!EditedFieldLetsGo(*this)) {
    SelectTabQuietly(TabOfKind(old));
    if (edited) edited->SelectAll();
    platform::Beep();
    return;
  }
  NoActiveField(*this);
  const LongPoint noted = grid ? grid->ActiveCell() : kNoCell;
  SetTrnItemVisibility(kJN);

  if (journalStockCode[0]) {
    // A code containing '@', or one that no product has, is dropped here rather than carried into
    // the new kind's field.
    const bool known = Position(journalStockCode, '@', 1) == 0 && productSel && product &&
                       productSel->LoadRecordByCode(journalStockCode, nullptr, 0, CProduct::kCode, product);
    if (!known) journalStockCode[0] = 0;
  }
  if (journalAccount[0]) {
    Str255 ledger;
    CopyPString(journalAccount, ledger);
    // The ledger key searched here expects a dash, so an account typed without one gets it at the
    // end: "1200" is looked up as "1200-".
    if (Position(ledger, '-', 1) == 0) ConcatCtoPString(ledger, "-");
    const bool known = Position(journalAccount, '@', 1) == 0 && gLedgers &&
                       gLedgers->Exists(gLedgers->KeyNumber(CLedger::kConcat), ledger) > 0;
    if (!known) journalAccount[0] = 0;
  }

  const int16_t kind = KindOfTab(SelectedTab(kTabs));
  // The lines are converted while both kinds are known, before the transaction is given the new
  // one.
  TranslateStockJournal(old, kind);
  trans->WJournalType(kind);
  if (IsAccountKind(kind)) {
    SetTextString(kJournalAccount, journalAccount);
  } else {
    SetTextString(kJournalProduct, journalStockCode);
    // A quantity of practically nothing becomes 1, so that the value below is not zero merely
    // because no quantity was entered.
    if (std::fabs(journalStockQty) <= 0.0001) journalStockQty = 1.0;
    SetFloat(kJournalQuantity, journalStockQty);
    // The product is loaded again so that its average value belongs to this code: 4 units at 2.50
    // show 10. An unknown or empty code shows 0.
    const bool known = journalStockCode[0] && productSel && product &&
                       productSel->LoadRecordByCode(journalStockCode, nullptr, 0, CProduct::kCode, product);
    SetFloat(kJournalValue, known ? product->RAverageValue() * journalStockQty : 0);
  }
  InstallDetailSet(JournalSet(kind));

  if (grid) {
    grid->journalKind = uint8_t(kind);
    grid->SetList(details);
    // The user returns to the same row if there was one; otherwise the heading field that goes
    // with the kind is entered, except while a record is loading.
    if (noted.v >= 0 && grid->rows > 0)
      grid->GoToCell(LongPoint{std::min<int32_t>(noted.v, grid->rows - 1), noted.h});
    else if (!loading)
      GoToField(IsTransferKind(kind) ? kJournalProduct : kJournalAccount);
  }
  SetWindowTitle();
  if (grid) grid->Refresh();
  ItemHit(kEnablingHit);
  if (mode != kExistingMode) {
    SetItemEnable(kPost, !readOnly && !IsSet(kHold));
    if (auto* post = dynamic_cast<MFormIcon*>(GetPane(kPost)); post && post->IconState() == 1) post->SetIconState(0);
  }
  // The cell was chosen above, so no noted cell is passed and the grid is not moved a second time.
  FinishTabHit(SelectedTab(kTabs), kNoCell);
}

bool CTrnForm::AllowJournalTypeChange() {
  CTransaction* trans = Trans();
  if (!trans) return true;
  // The transaction still has the old kind while the tab shows the wanted one, which is what makes
  // the comparison possible.
  const int16_t present = trans->RJournalType();
  const int16_t wanted = KindOfTab(SelectedTab(kTabs));
  auto sameFamily = [](int16_t kind) { return kind == 1 || kind == 2 || kind == 4 || kind == 5 || kind == 6; };
  // Kinds 0 and 7 lie outside the family: going from 1 to 5 asks nothing, going from 1 to 7 asks.
  // A grid with fewer than two rows is changed without a question.
  if (!grid || grid->rows < 2 || wanted == present || (sameFamily(present) && sameFamily(wanted))) return true;
  if (YesNoAlert("Are you sure you want to change the journal type?",
                 "Some information you have entered onto this journal may be changed/lost", nullptr, "Change",
                 "Don't Change"))
    return true;
  SelectTabQuietly(TabOfKind(present));
  if (CTabControl* tabs = Tabs(*this)) tabs->Refresh();
  return false;
}

void CTrnForm::TranslateStockJournal(int16_t oldKind, int16_t newKind) {
  if (oldKind == newKind || !details) return;
  // Each line goes through two steps: amounts first, then the sign of the quantity. The second
  // step sees what the first one wrote.
  for (int32_t n = details->GetNumItems(); n >= 1; --n) {
    CDetail* line = LineOf(details, n);
    if (!line) continue;
    // Amounts: the stock moves the other way, or has no value to move.
    const bool fromIn = oldKind == 0 || oldKind == 2 || oldKind == 5;
    // Reversing the direction keeps the size: a debit of 50 with quantity 5 becomes a credit of 50
    // with quantity -5. Old kinds 6 and 7 are handled further down instead.
    if ((fromIn && IsOutKind(newKind)) || (IsOutKind(oldKind) && IsInKind(newKind))) {
      SwapDebitAndCredit(*line);
      line->WStockQty(-line->RStockQty());
    }
    // This kind carries no amounts or quantities over from the old lines, so they are cleared and
    // cannot be brought back by changing the kind again.
    if (newKind == 7) {
      line->WDebit(0);
      line->WCredit(0);
      line->WGross(0);
      line->WStockQty(0);
      line->WPostingQty(0);
    } else if (oldKind == 7 && IsOutKind(newKind)) {
      // The amounts were cleared on the way into kind 7, so they are rebuilt from the cost price
      // for one unit: a cost of 8 gives a credit of 8 and quantity -1.
      line->WCredit(line->RCostPrice());
      line->WGross(line->RCostPrice());
      line->WStockQty(-1);
    }
    // Quantity signs follow the kind; a line of a stock change that turns round moves its
    // amount the other way too.
    const double quantity = line->RStockQty();
    // A quantity that already has the right sign is kept, so -5 stays -5; zero or a positive one
    // becomes -1.
    if (IsOutKind(newKind) && quantity > -kTiny) {
      line->WStockQty(-1.0);
      if (oldKind == 6) SwapDebitAndCredit(*line);
    } else if (IsInKind(newKind) && quantity < kTiny) {
      line->WStockQty(1.0);
      if (oldKind == 6) SwapDebitAndCredit(*line);
    } else if (newKind == 0 || newKind == 7) {
      line->WStockQty(0);
    }
  }
}

// ---- quotes and sales orders ----

void CTrnForm::HitQuoteOrSalesOrder(int16_t item) {
  CTransaction* trans = Trans();
  if (!trans || (item != kQuote && item != kSalesOrder)) return;
  transChanged = true;
  const LongPoint noted = grid ? grid->ActiveCell() : kNoCell;
  // transType has not changed yet, so on a refusal it still tells which radio button was set.
  if (!EditedFieldLetsGo(*this)) {
    SetRadio(transType == kSO ? kSalesOrder : kQuote);
    return;
  }
  NoActiveField(*this);
  SetRadio(item);
  // A quote has no backorders: lines set aside on the Backorders tab come back first.
  if (setAsideLines) {
    // This must come before the type changes and the grid gets its list, or the quote would lack
    // the fully shipped lines.
    CombineLines(setAsideLines, details);
    setAsideLines->Dispose();
    setAsideLines = nullptr;
  }
  // The form's type is set first because the set-up that follows depends on it; the transaction
  // gets the same type as letters.
  transType = item == kQuote ? kQU : kSO;
  SetupValidationForTransType();
  Str15 letters;
  Type2Str(transType, letters);
  trans->WType(letters);
  ColourForType();

  itemColumnSet = transType == kQU ? kQuoteItemSet : kSalesOrderItemSet;
  const std::string names = transType == kQU ? kQuoteTabs : kOrderTabs;
  // The tabs are rebuilt only when their names differ, with the command at 0 so that the
  // rebuilding does not count as a click.
  if (names != tabSet) {
    tabSet = names;
    if (CTabControl* tabs = Tabs(*this)) {
      const int32_t kept = tabs->command;
      tabs->command = 0;
      tabs->ReplaceTabsMenu(names);
      tabs->command = kept;
    }
  }
  // A quote has a single tab, so a selection left on Backorders would point at nothing.
  if (transType == kQU) SelectTabQuietly(1);

  UpdateShipQuantities(details);
  SetTrnItemVisibility(transType);
  // Quotes and sales orders have separate menus. The new one starts at its first item, so a step
  // chosen earlier for the other type is not carried over.
  processModeItem = transType == kQU ? kQUProcess : kSOProcess;
  SetItemEnable(processModeItem, !IsSet(kHold));
  SelectMenuItem(processModeItem, 1);

  InstallDetailSet(itemColumnSet);
  itemSetInstalled = true;
  if (grid) {
    grid->transType = transType;
    grid->SetList(details);
    grid->Refresh();
    // The column is limited as well as the row, since the layout has changed: row 4, column 6
    // becomes row 4, column 1.
    if (noted.v >= 0 && grid->rows > 0)
      grid->GoToCell(LongPoint{std::min<int32_t>(noted.v, grid->rows - 1), std::min<int16_t>(int16_t(noted.h), 1)});
  }
  ItemHit(kGross);
}

// ---- process modes ----

void CTrnForm::HitProcessMode(int16_t item) {
  // The choice is read once, because a refusal moves the menu back to item 1 and the code below
  // compares the two.
  const int16_t chosen = SelectedMenuItem(item);
  const bool hold = IsSet(kHold);
  auto backToFirst = [&] { SelectMenuItem(item, 1); };
  if (item == kPOProcess) {
    if (transType != kPO) return;
    // These are menu positions, not the modes of UpdatePOBackorderQuantities; item 1 stays
    // available while the order is on hold.
    constexpr int16_t kNeedsRelease[] = {3, 4, 6, 7, 8, 10};
    if (hold && std::find(std::begin(kNeedsRelease), std::end(kNeedsRelease), chosen) != std::end(kNeedsRelease)) {
      Tip("Order is on Hold");
      backToFirst();
      return;
    }
    if (!UpdatePOBackorderQuantities(details, PurchaseModeOf(chosen))) backToFirst();
    if (grid) grid->Refresh();
    // After a refusal the menu stands at 1, so this is false and neither the tip nor the deposit
    // mark of the refused step appears.
    const bool applies = SelectedMenuItem(item) == chosen;
    // At item 1 the cursor is moved out of the receive column if it stands there.
    if (grid && SelectedMenuItem(item) == 1 && grid->ActiveCell().v >= 0 &&
        grid->ActiveCell().h == grid->FieldToColumn(kStockQtyField))
      grid->GoToPrevCell();
    // Set for item 3 only, so choosing another step clears a mark left by an earlier deposit.
    SetCheck(kDeposit, applies && chosen == 3);
    // A refused mode has said why; the others say what to enter.
    if (applies) {
      switch (chosen) {
        case 3: Tip("Click OK to make a deposit payment"); break;
        case 4: Tip("Click OK to make a deposit invoice"); break;
        case 6: {
          bool serials = false;
          // One line with a serial or batch number is enough to choose the longer tip, so the loop
          // stops there.
          for (int32_t n = 1; details && n <= details->GetNumItems() && !serials; ++n) {
            Str255 serial = {0};
            if (CDetail* line = LineOf(details, n)) line->RSerial(serial);
            serials = serial[0] != 0;
          }
          if (serials && TransOption(tTransSettingId::kSerialTracking))
            Tip("Enter the quantities received together with the invoice amounts. If batch-tracked items have "
                "previously been received on this order, use the split icon in the Serial/Batch cell to split the "
                "order line to record a new batch number.");
          else
            Tip("Enter the quantities received together with the invoice amounts");
          break;
        }
        case 7:
          Tip("Enter the quantities received and expected prices; A stock creation journal will be created. If "
              "batch-tracked items have previously been received on this order, use the split icon in the "
              "Serial/Batch cell to split the order line to record a new batch #.");
          break;
        case 8:
          Tip("Enter the quantities received and actual prices; A stock creation invoice net of the deposit paid "
              "will be created");
          break;
        case 10:
          Tip("Enter the invoiced amounts for the items already received. Previous stock journal(s) for items will "
              "be reversed out");
          break;
        default: break;
      }
    }
    if (detailEdList && grid) {
      const int16_t column = grid->FieldToColumn(kStockQtyField);
      // For item 10 the column holds quantities being invoiced, not received; another choice, or a
      // refusal, restores the usual title.
      if (column >= 0) detailEdList->SetColumnTitle(column, chosen == 10 && applies ? "Billed" : "Receive");
    }
  } else if (item == kSOProcess) {
    if (transType != kSO) return;
    if (hold && (chosen == 3 || chosen == 5)) {
      Tip("Order is on Hold");
      backToFirst();
      return;
    }
    SetCheck(kDeposit, chosen == 3);
    if (chosen == 5) {
      Tip("Enter the quantities to ship in the Ship column");
      // The print icon goes to state 1 unless it is already in state 2, which is left alone.
      if (auto* print = dynamic_cast<MFormIcon*>(GetPane(kPrint)); print && print->IconState() != 2)
        print->SetIconState(1);
    } else if (chosen == 3) {
      Tip("Click OK to specify deposit amount");
    }
  } else if (item == kQUProcess) {
    if (transType != kQU) return;
    if (hold && chosen == 3) {
      Tip("Quote is on Hold");
      backToFirst();
      return;
    }
  } else {
    return;
  }
  ItemHit(kFacesHit);
}

bool CTrnForm::UpdatePOBackorderQuantities(CSubFile* lines, int16_t poMode) {
  CTransaction* trans = Trans();
  if (!trans || !lines) return false;
  // False means that the step is refused and the caller must put the menu back. When it succeeds,
  // the quantities, taxes, totals and gross field have been brought up to date.
  const double deposit = trans->ROrderDeposit();
  if (poMode == 3 || poMode == 4) {
    SumColumns();
    // A deposit of half a cent or less counts as none. Beyond that, 100 paid on an order of 100 is
    // refused, while 99 is accepted.
    if (deposit > 0.005 && deposit >= orderGross) {
      Tip("Order has already been paid/invoiced in full");
      return false;
    }
  }
  // Mode 7 nets the new invoice against a deposit, so there has to be one.
  if (poMode == 7 && deposit < 0.005) {
    Tip("No prepayment invoice has been received for the goods; Use Goods Before Invoice option");
    return false;
  }
  if (poMode != 1 && poMode != 2 && TransOption(tTransSettingId::kExtendedJobCosting)) {
    bool jobs = false;
    // The search stops at the first line with a job code; one is enough for the tip.
    for (int32_t n = lines->GetNumItems(); n >= 1 && !jobs; --n) {
      Str255 job = {0};
      if (CDetail* line = LineOf(lines, n)) line->RJobCode(job);
      jobs = job[0] != 0;
    }
    // Told, not refused: the lines are prepared all the same.
    if (jobs && (poMode == 6 || poMode == 7))
      Tip("There are items on the PO that are tagged to a job. You will need to requisition these through the job "
          "system (they will not be automatically allocated).");
    else if (jobs && poMode == 5)
      Tip("There are items on the PO that are tagged to a job. These will not be allocated to the job (it is "
          "assumed you have raised a requisition through the job system in the interim).");
  }
  const tDate date = tDate(GetDate(trnitem::kDate));
  if (poMode == 5) {
    std::map<std::string, double> received;
    if (!ReceivedWithoutInvoice(*this, received)) {
      Tip("No stock has been received without invoice");
      return false;
    }
    double total = 0;
    for (int32_t n = lines->GetNumItems(); n >= 1; --n) {
      CDetail* line = LineOf(lines, n);
      if (!line) continue;
      Str255 code;
      line->RStockCode(code);
      auto found = received.find(Upper(code));
      const double left = found == received.end() ? 0 : found->second;
      // What was received is handed out from the last line up, each taking no more than it had
      // shipped before. With 10 received and two lines of 6 for one product, the last takes 6 and
      // the first 4.
      const double q = std::min(left, line->RPrevShipQty());
      // The share is taken off the pool so that another line with the same code cannot claim it
      // again.
      if (found != received.end()) found->second -= q;
      line->SetReceivedQty(q);
      line->WStockQty(line->GetDouble(CDetail::kNonInvRcvdNotInvoicedQty) + q);
      RecalcLineTax(*line, transType, date);
      total += q;
    }
    if (total <= 0.000001) {
      Tip("There are no uninvoiced stock receipts outstanding.");
      return false;
    }
  } else {
    for (int32_t n = lines->GetNumItems(); n >= 1; --n) {
      CDetail* line = LineOf(lines, n);
      if (!line) continue;
      Str255 serial;
      line->RSerial(serial);
      // Ordered 10 with 4 received before leaves 6 open. A line with a serial or batch number gets
      // 0 instead, so that its quantity has to be entered.
      const double open = line->ROrderQty() - line->RPrevShipQty();
      line->WStockQty(serial[0] ? 0 : open);
      line->WBOQty(open - (poMode != 0 ? line->RStockQty() : 0));
      RecalcLineTax(*line, transType, date);
    }
  }
  SumColumns();
  // The field is rewritten only when the total really differs, so rounding noise does not trigger
  // a new base amount.
  if (std::fabs(GetFloat(kGross) - sums[3]) >= 0.0001) {
    SetFloat(kGross, sums[3]);
    ShowBaseAmount();
  }
  SetWindowTitle();
  changed = 1;
  ValidityCheck();
  return true;
}

// ---- lines set aside ----

CXList* CTrnForm::RemoveLines(CSubFile* lines, bool fullyShipped) {
  // The caller owns the returned list, which is empty rather than null when there is nothing to
  // take out.
  auto* removed = new CXList;
  removed->IList();
  CTransaction* trans = Trans();
  if (!lines || !trans) return removed;
  // Going backwards keeps the numbers of the lines still to be visited, so n is the row each line
  // had before any were removed.
  for (int32_t n = lines->GetNumItems(); n >= 1; --n) {
    CDetail* line = LineOf(lines, n);
    if (!line || line->FullyShipped() != fullyShipped) continue;
    // The row it comes back to.
    line->SetShort(CDetail::kSort, int16_t(n));
    // The long text is filed by row in the transaction, so it is stored with the line before the
    // line and its row are removed.
    line->SaveLongTextStandalone(*trans, *lines, int16_t(n));
    lines->Remove(line);
    // Prepending undoes the backward walk: rows 4 and 2 are met in that order but stored as 2, 4,
    // which CombineLines needs.
    removed->Prepend(line);
    if (CStringSpace* space = trans->StringSpace()) space->RemoveLine(kDetailFile, int16_t(n));
  }
  return removed;
}

void CTrnForm::CombineLines(CXList* removed, CSubFile* lines) {
  CTransaction* trans = Trans();
  if (!removed || !lines || !trans) return;
  // Lines return lowest row first, so each finds its place. If rows 2 and 4 left an order of four,
  // 2 goes between the two remaining lines, and 4, now past the end, is appended.
  while (removed->GetNumItems() > 0) {
    auto* line = dynamic_cast<CDetail*>(removed->FirstItem());
    if (!line) {
      // An entry that is not a detail line is dropped, since leaving it at the front would keep
      // the loop from ending.
      removed->Remove(removed->FirstItem());
      continue;
    }
    const int32_t row = line->GetShort(CDetail::kSort);
    // Taken before the line is added, so it is also the right row for the long text of an appended
    // line.
    int32_t at = lines->GetNumItems() + 1;
    if (row >= 1 && row <= lines->GetNumItems()) {
      at = row;
      lines->InsertAt(line, at);
      // The text rows shift along with the lines; otherwise the lines below would show the text of
      // their neighbours.
      if (CStringSpace* space = trans->StringSpace()) space->InsertLine(kDetailFile, int16_t(at));
    } else {
      lines->Append(line);
    }
    line->RestoreLongTextStandalone(*trans, *lines, int16_t(at));
    // Taking the line off this list leaves details as its only holder and lets the loop end with
    // an empty list, which the caller then disposes of.
    removed->Remove(line);
  }
}
