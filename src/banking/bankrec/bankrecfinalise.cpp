// Finalising a bank reconciliation, its marks and the window's record commands.
//
// Finalising is whole or nothing: every question, the posting one included, is asked
// before anything is written; the marks, the posting of ticked unposted transactions, the
// 'reco' event, the BankRecs record and the final marks then run as one abortable database
// transaction, so an error anywhere puts the document back as it was and keeps the window
// open. When posting leaves some transactions unposted, what it did post and the marks are
// kept and the window reloads from the marks (posting rebuilds the bank lines it posts).
#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "app/document/sessionstate.h"
#include "app/shell/changenotify.h"
#include "app/shell/shellhelpers.h"
#include "app/windows/windowfactory.h"
#include "banking/bankrec/bankrec5.h"
#include "banking/bankrec/bankrecitem.h"
#include "banking/bankrec/bankrecmarks.h"
#include "banking/bankrec/bankrectexts.h"
#include "database/fssearch.h"
#include "database/recordset.h"
#include "database/selection.h"
#include "database/session.h"
#include "foundation/core/alerts.h"
#include "foundation/core/exceptions.h"
#include "foundation/core/log.h"
#include "foundation/files/xdatafile.h"
#include "foundation/text/pstring.h"
#include "framework/core/bartender.h"
#include "framework/forms/formtemplate.h"
#include "framework/forms/modal.h"
#include "framework/forms/rform.h"
#include "lists/filters/xreclist.h"
#include "lists/listreport.h"
#include "lists/recordlist.h"
#include "lists/search/sumwindow.h"
#include "model/document/docglobals.h"
#include "model/ledgers/accounts.h"
#include "model/records/recordqueries.h"
#include "model/transactions/detail.h"
#include "model/transactions/transaction.h"
#include "model/transactions/transactiontypes.h"
#include "platform/mactypes.h"
#include "posting/checks/doclog.h"
#include "posting/corrections/cancel.h"
#include "posting/engine/posting.h"
#include "receivables/banking/bankrecs.h"
#include "schema/schema.h"

namespace {

// Turns the window's ticks into marks on the account's detail lines, and runs the commands that
// add, modify, copy, cancel or sum the transactions behind the listed lines. After calls Finalise,
// which writes marks through WriteBankRecMarks: negative positions ahead of posting, then the
// sequence of the saved record. The record commands go from the highlighted row to a detail record
// number and through LoadLineTransaction to its transaction, left in lookupRecord and
// lookupSelection, so that call has to succeed before either is read. Candidates, ticks and totals
// are held in memory, so work that can change the set of lines is followed by a reload.
constexpr int16_t kUnbalancedPrivilege = 119;
constexpr int16_t kCouldNotPostAlert = 153;
constexpr int16_t kTransactionFormClass = 3, kTransactionForm = 20745;
constexpr uint16_t kUnbankedFlag = 2;

// Both bounds are exclusive: a difference of exactly kTolerance does not balance. The sums are
// doubles, so a test for exact zero would refuse reconciliations that agree.
bool Balanced(double difference) {
  return difference > -CBankRec5::kTolerance && difference < CBankRec5::kTolerance;
}

// Does nothing unless the hook is set. It is reached after each written mark, once the line is
// unlocked and while the caller's transaction is still open.
void ReachedMarkPoint() {
  if (gPostingCrashPoint) gPostingCrashPoint("bankrec line");
}

// The selection's record numbers, ascending, from its membership (no walk of its order).
std::vector<int32_t> RecordNumbersOf(CSelection* selection) {
  std::vector<int32_t> numbers;
  numbers.reserve(size_t(selection->RecordsInSelection()));
  selection->FirstRecord();  // brought up to date with the table first
  CSet* members = selection->CopySet();
  // NextMember includes the number it is given, hence n + 1. With members 3 and 7 the calls start
  // at 0, 4 and 8, and the last answers below zero and ends the loop.
  for (int32_t n = members->NextMember(0); n >= 0; n = members->NextMember(n + 1)) numbers.push_back(n);
  members->Dispose();
  return numbers;
}

// A selection of one record of the table.
CSelection* OneRecord(int16_t table, int32_t recordNumber) {
  // The caller owns the result, and either disposes of it or hands it to a record or form that
  // does. FirstRecord makes the record current, so RecordNumber and reads work at once.
  CSelection* one = CSelection::New(table, "");
  one->ClearSelection();
  one->AddToSelection(recordNumber);
  one->FirstRecord();
  return one;
}

// Whether posting posted any of the transactions.
bool AnyPosted(CSelection* transactions) {
  auto* transaction = new CTransaction;
  transaction->IRecord(nullptr);
  bool any = false;
  // Stops at the first posted transaction. One that cannot be read counts as not posted.
  for (transactions->FirstRecord(); !transactions->EndSelection() && !any; transactions->NextRecord()) {
    transactions->LoadRecord(transaction->ImageBuffer());
    any = transactions->LastReadError() == 0 && transaction->IsPosted();
  }
  transaction->Dispose();
  return any;
}

bool TransactionFormAvailable() { return FindFormTemplateIn(gFormTemplateTable, kTransactionForm) != nullptr; }

// Runs the transaction entry window modally over the selection (owned by it); whether it
// was accepted.
bool RunTransactionForm(CSelection* chosen, CBureaucrat* caller) {
  auto* form = dynamic_cast<CRForm*>(new_by_enum(kTransactionFormClass));
  if (!form) {
    // The caller gave the selection away with the call, so it is disposed of here even though no
    // form took it.
    chosen->Dispose();
    return false;
  }
  form->selection = chosen;
  CRecord* record = MakeNativeRecord(kTransactionFile);
  record->IRecord(chosen);
  form->record = record;
  return ModalForm(form, kTransactionForm, chosen, caller);
}

}  // namespace

// ---- marks ----

std::map<int32_t, int32_t> BankRecPositions(const CList& items) {
  std::map<int32_t, int32_t> positions;
  // NthItem counts from 1, so no position is 0 and 0 stays free to mean an unticked line. Items
  // for records 40, 12 and 77 give 40 position 1, 12 position 2 and 77 position 3. A record number
  // met twice keeps its first position.
  for (int32_t n = 1; n <= items.GetNumItems(); ++n)
    positions.emplace(static_cast<CBankRecItem*>(items.NthItem(n))->recordNumber, n);
  return positions;
}

void WriteBankRecMarks(CSelection* candidates, int16_t message, const std::function<int32_t(int32_t)>& mark) {
  // The numbers are copied out before anything is written, so the walk does not depend on where
  // the candidates selection stands while marks change under it.
  const std::vector<int32_t> numbers = RecordNumbersOf(candidates);
  // A line whose mark is 0 and is to stay 0 is left unread: only those to be marked and
  // those ticked now are read. The candidates are lines not reconciled (mark 0 or below),
  // and the Statement index gives the ticked lines of the whole table at once.
  CSelection* marked = CSelection::New(kDetailFile, "");
  marked->Search(kSearchNew, CDetail::kStatement, kRelLessEqual, int32_t(-1));
  CSet* markedNow = marked->CopySet();
  marked->Dispose();
  std::vector<int32_t> toRead;
  for (int32_t recordNumber : numbers)
    if (mark(recordNumber) != 0 || (recordNumber < markedNow->Extent() && markedNow->Test(recordNumber)))
      toRead.push_back(recordNumber);
  markedNow->Dispose();
  ProgressScope progress(message, int32_t(toRead.size()), false);
  CSelection* one = CSelection::New(kDetailFile, "");
  auto* line = new CDetail;
  line->IRecord(one);
  // Disposes of the line, and with it the selection it was given, also when a refused lock or a
  // failed write throws out of the loop.
  AutoDispose keep(&line);
  for (int32_t recordNumber : toRead) {
    progress.Step();
    one->ClearSelection();
    one->AddToSelection(recordNumber);
    one->FirstRecord();
    // Read with its lock: most lines read here are written. One that cannot be read is
    // left as it is; a refused lock is the record layer's failure.
    if (!line->TryReadWithLock()) {
      if (line->ReadError() != 0) continue;
      line->ReadWithLock();
    }
    const int32_t wanted = mark(recordNumber);
    // A line saved earlier as -3 and still third in the tick order needs no write, but its lock
    // has to be released all the same.
    if (line->RReconSeq() == wanted) {
      one->UnlockCurrentRecord();
      continue;
    }
    line->WReconSeq(wanted);
    line->Write();
    one->UnlockCurrentRecord();
    ReachedMarkPoint();
  }
}

// ---- finalising ----

void CBankRec5::After() {
  // A review has nothing to finalise and closes as a plain form. Otherwise the base class runs
  // only once Finalise has succeeded; on a refusal valid and accepted are cleared, and
  // finaliseDeclined tells this apart from other failures.
  if (Reviewing()) {
    CForm::After();
    return;
  }
  if (!Finalise()) {
    valid = 0;
    accepted = 0;
    finaliseDeclined = true;
    return;
  }
  // Cleared only after the commit, so a refused finalise leaves the window's changed state as it
  // was.
  changed = 0;
  CForm::After();
}

// The order matters: the candidates are selected again first, the ticked set is then fitted to
// them, and only then are the ticks filled from the marks. The lists learn their new size before
// they are redrawn.
void CBankRec5::ReloadFromMarks() {
  SelectCandidates(candidates);
  SyncTickedExtent();
  FillTicks(false);
  if (reconList && reconList->list) {
    reconList->list->ChangedListSize();
    reconList->list->Refresh();
  }
  if (statementList && statementList->list) {
    statementList->list->ChangedListSize();
    statementList->list->Refresh();
  }
  // An earlier summary no longer describes these ticks. Moving the counter on makes the next
  // Finalise produce one again.
  ++changeCounter;
  ShowTotals();
}

// Returns true only after the final commit. Going back at a balance question, lacking the
// privilege, or declining the confirmation or the posting question returns false before the
// database transaction opens. Declining to print does not refuse; it runs the silent summary
// instead.
bool CBankRec5::Finalise() {
  refusal.clear();
  if (!block || !candidates) return false;
  // Opening 1000, ticks of 250 and closing 1250 give 0 and balance; with closing 1200 the result
  // is 50 and the user is warned.
  const double calculated = (block->opening + tickedSum) - block->closing;
  const bool statementBalances = Balanced(calculated);
  if (!statementBalances &&
      _SimpleAlert("The statement balance does not match the calculated closing balance. You should not finalise a "
                   "reconciliation that does not balance",
                   "Are you sure you want to finalise a non-balancing reconciliation?", 3, nullptr, "Go Back",
                   "Continue", nullptr, 0) == 1)
    return false;

  // Until the summary can print, the silent summary stands in for it.
  const bool canPrint = ListPrintingAvailable();
  // Summary may come back without having printed, so the flag is tested again and the question
  // repeated. The silent summary leaves through the break and need not set summaryPrinted.
  while (!summaryPrinted) {
    if (canPrint && _SimpleAlert("You have not printed the summary.", "Print summary now?", 3, nullptr, "Print",
                                 "Don't Print", nullptr, 0) == 1) {
      Summary();
      continue;
    }
    SilentSummary();
    break;
  }
  // There is no break here: the loop ends only when the counters agree, so the silent summary too
  // has to bring counterAtSummary up to changeCounter.
  while (changeCounter != counterAtSummary) {
    if (canPrint && _SimpleAlert("Changes have been made since the summary was printed", "Print the summary again?",
                                 3, nullptr, "Print again", "Don't Print", nullptr, 0) == 1) {
      Summary();
      continue;
    }
    SilentSummary();
  }
  // Tested only once the summary is current, because the message sends the user to it for the
  // figures.
  const bool ledgerBalances = Balanced(ledgerDifference);
  if (!ledgerBalances &&
      _SimpleAlert("The statement closing balance does not agree with the ledger balance (see the printed summary). "
                   "You should not finalise a reconciliation that does not balance.",
                   "Are you sure you want to finalise a non-balancing reconciliation?", 3,
                   "bank reconciliation Difference calculation zero but doesn't agree with ledger balance",
                   "Go Back", "Continue", nullptr, 0) == 1)
    return false;
  const bool balanced = statementBalances && ledgerBalances;
  // Continuing past the two warnings does not replace the privilege. One difference outside the
  // tolerance is enough to need it.
  if (!balanced && !Allowed(kUnbalancedPrivilege, false)) {
    _SimpleAlert("Not allowed", "You do not have privileges to accept out-of-balance bank reconciliations", 3,
                 nullptr, nullptr, nullptr, nullptr, 0);
    return false;
  }
  const char* confirmation =
      balanced ? "Reconciled transactions will be marked as such and will not appear for reconciliation again."
               : "This reconciliation does not balance. You should not finalise it unless you really know what you "
                 "are doing.";
  // Answer 1 is the first button named, here Finalise, so anything else backs out. In the balance
  // questions the first button is Go Back, which is why their test is the other way round.
  if (_SimpleAlert("Are you sure you want to finalise this reconciliation?", confirmation, 3, nullptr, "Finalise",
                   "Cancel", nullptr, 0) != 1)
    return false;

  // The ticked lines' unposted transactions are known now: their question comes before
  // anything is written.
  CSelection* toPost = CSelection::New(kTransactionFile, "bank rec posting");
  AutoDispose keepToPost(&toPost);
  toPost->ClearSelection();
  if (includeUnposted) {
    auto* line = new CDetail;
    line->IRecord(nullptr);
    AutoDispose keepLine(&line);
    for (tickedSelection->FirstRecord(); !tickedSelection->EndSelection(); tickedSelection->NextRecord()) {
      tickedSelection->LoadRecord(line->ImageBuffer());
      // Leaves the line's transaction in lookupRecord and lookupSelection, which the status test
      // and the added record number read. A line whose transaction cannot be loaded is passed
      // over.
      if (!LoadTransactionOf(*line)) continue;
      Str255 status;
      lookupRecord->RStatus(status);
      // A Pascal string: byte 0 is the length and byte 1 the first character, so the length is
      // checked before the letter is looked at.
      if (status[0] >= 1 && (status[1] == 'U' || status[1] == 'u'))
        toPost->AddToSelection(lookupSelection->RecordNumber());
    }
    if (toPost->RecordsInSelection() > 0 &&
        _SimpleAlert("Some of the transactions that you have reconciled are unposted. They must be posted in order "
                     "to finalise the reconciliation.",
                     "Click Proceed to go ahead and post them.", 3, nullptr, "Proceed", "Cancel", nullptr, 0) != 1)
      return false;
  }

  // Taken from the statement list before anything is written, since the list is filled afresh if
  // posting changes the lines.
  const std::map<int32_t, int32_t> positions = BankRecPositions(*statementItems);
  try {
    // Declared inside the try, so an exception destroys it, and undoes its uncommitted work,
    // before the catch block runs. The reload there therefore reads the earlier marks.
    StAbortableTransaction finalise(kFinaliseKind);
    bool posted = false;
    if (includeUnposted) {
      // Negative positions, as Save for later writes them, so the tick order outlives posting.
      WriteBankRecMarks(candidates, kUnpostedMarksMessage, [&](int32_t recordNumber) {
        auto at = positions.find(recordNumber);
        // The third line ticked is marked -3, and a candidate that is not ticked 0.
        return at == positions.end() ? 0 : -at->second;
      });
      if (toPost->RecordsInSelection() > 0) {
        // The window's own locks would refuse posting them.
        unposted->Unlock();
        const bool all = PostTransactions(toPost, -1, -1);
        posted = true;
        // Three outcomes: everything posted goes on to the final marks; a part posted is committed
        // and the window stays open; nothing posted is aborted.
        if (!all) {
          StdAlert(3, kCouldNotPostAlert);
          refusal = "unposted";
          if (!AnyPosted(toPost)) {
            // Nothing gained: the document stays as it was, the ticks as they are.
            finalise.Abort();
            // Takes back the locks given up for posting, since the window stays open with its
            // transactions. The partly posted case does the same after its reload.
            LockUnposted();
            return false;
          }
          finalise.Commit();
          NotifyFilesChanged({kTransactionFile, kDetailFile});
          ReloadFromMarks();
          LockUnposted();
          return false;
        }
      }
    }
    Str255 code, number;
    CopyPString(block->account, code);
    StdToP(std::to_string(block->statement), number);
    gLog->Log(MakeFourCC("reco"), code, number);
    if (posted) {
      // Posting rebuilt the bank lines it posted: the ticks are the negative marks.
      SelectCandidates(candidates);
      SyncTickedExtent();
      FillTicks(false);
    }
    // Computed after any refill of the ticks, so it uses the current tickedSum. The sign is the
    // reverse of the check at the start: opening 1000, ticks 250 and closing 1200 store -50.
    block->discrepancy = block->closing - (block->opening + tickedSum);
    const uint32_t sequence = SaveBankRecDetails(*block, true);
    // The record is saved first because its sequence is the mark. With sequence 57 a ticked line
    // goes from -3 to 57, which takes it out of later candidates, and an unticked line carrying an
    // old mark goes back to 0.
    WriteBankRecMarks(candidates, kFinalMarksMessage,
                      [&](int32_t recordNumber) { return IsTicked(uint32_t(recordNumber)) ? int32_t(sequence) : 0; });
    finalise.Commit();
  } catch (const std::exception& problem) {
    refusal = problem.what();
    _SimpleAlert(BankRecText(tBankRecText::kNotFinalised).c_str(), refusal.c_str(), 3, nullptr, nullptr, nullptr,
                 nullptr, 0);
    // Whatever the error left in memory, the document is as it was before finalising.
    ReloadFromMarks();
    return false;
  }
  // Sent after the commit, so that windows which read again find the finished marks.
  NotifyFilesChanged({kBankRecsFile, kDetailFile, kTransactionFile});
  return true;
}

// ---- commands ----

void CBankRec5::DoCommand(int32_t command) {
  switch (command) {
    case kCancelCommand:
      CancelTrans();
      break;
    case kNewCommand:
      // AddRecord keeps kCP or kCR as it finds it, so without this the New command would open with
      // whichever of the two was set last.
      CTransaction::defaultNewType = kCP;
      AddRecord();
      break;
    case kModifyCommand:
      ModifyRecord();
      break;
    case kDuplicateCommand:
      DuplicateRec();
      break;
    case kSumCommand:
      SumSelected();
      break;
    case kReloadCommand:
      Reload();
      break;
    default:
      CForm::DoCommand(command);
      break;
  }
}

void CBankRec5::UpdateMenus() {
  CForm::UpdateMenus();
  CRecordList* pane = reconList ? reconList->list : nullptr;
  const int32_t highlighted = pane ? pane->Highlight().PopCount() : 0;
  Str255 noun;
  StdToP("Transaction", noun);
  AdjustEditMenu(noun, highlighted != 1);
  // From here on commands are only enabled, so returning early leaves them as the calls above set
  // them. Modify and Sum do not depend on the user being able to write.
  if (!gBartender || ticking || Reviewing()) return;
  const bool writable = !CurrentUserIsReadOnly();
  if (writable) gBartender->EnableCmd(kNewCommand);
  if (highlighted == 1) {
    gBartender->EnableCmd(kModifyCommand);
    if (writable) {
      gBartender->EnableCmd(kDuplicateCommand);
      gBartender->EnableCmd(kCancelCommand);
    }
  }
  if (highlighted >= 1) gBartender->EnableCmd(kSumCommand);
}

// The detail line is only a stepping stone and is disposed of here; what the caller uses is the
// transaction left in lookupRecord and lookupSelection. On false neither may be relied on.
bool CBankRec5::LoadLineTransaction(int32_t recordNumber) {
  CSelection* line = OneRecord(kDetailFile, recordNumber);
  auto* detail = new CDetail;
  detail->IRecord(line);  // the record disposes of its selection
  detail->Read();
  const bool found = detail->ReadError() == 0 && LoadTransactionOf(*detail);
  detail->Dispose();
  return found;
}

// Takes the first highlighted row and reads it as a position in the candidates' current order,
// moving that selection to it. Answers -1 when nothing is highlighted or the row lies past the
// end.
int32_t CBankRec5::HighlightedRecord() {
  if (!reconList || !reconList->list || !candidates) return -1;
  const int32_t row = reconList->list->Highlight().NextMember(0);
  if (row < 0 || row >= candidates->RecordsInSelection()) return -1;
  candidates->SeekToIndex(row);
  return candidates->RecordNumber();
}

// Goes from the transaction's slot to its sequence number, then to its detail lines, and
// highlights the first that belongs to this account. Nothing changes when the transaction is gone
// or has no such line.
void CBankRec5::SelectDetailByTransactionSlot(int32_t slot) {
  if (!candidates || slot < 0) return;
  CSelection* transaction = OneRecord(kTransactionFile, slot);
  const int32_t sequence = transaction->RecordsInSelection() == 1 ? int32_t(transaction->SequenceNumber()) : -1;
  transaction->Dispose();
  if (sequence < 0) return;
  CSelection* lines = CSelection::New(kDetailFile, "");
  lines->Search(kSearchNew, CDetail::kParentSeq, kRelEqual, sequence);
  MatchAccount(kSearchNarrow, lines);
  int32_t row = -1;
  if (lines->RecordsInSelection() > 0) {
    lines->FirstRecord();
    const int32_t recordNumber = lines->RecordNumber();
    // A line found by the search need not be a candidate, so membership is tested before asking
    // for its row.
    if (candidates->Test(recordNumber)) row = candidates->IndexFromSlot(recordNumber);
  }
  lines->Dispose();
  if (row < 0 || !reconList || !reconList->list) return;
  CRecordList* pane = reconList->list;
  pane->SetSelect(row, false, true);
  pane->ScrollToSelection();
  pane->NotifyHighlight();
}

void CBankRec5::AddRecord() {
  if (!TransactionFormAvailable() || Reviewing()) return;
  if (CTransaction::defaultNewType != kCP && CTransaction::defaultNewType != kCR) CTransaction::defaultNewType = kCP;
  const std::string code = PToStd(block->account);
  Str255 pcode;
  // The account proper is what stands before the first dash: 1100-EUR gives 1100. Without a dash
  // find answers npos and substr keeps the whole code.
  StdToP(code.substr(0, code.find('-')), pcode);
  bool realBank = false;
  Records().ReadAccount(pcode, [&](CAccount& account) {
    realBank = account.RSystem() == kBK && !account.TestFlags(kUnbankedFlag);
  });
  if (realBank && gDocGlobals) {
    std::memset(gDocGlobals->paymentsBankAccount, 0, kBankAccountBytes);
    // Byte 0 holds the length, so the text may fill at most kBankAccountBytes - 1; a longer code
    // is cut. The rest was zeroed above.
    const size_t length = std::min<size_t>(pcode[0], kBankAccountBytes - 1);
    gDocGlobals->paymentsBankAccount[0] = uint8_t(length);
    std::memcpy(gDocGlobals->paymentsBankAccount + 1, pcode + 1, length);
  }
  CSelection* empty = CSelection::New(kTransactionFile, "bank rec new");
  empty->ClearSelection();
  // Reset first, so that a value of 0 or more afterwards can only come from this run of the form.
  // That, not the form's result, decides whether a new line is looked for.
  gLastSlot = -1;
  RunTransactionForm(empty, this);
  // Has to precede the search for the new line, which is looked up among the candidates.
  Reload();
  NotifyFilesChanged({kTransactionFile, kDetailFile});
  if (gLastSlot >= 0) {
    SelectDetailByTransactionSlot(gLastSlot);
    if (unposted) unposted->AddToSelection(gLastSlot);
  }
}

void CBankRec5::ModifyRecord() {
  const int32_t recordNumber = HighlightedRecord();
  if (recordNumber < 0 || !TransactionFormAvailable()) return;
  // A ticked line has its copy in the statement list and its amount in the ticked total, and a
  // change to the transaction would leave both behind. The user has to untick it first.
  if (IsTicked(uint32_t(recordNumber))) {
    refusal = "Transaction is marked as reconciled";
    if (gFormHooks.displayCoachTipAsync) gFormHooks.displayCoachTipAsync(refusal, 0);
    return;
  }
  if (!LoadLineTransaction(recordNumber)) return;
  // Kept before the form runs, because the choice below depends on the state the transaction had
  // when it was opened.
  const bool wasPosted = lookupRecord->IsPosted();
  CSelection* chosen = OneRecord(kTransactionFile, lookupSelection->RecordNumber());
  chosen->Tabularise();
  if (FindAlreadyOpen(chosen)) {
    chosen->Dispose();
    return;
  }
  if (!RunTransactionForm(chosen, this)) return;
  // A posted transaction needs only a redraw. An unposted one may have had its lines changed, so
  // the candidates are selected again and the line is found by its record number, if it is still
  // there.
  if (wasPosted) {
    if (reconList && reconList->list) reconList->list->Refresh();
    return;
  }
  Reload();
  if (candidates->Test(recordNumber) && reconList && reconList->list) {
    reconList->list->SetSelect(candidates->IndexFromSlot(recordNumber), false, true);
    reconList->list->ScrollToSelection();
  }
}

// Unlike Modify, this accepts a ticked line, since the original is not changed.
void CBankRec5::DuplicateRec() {
  const int32_t recordNumber = HighlightedRecord();
  if (recordNumber < 0 || !TransactionFormAvailable() || CurrentUserIsReadOnly()) return;
  if (!LoadLineTransaction(recordNumber)) return;
  CSelection* chosen = OneRecord(kTransactionFile, lookupSelection->RecordNumber());
  chosen->PrevRecord();  // before the first: the form makes a copy of it
  gLastSlot = -1;
  RunTransactionForm(chosen, this);
  Reload();
  NotifyFilesChanged({kTransactionFile, kDetailFile});
  if (gLastSlot >= 0) SelectDetailByTransactionSlot(gLastSlot);
}

void CBankRec5::CancelTrans() {
  const int32_t recordNumber = HighlightedRecord();
  if (recordNumber < 0 || CurrentUserIsReadOnly()) return;
  if (!LoadLineTransaction(recordNumber)) return;
  CSelection* chosen = OneRecord(kTransactionFile, lookupSelection->RecordNumber());
  const CancelResult result = CancelTransaction(chosen, nullptr);
  chosen->Dispose();
  Reload();
  NotifyFilesChanged({kTransactionFile, kDetailFile});
  // The result gives a value to search for in field 1, while the highlight needs a record slot, so
  // the new transaction is looked up to get from one to the other. At 0 there is nothing to show.
  if (result.cancelling > 0) {
    CSelection* made = CSelection::New(kTransactionFile, "");
    made->Search(kSearchNew, 1, kRelEqual, result.cancelling);
    if (made->RecordsInSelection() == 1) {
      made->FirstRecord();
      SelectDetailByTransactionSlot(made->RecordNumber());
    }
    made->Dispose();
  }
}

void CBankRec5::SumSelected() {
  if (!reconList || !reconList->list || !candidates) return;
  const CSet& rows = reconList->list->Highlight();
  double debits = 0, credits = 0;
  int32_t count = 0;
  bool stopped = false;
  {
    // The inner block ends the progress display and disposes of the scratch line before the result
    // form appears.
    ProgressScope progress(kSummingMessage, rows.PopCount(), true);
    auto* line = new CDetail;
    line->IRecord(nullptr);
    AutoDispose keep(&line);
    for (int32_t row = rows.NextMember(0); row >= 0 && row < candidates->RecordsInSelection();
         row = rows.NextMember(row + 1)) {
      if (progress.Step()) {
        stopped = true;
        break;
      }
      candidates->SeekToIndex(row);
      candidates->LoadRecord(line->ImageBuffer());
      debits += line->RDebit();
      credits += line->RCredit();
      ++count;
    }
  }
  // A stopped run shows nothing, since its totals would cover only part of the rows.
  if (stopped) return;
  CSumResultForm* sums = ShowSumResultForm(true);
  if (!sums) return;
  Str255 text;
  StdToP("Number of selected lines:", text);
  sums->SetRecordCount(text, count);
  StdToP("Sum of Debits:", text);
  sums->SetSum(0, text, debits, 3);
  StdToP("Sum of Credits:", text);
  sums->SetSum(1, text, credits, 3);
  StdToP("Net:", text);
  // Debits of 300 and credits of 120 show 180; more credits than debits show a negative net.
  sums->SetSum(2, text, debits - credits, 3);
  WaitIfSumResultModal(sums);
}
