// The BankRecs statements. An account has at most one current (unfinished) statement:
// saving keeps only the latest of several, and finalising stamps it and starts the next.
// Clearing walks the detail lines once for all the statements it undoes.
#include "receivables/banking/bankrecs.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "app/shell/changenotify.h"
#include "database/fssearch.h"
#include "database/selection.h"
#include "database/session.h"
#include "foundation/core/exceptions.h"
#include "foundation/files/xdatafile.h"
#include "foundation/text/pstring.h"
#include "model/business/bankrec.h"
#include "model/transactions/detail.h"
#include "platform/mactypes.h"
#include "posting/checks/doclog.h"
#include "posting/engine/posting.h"
#include "schema/schema.h"

namespace {

// Stores, finalises, loads and undoes an account's bank statements, passing them to and from
// callers in a tReconPB block. Each of the three public functions builds a Statements selection
// for the block's account. Saving and loading narrow it to rows whose reconciled time is 0, which
// marks the current statement, while clearing works from a SequenceNumber upwards. The two writing
// functions hold one abortable transaction over all their changes and tell the rest of the program
// about changed files only after Commit.
constexpr tDBTransaction kBankRecKind = 9, kFinaliseKind = 10;
// "Clearing..."
constexpr int16_t kClearingMessage = 66;

// The account's statements over a selection of their own.
class Statements {
 public:
  explicit Statements(ConstStringPtr account) : selection(CSelection::New(kBankRecsFile, "")), record(new CBankRecInfo) {
    record->IRecord(selection);
    selection->Search(kSearchNew, CBankRecInfo::kAccount, kRelEqual, account);
  }
  // The record was attached to the selection by IRecord, so it goes first.
  ~Statements() {
    record->Dispose();
    selection->Dispose();
  }
  Statements(const Statements&) = delete;
  Statements& operator=(const Statements&) = delete;

  // Narrows to the current statements, the latest Statement first.
  void Current() {
    // A zero reconciled time marks an unfinished statement, and finalising gives it a nonzero one.
    // The descending order matters to callers: saving and loading both take the first record as
    // the current statement.
    selection->Search(kSearchNarrow, CBankRecInfo::kReconciledTime, kRelEqual, int32_t(0));
    selection->SortByField(1, int(CBankRecInfo::kStatement), int(kDescending));
  }

  CSelection* selection;
  CBankRecInfo* record;
};

// Called with a step name after writes and deletions inside the transactions; it does nothing
// unless gPostingCrashPoint is set.
void ReachedBankRecPoint(const char* where) {
  if (gPostingCrashPoint) gPostingCrashPoint(where);
}

}  // namespace

uint32_t SaveBankRecDetails(const tReconPB& block, bool finalise) {
  // Declared before the Statements object, so on an exception the selection is disposed of first
  // and the transaction ends last, without Commit.
  StAbortableTransaction save(finalise ? kFinaliseKind : kBankRecKind);
  Statements statements(block.account);
  statements.Current();
  CSelection& current = *statements.selection;
  CBankRecInfo& record = *statements.record;
  // Every current statement locked first: another user reconciling the account holds them.
  std::vector<int32_t> slots;
  // All locks are taken before the first write, so "busy" is thrown while nothing has been changed
  // yet.
  for (current.FirstRecord(); !current.EndSelection(); current.NextRecord()) {
    if (!record.TryReadWithLock()) {
      for (current.FirstRecord(); !current.EndSelection(); current.NextRecord()) current.UnlockCurrentRecord();
      throw Exception(0, "busy");
    }
    slots.push_back(current.RecordNumber());
  }
  if (slots.empty()) {
    record.New();
    record.WAccount(block.account);
  } else {
    // The latest is kept; others are left over from an earlier fault.
    for (size_t n = slots.size(); n-- > 1;) {
      current.SeekToIndex(int32_t(n));
      current.DeleteRecord();
      ReachedBankRecPoint("bankrec");
    }
    current.FirstRecord();
    record.Read();
  }
  record.WDate(block.date);
  record.WOpening(block.opening);
  record.WClosing(block.closing);
  record.WStatement(block.statement);
  record.WReconciledTime(finalise ? CurrentDateTime() : 0);
  record.WDiscrepancy(block.discrepancy);
  record.Write();
  // Must be read while the selection still stands on the finalised statement, because New below
  // moves on to the next one.
  const uint32_t finalised = finalise ? uint32_t(current.SequenceNumber()) : 0;
  current.UnlockCurrentRecord();
  ReachedBankRecPoint("bankrec");
  if (finalise) {
    // Taken before New replaces the record's contents. Finalising statement 4 with a closing
    // balance of 250 starts statement 5 with opening and closing both 250, no discrepancy and a
    // zero reconciled time, which makes it the account's current one.
    const double closing = record.RClosing();
    record.New();
    record.WAccount(block.account);
    record.WDate(block.date);
    record.WOpening(closing);
    record.WClosing(closing);
    record.WStatement(int16_t(block.statement + 1));
    record.WReconciledTime(0);
    record.WDiscrepancy(0);
    record.Write();
    ReachedBankRecPoint("bankrec");
  }
  save.Commit();
  NotifyFilesChanged({kBankRecsFile});
  return finalised;
}

void LoadBankRecDetails(tReconPB& block) {
  Statements statements(block.account);
  statements.Current();
  // Loading turns a block that was viewing an old statement back to the current one. Nothing is
  // written here: the defaults for an account without a statement become a record only when the
  // block is saved.
  block.oldStatement = 0;
  if (statements.selection->RecordsInSelection() == 0) {
    block.date = CurrentDate();
    block.opening = block.closing = block.discrepancy = 0;
    block.statement = 1;
    return;
  }
  statements.selection->FirstRecord();
  CBankRecInfo& record = *statements.record;
  record.Read();
  block.date = record.RDate();
  block.opening = record.ROpening();
  block.closing = record.RClosing();
  block.statement = record.RStatement();
  block.discrepancy = record.RDiscrepancy();
}

void ClearBankRecs(const tReconPB& block) {
  if (block.oldStatement <= 0) return;
  StAbortableTransaction clear(kBankRecKind);
  Statements statements(block.account);
  CSelection& chosen = *statements.selection;
  CBankRecInfo& record = *statements.record;
  // Field 1 is compared with a SequenceNumber, so this keeps the chosen statement and those
  // created after it, the unfinished one included.
  chosen.Search(kSearchNarrow, 1, kRelGreaterEqual, block.oldStatement);
  chosen.SortByField(1, 1, int(kAscending));
  std::set<int32_t> undone;
  int16_t number = 0;
  std::vector<int32_t> later;
  for (chosen.FirstRecord(); !chosen.EndSelection(); chosen.NextRecord()) {
    const int32_t sequence = chosen.SequenceNumber();
    undone.insert(sequence);
    if (sequence == block.oldStatement) {
      record.ReadWithLock();
      number = record.RStatement();
      record.WReconciledTime(0);
      record.Write();
      chosen.UnlockCurrentRecord();
      ReachedBankRecPoint("bankrec");
    } else if (sequence > block.oldStatement) {
      // Only the slots are collected, as deleting now would disturb the selection being walked.
      // The current statement is among them, so the reopened one is left as the account's
      // unfinished statement.
      later.push_back(chosen.RecordNumber());
    }
  }
  if (undone.empty()) return;

  // One walk of the detail lines reconciled on any of the statements undone.
  CSelection* lines = CSelection::New(kDetailFile, "");
  auto* line = new CDetail;
  line->IRecord(lines);
  try {
    // The search sets only a lower bound, so it also finds lines reconciled for other accounts;
    // the set decides. With statements 5 and 9 undone, a line reconciled on 7 is left alone.
    lines->Search(kSearchNew, CDetail::kStatement, kRelGreaterEqual, *undone.begin());
    ProgressScope progress(kClearingMessage, lines->RecordsInSelection(), false);
    for (lines->FirstRecord(); !lines->EndSelection(); lines->NextRecord()) {
      progress.Step();
      line->Read();
      if (line->ReadError() != 0 || !undone.count(line->RReconSeq())) continue;
      // Read again under the lock, so that the write does not put back values from before it was
      // held.
      line->ReadWithLock();
      line->WReconSeq(0);
      line->Write();
      lines->UnlockCurrentRecord();
      ReachedBankRecPoint("bankrec line");
    }
  } catch (...) {
    line->Dispose();
    lines->Dispose();
    throw;
  }
  line->Dispose();
  lines->Dispose();

  CSelection* doomed = CSelection::New(kBankRecsFile, "");
  doomed->ClearSelection();
  for (int32_t slot : later) doomed->AddToSelection(slot);
  // Each deletion shrinks the selection, so the loop starts again from the first record until none
  // is left.
  while (doomed->RecordsInSelection() > 0) {
    doomed->FirstRecord();
    doomed->DeleteRecord();
    ReachedBankRecPoint("bankrec");
  }
  doomed->Dispose();

  Str255 code, text;
  CopyPString(block.account, code);
  StdToP(std::to_string(number), text);
  gLog->Log(MakeFourCC("clBR"), code, text);
  clear.Commit();
  NotifyFilesChanged({kBankRecsFile, kDetailFile});
}
