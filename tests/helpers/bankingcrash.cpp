// Banks the receipts held in account 1090 of a document in two bankings (the first half
// into 1000, the rest into 1050 with cash kept back in 1000 and a fee to 6200), finalises
// statements 1 to 3 of 1000, marks some of 1000's lines reconciled on them and clears from
// statement 2, ending itself with SIGKILL at a chosen point, so that the tests can check
// what reopening the document restores.
//
//   test_helper_bankingcrash <document> <point>
//
// The point is "banking" (a journal written, before it is posted), "banked receipt",
// "bankrec" (a statement stored or deleted), "bankrec line" (a line cleared), a posting
// point ("ledger", "mark", "flush", "end") or "store" (a record about to be stored), with
// the occurrence to die at: "store:7". "none" never kills. Exits 0 when all was done, 1 when
// the document could not be opened or a banking was refused, 2 for bad arguments.
#include <unistd.h>

#include <string>
#include <vector>

#include "app/document/document.h"
#include "app/document/globals.h"
#include "app/document/sessionstate.h"
#include "database/selection.h"
#include "database/session.h"
#include "database/tablefile.h"
#include "foundation/text/pstring.h"
#include "helpers/killpoint.h"
#include "model/ledgers/periods.h"
#include "model/transactions/detail.h"
#include "posting/engine/posting.h"
#include "receivables/banking/bankingjournal.h"
#include "receivables/banking/bankrecs.h"
#include "schema/schema.h"

namespace {

qs_test::KillPoint gKillPoint;

void Point(const char* where) { gKillPoint.Reached(where); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  if (!gKillPoint.Parse(argv[2])) return 2;
  ischema(gSchema8);
  InstallSessionHooks();
  InstallPostingHooks();
  gGlobals.app.useSessionFile = true;
  if (OpenDocumentFile(argv[1]) != noErr) return 1;
  gPostingCrashPoint = Point;
  gRecordStoreFault = [](int16_t, tPRec) -> OSErr {
    Point("store");
    return noErr;
  };
  const tPeriod period = gPeriods.CurrentPeriod();
  const tDate date = gPeriods.ClampedCurrentDate();

  CSelection* held = SelectHeldReceipts("1090");
  std::vector<int32_t> slots;
  for (held->FirstRecord(); !held->EndSelection(); held->NextRecord()) slots.push_back(held->RecordNumber());
  held->Dispose();
  const size_t half = slots.size() / 2;
  const BankingPlan first{"1090", "1000", "", "", 0, 0, date, period, "CRASH1", "Banking"};
  const BankingPlan second{"1090", "1050", "1000", "6200", 1, 0.5, date, period, "CRASH2", "Banking"};
  if (BankReceipts(first, {slots.begin(), slots.begin() + long(half)}).result != BankingResult::kBanked) _exit(1);
  if (BankReceipts(second, {slots.begin() + long(half), slots.end()}).result != BankingResult::kBanked) _exit(1);

  std::vector<uint32_t> statements;
  for (int16_t n = 1; n <= 3; ++n) {
    tReconPB block;
    StdToP("1000", block.account);
    block.statement = n;
    block.date = date;
    block.opening = 100.0 * (n - 1);
    block.closing = 100.0 * n;
    statements.push_back(SaveBankRecDetails(block, true));
  }
  {
    // As the reconciliation window would: lines of 1000 reconciled on the statements.
    StSessionTransaction reconcile(9);
    CSelection* lines = CSelection::New(kDetailFile, "");
    Str255 key;
    StdToP("1000-", key);
    lines->Search(kSearchNew, CDetail::kAccount, kRelEqual, key);
    auto* line = new CDetail;
    line->IRecord(lines);
    size_t n = 0;
    for (lines->FirstRecord(); !lines->EndSelection(); lines->NextRecord(), ++n) {
      line->Read();
      line->WReconSeq(int32_t(statements[n % statements.size()]));
      line->Write();
    }
    line->Dispose();
    lines->Dispose();
  }
  tReconPB clear;
  StdToP("1000", clear.account);
  clear.oldStatement = int32_t(statements[1]);
  ClearBankRecs(clear);
  _exit(0);
}
