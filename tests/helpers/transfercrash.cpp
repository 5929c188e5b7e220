// Makes four funds transfers in a document (base to base, base into USD, USD out to base,
// USD into EUR: references T1 to T4) and ends itself with SIGKILL at a chosen point, so
// that the tests can check what reopening the document restores.
//
//   test_helper_transfercrash <document> <point>
//
// The point is "transfer" (a transfer written, before it is posted), a posting batch point
// ("ledger", "mark", "flush", "end") or "store" (a record about to be stored), with the
// occurrence to die at: "store:7". "none" never kills. Exits 0 when every transfer was made,
// 1 when the document could not be opened or a transfer was refused, 2 for bad arguments.
#include <unistd.h>

#include <string>

#include "app/document/document.h"
#include "app/document/globals.h"
#include "app/document/sessionstate.h"
#include "database/tablefile.h"
#include "foundation/text/pstring.h"
#include "helpers/killpoint.h"
#include "helpers/transfercrash_script.h"
#include "model/ledgers/periods.h"
#include "posting/engine/fundstransfer.h"
#include "posting/engine/posting.h"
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
  for (const qs_test::ScriptedTransfer& t : qs_test::kScriptedTransfers) {
    Str255 from, to, reference, analysis, description;
    StdToP(t.from, from);
    StdToP(t.to, to);
    StdToP(t.reference, reference);
    analysis[0] = 0;
    StdToP("Crash test", description);
    if (FundsTransferPayment(from, to, gPeriods.REndDate(period), period, reference, analysis, description,
                             t.amountFrom, t.amountTo, 0) == 0)
      _exit(1);
  }
  _exit(0);
}
