// Stores a stocktake count at a stock location, or reorders the products whose codes start
// with a prefix, and ends itself with SIGKILL as the n-th record is about to be stored, so
// that the tests can check what reopening the document restores.
//
//   test_helper_stockcrash <document> stocktake <product code> <location> <point>
//   test_helper_stockcrash <document> reorder <code prefix> - <point>
//
// The point is "store:n"; "none" never kills and prints how many records the change
// stored. Exits 0 when the change was kept, 1 when the document did not open or the change
// was refused, 2 for bad arguments.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "app/document/document.h"
#include "app/document/globals.h"
#include "app/document/sessionstate.h"
#include "database/selection.h"
#include "database/tablefile.h"
#include "foundation/text/pstring.h"
#include "framework/forms/formtemplate.h"
#include "helpers/headlessapp.h"
#include "helpers/killpoint.h"
#include "model/business/product.h"
#include "model/document/docglobals.h"
#include "posting/engine/posting.h"
#include "schema/schema.h"
#include "setup/productlist/productlist.h"
#include "setup/productlist/reorder.h"

namespace {

qs_test::KillPoint gStockKillPoint;
int gStockStores = 0;

void CountStockStores() {
  gRecordStoreFault = [](int16_t, tPRec) -> OSErr {
    ++gStockStores;
    gStockKillPoint.Reached("store");
    return noErr;
  };
}

bool CountAtLocation(const std::string& code, const std::string& location) {
  gGlobals.SetByte(4, 162, 1);
  if (gDocGlobals) gDocGlobals->stockLocationTracking = true;
  CSelection* one = CSelection::New(kProductFile, "counted");
  Str255 text;
  StdToP(code, text);
  one->Search(kSearchNew, CProduct::kCode, kRelEqual, text);
  if (one->RecordsInSelection() != 1) return false;
  one->FirstRecord();
  const uint32_t sequence = one->SequenceNumber();
  one->Dispose();
  StdToP(location, text);
  CountStockStores();
  return StoreStocktakeCount(sequence, 42, text);
}

bool ReorderPrefix(const std::string& prefix) {
  CSelection* products = CSelection::New(kProductFile, "to reorder");
  Str255 pattern;
  StdToP(prefix + "@", pattern);
  products->Search(kSearchNew, CProduct::kCode, kRelEqual, pattern);
  CountStockStores();
  const ReorderOutcome outcome = ReorderProducts(products, true, "restock", 0);
  products->Dispose();
  return !outcome.failed && outcome.orders > 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) return 2;
  const std::string what = argv[2];
  if (!gStockKillPoint.Parse(argv[5])) return 2;
  ischema(gSchema8);
  InstallSessionHooks();
  InstallPostingHooks();
  gGlobals.app.useSessionFile = true;
  if (OpenDocumentFile(argv[1]) != noErr) return 1;
  gFormTemplateTable = kBuiltInFormTemplates;
  qs_test::StartHeadlessApplication();
  bool done = false;
  if (what == "stocktake") done = CountAtLocation(argv[3], argv[4]);
  else if (what == "reorder") done = ReorderPrefix(argv[3]);
  else return 2;
  std::printf("%d\n", gStockStores);
  std::fflush(stdout);
  // Committed to the journal; the document is not saved, as after a crash.
  _exit(done ? 0 : 1);
}
