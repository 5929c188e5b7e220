// Replaces a new document's chart by a template, or posts its opening bank balances, as the
// new-document road does, or makes a new document along the whole road (the set-up accepted
// without windows, then the road's completion: tax codes made afresh, year names, the set-up
// mark, the save), and ends itself with SIGKILL at a chosen point, so that the tests can
// check what reopening restores.
//
//   test_helper_newdocroadcrash <document> chart <point>
//   test_helper_newdocroadcrash <document> balances <point>
//   test_helper_newdocroadcrash <new document> road <point>
//
// The point is "store:n" (the n-th record about to be stored) or "none"; for the road also
// "flush:n" (just after the n-th flush of the journal), "setup:1" (the set-up accepted, the
// completion not begun) or a step of the save's replacement ("beforerename:1"), stores and
// flushes counted from the completion on. With "none" the number of stores is printed (for
// the road: stores, then flushes). Exits 0 when the change was made, 1 when the document
// could not be opened or the change was refused, 2 for bad arguments.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/document/createdocument.h"
#include "app/document/document.h"
#include "app/document/globals.h"
#include "app/document/sessionstate.h"
#include "database/journalwatch.h"
#include "database/tablefile.h"
#include "helpers/killpoint.h"
#include "helpers/newdocroad.h"
#include "helpers/replacesteps.h"
#include "model/ledgers/periods.h"
#include "model/ledgers/taxtable.h"
#include "platform/clock.h"
#include "platform/memory.h"
#include "posting/engine/posting.h"
#include "schema/schema.h"
#include "setup/assistant/openingbal.h"
#include "setup/charts/builtincharts.h"

namespace {

qs_test::KillPoint gNewDocKillPoint;
int gNewDocStores = 0;
int gNewDocFlushes = 0;
// For the road: whether the set-up has been accepted, from when on stores and flushes count.
bool gCompleting = false;

bool ReplaceChart() {
  // As while the set-up runs: the chart's tax codes are taken as they come.
  gTaxTab->DisposeItems();
  Handle text = ChartTemplateText("General Business");
  if (text == nullptr) return false;
  const bool replaced = ReplaceChartOfAccounts(text, true);
  DisposeHandle(text);
  return replaced;
}

bool PostBalances() {
  std::string why;
  return ApplyOpeningBalances(qs_test::RoadOpeningBalances(), gPeriods.REndDate(gPeriods.FirstOpen()), &why);
}

// The whole road to a saved new document, the United Kingdom's General Business chosen.
int TakeTheRoad(const std::string& path, const std::string& point) {
  // Every run makes the same document: the clock is held at 15 June 2026, noon UTC.
  static platform::TestClock clock;
  clock.SetWallClock(1781524800, 0);
  platform::SetClock(&clock);
  InstallChartHooks();
  qs_test::InstallRoadWithoutWindows("General Business", 'G', [] {
    gCompleting = true;
    gNewDocKillPoint.Reached("setup");
  });
  gRecordStoreFault = [](int16_t, tPRec) -> OSErr {
    if (!gCompleting) return noErr;
    ++gNewDocStores;
    gNewDocKillPoint.Reached("store");
    return noErr;
  };
  gJournalFlushed = [] {
    if (!gCompleting) return;
    ++gNewDocFlushes;
    gNewDocKillPoint.Reached("flush");
  };
  // The save's steps; opening the new document copies it into a working file the same way.
  SetReplaceWatcher([](ReplaceStep step, uint32_t) {
    if (gCompleting) gNewDocKillPoint.Reached(qs_test::ReplaceStepName(step));
  });
  const OSErr made = CreateDocumentInteractively(path);
  if (point == "none") std::printf("%d %d\n", gNewDocStores, gNewDocFlushes);
  std::fflush(stdout);
  if (made != noErr) return 1;
  return CloseOpenDocument() == noErr ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  const std::string what = argv[2], point = argv[3];
  if ((what != "chart" && what != "balances" && what != "road") || !gNewDocKillPoint.Parse(point)) return 2;
  ischema(gSchema8);
  InstallSessionHooks();
  InstallPostingHooks();
  gGlobals.app.useSessionFile = true;
  if (what == "road") _exit(TakeTheRoad(argv[1], point));
  if (OpenDocumentFile(argv[1]) != noErr) return 1;
  gRecordStoreFault = [](int16_t, tPRec) -> OSErr {
    ++gNewDocStores;
    gNewDocKillPoint.Reached("store");
    return noErr;
  };
  const bool done = what == "chart" ? ReplaceChart() : PostBalances();
  if (point == "none") std::printf("%d\n", gNewDocStores);
  std::fflush(stdout);
  // Committed to the journal; the document is not saved, as after a crash.
  _exit(done ? 0 : 1);
}
