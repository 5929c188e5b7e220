// The bank reconciliation window: its set-up over the account's candidate lines, the
// ticked state the lists share, tick and edit modes, Save for later, Start over and the
// closing questions. Finalising and the record commands live beside it.
//
// A candidate whose transaction is missing (a damaged document) is logged and left out; the
// ticked set's extent follows the Detail table at every reload, so that a line added in
// edit mode is an ordinary member.
#include "banking/bankrec/bankrec5.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>

#include "app/document/apprecords.h"
#include "app/document/sessionstate.h"
#include "banking/bankrec/bankrecitem.h"
#include "banking/bankrec/bankrecmarks.h"
#include "banking/bankrec/bankrectexts.h"
#include "banking/bankrec/reclist.h"
#include "database/fssearch.h"
#include "database/recordset.h"
#include "database/selection.h"
#include "database/session.h"
#include "foundation/core/alerts.h"
#include "foundation/core/exceptions.h"
#include "foundation/core/log.h"
#include "foundation/text/numformat.h"
#include "foundation/text/pstring.h"
#include "framework/forms/formtemplate.h"
#include "framework/forms/modal.h"
#include "framework/views/window.h"
#include "lists/filters/xreclist.h"
#include "lists/listreport.h"
#include "lists/listpane.h"
#include "lists/panes/xiconpane.h"
#include "lists/recordlist.h"
#include "lists/toolbar/toolbar.h"
#include "model/document/docglobals.h"
#include "model/ledgers/accounts.h"
#include "model/ledgers/periods.h"
#include "model/records/recordqueries.h"
#include "model/transactions/detail.h"
#include "model/transactions/transaction.h"
#include "model/transactions/transactiontypes.h"
#include "receivables/banking/bankingjournal.h"
#include "receivables/banking/bankrecs.h"
#include "schema/schema.h"

namespace {

// Matches one bank account's detail lines against a statement page and tracks how far the ticked
// lines are from its closing balance. Setup picks the candidates, FillTicks rebuilds earlier ticks
// from the marks in the document, and two lists show the result. A tick runs through TickLine,
// which updates the ticked set, the ticked selection and the statement items before ItemHit
// adjusts the sum. StoreForLater turns the order of the statement items into negative marks, which
// the next FillTicks reads back. The selection procedures are free functions that reach the window
// through this pointer, so it must be set before their searches run.
CBankRec5* gOpenBankRec = nullptr;
// Used both for locking the unposted transactions and for clearing a hold.
constexpr tDBTransaction kLockUnpostedKind = 48;
// A lower bound for the toolbar's height, which InsertToolbar raises to a whole number of list
// lines.
constexpr int16_t kToolbarMinimum = 55;
// Applied to the reconciliation list in edit mode; tick mode sets 0 instead, so that rows are not
// selected there.
constexpr uint16_t kEditSelectionMode = CListPane::kSelectable | CListPane::kNotifyWhileTracking;
// The splitter keeps both lists taller than this.
constexpr int32_t kSmallestListHeight = 100;
// The totals edit mode hides, with their labels.
constexpr int16_t kTotalItems[] = {CBankRec5::kTickedSum, CBankRec5::kCalculatedClosing, CBankRec5::kDifference,
                                   3, 4, 6};

// Looks at the first letter only, in either case; status[0] is the length byte, so an empty status
// is not unposted. This is not the opposite of StatusPosted: an empty status, or one starting with
// another letter, is neither.
bool StatusUnposted(const CTransaction& transaction) {
  Str255 status;
  transaction.RStatus(status);
  return status[0] >= 1 && (status[1] == 'U' || status[1] == 'u');
}

bool StatusPosted(const CTransaction& transaction) {
  Str255 status;
  transaction.RStatus(status);
  return status[0] >= 1 && (status[1] == 'P' || status[1] == 'p');
}

// The guard shared by the selection procedures: null when no window is open, when it has no block
// yet, or when the record is not a detail line. A non-null result makes the callers' static_cast
// to CDetail valid.
CBankRec5* WindowForProcedures(CRecord* line) {
  if (!gOpenBankRec || !gOpenBankRec->Block() || !dynamic_cast<CDetail*>(line)) return nullptr;
  return gOpenBankRec;
}

// The bar between the two lists: dragged, it moves their boundary.
class CBankRecSplitter : public CPane {
 public:
  // Set by Setup and not owned; while it is null a drag moves nothing.
  CBankRec5* owner = nullptr;

  // Tracks the mouse until the button is released. Only vertical movement counts, and MoveSplitter
  // may refuse a step, in which case the bar stays put and the next reading tries again with the
  // larger or smaller distance.
  void DoClick(const LongPoint&, CMachineEvent*) override {
    LongPoint start;
    GetMouse(start);
    // The bar moves with the pointer, so each reading is against where it was grabbed.
    while (StillDown(nullptr)) {
      LongPoint now;
      GetMouse(now);
      if (now.v != start.v && owner) owner->MoveSplitter(now.v - start.v);
    }
  }
  void Draw(const LongRect&) override {
    LongRect bar{0, 0, height, width};
    GreyPen();
    FillSolidRect(&bar);
  }
};

}  // namespace

// ---- selection procedures ----

bool Select_By_Trans(CRecord* record) {
  // The date test is inclusive: a transaction dated on the statement date belongs. The transaction
  // reference points at the window's one lookup record, so it holds good only until the next line
  // is loaded.
  CBankRec5* window = WindowForProcedures(record);
  if (!window || !window->LoadTransactionOf(*static_cast<CDetail*>(record))) return false;
  const CTransaction& transaction = *window->LookupRecord();
  if (IsOrderOrQuote(transaction.RShortType())) return false;
  if (transaction.RTransDate() > window->Block()->date) return false;
  return window->IncludeUnposted() || !StatusUnposted(transaction);
}

// Unlike Select_By_Trans, this tests neither the type nor the posting status, because a review
// shows lines as they were accepted before.
bool Select_Old_By_Trans(CRecord* record) {
  CBankRec5* window = WindowForProcedures(record);
  if (!window || !window->LoadTransactionOf(*static_cast<CDetail*>(record))) return false;
  return window->LookupRecord()->RTransDate() <= window->Block()->date;
}

// Tests for "not posted" rather than "unposted", so a transaction with an empty or unfamiliar
// status is selected here too.
bool Unposted_Trans(CRecord* record) {
  CBankRec5* window = WindowForProcedures(record);
  if (!window || !window->LoadTransactionOf(*static_cast<CDetail*>(record))) return false;
  return !StatusPosted(*window->LookupRecord());
}

// Finds transactions dated after the statement but counted in its period or before. With a
// statement date of 30 June, one dated 3 July and entered in June's period is selected; the same
// one in July's period is not.
bool Select_Extras_By_Trans(CRecord* record) {
  CBankRec5* window = WindowForProcedures(record);
  if (!window || !window->LoadTransactionOf(*static_cast<CDetail*>(record))) return false;
  const CTransaction& transaction = *window->LookupRecord();
  if (StatusUnposted(transaction)) return false;
  const tDate date = window->Block()->date;
  if (transaction.RTransDate() <= date) return false;
  return transaction.RPeriod() <= gPeriods.FindPeriod(date, false);
}

// ---- state ----

CBankRec5* CBankRec5::Current() { return gOpenBankRec; }

// A non-zero oldStatement means a finalised statement is open for viewing. The editing paths test
// this first and do nothing.
bool CBankRec5::Reviewing() const { return block && block->oldStatement != 0; }

// Finds the parent transaction by sequence number and overwrites the shared lookup record with it.
// Anything a caller needs from the previous transaction must be copied out before the next call.
bool CBankRec5::LoadTransactionOf(const CDetail& line) {
  if (!lookupSelection || !lookupRecord) return false;
  const int32_t sequence = line.GetLong(CDetail::kParentSeq);
  if (lookupSelection->LoadRecordBySeqnum(sequence, nullptr, lookupRecord, false) && lookupRecord->ReadError() == 0) {
    lookupSelection->FirstRecord();  // the one found, current
    return true;
  }
  ConsoleOutput("[ERROR] No trans @ Seq %d", int(sequence));
  return false;
}

// A code without a hyphen stands for all its departments: "1100" searches for "1100-@", then
// narrows away "1100-~~DEL". A code such as "1100-SYD" is matched exactly. The mode applies to the
// first search only; the exclusion always narrows.
void CBankRec5::MatchAccount(int16_t mode, CSelection* details) const {
  if (!block || !details) return;
  const std::string code = PToStd(block->account);
  Str255 pattern;
  if (code.find('-') == std::string::npos) {
    StdToP(code + "-@", pattern);
    details->Search(mode, CDetail::kAccount, kRelEqual, pattern);
    // Never the account's currency-delta ledger.
    StdToP(code + "-~~DEL", pattern);
    details->Search(kSearchNarrow, CDetail::kAccount, kRelNotEqual, pattern);
  } else {
    StdToP(code, pattern);
    details->Search(mode, CDetail::kAccount, kRelEqual, pattern);
  }
}

// The set only grows here, so existing ticks keep their places. Record numbers index the set
// directly, which is why it must reach as far as the Detail file does.
void CBankRec5::SyncTickedExtent() {
  if (!tickedSet || !candidates) return;
  const int32_t extent = candidates->FileExtent();
  if (extent > tickedSet->Extent()) tickedSet->ChangeExtent(extent);
}

bool CBankRec5::IsTicked(uint32_t recordNumber) const {
  if (!tickedSet) return false;
  // Both sides are widened to 64 bits so that a large unsigned record number cannot turn negative
  // and pass. With an extent of 500, record 499 is tested and record 500 is refused.
  if (int64_t(recordNumber) >= int64_t(tickedSet->Extent())) {
    ConsoleOutput("[ERROR] bad slot");
    return false;
  }
  return tickedSet->Test(int32_t(recordNumber));
}

void CBankRec5::SetLineReconciled(uint32_t recordNumber, unsigned char tick) {
  if (!tickedSet || !tickedSelection) return;
  // The extent comes first: a line added since the last reload may lie beyond the old end of the
  // set, and its tick would be refused as a bad slot.
  SyncTickedExtent();
  if (int64_t(recordNumber) >= int64_t(tickedSet->Extent())) {
    ConsoleOutput("[ERROR] bad slot");
    return;
  }
  tickedSelection->SetRecordInSelection(int32_t(recordNumber), tick != 0);
  tickedSet->SetState(int32_t(recordNumber), tick != 0);
}

// The checks run from cheap to costly. Asking for the state a line already has returns true
// without touching the counter or the sum, so a repeated tick is not counted twice. The hold
// question is asked for a tick only, never for an untick.
bool CBankRec5::TickLine(uint32_t recordNumber, bool tick) {
  if (Reviewing() || !candidates || !candidates->Test(int32_t(recordNumber))) return false;
  if (tick == IsTicked(recordNumber)) return true;
  if (tick && !CheckNotOnHold(recordNumber)) return false;
  SetLineReconciled(recordNumber, tick);
  if (tick) {
    // The item holds its own copy of the line, read through a temporary one-record selection so
    // that the current record of the shared selections does not move. Appending puts it last,
    // which makes the list order the tick order.
    auto* item = new CBankRecItem;
    item->IRecord(nullptr);
    CSelection* one = CSelection::New(kDetailFile, "");
    one->ClearSelection();
    one->AddToSelection(int32_t(recordNumber));
    one->FirstRecord();
    one->LoadRecord(item->ImageBuffer());
    one->Dispose();
    item->recordNumber = int32_t(recordNumber);
    statementItems->Append(item);
  } else {
    // Runs from the end because removing an item shifts those after it; counting down, the
    // positions still to be visited stay right.
    for (int32_t n = statementItems->GetNumItems(); n >= 1; --n) {
      auto* item = static_cast<CBankRecItem*>(statementItems->NthItem(n));
      if (item->recordNumber != int32_t(recordNumber)) continue;
      statementItems->Remove(item);
      item->Dispose();
    }
  }
  ++changeCounter;
  // Must be set before ItemHit below, which reads this line again to adjust the sum and then
  // resets the field to -1.
  lastFlipped = int32_t(recordNumber);
  if (statementList && statementList->list) {
    statementList->list->ChangedListSize();
    statementList->list->Refresh();
    // Its end in view, where the line just ticked went.
    CRecordList* pane = statementList->list;
    LongRect visible;
    pane->GetVisibleFrame(visible);
    // The rows' total height against the pane's: 30 items of 14 pixels make 420, so a pane 300
    // high scrolls to 120 and the last row sits at the bottom. When everything fits, nothing
    // scrolls.
    const int32_t bottom = statementItems->GetNumItems() * pane->LineHeight();
    const int32_t shown = pane->frame.bottom - pane->frame.top;
    if (bottom > shown) pane->ScrollTo(LongPoint{bottom - shown, visible.left}, true);
  }
  ItemHit(kReconList);
  return true;
}

// Loads the line's transaction and returns true at once if it is not held. Otherwise the user must
// agree, and the hold is then cleared in a separate, committed transaction. A missing transaction
// returns false, so its line cannot be ticked.
bool CBankRec5::CheckNotOnHold(uint32_t recordNumber) {
  if (!LoadLineTransaction(int32_t(recordNumber))) return false;
  if (!lookupRecord->RHold()) return true;
  // Kept in a local because the lookup record is shared; the write below finds the transaction
  // again by this number, in a selection and record of its own.
  const int32_t sequence = int32_t(lookupSelection->SequenceNumber());
  if (_SimpleAlert("Take transaction off hold?",
                   "This transaction is on hold. In order to reconcile it, it must be taken off hold (so that it "
                   "can be posted).",
                   3, nullptr, "Take off hold", "Cancel", nullptr, 0) != 1)
    return false;
  // Clearing the hold is an operation of its own, kept whatever the reconciliation does.
  CSelection* held = CSelection::New(kTransactionFile, "");
  auto* transaction = new CTransaction;
  transaction->IRecord(held);
  bool cleared = false;
  try {
    StAbortableTransaction operation(kLockUnpostedKind);
    // The record is read again under a lock, so the change is made to current data. If the lock is
    // refused or something throws, Commit is not reached, cleared stays false and the user is
    // told.
    if (held->LoadRecordBySeqnum(sequence, nullptr, transaction, false) && transaction->TryReadWithLock()) {
      transaction->WHold(false);
      transaction->Write();
      held->UnlockCurrentRecord();
      operation.Commit();
      cleared = true;
    }
  } catch (const Exception&) {
    cleared = false;
  }
  transaction->Dispose();
  held->Dispose();
  if (!cleared) {
    _SimpleAlert(BankRecText(tBankRecText::kHoldNotChanged).c_str(),
                 BankRecText(tBankRecText::kHoldLockedElsewhere).c_str(), 3, nullptr, nullptr, nullptr, nullptr, 0);
    return false;
  }
  if (reconList && reconList->list) reconList->list->Refresh();
  return true;
}

// ---- set-up ----

void CBankRec5::SelectCandidates(CSelection* into) {
  MatchAccount(kSearchNew, into);
  into->Search(kSearchNarrow, CDetail::kStatement, kRelLessEqual, int32_t(0));
  auto* probe = new CDetail;
  probe->IRecord(nullptr);
  into->SearchGeneral(probe, Select_By_Trans, nullptr);
  probe->Dispose();
}

// Rebuilds the ticked selection, the set and the statement items from the marks stored in the
// document. A normal session takes marks of -1 and below, a review takes those equal to
// oldStatement. Ticks not yet saved are lost, since all three are emptied first.
void CBankRec5::FillTicks(bool review) {
  tickedSelection->UseSelection(candidates, false);
  if (review)
    tickedSelection->Search(kSearchNarrow, CDetail::kStatement, kRelEqual, block->oldStatement);
  else
    tickedSelection->Search(kSearchNarrow, CDetail::kStatement, kRelLessEqual, int32_t(-1));
  tickedSet->SelectNone();
  SyncTickedExtent();
  statementItems->DisposeItems();
  // -1, -2, -3 ... give back the saved tick order; lines marked -1 by the import first.
  // Lines of one mark (the import's, or a finalised statement's under review) keep the
  // order they were entered in.
  tickedSelection->SortByField(3, int(CDetail::kStatement), int(kDescending), int(CDetail::kParentSeq),
                               int(kAscending), int(CDetail::kSort), int(kAscending));
  for (tickedSelection->FirstRecord(); !tickedSelection->EndSelection(); tickedSelection->NextRecord()) {
    auto* item = new CBankRecItem;
    item->IRecord(nullptr);
    // The image is copied into the item, so it no longer depends on the selection's current
    // record. The record number is stored beside it because TickLine uses that to find the item
    // when the line is unticked.
    tickedSelection->LoadRecord(item->ImageBuffer());
    item->recordNumber = tickedSelection->RecordNumber();
    tickedSet->Select(item->recordNumber);
    statementItems->Append(item);
  }
  RecomputeTickedSum();
}

// Goes from the candidate lines to their parent transactions, keeps those whose status starts with
// U and tries to lock them. The locks stay for the life of the window and are released in Dispose.
// False makes Setup give up.
bool CBankRec5::LockUnposted() {
  StSessionTransaction operation(kLockUnpostedKind);
  unposted->ClearSelection();
  unposted->JoinFrom(candidates, true, CDetail::kParentSeq, 1);
  Str255 pattern;
  StdToP("U@", pattern);
  unposted->Search(kSearchNarrow, kTransStatus, kRelEqual, pattern);
  return unposted->TryLock();
}

// Builds the shared state first, then the lists that read it, then the mode. Without a tReconPB it
// stops before anything is created, so the other methods and Dispose test their pointers for null.
void CBankRec5::Setup(CObject* data) {
  CForm::Setup(data);
  block = dynamic_cast<tReconPB*>(data);
  if (!block) return;
  // Must come before the searches below: Select_By_Trans and Select_Old_By_Trans reject each line
  // while this is null.
  gOpenBankRec = this;
  // These two accounts are put back by Dispose, so whatever changes them while the window is open
  // does not outlast it.
  if (gDocGlobals) {
    std::memcpy(savedPaymentBank, gDocGlobals->paymentsBankAccount, kBankAccountBytes);
    std::memcpy(savedReceiptBank, gDocGlobals->receiptsBankAccount, kBankAccountBytes);
  }
  candidates = CSelection::New(kDetailFile, "bank rec candidates");
  candidateRecord = new CDetail;
  candidateRecord->IRecord(candidates);
  tickedSelection = CSelection::New(kDetailFile, "bank rec ticked");
  tickedSet = new CSet;
  tickedSet->ISet(candidates->FileExtent());
  statementItems = new CList;
  statementItems->IList();
  unposted = CSelection::New(kTransactionFile, "bank rec unposted");
  lookupSelection = CSelection::New(kTransactionFile, "bank rec lookup");
  lookupRecord = new CTransaction;
  lookupRecord->IRecord(lookupSelection);

  const bool review = Reviewing();
  if (!review) {
    SelectCandidates(candidates);
    if (!LockUnposted()) {
      _SimpleAlert("Can't reconcile with unposted transactions at present",
                   "Other users are modifying one or more transactions for this account", 3, nullptr, nullptr,
                   nullptr, nullptr, 0);
      // Marks the form as cancelled before any list exists. Dispose handles this state by
      // disposing of the candidate record itself.
      valid = 0;
      cancelled = 1;
      return;
    }
  } else {
    // Restores the lines that were open when the old statement was made. For statement 12, marks
    // of 12, 15, 0 and -3 are kept, while 9 is dropped as reconciled earlier. The account narrows
    // last because it must apply to both searches, not just the second.
    candidates->Search(kSearchNew, CDetail::kStatement, kRelGreaterEqual, block->oldStatement);
    candidates->Search(kSearchExtend, CDetail::kStatement, kRelLessEqual, int32_t(0));
    MatchAccount(kSearchNarrow, candidates);
    auto* probe = new CDetail;
    probe->IRecord(nullptr);
    candidates->SearchGeneral(probe, Select_Old_By_Trans, nullptr);
    probe->Dispose();
  }
  FillTicks(review);

  reconList = new CBankRecRecList5;
  // Passes the candidate selection and its record to the list, which owns them from here on; this
  // window's pointers to them are then only borrowed.
  reconList->IXRecList(this, kReconColumnSet, candidates, kReconList, kReconPaneClass, candidateRecord);
  if (reconList->list) {
    reconList->list->SetSelectionMode(0);
    listPane = reconList->list;
  }
  // The statement list's rows are the statement items; its selection stays empty.
  CSelection* statementSelection = CSelection::New(kDetailFile, "bank rec statement");
  statementSelection->ClearSelection();
  auto* statementRecord = new CDetail;
  statementRecord->IRecord(statementSelection);
  statementList = new CXRecList;
  statementList->IXRecList(this, kStatementColumnSet, statementSelection, kStatementList, kStatementPaneClass,
                           statementRecord);
  if (statementList->list) {
    statementList->list->SetSelectionMode(0);
    // The rows are the statement items filled above.
    statementList->list->ChangedListSize();
  }

  // The form's plain line gives the bar its position, size and sizing rules, and is then replaced
  // by it under the same item number.
  if (CPane* line = GetPane(kSplitter)) {
    auto* bar = new CBankRecSplitter;
    bar->IPane(line->enclosure, this, line->width, line->height, line->hLocation, line->vLocation, line->hSizing,
               line->vSizing);
    bar->owner = this;
    ReplaceItem(kSplitter, bar, kItemLine);
  }
  for (int16_t icon : {kTickMode, kEditMode, kEditModeToo, kTickModeToo})
    if (auto* pane = dynamic_cast<CXIconPane*>(GetPane(icon))) {
      pane->SetSelectable(2);
      pane->bevel = 1;
      pane->name[0] = 0;
    }
  if (review) {
    for (int16_t item : {kEditMode, kSaveForLater, kFinalise, kSaveForLater, kStartOver}) DisableItem(item);
    DisableItem(kTickMode);
  }
  Str255 name = {0};
  FullAccountName(block->account, name);
  std::string title = PToStd(block->account) + ": " + PToStd(name);
  Str255 code, number = {0};
  // The bank account number is looked up under the code without its department: "1100-SYD" reads
  // account "1100". A code with no hyphen is used whole.
  StdToP(PToStd(block->account).substr(0, PToStd(block->account).find('-')), code);
  Records().ReadAccount(code, [&](CAccount& account) { account.RBankAccountNum(number); });
  if (number[0]) title += " (" + PToStd(number) + ")";
  SetFieldString(kTitle, title);
  Str255 date;
  ShortDate(block->date, date);
  SetFieldString(kPageText, "Page " + std::to_string(block->statement) + ", transactions entered before: " +
                                PToStd(date));
  // Nothing prints until the report engine can.
  SetItemEnable(kPrintSummary, ListPrintingAvailable());
  // A read-only user starts in edit mode with ticking and finalising disabled. A review goes to
  // tick mode instead, where SetTickMode keeps Finalise disabled by testing Reviewing.
  if (!review && CurrentUserIsReadOnly()) {
    DisableItem(kTickMode);
    DisableItem(kFinalise);
    SetTickMode(false);
  } else {
    SetTickMode(true);
  }
}

bool CBankRec5::MoveSplitter(int32_t dv) {
  CPane* bar = GetPane(kSplitter);
  CPane* label = GetPane(17);
  if (dv == 0 || !reconList || !statementList || !bar) return false;
  // Both heights are tested before anything moves, so a refused drag leaves no list half adjusted.
  // With lists of 300 and 200 pixels, dv 90 gives 390 and 110 and is accepted; dv 100 would leave
  // the lower one at 100 and is refused.
  if (reconList->height + dv <= kSmallestListHeight || statementList->height - dv <= kSmallestListHeight) return false;
  // The upper list moves its bottom edge and the lower list its top edge by the same amount, so
  // their combined height stays the same.
  reconList->ChangeSize(LongRect{0, 0, dv, 0}, true);
  statementList->ChangeSize(LongRect{dv, 0, 0, 0}, true);
  bar->Offset(0, dv, true);
  if (label) label->Offset(0, dv, true);
  return true;
}

void CBankRec5::Before(CObject* data) {
  CForm::Before(data);
  if (reconList && reconList->list) reconList->list->BecomeGopher();
}

// ---- totals and modes ----

void CBankRec5::RecomputeTickedSum() {
  tickedSum = 0;
  if (!tickedSelection) return;
  auto* line = new CDetail;
  line->IRecord(nullptr);
  for (tickedSelection->FirstRecord(); !tickedSelection->EndSelection(); tickedSelection->NextRecord()) {
    if (candidates && !candidates->Test(tickedSelection->RecordNumber())) continue;
    tickedSelection->LoadRecord(line->ImageBuffer());
    if (tickedSelection->LastReadError() == 0) tickedSum += line->RDebit() - line->RCredit();
  }
  line->Dispose();
}

// With an opening balance of 1000, ticked lines of 150 and a closing balance of 1200, the
// calculated closing is 1150 and the difference 50. A positive difference means the ticked lines
// fall short of the statement.
void CBankRec5::ShowTotals() {
  if (!block) return;
  SetFieldString(kOpening, BankingMoney(block->opening));
  SetFieldString(kTickedSum, BankingMoney(tickedSum));
  SetFieldString(kCalculatedClosing, BankingMoney(block->opening + tickedSum));
  SetFieldString(kClosing, BankingMoney(block->closing));
  SetFieldString(kDifference, BankingMoney(block->closing - (block->opening + tickedSum)));
}

void CBankRec5::SetTickMode(bool on) {
  ticking = on;
  auto* tickIcon = dynamic_cast<CXIconPane*>(GetPane(kTickMode));
  auto* editIcon = dynamic_cast<CXIconPane*>(GetPane(kEditMode));
  if (tickIcon) tickIcon->SetSelect(on ? 2 : 0);
  if (editIcon) editIcon->SetSelect(on ? 0 : 2);
  CRecordList* pane = reconList ? reconList->list : nullptr;
  if (on) {
    if (pane) {
      pane->SetSelectionMode(0);
      pane->SelectNone();
    }
    SetItemEnable(kFinalise, !Reviewing() && !CurrentUserIsReadOnly());
    if (toolbar && window) {
      // The band is measured while the toolbar still exists, and the member is cleared before the
      // pane is disposed of, so nothing can reach it through a dead pointer. RemoveSpace then
      // closes the gap that inserting it had opened.
      const LongRect band{toolbar->vLocation, 0, toolbar->vLocation + toolbar->height + 1, 0};
      CPane* bar = toolbar;
      toolbar = nullptr;
      bar->Dispose();
      RemoveSpace(band);
    }
    // Added up afresh rather than trusted, because lines may have been changed or cancelled in
    // edit mode, which the step-by-step sum in ItemHit does not see.
    RecomputeTickedSum();
    for (int16_t item : kTotalItems) ShowItem(item);
    ShowTotals();
  } else {
    if (pane) pane->SetSelectionMode(kEditSelectionMode);
    for (int16_t item : kTotalItems) HideItem(item);
    DisableItem(kFinalise);
    // Tested because edit mode may be chosen when it is already on; a second toolbar would push
    // the lists down again.
    if (!toolbar) InsertToolbar();
    if (pane) pane->BecomeGopher();
  }
  if (reconList && reconList->list) reconList->list->Refresh();
}

void CBankRec5::InsertToolbar() {
  if (!window || !reconList || !reconList->list) return;
  const int16_t line = std::max<int16_t>(reconList->list->LineHeight(), 1);
  // The smallest multiple of the line height above 55: lines of 16 pixels give 16 * (3 + 1) = 64.
  // The minimum of 1 on the line above prevents a division by zero.
  const int16_t height = int16_t(line * (kToolbarMinimum / line + 1));
  // Two pixels above the reconciliation list's heading.
  const int32_t top = std::max<int32_t>(0, reconList->vLocation - 2);
  CForm::InsertToolbar(top, height);
  if (auto* bar = dynamic_cast<CToolbar*>(toolbar)) bar->LoadToolbar(kToolbar, false, false);
}

void CBankRec5::ItemHit(int16_t item) {
  CForm::ItemHit(item);
  switch (item) {
    case kReconList:
      // A hit on the list without a preceding flip has lastFlipped at -1 and changes neither the
      // sum nor the changed flag.
      if (Reviewing() || lastFlipped < 0) break;
      {
        // The line just flipped, read again.
        CSelection* one = CSelection::New(kDetailFile, "");
        auto* line = new CDetail;
        line->IRecord(one);
        one->ClearSelection();
        one->AddToSelection(lastFlipped);
        one->FirstRecord();
        line->Read();
        if (line->ReadError() == 0) {
          const double amount = line->RDebit() - line->RCredit();
          // The ticked set already holds the new state, so a line just ticked adds its amount and
          // one just unticked takes it away. A debit of 80 moves the sum up by 80, then back down
          // by 80.
          tickedSum += IsTicked(uint32_t(lastFlipped)) ? amount : -amount;
        }
        line->Dispose();
        // Reset so that a further hit on the list cannot count the same line twice.
        lastFlipped = -1;
      }
      ShowTotals();
      changed = 1;
      break;
    case kTickMode:
    case kTickModeToo:
      if (!Reviewing()) SetTickMode(true);
      break;
    case kEditMode:
    case kEditModeToo:
      if (!Reviewing()) SetTickMode(false);
      break;
    case kFinalise:
      if (!Reviewing()) HitDefault();
      break;
    case kPrintSummary:
      Summary();
      break;
    case kSaveForLater:
      if (!Reviewing()) SaveForLater();
      break;
    case kStartOver:
      if (Reviewing()) break;
      if (_SimpleAlert("Start from scratch?",
                       "Do you really want to discard what you have done on this reconciliation so far and start "
                       "over?",
                       3, nullptr, "Start Over", "Don't Start Over", nullptr, 0) == 1)
        StartOver();
      break;
    default:
      break;
  }
}

// Empties the selection, the set and the items together, since they must agree. The sum can be set
// straight to zero because no ticked line is left. The marks in the document stay as they are
// until the next save.
void CBankRec5::StartOver() {
  tickedSelection->ClearSelection();
  tickedSet->SelectNone();
  statementItems->DisposeItems();
  tickedSum = 0;
  ++changeCounter;
  if (statementList && statementList->list) {
    statementList->list->ChangedListSize();
    statementList->list->Refresh();
  }
  if (reconList && reconList->list) reconList->list->Refresh();
  ShowTotals();
}

// Runs the candidate search again into the same selection object, which the list already shows.
// The set is extended before the list is redrawn, so that a new line's record number is within
// range when its tick is looked up.
void CBankRec5::Reload() {
  if (!candidates || Reviewing()) return;
  SelectCandidates(candidates);
  SyncTickedExtent();
  if (reconList && reconList->list) {
    reconList->list->ChangedListSize();
    reconList->Resort();
    reconList->list->Refresh();
  }
}

// ---- saving ----

bool CBankRec5::SaveForLater() {
  if (!StoreForLater()) return false;
  // Cleared before closing, so that ConfirmClose finds nothing unsaved and asks no question.
  changed = 0;
  accepted = 1;
  gAccepted = true;
  if (window) Close(false);
  return true;
}

// Passes over all the candidates, not just the ticked ones: the third item is marked -3, and a
// line without an item gets 0, which wipes a mark left by an earlier save. If anything throws,
// Commit is not reached, the reason is kept in refusal and the window stays open.
bool CBankRec5::StoreForLater() {
  refusal.clear();
  const std::map<int32_t, int32_t> positions = BankRecPositions(*statementItems);
  try {
    StAbortableTransaction save(kSaveForLaterKind);
    WriteBankRecMarks(candidates, kSaveForLaterMessage, [&](int32_t recordNumber) {
      auto at = positions.find(recordNumber);
      return at == positions.end() ? 0 : -at->second;
    });
    save.Commit();
  } catch (const Exception& problem) {
    refusal = problem.what();
    _SimpleAlert(BankRecText(tBankRecText::kNotSaved).c_str(), refusal.c_str(), 3, nullptr, nullptr, nullptr, nullptr,
                 0);
    return false;
  }
  return true;
}

// ---- closing ----

void CBankRec5::HitCancel() {
  if (Reviewing()) {
    CForm::HitCancel();
    return;
  }
  // While this is set, AcceptForm treats the user's Save as saving for later. It is cleared again
  // once the question is answered, so that a later accept finalises.
  cancelling = true;
  savedOnCancel = false;
  DetectDisposal(this);
  const bool go = ConfirmClose(false);
  // The window may have been disposed of during the question; no member may be touched until this
  // has been ruled out.
  if (Disposed(this)) return;
  cancelling = false;
  if (!go) return;
  if (savedOnCancel) {
    // Saved for later: closes as accepted.
    changed = 0;
    accepted = 1;
    gAccepted = true;
    Close(false);
    return;
  }
  CForm::HitCancel();
}

bool CBankRec5::ConfirmClose(bool quitting) {
  if (Reviewing() || !changed) return true;
  return CForm::ConfirmClose(quitting);
}

void CBankRec5::AcceptForm() {
  if (cancelling) {
    // Save in the closing question saves for later rather than finalising.
    savedOnCancel = StoreForLater();
    // Reports the outcome to the closing question: a failed save leaves the form invalid and still
    // changed, so the ticks are not lost.
    valid = savedOnCancel ? 1 : 0;
    if (savedOnCancel) changed = 0;
    return;
  }
  // A finalising the user backed out of changed nothing: the window holds what it held.
  const uint8_t held = changed;
  finaliseDeclined = false;
  DetectDisposal(this);
  CForm::AcceptForm();
  // Must precede the test of finaliseDeclined, because accepting can close the window and dispose
  // of this object.
  if (Disposed(this)) return;
  if (finaliseDeclined) changed = held;
}

// Releases the locks before their selection goes, and sets the members to null before the base
// class disposes of the panes, so that a late call from a list meets the null tests instead of
// freed memory. Also safe to reach after Setup stopped early.
void CBankRec5::Dispose() {
  if (gDocGlobals && block) {
    std::memcpy(gDocGlobals->paymentsBankAccount, savedPaymentBank, kBankAccountBytes);
    std::memcpy(gDocGlobals->receiptsBankAccount, savedReceiptBank, kBankAccountBytes);
  }
  if (unposted) {
    unposted->Unlock();
    unposted->Dispose();
  }
  if (statementItems) statementItems->DisposeAll();
  if (tickedSet) tickedSet->Dispose();
  if (tickedSelection) tickedSelection->Dispose();
  if (lookupRecord) lookupRecord->Dispose();  // with its selection
  // The candidate record and its selection go with the reconciliation list; without a
  // list they are ours.
  if (!reconList && candidateRecord) candidateRecord->Dispose();
  unposted = nullptr;
  statementItems = nullptr;
  tickedSet = nullptr;
  tickedSelection = nullptr;
  lookupRecord = nullptr;
  lookupSelection = nullptr;
  candidates = nullptr;
  candidateRecord = nullptr;
  // Cleared only if it still points here, so that another window opened since keeps its place.
  if (gOpenBankRec == this) gOpenBankRec = nullptr;
  CForm::Dispose();
}

// ---- the opening-balance dialog ----

void CBankRecChangeO::Setup(CObject* data) {
  CForm::Setup(data);
  // The pointer leads to the caller's own variable, which must outlive the dialog. Without a
  // CBankRecAmount it stays null and the dialog neither shows nor stores an amount.
  if (auto* holder = dynamic_cast<CBankRecAmount*>(data)) amount = holder->amount;
  if (amount) SetFloat(kAmount, *amount);
}

void CBankRecChangeO::After() {
  // Writes the typed amount straight into the caller's variable; there is no other result to
  // collect.
  if (amount) *amount = GetFloat(kAmount);
  CForm::After();
}
