// Reordering at size: 10^4 stocked products of 100 usual suppliers, every one below its
// reorder level, over 10^5 open order lines (sales orders promising stock, purchase orders
// bringing it) that each product's effective stock counts. The whole catalogue is reordered
// as the products list's Reorder does (one order per supplier, 10^4 lines), with the session
// journal on. Reported: the time, the journal's flushes (the aim is one: the run is one
// operation), the orders and lines written, and the process's peak resident memory with the
// run's own growth. The book is made once and each run reorders a fresh copy of it.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "peakmemory.h"
#include "postingsetup.h"
#include "../tests/support/tempfolder.h"
#include "app/document/document.h"
#include "app/document/globals.h"
#include "database/selection.h"
#include "database/session.h"
#include "foundation/text/pstring.h"
#include "model/business/names.h"
#include "model/business/product.h"
#include "model/transactions/detail.h"
#include "model/transactions/transaction.h"
#include "model/transactions/transactiontypes.h"
#include "schema/schema.h"
#include "setup/productlist/reorder.h"

namespace {

constexpr int32_t kProducts = 10000, kSuppliers = 100, kOpenLines = 100000, kLinesPerOrder = 10;

qs_test::TempFolder& Folder() {
  static qs_test::TempFolder folder{"reorder-bench"};
  return folder;
}

std::string ProductCode(int32_t n) { return "R" + std::to_string(100000 + n); }
std::string SupplierCode(int32_t n) { return "SUP" + std::to_string(1000 + n); }

// The closed document holding the book; empty when it could not be made.
std::string BookDocument() {
  const std::string path = Folder().Path("Reorder.quillstack");
  if (std::filesystem::exists(path)) return path;
  gGlobals.app.useSessionFile = false;
  if (CreateDocumentFile(path) != noErr) return {};
  Str255 text;
  {
    StSessionTransaction batch(25);
    CSelection* names = CSelection::New(kNameFile, "");
    auto* name = new CName;
    name->IRecord(names);
    for (int32_t n = 0; n < kSuppliers; ++n) {
      name->New();
      StdToP(SupplierCode(n), text);
      name->WCode(text);
      StdToP("Supplier " + std::to_string(n), text);
      name->WName(text);
      name->WSuppType(2);
      name->Write();
    }
    name->Dispose();
    names->Dispose();
  }
  {
    StSessionTransaction batch(25);
    CSelection* products = CSelection::New(kProductFile, "");
    auto* product = new CProduct;
    product->IRecord(products);
    for (int32_t n = 0; n < kProducts; ++n) {
      product->New();
      StdToP(ProductCode(n), text);
      product->WCode(text);
      StdToP(SupplierCode(n % kSuppliers), text);
      product->WSupplier(text);
      StdToP("P", text);
      product->WType(text);
      product->SetFlags(-1, 2 | CProduct::kStocked);  // bought and stocked
      product->SetDouble(CProduct::kReorderLevel, 500);
      product->WSOHCurrent(double(n % 50));
      product->WUConversion(1);
      product->WBuyPrice(2.5);
      product->SetText(CProduct::kDescription, std::string_view("Part " + ProductCode(n)));
      product->Write();
    }
    product->Dispose();
    products->Dispose();
  }
  CSelection* heads = CSelection::New(kTransactionFile, "");
  CSelection* rows = CSelection::New(kDetailFile, "");
  auto* trans = new CTransaction;
  auto* line = new CDetail;
  trans->IRecord(heads);
  line->IRecord(rows);
  const int32_t orders = kOpenLines / kLinesPerOrder;
  for (int32_t n = 0; n < orders;) {
    StSessionTransaction batch(25);
    for (int32_t end = std::min(orders, n + 1000); n < end; ++n) {
      const bool sale = n % 2 == 0;
      trans->New();
      StdToP(sale ? "SOI" : "POI", text);
      trans->WType(text);
      StdToP((sale ? "SO" : "PX") + std::to_string(n), text);
      trans->WOurRef(text);
      trans->Write();
      const uint32_t parent = heads->SequenceNumber();
      for (int16_t l = 1; l <= kLinesPerOrder; ++l) {
        line->New();
        line->WParentLinks(parent, l);
        line->WType(sale ? kSO : kPO);
        StdToP(ProductCode((n * kLinesPerOrder + l * 7919) % kProducts), text);
        line->WStockCode(text);
        line->WOrderQty(3);
        line->WStockQty(3);
        line->Write();
      }
    }
  }
  line->Dispose();
  trans->Dispose();
  rows->Dispose();
  heads->Dispose();
  if (SaveOpenDocument() != noErr || CloseOpenDocument() != noErr) return {};
  return path;
}

void BM_ReorderCatalogue(benchmark::State& state) {
  InstallPostingOnce();
  const std::string pristine = BookDocument();
  if (pristine.empty()) return state.SkipWithError("the book could not be made");
  const std::string path = Folder().Path("Run.quillstack");
  double flushes = 0, peak = 0, growth = 0;
  ReorderOutcome outcome;
  for (auto _ : state) {
    state.PauseTiming();
    for (const auto& entry : std::filesystem::directory_iterator(Folder().Root()))
      if (entry.path().extension() == ".sess") std::filesystem::remove(entry.path());
    std::filesystem::copy_file(pristine, path, std::filesystem::copy_options::overwrite_existing);
    gGlobals.app.useSessionFile = true;
    if (OpenDocumentFile(path) != noErr) return state.SkipWithError("the book could not be opened");
    CSelection* products = CSelection::New(kProductFile, "to reorder");
    products->AllRecords();
    const uint32_t flushesBefore = gSession ? gSession->FlushCount() : 0;
    ResetPeakMegabytes();
    const double resident = ResidentMegabytes();
    state.ResumeTiming();

    outcome = ReorderProducts(products, true, "restock", 0);

    state.PauseTiming();
    peak = std::max(peak, PeakMegabytes());
    growth = std::max(growth, PeakMegabytes() - resident);
    flushes += double((gSession ? gSession->FlushCount() : 0) - flushesBefore);
    products->Dispose();
    if (CloseOpenDocument() != noErr) return state.SkipWithError("the document could not be closed");
    state.ResumeTiming();
  }
  state.counters["flushes"] = flushes / double(state.iterations());
  state.counters["orders"] = outcome.orders;
  state.counters["lines"] = outcome.ordered;
  state.counters["peak_MB"] = peak;
  state.counters["growth_MB"] = growth;
  if (outcome.failed) state.SkipWithError(outcome.report.c_str());
  else if (outcome.orders != kSuppliers || outcome.ordered != kProducts)
    state.SkipWithError("not every product was ordered from its supplier");
}
BENCHMARK(BM_ReorderCatalogue)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
