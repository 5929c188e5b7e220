// The transaction entry window over a generated document of 10^5 transactions (the posting
// tests' book, 3 lines each, 50 names and 20 products) with one more debtor owing 200
// posted invoices, the window opened headless through the window factory as the
// transactions list opens it:
//
//   - the totals of an invoice of 1,000 lines (target: within 1 ms);
//   - repricing 100 item lines after the price level changed (target: within 5 ms);
//   - a new receipt opened for one of the debtor's 200 invoices, as the list's "Receipt
//     This Invoice" asks for it: the invoices listed oldest first into a test invoice list
//     and the amount given to the requested one (target: within 20 ms).
//
// The document is made once and kept in QS_TRNLOAD_BENCH_DATA (default ./trnload-bench-data),
// then reused by later runs.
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
#include "foundation/pstring.h"
#include "framework/forms/formmakers.h"
#include "framework/forms/formtemplate.h"
#include "lists/grid/editclist.h"
#include "model/detail.h"
#include "model/names.h"
#include "model/periods.h"
#include "model/product.h"
#include "model/subfile.h"
#include "model/transaction.h"
#include "model/transactiontypes.h"
#include "posting/addrecord.h"
#include "posting/bookgenerator.h"
#include "schema/schema.h"
#include "transactions/payrequest.h"
#include "transactions/transactions.h"
#include "transactions/trnentryhooks.h"
#include "transactions/trnform.h"

namespace {

constexpr int32_t kTransactions = 100000;
constexpr int32_t kOpenInvoices = 200;
constexpr int32_t kBookProducts = 20;
const char kDebtor[] = "OWING";

std::string gDataFolder = "trnload-bench-data";

// The invoice list receivables gives the window: a plain line grid over the invoices.
class BenchInvoicePane : public CEditCList {};

void Write(CTransaction& trans) {
  StSessionTransaction operation(33);
  trans.Write();
}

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
    invoice->New();
    Str255 text;
    StdToP("DII", text);
    invoice->WType(text);
    StdToP("P", text);
    invoice->WStatus(text);
    StdToP(kDebtor, text);
    invoice->WDebtorCreditor(text);
    StdToP("OW" + std::to_string(n), text);
    invoice->WOurRef(text);
    invoice->WTransDate(MakeDate(1, 1, 2021) + tDate(n) * 86400);
    invoice->WGross(100 + n);
    invoice->WPeriod(gPeriods.CurrentPeriod());
    Write(*invoice);
  }
  invoice->Dispose();
  empty->Dispose();
}

// Opens the document of the book, making it the first time.
bool OpenBook() {
  static bool open = false;
  if (open) return true;
  mkdir(gDataFolder.c_str(), 0700);
  const std::string path = gDataFolder + "/Book-" + std::to_string(kTransactions) + ".quillstack";
  gGlobals.app.useSessionFile = false;
  if (!std::filesystem::exists(path)) {
    if (CreateDocumentFile(path) != noErr) return false;
    qs_test::BookOptions options;
    options.transactions = kTransactions;
    options.linesPerTransaction = 3;
    options.names = 50;
    options.products = kBookProducts;
    qs_test::GenerateBook(options);
    AddOwingDebtor();
    if (SaveOpenDocument() != noErr || CloseOpenDocument() != noErr) return false;
  }
  if (OpenDocumentFile(path) != noErr) return false;
  open = true;
  return true;
}

void SetUpProgram() {
  static bool done = false;
  if (done) return;
  done = true;
  ischema(gSchema8);
  auto* app = new CQuillApp;
  app->IQuillApp();
  gApplication = app;
  InstallSessionHooks();
  gFormTemplateTable = kBuiltInFormTemplates;
  InstallFormItemMakers();
  InstallTransactionEntry();
}

// A window of the type over a new transaction, as the list's New opens it.
CTrnForm* OpenNew(const char* type) {
  CTransaction::defaultNewType = uint16_t(uint8_t(type[0]) << 8 | uint8_t(type[1]));
  CSelection* none = CSelection::New(kTransactionFile, "new");
  none->ClearSelection();
  auto* form = dynamic_cast<CTrnForm*>(new_by_enum(CTrnForm::kClass));
  if (form && !form->IForm(CTrnForm::kForm, none, nullptr)) form = nullptr;
  return form;
}

// The form's lines replaced by count lines that fill makes.
template <typename Fill>
void ReplaceLines(CTrnForm* form, int32_t count, Fill fill) {
  form->details->DisposeItems();
  for (int32_t n = 0; n < count; ++n) {
    auto* line = static_cast<CDetail*>(form->details->MakeSubRecord());
    fill(*line, n);
    form->details->Append(line);
  }
  if (form->Grid()) form->Grid()->SetList(form->details);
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

BENCHMARK(BM_SumColumns1000Lines)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RecalcPricing100Lines)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NewReceiptFor200OpenInvoices)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (const char* folder = std::getenv("QS_TRNLOAD_BENCH_DATA")) gDataFolder = folder;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (DocumentIsOpenHere()) CloseOpenDocument();
  return 0;
}
