// Loading a transaction into the entry window, as far as showing it: which record, its
// type and sequence number, its lines (system lines taken out, a copy's reconciliation
// state cleared), the grid in the layout the type and lines want (a journal by its kind,
// with its main line taken out), the grid read-only for a posted transaction, an empty
// line for an unposted one without lines, and the header fields from the record.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/document/sessionstate.h"
#include "app/shell/appcommands.h"
#include "database/selection.h"
#include "foundation/core/alerts.h"
#include "foundation/core/log.h"
#include "foundation/text/numformat.h"
#include "foundation/core/objects.h"
#include "foundation/text/printf.h"
#include "framework/core/bureaucrat.h"
#include "foundation/text/pstring.h"
#include "framework/forms/popupfillers.h"
#include "framework/forms/xpopup.h"
#include "framework/forms/xtabs.h"
#include "framework/views/picture.h"
#include "lists/complete/autocomplete.h"
#include "lists/grid/adhoctext.h"
#include "lists/filters/recordmenus.h"
#include "lists/grid/edlist.h"
#include "lists/grid/editlist.h"
#include "lists/panes/menutoolicon.h"
#include "lists/stringlist.h"
#include "model/ledgers/accounts.h"
#include "model/transactions/detail.h"
#include "model/business/names.h"
#include "model/ledgers/periodmenus.h"
#include "model/ledgers/periods.h"
#include "model/business/product.h"
#include "model/transactions/refnumbers.h"
#include "model/records/subfile.h"
#include "model/transactions/systemlines.h"
#include "model/transactions/transaction.h"
#include "model/transactions/transactiontypes.h"
#include "schema/keyedtables.h"
#include "transactions/entry/payrequest.h"
#include "transactions/entry/trnform.h"
#include "transactions/entry/trnmemory.h"
#include "transactions/list/transsettings.h"

namespace {

using namespace trnitem;

// Before picks an entry by position, 0 for a purchase order, 1 for a quote and 2 for a sales
// order, so the order of the numbers matters.
constexpr int16_t kOrderItemSets[] = {213, 211, 212};  // PO, QU, SO
constexpr int16_t kGeneralJournalSet = 199, kRevaluationSet = 194, kAccountJournalSet = 195,
                  kTransferJournalSet = 196;
// kTabOfKind holds one-based positions in this string, so adding or moving a name means changing
// that table too. The last two cross over: kind 7 opens tab 6, Revaluation, and kind 6 opens tab
// 7, Stock Changes.
constexpr char kJournalTabs[] =
    "General;Parts Used;Parts Made;Write-Off;Stock Creation;Revaluation;Stock Changes";
// The tab of each journal kind (kind 3 has none).
constexpr int16_t kTabOfKind[] = {1, 2, 3, 0, 4, 5, 7, 6};
// Pop-ups shown in one another's place: the process modes of the order types.
constexpr int16_t kProcessPopups[] = {kPOProcess, kSOProcess, kQUProcess};

constexpr int32_t kHasScanFlag = 0x100000;
constexpr int16_t kNoDuplicatePaymentAlert = 116;
constexpr int16_t kUnknownTypeAlert = 238;

// A type has to be in this list for the window to open. A new type also needs its place in the
// column, tab and privilege choices below, which are made by type.
bool KnownType(uint16_t type) {
  for (uint16_t known : {kCI, kCP, kCR, kDI, kJN, kPO, kQU, kSO})
    if (type == known) return true;
  return false;
}

// The period a new or copied transaction takes for a date: the unlocked one it falls in,
// else the current period for a later date and the first unlocked one for an earlier date.
tPeriod PeriodOfDate(tDate date) {
  // A result of 0 counts as no period. A period before the first open one is turned down as well,
  // so the date alone cannot put a transaction into a period that is no longer available.
  const tPeriod found = gPeriods.FindPeriod(date, true);
  const tPeriod first = gPeriods.FirstOpen(true);
  if (found != 0 && found >= first) return found;
  const tPeriod current = gPeriods.CurrentPeriod();
  // If the current period ends on 30 June and no usable period was found, 15 July gives the
  // current period, while 3 May, or 30 June itself, gives the first open one.
  return date > gPeriods.REndDate(current) ? current : first;
}

// The hook is optional: without one the tip is dropped, so nothing the user must answer can go
// through here.
void DisplayTip(const std::string& text) {
  if (gFormHooks.displayCoachTipAsync) gFormHooks.displayCoachTipAsync(text, 0);
}

// True for kinds 1, 2, 4, 5, 6 and 7. Leaving out 3 also keeps ChooseLayout from selecting tab 0,
// which is what kTabOfKind holds for it.
bool IsStockKind(tJnType kind) { return kind >= 1 && kind <= 7 && kind != 3; }

}  // namespace

// Runs the whole load in a fixed order: type and window modes, preparation of a new or copied
// record, lines, layout, fields, then what depends on those fields. A refusal sets cancelled and
// returns early, without reaching the inherited Before at the end.
void CTrnForm::Before(CObject* data) {
  LoadRec();
  actionPending = false;
  RemoveScriptTools();
  CTransaction* trans = Trans();
  if (!trans) {
    CRForm::Before(data);
    return;
  }
  // 0 stands for no selected record. ReadLines fetches the lines stored under this number whatever
  // the mode, and AskOrderUpdates takes it as the number of an existing sales order.
  seqNum = selection && selection->RecordsInSelection() > 0 ? int32_t(selection->SequenceNumber()) : 0;
  attachmentChanged = false;
  if (mode == kExistingMode) {
    const bool scanned = (trans->RFlags() & kHasScanFlag) != 0;
    if (!scanned) trans->WFlags(trans->RFlags() & ~kHasScanFlag);
    ShowAttachment(scanned);
  }
  orderNumberRequired = false;

  // A pay-invoice request makes the new transaction a payment or receipt of the invoice.
  const bool prefill = gPayInvoiceRequest.active && mode == kNewRecordMode;
  // This comes before the type is read from the record, so the window is set up for the type the
  // request has left there.
  if (prefill) TakePayInvoiceRequest();
  Str255 currency;
  if (trans->RCurrency(currency)[0] == 0) {
    HideItem(kCurrency);
    HideItem(kBaseAmount);
  }

  transType = trans->RShortType();
  // Columns, tabs and settings below are all chosen by transType, so an unlisted type has to stop
  // here. The call has already told the user and set cancelled.
  if (RefuseUnknownType()) return;
  SetupValidationForTransType();
  isOrder = IsOrderOrQuote(transType);
  // An order or quote belongs to no period, so 0 is written whatever the mode. PrepareNew writes 0
  // for it again, and PrepareDuplicate leaves the period of an order alone.
  if (isOrder) {
    itemColumnSet = transType == kPO ? kOrderItemSets[0] : transType == kQU ? kOrderItemSets[1] : kOrderItemSets[2];
    const unsigned char empty[1] = {0};
    trans->WStatus(empty);
    trans->WPeriod(0);
  } else {
    // ChooseLayout compares this number with the columns already installed to decide whether to
    // change them, so it must be settled before that call.
    itemColumnSet = TransOption(tTransSettingId::kDropTaxColumns) ? 209 : 198;
  }
  SetItemVisibility(kPost, !isOrder);
  // Types that are not orders also end up with kQUProcess here. That shows nothing, because the
  // loop below needs isOrder before it makes a pop-up visible.
  processModeItem = transType == kPO ? kPOProcess : transType == kSO ? kSOProcess : kQUProcess;
  const bool incomplete = !trans->IsComplete();
  // The three pop-ups share one place, so each pass either shows the one for this type or hides
  // it; a pop-up left from the record before cannot stay on top.
  for (int16_t item : kProcessPopups) SetItemVisibility(item, isOrder && incomplete && item == processModeItem);
  SetItemVisibility(kProcessLabel, isOrder && incomplete);
  if (isOrder) {
    HideItem(kDeposit);
    SelectMenuItem(processModeItem, 1);
  }
  SetItemVisibility(kGross, !isOrder);
  SetItemVisibility(kOrderTotal, isOrder);
  // Tab passes the date by as the user chose, for transactions and orders apart.
  if (auto* date = dynamic_cast<CXEditText*>(GetPane(trnitem::kDate))) {
    tTransSettingId id;
    const bool passes = DontTabIntoSetting(trnitem::kDate, isOrder, &id) && ReadTransSetting(id) != 0;
    // Only this one mode bit is set or cleared; the other modes of the date field are kept.
    date->SetMode(passes ? (date->GetMode() | kDontTabIntoMode) : (date->GetMode() & ~kDontTabIntoMode));
  }
  payingInvoices = false;
  nameAutoSplit = false;
  // From here on each way out has to clear this again: refuse does so for the early returns, and
  // the normal path does so just before the inherited Before.
  loading = true;

  const bool posted = trans->IsPosted();
  // The field modes depend on transType, isOrder and mode, so this waits until the type has been
  // worked out.
  SetPostedModes(posted);
  // The title reads the amount, so it is this record's before the title is made.
  SetFloat(kGross, trans->RGross());
  SetWindowTitle();
  // An existing invoice's prompt-payment terms as stored, whatever the name's terms say now.
  const tDate loadedPromptDate = trans->RPromptDiscountDueDate();
  const double loadedPromptGross = trans->RPromptPaymentGross();
  ColourForType();
  if (CMenuToolIcon* tool = TypeTool()) tool->SetEnable(mode == kNewRecordMode);

  // Shared by the refusals below, so that none of them leaves loading set or forgets to mark the
  // window as cancelled.
  auto refuse = [&] {
    loading = false;
    cancelled = 1;
  };
  if (mode != kExistingMode) {
    if (!MayEnterType()) return refuse();
    // PrepareDuplicate may turn this on, and DrawReference reads it afterwards. Clearing it first
    // stops the choice made for an earlier copy from carrying over.
    keepReference = false;
    // A copy starts from the flags of its original, so the scan flag is taken off: the attachment
    // stays with the original.
    trans->WFlags(trans->RFlags() & ~kHasScanFlag);
    ShowAttachment(false);
    if (transType == kCP || transType == kCR) ShowItem(kDefaultBank);
    if (transType == kJN) {
      HideItem(kLayoutNote);
      HideItem(kAllocate);
    }
    if (mode == kDuplicateMode) {
      if (!PrepareDuplicate()) return refuse();
    } else {
      PrepareNew();
    }
    // Follows the preparation because it needs the bank that PrepareNew writes to the record and
    // the keepReference choice that PrepareDuplicate makes.
    DrawReference();
    if (transType == kCI || transType == kDI || isOrder) EnableItem(kName);
    if (transType == kCP || transType == kCR) {
      Str255 name;
      const tTransSettingId toName =
          transType == kCP ? tTransSettingId::kPaymentsToName : tTransSettingId::kReceiptsFromName;
      SetCheck(kWithName, mode == kNewRecordMode && !prefill ? TransOption(toName) : trans->RDebtorCreditor(name)[0] != 0);
    }
    trans->WAging(int16_t(ReadTransSetting(tTransSettingId::kDefaultAging)));
  } else {
    Str255 name;
    trans->RDebtorCreditor(name);
    if (transType == kCI || transType == kDI) EnableItem(kName);
    if (transType == kCP || transType == kCR) {
      SetCheck(kWithName, name[0] != 0);
      Str15 type;
      trans->RType(type);
      if (name[0] && (PToStd(type) == "CRD" || PToStd(type) == "CPC")) CheckForInvoices(2, 2);
    }
  }

  // For a new journal this also writes the kind to the record. RevalueLines and ChooseLayout
  // depend on that kind, so the check has to come before them.
  if (transType == kJN && !MayOpenJournal()) return refuse();

  ReadLines();
  // A copied invoice's prompt-payment amount follows its discount on the copied lines.
  if (mode == kDuplicateMode && (transType == kDI || transType == kCI) && trans->RPromptDiscountDueDate() != 0) {
    const double gross = trans->RGross();
    // With a gross of 1,100, a discount of 5 percent and 1,000 of it discountable, the amount
    // becomes 1,100 - 50 = 1,050. The discountable part is taken from the lines, so this cannot
    // run before ReadLines.
    trans->WPromptPaymentGross(gross - promptDiscountPct / 100.0 * GetDiscountableGross(gross, details));
  }
  // Lines of a new or copied journal of kind 7 are repriced from the products as they stand now;
  // an existing journal keeps the amounts it was stored with.
  if (transType == kJN && mode != kExistingMode && trans->RJournalType() == 7) RevalueLines();
  ChooseLayout();
  SetTrnItemVisibility(transType);
  if (posted) HideItem(kDeposit);
  SetCheck(kDeposit, false);
  FillFields();
  ItemHit(888);
  LoadFreight();
  // Works from the amount in the kGross field and from the lines, so it follows both FillFields
  // and ReadLines.
  ShowPromptDiscount();
  LookUpName();
  LoadAddresses();
  RestoreWindowLayout();
  // A payment or receipt made without a name has the name field and its icon disabled and the
  // field blanked, so that no leftover text looks like a name in use.
  if (transType == kCP || transType == kCR) {
    const bool withName = IsSet(kWithName);
    SetItemEnable(kName, withName);
    SetItemEnable(kNameIcon, withName);
    if (!withName) SetFieldString(kName, "");
    FillBankPopup();
  }
  FillPeriodPopup();
  if (mode != kExistingMode && TransOption(tTransSettingId::kMultiCurrency)) DetermineCurrency();
  // The totals are for the item columns only, so itemLayout must already have the value
  // ChooseLayout gives it.
  if (itemLayout && TransOption(tTransSettingId::kTotalOnLoading)) SumColumns();
  ItemHit(47);

  SetItemEnable(kPost, !posted && !trans->RHold() && !readOnly);
  SetItemEnable(processModeItem, !trans->RHold());
  const bool remembersPrint = ReadTransSetting(tTransSettingId::kRememberPrint) != 0;
  const bool remembersPost = ReadTransSetting(tTransSettingId::kRememberPost) != 0;
  // The remembered choice preselects the icon for a new record only. For a copied or existing one
  // the state is set back to 0, because the icon may still show what the record before it had.
  if (auto* print = dynamic_cast<MFormIcon*>(GetPane(kPrint)))
    print->SetIconState(remembersPrint && mode == kNewRecordMode ? 2 : 0);
  if (auto* post = dynamic_cast<MFormIcon*>(GetPane(kPost)); post && !readOnly)
    post->SetIconState(remembersPost && mode == kNewRecordMode && !posted ? 2 : 0);
  ItemHit(999);

  // An unposted transaction always has a line to type into.
  if (grid && grid->rows == 0 && !posted) {
    SwitchToInvoicePayment(false);
    grid->AddLine(0, -1);
  }
  loading = false;
  // Done once the fields are filled, so that the values written by loading do not count as fields
  // the user has touched.
  std::fill(std::begin(fieldTouched), std::end(fieldTouched), false);
  SetItemEnable(kWithName, !posted);
  CRForm::Before(data);
  // Cleared just before the focus moves. The test further down then marks the focused field of a
  // new record as changed only if nothing in between has dealt with the name.
  nameProcessed = false;
  FocusAfterLoading();
  if (mode == kExistingMode && (transType == kDI || transType == kCI)) {
    // Puts back the two values saved before the name lookup and the item hits, which may have
    // worked out new terms. The text is then shown again, since it is built from these values.
    trans->WPromptDiscountDueDate(loadedPromptDate);
    trans->WPromptPaymentGross(loadedPromptGross);
    ShowPromptDiscount();
    SetDueDates(false, false);
  }
  // A new record's field that already holds text is checked when it is left.
  if (!nameProcessed && mode == kNewRecordMode)
    if (auto* field = dynamic_cast<CXEditText*>(target); field && field->GetTextLength() > 0) field->SetChanged(true);
  // The pop-up counts from 1 and the stored method from 0, with a negative method taken as 0: -1
  // and 0 both select item 1, and 2 selects item 3.
  if (transType == kCP || transType == kCR) SelectMenuItem(kPayMethod, int16_t(std::max<int16_t>(trans->RPaymentMethod(), 0) + 1));
  ShowBankingJournal();
  AskOrderUpdates();
  ShowBaseAmount();
  if (grid) grid->ScrollTo(LongPoint{0, 0}, true);
  ApplyPayInvoiceRequest();
  FitWindowToRows();
}

// Returns true when the window must not open. By then the log entry, the alert and the cancelled
// mark are all done, so the caller only has to return.
bool CTrnForm::RefuseUnknownType() {
  if (KnownType(transType)) return false;
  // A damaged or foreign record: the window does not open rather than guess a layout.
  Str15 type;
  Trans()->RType(type);
  std::string shown;
  // Byte 0 of the Pascal string is its length, so the characters start at 1. A byte that cannot be
  // printed becomes a question mark, which keeps the log line and the alert readable.
  for (int i = 1; i <= type[0]; ++i) shown += std::isprint(type[i]) ? char(type[i]) : '?';
  LogToFile(("Transaction " + std::to_string(seqNum) + " has the unknown type \"" + shown + "\" and was not opened")
                .c_str());
  SetAlertParams(shown);
  StdAlert(2, kUnknownTypeAlert);
  loading = false;
  cancelled = 1;
  return true;
}

// Returns false if the copy is refused or the user cancels. Both happen before the first write to
// the record, so a cancelled copy has changed nothing in it.
bool CTrnForm::PrepareDuplicate() {
  CTransaction* trans = Trans();
  Str15 type;
  Str255 name;
  trans->RType(type);
  // A stored type of three characters, such as CRD or CPC, marks a payment or receipt that pays
  // invoices. With a name on it, it cannot be copied; one without a name passes.
  if ((transType == kCR || transType == kCP) && type[0] == 3 && trans->RDebtorCreditor(name)[0]) {
    StdAlert(2, kNoDuplicatePaymentAlert);
    return false;
  }
  // Journals are not asked about, because DrawReference gives a copied journal a new number
  // whatever the setting says.
  if (TransOption(tTransSettingId::kAskDuplicateReference) && transType != kJN) {
    SetAlertParams({}, {}, transType == kQU ? "quote" : isOrder ? "order" : "transaction");
    const int16_t answer = SimpleAlert("Duplicate",
                                       "Do you want the duplicate ^2 to have the same reference number as the "
                                       "original, or do you want it to have a new reference number?",
                                       3, nullptr, "New reference number", "Same reference number", "Cancel");
    if (answer == 3) return false;
    // Answer 1 asks for a new number, so the setting goes off; answer 2 turns it on. It is read
    // back at the end of this method, so when the question is switched off the last stored choice
    // applies.
    SetTransOption(tTransSettingId::kDuplicateKeepsReference, answer != 1);
  }
  const tDate today = CurrentDate();
  trans->WEnterDate(today);
  if (!isOrder) {
    const tPeriod period = trans->RPeriod();
    // If the first open period is 5 and the last locked one is 7, an original in period 4 is
    // closed, one in 6 is locked, and one in 8 keeps its period. A period that is both gets the
    // message about being closed.
    const bool closed = period < gPeriods.FirstOpen(false);
    if (closed || period <= gPeriods.LastLocked()) {
      trans->WPeriod(PeriodOfDate(today));
      DisplayTip(closed ? "The period of the original transaction is closed, so the period has been changed."
                        : "The period of the original transaction is locked, so the period has been changed.");
    }
  }
  // Recurrence and the date paid belong to the original, so the copy starts without them.
  trans->WRecurring(false);
  trans->WDatePaid(0);
  if (transType == kDI || transType == kCI) {
    // FillFields has not run yet, so the name, date and amount are put in their fields here,
    // before the due dates are worked out.
    SetTextString(kName, trans->RDebtorCreditor(name));
    SetDate(trnitem::kDate, int32_t(trans->RTransDate()));
    SetFloat(kGross, trans->RGross());
    SetDueDates(true, true);
  }
  keepReference = TransOption(tTransSettingId::kDuplicateKeepsReference);
  return true;
}

// Fills a blank record from the last entry and the user's settings. It writes to the record and
// not to the window; FillFields shows the values later.
void CTrnForm::PrepareNew() {
  CTransaction* trans = Trans();
  const TrnEntryMemory& memory = gTrnEntryMemory;
  tDate date;
  if (isOrder) {
    // A remembered date of 0 means there is none yet, and today is used. Orders keep their own
    // last date, apart from the one for transactions.
    date = memory.lastOrderDate;
    if (date == 0 || ReadTransSetting(tTransSettingId::kAlwaysTodayOrderDate)) date = CurrentDate();
  } else {
    date = memory.lastTransDate;
    if (date == 0 || ReadTransSetting(tTransSettingId::kAlwaysTodayDate)) date = CurrentDate();
    const tDate periodEnd = gPeriods.REndDate(gPeriods.CurrentPeriod());
    // A transaction does not start beyond the current period: with a period end of 30 June, a date
    // of 5 July becomes 30 June. A period end of 0 sets no limit.
    if (periodEnd && date > periodEnd) date = periodEnd;
  }
  trans->WTransDate(date);
  trans->WPeriod(isOrder ? 0 : PeriodOfDate(date));
  Str255 text;
  if (transType == kCR || transType == kCP) {
    ReadTransText(transType == kCR ? tTransSettingId::kBankForReceipts : tTransSettingId::kPreferredBank, text);
    // DrawReference takes the bank from this field to draw the number, so the bank has to be in
    // the record before that call.
    trans->WContra(text);
  }
  // The position in this list pairs each field with its settings, counted on from kRememberUser1
  // and kDefaultUser1. FillFields has the same list in the same order, so the two must change
  // together.
  constexpr int16_t kUserFields[] = {kTransUser1, kTransUser2, kTransUser3, 67, 68, 69, 70, 71};
  // The first setting says whether to remember, the second holds the text. A positive field is a
  // key for Stash; -1, -2 and -3 stand for values with a setter of their own.
  struct Remembered {
    tTransSettingId property;
    tTransSettingId value;
    int16_t field;
  };
  // The salesperson is kept in the default department: it names the department of lines.
  std::vector<Remembered> remembered = {{tTransSettingId::kRememberAnalysis, tTransSettingId::kDefaultAnalysis, -1},
                                        {tTransSettingId::kRememberFlag, tTransSettingId::kDefaultFlag, -2},
                                        {tTransSettingId::kRememberSalesperson, tTransSettingId::kDefaultDept, -3}};
  for (int n = 0; n < 8; ++n)
    remembered.push_back({TransSettingOf(tTransSettingId::kRememberUser1, n),
                          TransSettingOf(tTransSettingId::kDefaultUser1, n), kUserFields[n]});
  for (const Remembered& r : remembered) {
    // A value that is not remembered is left as the blank record has it, not overwritten with an
    // empty text.
    if (!ReadTransSetting(r.property)) continue;
    ReadTransText(r.value, text);
    if (r.field == -1)
      trans->WAnalysis(text);
    else if (r.field == -2)
      trans->WFlag(text);
    else if (r.field == -3)
      trans->WSalesPerson(text);
    else
      trans->Stash(r.field, text);
  }
  // Unlike the texts above, the method comes from the entry memory and not from a setting.
  if ((transType == kCR || transType == kCP) && ReadTransSetting(tTransSettingId::kRememberPayMethod))
    trans->WPaymentMethod(memory.lastPayMethod);
  if (ReadTransSetting(tTransSettingId::kRememberColour))
    trans->WColour(int16_t(ReadTransSetting(TransSettingForType(tTransSettingId::kColourCI, transType))));
}

void CTrnForm::DrawReference() {
  // A copy that keeps its reference draws no number. Journals go on regardless, so a copied
  // journal does not share the number of its original.
  if (keepReference && transType != kJN) return;
  CTransaction* trans = Trans();
  Str255 contra;
  trans->RContra(contra);
  CopyPStringLL(contra, bankCode, sizeof bankCode);
  GiveBackReference();
  Str255 drawn = {0};
  // If no number is drawn, the record keeps the reference it had and reservedRef stays empty, so
  // there is nothing to give back later.
  if (NumberService::GetNextReferenceNumberAndIncrementIfShared(transType, drawn, bankCode)) {
    CopyPStringLL(drawn, reservedRef, sizeof reservedRef);
    // The series is stored with the number because transType may belong to another record by the
    // time the number is given back.
    reservedSeries = transType;
    trans->WOurRef(reservedRef);
  }
}

// Clearing reservedRef afterwards makes a second call do nothing, so one number cannot be returned
// twice.
void CTrnForm::GiveBackReference() {
  if (reservedRef[0] == 0) return;
  NumberService::PutBackReferenceNumberIfShared(reservedSeries, reservedRef, bankCode);
  reservedRef[0] = 0;
}

void CTrnForm::SetPostedModes(bool posted) {
  // FillFields swaps the two reference fields for a purchase invoice, so its own number sits in
  // kTheirRef. The field to lock is the one that holds that number.
  const int16_t reference = transType == kCI ? kTheirRef : kOurRef;
  for (int16_t item : {int16_t(kName), int16_t(trnitem::kDate), int16_t(kDueDate), int16_t(kGross), reference,
                       int16_t(kJournalProduct), int16_t(kJournalAccount),
                       int16_t(kJournalQuantity)})
    if (auto* field = dynamic_cast<CXEditText*>(GetPane(item))) {
      // Posted: the name, the reference, date, amount and journal fields stay as they are.
      bool locks = posted && item != kDueDate;
      // The name of an existing order is locked while it holds a deposit, posted or not. Amounts
      // under 0.0001 count as zero, so a rounding remainder does not lock it.
      if (item == kName && isOrder && mode == kExistingMode && std::fabs(Trans()->ROrderDeposit()) >= 0.0001)
        locks = true;
      // An unposted reference keeps the mode its type gives it.
      if (!posted && item == reference) continue;
      const uint32_t fieldMode = field->GetMode();
      field->SetMode(locks ? (fieldMode | kCellReadOnly) : (fieldMode & ~uint32_t(kCellReadOnly)));
    }
  if (grid) grid->cellMode = posted ? kCellReadOnly : 0;
  for (int16_t item : {kInsertLine, kDeleteLine, kPriceLevel}) SetItemEnable(item, !posted);
}

// Builds the pop-up in one of three ways: the single period of a posted transaction, the open
// periods, or the unlocked ones. The item to select is worked out to match the list used, as the
// same period can sit at a different place in each.
void CTrnForm::FillPeriodPopup() {
  auto* popup = dynamic_cast<CPopup*>(GetPane(kPeriod));
  CTransaction* trans = Trans();
  if (!popup) return;
  const tPeriod period = trans->RPeriod();
  popup->PDelAllItems();
  if (trans->IsPosted()) {
    AppendOnePeriod(*popup, period);
    SelectMenuItem(kPeriod, 1);
    ShowItem(kPostedMark);
    Str15 type;
    // A posted transaction hides the recurrence items if any of these flag bits is set, if it is a
    // payment or receipt with a three-character type, or if it is a journal of any kind but 0.
    const bool fixed = (trans->RFlags() & 0xDA) != 0 ||
                       ((transType == kCR || transType == kCP) && trans->RType(type)[0] == 3) ||
                       (transType == kJN && trans->RJournalType() != 0);
    SetItemVisibility(kRecurring, !fixed);
    SetItemVisibility(kRecurrence, !fixed);
    return;
  }
  // True only for an existing record in a locked period. With 6 as the last locked period, an
  // existing record in 5 gets the list of open periods, while one in 7, or any new or copied one,
  // gets the unlocked periods.
  openPeriodsOnly = !(period > gPeriods.LastLocked() || mode != kExistingMode);
  if (openPeriodsOnly) {
    AppendOpenPerNames(*popup, false, false);
    SelectMenuItem(kPeriod, OpenPerEncode(period));
  } else {
    AppendUnlockedPerNames(*popup, false, false);
    SelectMenuItem(kPeriod, UnlockedPerEncode(period));
  }
  HideItem(kPostedMark);
  // Quotes and stock journals do not recur. A journal of kind 0 or 3 still offers it.
  const bool noRecurrence = transType == kQU || (transType == kJN && IsStockKind(trans->RJournalType()));
  SetItemVisibility(kRecurring, !noRecurrence);
  SetItemVisibility(kRecurrence, !noRecurrence);
}

void CTrnForm::FillBankPopup() {
  auto* popup = dynamic_cast<CPopup*>(GetPane(kBank));
  if (!popup) return;
  // The list built for the record before is released first, and the pointer cleared, so that an
  // early return cannot leave it pointing at a disposed list.
  if (bankList) bankList->Dispose();
  bankList = nullptr;
  popup->PDelAllItems();
  CTransaction* trans = Trans();
  Str255 contra;
  trans->RContra(contra);
  CopyPStringLL(contra, bankCode, sizeof bankCode);
  tBankPredicate predicate = RealBank_Proc;
  if (trans->IsPosted()) {
    // The account is put in one_bank before the list is built, so that a posted transaction is
    // offered its own bank and no other.
    CopyPString(contra, one_bank);
    predicate = OneBank_Proc;
  } else if (transType == kCR) {
    predicate = AllCurrenciesAndUnbanked_Proc;
  } else if (TransOption(tTransSettingId::kMultiCurrency)) {
    predicate = AllCurrencies_Proc;
  }
  bankList = MakeBankMenuList(popup, predicate);
  // No account to list: the pop-up stays empty and the transaction without a bank.
  if (!bankList || bankList->Count() == 0) return;
  // 0 means the bank is not in the list, and a negative result is brought up to 0 so that both are
  // handled the same way.
  const int16_t item = int16_t(std::max<int32_t>(bankList->FindString(bankCode), 0));
  if (item) {
    SelectMenuItem(kBank, item);
  } else if (transType == kCP) {
    SelectMenuItem(kBank, 1);
    // A payment whose bank is not listed takes the first account and goes through BankChanged, as
    // a choice in the pop-up would. A receipt in the same position gets no bank chosen for it.
    BankChanged();
  }
}

// Works out each line of a stock revaluation again from the product's present average value and
// stock on hand. Lines without a code, with a product that is not found, or with one not kept in
// stock are left as they were.
void CTrnForm::RevalueLines() {
  if (!details || !productSel || !product) return;
  for (int32_t n = 1; n <= details->GetNumItems(); ++n) {
    auto* line = dynamic_cast<CDetail*>(details->NthRecord(n));
    // The journal's main line is still in the list at this point, since ChooseLayout takes it out
    // later, so it has to be passed over here.
    if (!line || line->TestFlags(kStockJournalLine)) continue;
    Str255 code;
    line->RStockCode(code);
    if (!code[0] || !productSel->LoadRecordByCode(code, nullptr, 0, CProduct::kCode, product)) continue;
    if (!(product->TestFlags(CProduct::kStocked))) continue;
    line->WStockPrice(product->RAverageValue());
    // With a new cost of 12, an average of 10 and 50 on hand, d is 100 and goes to the debit; with
    // a cost of 8 it is -100 and the credit gets 100. The gross is 100 in both cases. The average
    // must be written to the line first, because it is read back here.
    const double d = (line->RCostPrice() - line->RStockPrice()) * product->RSOHCurrent();
    line->WDebit(d >= 0 ? d : 0);
    line->WCredit(d >= 0 ? 0 : -d);
    line->WGross(std::fabs(d));
  }
}

// Fills the form's one list again instead of making a new one. The grid is without a list from
// here until ChooseLayout hands this one back to it.
void CTrnForm::ReadLines() {
  CTransaction* trans = Trans();
  if (!details || !trans) return;
  // The grid lets go of the lines while they are read again; they stay the form's.
  if (grid && grid->List() == details) {
    grid->lines = nullptr;
    grid->SetList(nullptr);
  }
  // Lines the record before set aside on the Backorders tab go with it.
  if (setAsideLines) setAsideLines->DisposeAll();
  setAsideLines = nullptr;
  details->ReadSubRecords(uint32_t(seqNum));
  // A new or copied transaction has not appeared on any bank statement, so its lines must not
  // carry a reconciled state over.
  if (mode != kExistingMode) ClearReconciliationFlags(*details);
  RemoveSystemDetailLines(*trans, *details);
}

// Picks the tabs, the columns and the list the grid shows. Journals are dealt with first and
// return; for other types the tab control is hit only if the tabs or columns differ from those of
// the record before, or if an order's tab must choose its lines.
void CTrnForm::ChooseLayout() {
  CTransaction* trans = Trans();
  auto* tabs = dynamic_cast<CTabControl*>(GetPane(kTabs));
  // Returns true if the tab names really changed. The caller then hits a tab even when the right
  // columns are already installed, because a rebuilt control has to have its tab selected again.
  auto installTabs = [&](const std::string& names) {
    if (names == tabSet) return false;
    tabSet = names;
    if (tabs) tabs->ReplaceTabsMenu(names);
    return true;
  };
  // The tab hit installs the layout of the selected tab when itemLayout names the other
  // one, so itemLayout is set to the layout being left before each hit.
  if (transType == kJN) {
    const tJnType kind = trans->RJournalType();
    installTabs(kJournalTabs);
    journalStockCode[0] = 0;
    journalStockQty = 1.0;
    journalAccount[0] = 0;
    // The journal's main line is shown in the fields above the grid, not in it.
    Str255 mainCode = {0}, mainAccount = {0};
    double mainQty = 1.0;
    if (IsStockKind(kind)) {
      CDetail* main = nullptr;
      // The search runs from the end, so if several lines carry the flag the last one is taken as
      // the main line and the others stay in the grid.
      for (int32_t n = details->GetNumItems(); n >= 1 && !main; --n) {
        auto* line = dynamic_cast<CDetail*>(details->NthRecord(n));
        if (line && (line->TestFlags(kStockJournalLine))) main = line;
      }
      if (main) {
        // The line leaves the list before it is disposed, and its code, quantity and account are
        // copied out in between, as they cannot be read afterwards.
        details->Remove(main);
        main->RStockCode(mainCode);
        // Kind 2 stores the main quantity with the opposite sign: -5 in the line is shown as 5
        // above the grid.
        mainQty = kind == 2 ? -main->RStockQty() : main->RStockQty();
        main->RAccDept(mainAccount);
        main->Dispose();
      }
    }
    if (grid) {
      grid->journalKind = uint8_t(kind);
      grid->transType = transType;
      // The grid gets the list only now, when the main line is out of it, so its row count matches
      // the lines it shows.
      grid->SetList(details);
    }
    // This test also guards the table lookup: kind 3, or a number outside 0 to 7, takes the other
    // branch, which installs the general journal columns without choosing a tab.
    if (kind == 0 || IsStockKind(kind)) {
      SelectTabQuietly(kTabOfKind[kind]);
      // This is the layout being left, not the one wanted. Kind 0 wants account lines, so the flag
      // says items before the hit; stock kinds do the reverse.
      itemLayout = kind == 0;
      HitTab();
    } else {
      InstallDetailSet(kGeneralJournalSet);
      itemLayout = false;
    }
    // Kinds 1 and 2 are about a product and its quantity, so those are shown above the grid; the
    // other stock kinds show the account of the main line instead.
    if (kind == 1 || kind == 2) {
      CopyPStringLL(mainCode, journalStockCode, sizeof journalStockCode);
      journalStockQty = mainQty;
      SetTextString(kJournalProduct, journalStockCode);
      SetFloat(kJournalQuantity, journalStockQty);
      Str255 name;
      GetNameFromAutocompleteCache(kProductFile, journalStockCode, name);
      SetTextString(kJournalProductName, name);
    } else if (IsStockKind(kind)) {
      CopyPStringLL(mainAccount, journalAccount, sizeof journalAccount);
      SetTextString(kJournalAccount, journalAccount);
      Str255 name;
      FullAccountName(journalAccount, name);
      SetTextString(kJournalAccountName, name);
    }
    // Allocation rules are for the account lines of other types.
    HideItem(kAllocate);
    if (tabs) tabs->Refresh();
    if (grid) grid->itemLayout = itemLayout;
    return;
  }

  bool hasItems = false;
  for (int32_t n = 1; n <= details->GetNumItems() && !hasItems; ++n) {
    auto* line = dynamic_cast<CDetail*>(details->NthRecord(n));
    Str255 code;
    if (line) line->RStockCode(code);
    hasItems = line && code[0] != 0;
  }
  // One line with a stock code is enough for the item columns. The setting for the type counts
  // only when there are no lines at all, so it cannot hide the codes of existing lines.
  const bool byItem =
      isOrder || hasItems ||
      (details->GetNumItems() == 0 && TransOption(TransSettingForType(tTransSettingId::kItemLayoutCI, transType)) &&
       (transType == kCI || transType == kCP || transType == kCR || transType == kDI));
  const int16_t wanted = byItem ? itemColumnSet : accountColumnSet;
  Str15 stored;
  // The full stored type is needed here, because transType alone does not tell a plain payment
  // from one that pays invoices.
  trans->RType(stored);
  // A receipt or payment of invoices opens on the invoices it pays.
  const bool paysInvoices = PToStd(stored) == "CPC" || (mode == kExistingMode && PToStd(stored) == "CRD");
  const bool orderLines = transType == kPO || transType == kSO;
  bool tabsChanged;
  if (paysInvoices)
    tabsChanged = installTabs("By Account;By Item;Payment on Invoice");
  else if (orderLines)
    tabsChanged = installTabs("All Order Lines;Backorders");
  else if (transType == kQU)
    tabsChanged = installTabs("Items");
  else
    tabsChanged = installTabs("By Account;By Item");
  if (paysInvoices) HideItem(kPriceLevel);
  SetItemVisibility(kTerms, !trans->IsPosted() && (transType == kDI || transType == kCI));
  SetItemVisibility(kDepositLodged, orderLines && std::fabs(trans->ROrderDeposit()) >= 0.0001);
  if (grid) {
    grid->transType = transType;
    grid->SetList(details);
  }

  const int16_t shown = ColumnSet();
  const bool journalShown = shown == kGeneralJournalSet || shown == kRevaluationSet || shown == kAccountJournalSet ||
                            shown == kTransferJournalSet;
  const int32_t orderTab = orderLines && showBackorders ? 2 : 1;
  // The window must be out of invoice payment before a tab for ordinary lines is hit. A payment of
  // invoices goes back to it through tab 3 further down.
  auto leaveInvoices = [&] {
    if (payingInvoices) SwitchToInvoicePayment(false);
  };
  bool hit = true;
  // Needed if the columns differ or the tabs were rebuilt. For example, going from a purchase
  // order to a sales order keeps the tab names but changes the column set, so the hit still
  // happens.
  if (wanted == itemColumnSet && (tabsChanged || shown != itemColumnSet)) {
    SelectTabQuietly(isOrder ? orderTab : 2);
    itemLayout = false;
    leaveInvoices();
  } else if (wanted == accountColumnSet && (tabsChanged || shown != accountColumnSet)) {
    SelectTabQuietly(1);
    itemLayout = true;
    leaveInvoices();
  } else if (journalShown) {
    SelectTabQuietly(byItem ? 2 : 1);
    itemLayout = !byItem;
  } else if (orderLines) {
    // The same layout as the order before: the tab still decides which lines show.
    SelectTabQuietly(orderTab);
  } else {
    // Same tabs and same columns as the record before, so the hit is skipped and the selected tab
    // is left alone.
    hit = false;
  }
  if (hit) HitTab();
  if (paysInvoices) {
    // A second hit, after the ordinary layout is in place, moves on to the invoices being paid.
    SelectTabQuietly(3);
    HitTab();
  }
  // The flag was set to the layout being left, so it is now read from the tab that ended up
  // selected. Orders show items on both of their tabs, so for them it is true whichever is chosen.
  itemLayout = isOrder || SelectedTab(kTabs) == 2;
  itemSetInstalled = ColumnSet() == itemColumnSet;
  if (grid) grid->itemLayout = itemLayout;
}

// Copies the record to the window. It also works out the order total, for which it goes through
// the lines, so ReadLines must have run.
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
        // The line works out its order gross for this type and date first; reading it without this
        // step would give whatever the line held before.
        line->CalcOrderGross(transType, loadedTransDate);
        orderLinesGross += line->ROrderGross();
      }
    orderGross = orderLinesGross + trans->RFreightAmount();
    SetFieldString(kOrderTotal, std::to_string(orderGross).substr(0, std::to_string(orderGross).find('.') + 3));
  }
  SetFieldString(kDescription, trans->RLongFieldString(kTransDescription));
  trans->RLongToFor(text);
  SetTextString(kToFrom, text);
  constexpr int16_t kUserFields[] = {kTransUser1, kTransUser2, kTransUser3, 67, 68, 69, 70, 71};
  for (int n = 0; n < 8; ++n) {
    trans->Fetch(kUserFields[n], text);
    // The field numbers run in two groups: n from 0 to 2 counts on from kUser1, and n from 3 to 7
    // from kUser4, so n = 4 is kUser4 + 1.
    SetTextString(int16_t(n < 3 ? kUser1 + n : kUser4 + n - 3), text);
  }
  SetTextString(kAnalysis, trans->RAnalysis(text));
  SetTextString(kFlag, trans->RFlag(text));
  SetTextString(kSalesperson, trans->RSalesPerson(text));
  const int16_t colour = trans->RColour();
  // Colour 0 is item 1 and other colours start two further on: colour 1 is item 3. Item 2 is never
  // selected here.
  SelectMenuItem(kColour, colour == 0 ? 1 : int16_t(colour + 2));
  // Price codes are letters and the pop-up counts from 1, so A selects item 1 and C selects item
  // 3.
  SelectMenuItem(kPriceLevel, int16_t(trans->RPriceCode() - 'A' + 1));
  SetCheck(kHold, trans->RHold());
  SetCheck(kRecurring, trans->RRecurring());
  SetTextString(kName, trans->RDebtorCreditor(text));
  if (transType == kCP || transType == kCR) SetCheck(kWithName, text[0] != 0);
  if (transType == kQU) SetRadio(kQuote);
  if (transType == kSO) SetRadio(kSalesOrder);
}

// Loads the name record for the code on the transaction. The discount, the colour and the icon are
// set just for the four types listed in looks; nameKnown is set for all of them.
void CTrnForm::LookUpName() {
  nameDiscount = 0;
  Str255 code;
  Trans()->RDebtorCreditor(code);
  const bool looks = transType == kCR || transType == kDI || transType == kSO || transType == kQU;
  bool found = false;
  if (code[0] && nameSel && nameRecord)
    found = nameSel->LoadRecordByCode(code, nullptr, 0, CName::kCode, nameRecord);
  // When no name is found the record is blanked, so that details of the name loaded before are not
  // taken for this one's.
  if (!found && nameRecord) nameRecord->New();
  nameKnown = found;
  if (looks) {
    SetItemEnable(kNameIcon, found);
    if (found) nameDiscount = nameRecord->RDiscount();
    ShowNameColour(found ? nameRecord->RColour() : 0);
  }
}

namespace {

// The privilege that lets the user enter a new transaction of the type; 0 for none needed.
struct EntryPrivilege {
  uint16_t type;
  int16_t needed;
  int16_t narrower;         // a privilege that only lets the user pay or receipt invoices
  const char* narrowerText;  // what the user with only the narrower privilege is told
};
// Types are matched one by one, and a type without an entry is let through. Journals are not
// listed because MayEnterType tests them before it reaches the table.
constexpr EntryPrivilege kEntryPrivileges[] = {
    {kCI, 53, 0, nullptr},
    {kCP, 65, 54,
     "You do not have privileges for entering purchases. To make payments to creditors, use Batch Creditor "
     "Payments"},
    {kCR, 66, 61,
     "You do not have privileges for entering cash sales. To enter debtor receipts, use Batch Debtor Receipts"},
    {kDI, 60, 0, nullptr},
    {kPO, 50, 0, nullptr},
    {kQU, 57, 0, nullptr},
    {kSO, 57, 0, nullptr},
};
constexpr int16_t kStockJournalPrivilege = 96, kJournalAdjustmentPrivilege = 79;

// The program's privilege check, as the rest of the window asks it.
bool Permitted(int16_t privilege) {
  // A hook, once installed, replaces the built-in check entirely; the two are not combined.
  return gAppCommandHooks.allowed ? gAppCommandHooks.allowed(privilege, false) : Allowed(privilege, false);
}

void RefusePrivilege() {
  SimpleAlert("Privilege violation", "You do not have privileges to enter this transaction type", 2);
}

}  // namespace

// Asked for new and copied transactions, not for existing ones. For a journal either privilege
// will do at this stage; MayOpenJournal then looks at the kind.
bool CTrnForm::MayEnterType() {
  if (transType == kJN) {
    if (Permitted(kStockJournalPrivilege) || Permitted(kJournalAdjustmentPrivilege))
      return true;
    RefusePrivilege();
    return false;
  }
  for (const EntryPrivilege& entry : kEntryPrivileges) {
    if (entry.type != transType || Permitted(entry.needed)) continue;
    // The narrower privilege does not let the user in. It only changes the refusal into one that
    // names the command to use instead.
    if (entry.narrower && Permitted(entry.narrower))
      SimpleAlert("Privileged operation", entry.narrowerText, 2);
    else
      RefusePrivilege();
    return false;
  }
  return true;
}

// Asked for journals in each mode, existing ones included. For a new journal it also settles the
// kind and writes it to the record.
bool CTrnForm::MayOpenJournal() {
  const bool stock = Permitted(kStockJournalPrivilege);
  const bool adjustments = Permitted(kJournalAdjustmentPrivilege);
  if (mode == kNewRecordMode) {
    // A new journal starts as the kind last chosen, as far as the user may enter it.
    tJnType kind = tJnType(ReadTransSetting(tTransSettingId::kJournalKind));
    // A stored setting outside 0 to 7 falls back to 0, which also keeps it inside kTabOfKind when
    // the layout is chosen.
    if (kind < 0 || kind > 7) kind = 0;
    // A user with only the adjustment privilege and a last kind of 4 gets kind 0; one with only
    // the stock privilege and a last kind of 0 gets kind 1. With neither, the kind ends at a value
    // the test below refuses.
    if (IsStockKind(kind) && !stock) kind = 0;
    if (kind == 0 && !adjustments) kind = 1;
    if (kind != 0) Trans()->WJournalType(kind);
    if ((kind == 0 && adjustments) || (kind != 0 && stock)) return true;
  } else if (stock || adjustments) {
    return true;
  }
  RefusePrivilege();
  return false;
}

void CTrnForm::LoadFreight() {
  CTransaction* trans = Trans();
  Str255 code;
  // A new order or quote starts with the freight product last used.
  if (mode == kNewRecordMode && (transType == kSO || transType == kQU) &&
      ReadTransSetting(tTransSettingId::kRememberFreightCode)) {
    ReadTransText(tTransSettingId::kDefaultFreightCode, code);
    // The code is written even if its product cannot be loaded; the amount then stays as it was.
    // If found, the amount is the price of one unit at the transaction's price level.
    trans->WFreightCode(code);
    if (code[0] && productSel && product &&
        productSel->LoadRecordByCode(code, nullptr, 0, CProduct::kCode, product))
      trans->WFreightAmount(product->RUnitPrice(trans->RPriceCode(), kPriceCharged, 1.0, nullptr, true));
  }
  trans->RFreightCode(code);
  SetTextString(kFreightCode, code);
  // Freight can only be charged under a code, so without one the amount cannot be typed.
  SetItemEnable(kFreightAmount, code[0] != 0);
  SetFloat(kFreightAmount, trans->RFreightAmount());
  Str255 detail;
  SetTextString(kFreightDetail, trans->RFreightDetail(detail));
}

// Turns the stored amount back into a percentage, the reverse of what Before does for a copied
// invoice: a gross of 1,100, an amount of 1,050 and 1,000 discountable give 50 * 100 / 1,000 = 5
// percent.
void CTrnForm::ShowPromptDiscount() {
  promptDiscountPct = 0;
  if (transType != kDI && transType != kCI) return;
  CTransaction* trans = Trans();
  const tDate due = trans->RPromptDiscountDueDate();
  const double shown = GetFloat(kGross);
  if (due == 0 || shown <= 0) return;
  trans->WGross(shown);
  const double discountable = GetDiscountableGross(shown, details);
  // If hardly any of the gross can be discounted the percentage is 0, which avoids dividing by
  // zero or by a rounding remainder.
  promptDiscountPct =
      std::fabs(discountable) < 0.01 ? 0 : float((shown - trans->RPromptPaymentGross()) * 100 / discountable);
  Str255 percent, date, text;
  NumberFormatter().FmtFtoP(10, promptDiscountPct, percent);
  ShortDate(due, date);
  psprintf(text, "%#s%% disc by %#s", percent, date);
  SetTextString(kPromptDiscount, text);
}

void CTrnForm::LoadAddresses() {
  CTransaction* trans = Trans();
  Str255 mailing, delivery;
  trans->RSpecialMailing(mailing);
  trans->RSpecialDelivery(delivery);
  // The transaction's own addresses show as they are; the name fills the others.
  if (mailing[0]) SetTextString(kMailing, mailing);
  SetCheck(kOwnMailing, mailing[0] != 0);
  SetItemEnable(kMailing, mailing[0] != 0);
  if (delivery[0]) SetTextString(kDelivery, delivery);
  SetCheck(kOwnDelivery, delivery[0] != 0);
  SetItemEnable(kDelivery, delivery[0] != 0);
  // Only the missing addresses are asked for, so a lookup by name does not replace one typed for
  // this transaction.
  if (!mailing[0] || !delivery[0]) LookupAddresses(!mailing[0], !delivery[0]);
}

// The stored number of rows means three things: 0 hides the extra fields, 1 shows them, and a
// higher number also asks for rows, so 3 gives expandLevel 2.
void CTrnForm::RestoreWindowLayout() {
  constexpr int16_t kExpandHit = 997, kCustomRowsHit = 996;
  constexpr int16_t kExtraLayer[] = {kAnalysis, kSalesperson, kFlag, kAnalysisLabel, kFlagLabel, kSalespersonLabel, 84};
  const int32_t rows = ReadTransSetting(TransSettingForType(tTransSettingId::kWindowLayoutCI, transType));
  expandLevel = 0;
  bool wantExpanded = false;
  if (transType != kJN) {
    wantExpanded = ReadTransSetting(TransSettingForType(tTransSettingId::kExpandedCI, transType)) != 0;
    Str255 name, toFrom;
    // An existing record written to someone without a name shows the short form.
    if (mode == kExistingMode && Trans()->RDebtorCreditor(name)[0] == 0 && Trans()->RLongToFor(toFrom)[0] != 0)
      wantExpanded = false;
  }
  // The hit is sent only when the state differs from the one wanted, so a window that is already
  // right is not switched over.
  if (wantExpanded != expanded) ItemHit(kExpandHit);
  extraLayerShown = rows > 0;
  if (rows < 2 || rows - 1 == extraRowLevel) {
    for (int16_t item : kExtraLayer) SetItemVisibility(item, extraLayerShown);
  } else {
    expandLevel = int16_t(rows - 1);
    ItemHit(kCustomRowsHit);
  }
}

// A new or copied record, or a window that already has the focus, starts at its first field.
// Otherwise the focus returns to the field noted in returnField, and if that is out of range it is
// not moved.
void CTrnForm::FocusAfterLoading() {
  if (CBureaucrat::GetGopher() == this || mode != kExistingMode)
    GoToFirstField();
  else if (returnField > 0 && returnField < itemCount)
    GoToField(returnField);
}

void CTrnForm::AskOrderUpdates() {
  if (transType == kSO) {
    if (detailEdList)
      detailEdList->SetColumnTitle(2, TransOption(tTransSettingId::kShowAvailableStock) ? "Avail" : "SOH");
    // 0 tells the stock checks that there is no stored order to count, which is the case for a new
    // or copied one.
    orderSeqNum = mode == kExistingMode ? seqNum : 0;
    // Both lists of committed stock were built for the order before. They are released and cleared
    // here so that quantities for this one are not worked out from them.
    if (committedCache) committedCache->Dispose();
    committedCache = nullptr;
    if (committedDetails) committedDetails->Dispose();
    committedDetails = nullptr;
    // A copy has its ship quantities updated without a question. For an existing order the user is
    // asked, and only if the setting allows it and there are backorders; a new order is left
    // alone.
    bool update = mode == kDuplicateMode;
    if (mode == kExistingMode && !TransOption(tTransSettingId::kDontAskShipQuantities) && HaveBackorders(details))
      update = SimpleAlert("Update ship quantities", "Update ship quantities to match current stock levels?", 3,
                           nullptr, "Update", "Don't Update") == 1;
    if (update) UpdateShipQuantities(details);
  } else {
    orderSeqNum = 0;
  }
  if (transType == kQU && mode == kDuplicateMode &&
      SimpleAlert("Update selling prices", "Update selling prices on new quote?", 3, nullptr, "Update",
                  "Don't Update") == 1)
    RecalcPricing(false);
}

// Both grids get the same margin, but the window is fitted to the one on show. If there is no
// invoice list, the detail list is used even while invoices are being paid.
void CTrnForm::FitWindowToRows() {
  CEdList* shown = payingInvoices && invoiceEdList ? invoiceEdList : detailEdList;
  for (CEdList* list : {detailEdList, invoiceEdList})
    if (list && list->grid) list->grid->bottomMargin = 2;
  if (shown && shown->grid) shown->grid->FitEnclosingWindowToMe();
}

void CTrnForm::ShowAttachment(bool has) {
  auto* picture = dynamic_cast<CPicture*>(GetPane(kAttachment));
  if (!picture) return;
  const char* shown = has ? "hasattachment" : "attachment";
  // Nothing is redrawn if the right icon is already there and no image covers it.
  if (std::strcmp(picture->placeholder, shown) == 0 && !picture->HavePic()) return;
  // The icon is the placeholder of an empty picture: any image loaded for it goes.
  picture->ForgetPic();
  std::snprintf(picture->placeholder, sizeof picture->placeholder, "%s", shown);
  picture->Refresh();
}

void CTrnForm::ShowBankingJournal() {
  const int32_t journal = Trans()->GetLong(kTransBankJNSeq);
  Str255 reference = {0};
  bool found = false;
  if (journal > 0) {
    // The journal is read through a selection and record of its own, so the transaction being
    // shown is not replaced. The record is declared after the selection and is therefore disposed
    // before it.
    CSelection* banking = CSelection::New(kTransactionFile, "banking");
    AutoDispose disposeSelection(&banking);
    auto* record = new CTransaction;
    AutoDispose disposeRecord(&record);
    record->IRecord(banking);
    // A journal since deleted, or a number that names no transaction, shows nothing.
    found = banking->LoadRecordBySeqnum(journal, nullptr, record, false) && record->ReadError() == 0;
    if (found) record->ROurRef(reference);
  }
  if (found) {
    Str255 text;
    psprintf(text, "Banked on Journal %#s", reference);
    SetTextString(kBanked, text);
  }
  // The field is hidden if no journal was found, so text left from the record before does not
  // show.
  SetItemVisibility(kBanked, found);
}
