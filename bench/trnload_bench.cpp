// The transaction entry window over a generated document of 10^5 transactions (the posting
// tests' book, 3 lines each, 50 names and 20 products) with one more debtor owing 200
// posted invoices and one unposted sales invoice of 10 item lines, the window opened
// through the window factory as the transactions list opens it, headless unless said:
//
//   - the invoice of 10 item lines loaded into the open window, as Modify loads it
//     (target: within 5 ms);
//   - Next from one invoice to the next over the book's 20,000 sales invoices (target:
//     within 16 ms);
//   - the totals of an invoice of 1,000 lines (target: within 1 ms);
//   - repricing 100 item lines after the price level changed (target: within 5 ms);
//   - a new receipt opened for one of the debtor's 200 invoices, as the list's "Receipt
//     This Invoice" asks for it: the invoices listed oldest first into a test invoice list
//     and the amount given to the requested one (target: within 20 ms);
//   - under GTK (a display needed, else skipped): Modify of the invoice of 10 item lines to
//     the window's first paint (target: within 100 ms).
//
// The document is made once and kept in QS_TRNLOAD_BENCH_DATA (default ./trnload-bench-data),
// then reused by later runs. The GTK row comes last: once the toolkit is installed every
// window made is its. Run it as `xvfb-run -a -s "-screen 0 1280x800x24"
// build-bench/bench/bench_trnload_bench`.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/document/document.h"
#include "app/document/globals.h"
#include "app/document/sessionstate.h"
#include "app/shell/quillapp.h"
#include "app/windows/windowfactory.h"
#include "database/selection.h"
#include "database/session.h"
#include "foundation/core/alerts.h"
#include "foundation/text/pstring.h"
#include "framework/forms/formmakers.h"
#include "framework/forms/formtemplate.h"
#include "framework/views/window.h"
#include "lists/grid/editclist.h"
#include "model/transactions/detail.h"
#include "model/business/names.h"
#include "model/ledgers/periods.h"
#include "model/business/product.h"
#include "model/records/subfile.h"
#include "model/transactions/transaction.h"
#include "model/transactions/transactiontypes.h"
#include "platform/application.h"
#include "platform/gtk/gtkbackend.h"
#include "platform/nativeview.h"
#include "posting/addrecord.h"
#include "posting/bookgenerator.h"
#include "schema/schema.h"
#include "transactions/entry/payrequest.h"
#include "transactions/transactions.h"
#include "transactions/entry/trnentryhooks.h"
#include "transactions/entry/trnform.h"
#include "trnform_support.h"

namespace {

constexpr int32_t kTransactions = 100000;
constexpr int32_t kOpenInvoices = 200;
constexpr int32_t kBookProducts = 20;
const char kDebtor[] = "OWING";
constexpr int32_t kItemLines = 10;
const char kItemInvoiceRef[] = "ITEMS10";

using Clock = std::chrono::steady_clock;
double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

std::string gDataFolder = "trnload-bench-data";

// The invoice list receivables gives the window: a plain line grid over the invoices.
class BenchInvoicePane : public CEditCList {};

// The debtor and its invoices, each posted and unpaid, a day apart.
void AddOwingDebtor() {
  qs_test::AddRecord<CName>(kNameFile, [](CName& name) {
    Str255 code;
    StdToP(kDebtor, code);
    name.WCode(code);
    name.WCustType(2);
  });
  CSelection* empty = CSelection::New(kTransactionFile, "owing");
  empty->ClearSelection();
  auto* invoice = new CTransaction;
  invoice->IRecord(empty);
  for (int32_t n = 0; n < kOpenInvoices; ++n) {
    StSessionTransaction operation(33);
    trnform_bench::WriteOpenInvoice(invoice, kDebtor, "OW" + std::to_string(n),
                                    MakeDate(1, 1, 2021) + tDate(n) * 86400, 100 + n, gPeriods.CurrentPeriod());
  }
  invoice->Dispose();
  empty->Dispose();
}

// An unposted sales invoice of products P0 to P9 from location A, its receivables line
// marked as the one posting rebuilds, so that the window shows the 10 item lines alone.
void AddItemInvoice() {
  const tPeriod period = gPeriods.CurrentPeriod();
  std::vector<qs_test::BookLine> lines;
  double total = 0;
  for (int32_t n = 0; n < kItemLines; ++n) {
    qs_test::BookLine line{"4000-", period, 0, 10.0 * (n + 1)};
    line.product = "P" + std::to_string(n);
    line.location = "A";
    line.qty = 1 + n % 3;
    total += line.credit;
    lines.push_back(line);
  }
  qs_test::BookLine receivable{"1100-", period, total, 0};
  receivable.system = true;
  lines.insert(lines.begin(), receivable);
  qs_test::AddTransaction(kItemInvoiceRef, "DI", period, "D0", "1100", total, lines);
}

// Opens the document of the book, making it the first time.
bool OpenBook() {
  static bool open = false;
  if (open) return true;
  mkdir(gDataFolder.c_str(), 0700);
  // "-2": the book with the invoice of item lines; one kept from before lacks it.
  const std::string path = gDataFolder + "/Book-" + std::to_string(kTransactions) + "-2.quillstack";
  gGlobals.app.useSessionFile = false;
  if (!std::filesystem::exists(path)) {
    if (CreateDocumentFile(path) != noErr) return false;
    qs_test::BookOptions options;
    options.transactions = kTransactions;
    options.linesPerTransaction = 3;
    options.names = 50;
    options.products = kBookProducts;
    qs_test::GenerateBook(options);
    AddItemInvoice();
    AddOwingDebtor();
    if (SaveOpenDocument() != noErr || CloseOpenDocument() != noErr) return false;
  }
  if (OpenDocumentFile(path) != noErr) return false;
  open = true;
  return true;
}

using trnform_bench::Open;
using trnform_bench::OpenNew;
using trnform_bench::ReplaceLines;
using trnform_bench::SetUpProgram;

// The transactions whose field holds the text, the first of them current.
CSelection* TransactionsWith(int32_t field, const char* text) {
  CSelection* found = CSelection::New(kTransactionFile, "found");
  found->AllRecords();
  Str255 value;
  StdToP(text, value);
  found->Search(kSearchNarrow, field, kRelEqual, static_cast<ConstStringPtr>(value));
  found->FirstRecord();
  return found;
}

// The list's Modify of the invoice of item lines.
CTrnForm* OpenItemInvoice() { return Open(TransactionsWith(kTransOurRef, kItemInvoiceRef)); }

bool ShowsItemInvoice(CTrnForm* form) {
  return form && form->itemLayout && form->details && form->details->GetNumItems() == kItemLines;
}

// The product codes of the book, as its generator wrote them.
std::vector<std::string> ProductCodes() {
  std::vector<std::string> codes;
  CSelection* products = CSelection::New(kProductFile, "codes");
  products->AllRecords();
  auto* product = new CProduct;
  product->IRecord(products);
  for (products->FirstRecord(); !products->EndSelection(); products->NextRecord()) {
    product->Read();
    Str255 code;
    product->RCode(code);
    codes.push_back(PToStd(code));
  }
  product->Dispose();
  products->Dispose();
  return codes;
}

bool Ready(benchmark::State& state) {
  SetUpProgram();
  if (!OpenBook()) {
    state.SkipWithError("the book could not be made or opened");
    return false;
  }
  return true;
}

void BM_SumColumns1000Lines(benchmark::State& state) {
  if (!Ready(state)) return;
  CTrnForm* form = OpenNew("DI");
  if (!form) return state.SkipWithError("no window");
  ReplaceLines(form, 1000, [](CDetail& line, int32_t n) {
    line.WCredit(10 + n);
    line.WTax(1.5);
    line.WGross(11.5 + n);
    line.WCostPrice(4);
    line.WStockQty(2);
  });
  for (auto _ : state) {
    form->SumColumns();
    benchmark::DoNotOptimize(form->sums[3]);
  }
  form->Dispose();
}

void BM_RecalcPricing100Lines(benchmark::State& state) {
  if (!Ready(state)) return;
  const std::vector<std::string> codes = ProductCodes();
  if (codes.empty()) return state.SkipWithError("the book has no products");
  CTrnForm* form = OpenNew("DI");
  if (!form) return state.SkipWithError("no window");
  ReplaceLines(form, 100, [&](CDetail& line, int32_t n) {
    Str255 code;
    StdToP(codes[size_t(n) % codes.size()], code);
    line.WStockCode(code);
    line.WStockQty(1 + n % 5);
    line.WStockPrice(1);  // so that every run reprices
  });
  form->itemLayout = true;
  int32_t run = 0;
  for (auto _ : state) {
    state.PauseTiming();
    for (int32_t n = 1; n <= form->details->GetNumItems(); ++n)
      static_cast<CDetail*>(form->details->NthRecord(n))->WStockPrice(1 + (run & 1));
    form->Transaction()->WPriceCode(run++ & 1 ? 'A' : 'B');
    state.ResumeTiming();
    form->RecalcPricing(false);
  }
  form->Dispose();
}

void BM_NewReceiptFor200OpenInvoices(benchmark::State& state) {
  if (!Ready(state)) return;
  gTrnEntryHooks.makeInvoicePane = [](CTrnForm*) -> CPane* { return new BenchInvoicePane; };
  int32_t listed = 0;
  for (auto _ : state) {
    state.PauseTiming();
    gPayInvoiceRequest = {};
    gPayInvoiceRequest.active = 1;
    StdToP(kDebtor, gPayInvoiceRequest.nameCode);
    gPayInvoiceRequest.sequence = 0;  // an invoice not offered: the whole list is still made
    gPayInvoiceRequest.amount = 150;
    gPayInvoiceRequest.type = kCR;
    state.ResumeTiming();
    CTrnForm* form = OpenNew("CR");
    state.PauseTiming();
    if (!form) return state.SkipWithError("no window");
    listed = form->invoiceList ? form->invoiceList->GetNumItems() : 0;
    form->Dispose();
    state.ResumeTiming();
  }
  gTrnEntryHooks.makeInvoicePane = nullptr;
  state.counters["invoices"] = listed;
  if (listed != kOpenInvoices) state.SkipWithError("the receipt did not list the debtor's invoices");
}

void BM_BeforeItemInvoice10Lines(benchmark::State& state) {
  if (!Ready(state)) return;
  CTrnForm* form = OpenItemInvoice();
  if (!ShowsItemInvoice(form)) {
    if (form) form->Dispose();
    return state.SkipWithError("the invoice did not open with its 10 item lines");
  }
  for (auto _ : state) form->Before(nullptr);
  const bool same = ShowsItemInvoice(form) && !form->changed;
  form->Dispose();
  if (!same) state.SkipWithError("loading again changed the window");
}

// Next over the book's sales invoices, each loaded as the user steps to it; back to the
// first, untimed, at the last.
void BM_NextRecordOverInvoices(benchmark::State& state) {
  if (!Ready(state)) return;
  CSelection* invoices = TransactionsWith(kTransType, "DI");
  const int32_t count = invoices->RecordsInSelection();
  CTrnForm* form = Open(invoices);
  if (!form || count < 2) {
    if (form) form->Dispose();
    return state.SkipWithError("no sales invoices to step through");
  }
  int32_t lines = 0;
  bool changed = false;
  for (auto _ : state) {
    if (form->selection->IsLastRecord()) {
      state.PauseTiming();
      form->selection->FirstRecord();
      form->Before(nullptr);
      state.ResumeTiming();
    }
    form->NextRecord();
    lines += form->details ? form->details->GetNumItems() : 0;
    changed = changed || form->changed;
  }
  state.counters["invoices"] = count;
  state.counters["lines_per_invoice"] = double(lines) / double(state.iterations());
  const bool stepped = form->selection->CurrentIndex() > 0;
  form->Dispose();
  if (changed) state.SkipWithError("a record was left changed: Next would have saved it");
  else if (!stepped) state.SkipWithError("Next did not move");
}

// ---- Under GTK ---------------------------------------------------------------------------

bool Display() {
  static bool installed = platform::gtk::Install();
  return installed;
}

void Pump() { platform::QSApplication::Shared().RunPendingEvents(); }

int DrawsUnder(const platform::NativeView* view) {
  int draws = view->DrawCount();
  for (const platform::NativeView* sub : view->Subviews()) draws += DrawsUnder(sub);
  return draws;
}

// From Modify to the first frame of the window drawn: the window made and loaded, ordered
// front and the toolkit pumped until any of its views drew (at most a second).
void BM_ModifyToFirstPaintGtk(benchmark::State& state) {
  if (!Display()) return state.SkipWithError("no X display: run it under xvfb-run");
  if (!Ready(state)) return;
  for (auto _ : state) {
    // The list hands Modify the highlighted record: found before the clock starts.
    CSelection* highlighted = TransactionsWith(kTransOurRef, kItemInvoiceRef);
    const auto start = Clock::now();
    CTrnForm* form = Open(highlighted);
    if (!form) return state.SkipWithError("the invoice did not open");
    platform::NativeWindow* native = form->window->nativeWindow;
    native->MakeKeyAndOrderFront();
    bool drawn = false;
    while (!drawn && Since(start) < 1) {
      Pump();
      drawn = DrawsUnder(native->ContentView()) > 0;
    }
    state.SetIterationTime(Since(start));
    const bool shown = ShowsItemInvoice(form);
    form->Dispose();
    Pump();
    if (!drawn) return state.SkipWithError("nothing of the window was drawn within a second");
    if (!shown) return state.SkipWithError("the invoice did not open with its 10 item lines");
  }
}

BENCHMARK(BM_BeforeItemInvoice10Lines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NextRecordOverInvoices)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SumColumns1000Lines)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RecalcPricing100Lines)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NewReceiptFor200OpenInvoices)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ModifyToFirstPaintGtk)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

}  // namespace

int main(int argc, char** argv) {
  return trnform_bench::RunBenchmarks(argc, argv, "QS_TRNLOAD_BENCH_DATA", &gDataFolder);
}
