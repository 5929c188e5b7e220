// Allocates an earlier overpayment of a document with a written-off rest, and ends itself
// with SIGKILL at a chosen point, so that the tests can check what reopening the document
// restores.
//
//   test_helper_overpaymentcrash <document> <point>
//
// The point is one of the creation routine's ("payment", "invoice", "creditnote"), a
// posting batch's ("ledger", "mark", "flush", "end") or "store" (a record about to be
// stored), with the occurrence to die at: "store:3". "none" never kills. Exits 0 when done,
// 1 when the document could not be opened, 2 for bad arguments, 3 when the allocation was
// refused.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "app/document/document.h"
#include "app/document/globals.h"
#include "app/document/sessionstate.h"
#include "database/tablefile.h"
#include "helpers/killpoint.h"
#include "helpers/overpayment_script.h"
#include "posting/engine/posting.h"
#include "posting/engine/receiptcreation.h"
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
  const qs_test::OverpaymentPlan plan = qs_test::PlanOverpaymentAllocation();
  gPostingCrashPoint = Point;
  gReceiptCrashPoint = Point;
  gRecordStoreFault = [](int16_t, tPRec) -> OSErr {
    Point("store");
    return noErr;
  };
  std::string refusal;
  if (!AllocateOverpayment(qs_test::AllocationOf(plan), &refusal)) {
    std::fprintf(stderr, "refused: %s\n", refusal.c_str());
    _exit(3);
  }
  _exit(0);
}
