// Replaces a new document's chart by a template, or posts its opening bank balances, as the
// new-document road does, and ends itself with SIGKILL at a chosen record store, so that
// the tests can check what reopening restores.
//
//   test_helper_newdocroadcrash <document> chart <point>
//   test_helper_newdocroadcrash <document> balances <point>
//
// The point is "store:n" (the n-th record about to be stored) or "none"; with "none" the
// number of stores is printed. Exits 0 when the change was made, 1 when the document could
// not be opened or the change was refused, 2 for bad arguments.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/document/document.h"
#include "app/document/globals.h"
#include "app/document/sessionstate.h"
#include "database/tablefile.h"
#include "helpers/killpoint.h"
#include "model/ledgers/periods.h"
#include "model/ledgers/taxtable.h"
#include "platform/memory.h"
#include "posting/engine/posting.h"
#include "schema/schema.h"
#include "setup/assistant/openingbal.h"
#include "setup/charts/builtincharts.h"

namespace {

qs_test::KillPoint gNewDocKillPoint;
int gNewDocStores = 0;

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
  std::vector<tOpeningBalance> rows;
  double amount = 1000;
  for (const auto& [code, description] : OpeningBalanceAccounts()) {
    // The third bank is removed, the second overdrawn.
    rows.push_back({code, description + " (opened)", amount, rows.size() != 2, rows.size() == 1});
    amount += 250.5;
  }
  std::string why;
  return ApplyOpeningBalances(rows, gPeriods.REndDate(gPeriods.FirstOpen()), &why);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  const std::string what = argv[2], point = argv[3];
  if ((what != "chart" && what != "balances") || !gNewDocKillPoint.Parse(point)) return 2;
  ischema(gSchema8);
  InstallSessionHooks();
  InstallPostingHooks();
  gGlobals.app.useSessionFile = true;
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
