// The entry window's interactive work, headless, over a generated document of 10^5 debtors
// and 10^5 posted unpaid sales invoices (debtor N0000000 owes 200 of them, the others one
// each; the posting tests' book gives the accounts, ledgers and 20 stocked products):
//
//   - a keystroke in the name field of a new sales invoice: the key typed into the field
//     and the debtors' completion matched against the text (target: within 16 ms);
//   - the name field left: a receipt for the debtor owing 200 invoices, and a sales
//     invoice of 200 item lines (their tax codes follow the name) (target: within 100 ms);
//   - the date of an invoice of 9,999 taxed lines left after it moved across the change
//     date of their tax rate, every line re-rated (target: 100 ms);
//   - a tab switch of an invoice of 9,999 lines between By Account and By Item (target:
//     within 100 ms);
//   - a journal of 9,999 lines switched between the write-off and stock-creation kinds
//     through its tabs (target: within 100 ms).
//
// Each case reports the process's peak memory. The exits and the hits go through the
// window's own `ExitTextField` and `ItemHit`, whatever they do at the time: a case whose
// hit changed nothing says so in its counters rather than failing.
//
// The document is made once and kept in QS_TRNENTRY_BENCH_DATA (default
// ./trnentry-bench-data), then reused.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdio>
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
#include "framework/forms/xedittext.h"
#include "lists/complete/autocomplete.h"
#include "lists/grid/editclist.h"
#include "model/transactions/detail.h"
#include "model/business/names.h"
#include "model/ledgers/periods.h"
#include "model/records/subfile.h"
#include "model/ledgers/taxrate.h"
#include "model/ledgers/taxtable.h"
#include "model/transactions/transaction.h"
#include "model/transactions/transactiontypes.h"
#include "posting/bookgenerator.h"
#include "schema/schema.h"
#include "transactions/entry/trnentryhooks.h"
#include "transactions/entry/trnform.h"
#include "transactions/transactions.h"
#include "trnform_support.h"

namespace {

constexpr int32_t kNames = 100000;
constexpr int32_t kOpenInvoices = 100000;
constexpr int32_t kOwedByFirst = 200;
constexpr int32_t kManyLines = 9999;
constexpr int32_t kNameExitLines = 200;
constexpr int32_t kBookProducts = 20;
constexpr int kByAccountTab = 1, kByItemTab = 2, kWriteOffTab = 4, kStockCreationTab = 5;
constexpr int32_t kJournalKindBits = 0x700;
const char* const kWords[] = {"Smith", "Jones", "Taylor", "Brown", "Williams", "Wilson", "Johnson", "Davies",
                              "Robinson", "Wright", "Thompson", "Evans", "Walker", "White", "Roberts", "Green"};

std::string gDataFolder = "trnentry-bench-data";

// The invoice list receivables gives the window: a plain line grid over the invoices.
class BenchInvoicePane : public CEditCList {};

std::string NameCode(int32_t i) {
  char code[16];
  std::snprintf(code, sizeof code, "N%07d", i);
  return code;
}

// Two words of the sixteen and the number: a typed word begins an eighth of the names.
std::string NameText(int32_t i) {
  return std::string(kWords[i % 16]) + " " + kWords[(i / 16) % 16] + " Trading " + std::to_string(i);
}

double PeakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_maxrss) / 1024.0;
}

void AddDebtors() {
  CSelection* names = CSelection::New(kNameFile, "debtors");
  names->ClearSelection();
  auto* name = new CName;
  name->IRecord(names);
  StSessionTransaction adding(3);
  for (int32_t i = 0; i < kNames; ++i) {
    name->New();
    Str255 text;
    StdToP(NameCode(i), text);
    name->WCode(text);
    StdToP(NameText(i), text);
    name->WName(text);
    name->WCustType(2);
    name->Write();
  }
  name->Dispose();
  names->Dispose();
}

// Posted unpaid sales invoices, a day apart: the first debtor's 200, then one a debtor.
void AddOpenInvoices() {
  CSelection* empty = CSelection::New(kTransactionFile, "open");
  empty->ClearSelection();
  auto* invoice = new CTransaction;
  invoice->IRecord(empty);
  const tPeriod period = gPeriods.CurrentPeriod();
  StSessionTransaction adding(33);
  for (int32_t n = 0; n < kOpenInvoices; ++n)
    trnform_bench::WriteOpenInvoice(invoice, NameCode(n < kOwedByFirst ? 0 : 1 + (n - kOwedByFirst) % (kNames - 1)),
                                    "OI" + std::to_string(n), MakeDate(1, 1, 2021) + tDate(n % 1500) * 86400,
                                    100 + n % 1000, period);
  invoice->Dispose();
  empty->Dispose();
}

bool OpenBook() {
  static bool open = false;
  if (open) return true;
  mkdir(gDataFolder.c_str(), 0700);
  const std::string path = gDataFolder + "/Entry-" + std::to_string(kNames) + ".quillstack";
  gGlobals.app.useSessionFile = false;
  if (!std::filesystem::exists(path)) {
    const std::string partial = gDataFolder + "/Entry-partial.quillstack";
    std::filesystem::remove(partial);
    if (CreateDocumentFile(partial) != noErr) return false;
    qs_test::BookOptions options;
    options.transactions = 100;
    options.products = kBookProducts;
    qs_test::GenerateBook(options);
    AddDebtors();
    AddOpenInvoices();
    if (SaveOpenDocument() != noErr || CloseOpenDocument() != noErr) return false;
    std::filesystem::rename(partial, path);
  }
  if (OpenDocumentFile(path) != noErr) return false;
  open = true;
  return true;
}

using trnform_bench::OpenNew;
using trnform_bench::ReplaceLines;

bool Ready(benchmark::State& state) {
  trnform_bench::SetUpProgram();
  gGlobals.app.autoComplete = true;
  InstallAutoCompletionCaches();
  if (!OpenBook()) {
    state.SkipWithError("the document could not be made or opened");
    return false;
  }
  return true;
}

// A sales line of the book's products, taxed at the standard rate.
void ItemLine(CDetail& line, int32_t n) {
  Str255 text;
  StdToP("4000", text);
  line.WAccount(text);
  StdToP("P" + std::to_string(n % kBookProducts), text);
  line.WStockCode(text);
  StdToP("G", text);
  line.WTaxRate(text);
  line.WStockQty(1 + n % 3);
  line.WStockPrice(10);
  line.WCredit(10.0 * (1 + n % 3));
  line.WTax(1.5 * (1 + n % 3));
  line.WGross(11.5 * (1 + n % 3));
}

// Text put into a field as typed there, so that leaving it runs its checks.
void Typed(CTrnForm* form, int16_t item, const std::string& text) {
  form->SetFieldString(item, text);
  if (auto* field = dynamic_cast<CXEditText*>(form->GetPane(item))) field->SetChanged(true);
}

void Finish(benchmark::State& state, CTrnForm* form) {
  state.counters["peak_MB"] = PeakMegabytes();
  if (form) form->Dispose();
}

// One key typed at the end of the name field's text, then the debtors' completion matched
// against what the field holds: "SMI" from "SM" (the field takes codes in capitals),
// typed into the emptied field untimed.
void BM_NameKeystrokeCompletion(benchmark::State& state) {
  if (!Ready(state)) return;
  CTrnForm* form = OpenNew("DI");
  auto* name = form ? dynamic_cast<CXEditText*>(form->GetPane(trnitem::kName)) : nullptr;
  if (!name) return state.SkipWithError("no window with a name field");
  form->GoToField(trnitem::kName);
  name->BecomeGopher();
  InstantiateAutoCompletionFloater(name, kNameFile, "C=Y");
  CAutoComplete* matcher = TheAutoComplete();
  if (!matcher) return state.SkipWithError("no completion for the name field");
  Str255 text;
  StdToP("Sm", text);
  matcher->UpdateMatches(text);  // the cache built once, as the first keystroke builds it
  for (auto _ : state) {
    state.PauseTiming();
    form->SetFieldString(trnitem::kName, "");
    name->SelectAll();
    name->DoKeyDown('S', nullptr);
    name->DoKeyDown('m', nullptr);
    state.ResumeTiming();
    // The key's item hit completes through the floater of the moment, as typing does: the
    // emptied field disposed the one made before the loop.
    name->DoKeyDown('i', nullptr);
  }
  state.counters["completing"] = TheAutoComplete() != nullptr;
  // The name field takes codes: what is typed shows in capitals.
  state.counters["typed_ok"] = name->GetString() == "SMI";
  KillAutoCompletionFloater();
  Finish(state, form);
}

// The name field left with a debtor's code in a window made by open, the field emptied
// between runs untimed.
void NameExit(benchmark::State& state, CTrnForm* form, int32_t debtor) {
  int32_t offered = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Typed(form, trnitem::kName, "");
    form->ExitTextField(trnitem::kName);
    Typed(form, trnitem::kName, NameCode(debtor));
    state.ResumeTiming();
    benchmark::DoNotOptimize(form->ExitTextField(trnitem::kName));
    offered = form->invoiceList ? form->invoiceList->GetNumItems() : 0;
  }
  state.counters["invoices_offered"] = offered;
  state.counters["lines"] = form->details ? form->details->GetNumItems() : 0;
  Finish(state, form);
}

void BM_NameExitReceiptOf200Invoices(benchmark::State& state) {
  if (!Ready(state)) return;
  gTrnEntryHooks.makeInvoicePane = [](CTrnForm*) -> CPane* { return new BenchInvoicePane; };
  CTrnForm* form = OpenNew("CR");
  if (!form) return state.SkipWithError("no window");
  NameExit(state, form, 0);
  gTrnEntryHooks.makeInvoicePane = nullptr;
}

void BM_NameExitInvoiceOf200Lines(benchmark::State& state) {
  if (!Ready(state)) return;
  CTrnForm* form = OpenNew("DI");
  if (!form) return state.SkipWithError("no window");
  ReplaceLines(form, kNameExitLines, ItemLine);
  NameExit(state, form, 1);
}

// The date moved 40 days one way and back, each move left through the field. Tax code "G"
// changes its rate 20 days after the first date, so every move crosses the change and
// re-rates all the lines.
void BM_DateExit9999Lines(benchmark::State& state) {
  if (!Ready(state)) return;
  CTrnForm* form = OpenNew("DI");
  if (!form) return state.SkipWithError("no window");
  ReplaceLines(form, kManyLines, ItemLine);
  const tDate first = form->TransDate();
  Str255 code;
  StdToP("G", code);
  CTaxRate* rate = gTaxTab ? gTaxTab->GetTaxRateRec(code) : nullptr;
  if (!rate) return state.SkipWithError("the book has no tax code G");
  const double before = rate->RRate1(), after = rate->RRate2();
  const tDate changes = rate->RDate();
  rate->WRate1(15);
  rate->WRate2(17.5);
  rate->WDate(first + 20 * 86400);
  auto* last = dynamic_cast<CDetail*>(form->details->NthRecord(form->details->GetNumItems()));
  int32_t run = 0, rerated = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const bool later = run++ % 2 == 0;
    const double taxBefore = last->RTax();
    form->SetDate(trnitem::kDate, int32_t(first + (later ? 40 * 86400 : 0)));
    if (auto* field = dynamic_cast<CXEditText*>(form->GetPane(trnitem::kDate))) field->SetChanged(true);
    state.ResumeTiming();
    benchmark::DoNotOptimize(form->ExitTextField(trnitem::kDate));
    state.PauseTiming();
    rerated += last->RTax() != taxBefore;
    state.ResumeTiming();
  }
  rate->WRate1(before);
  rate->WRate2(after);
  rate->WDate(changes);
  state.counters["rerated_share"] = double(rerated) / double(run ? run : 1);
  state.counters["lines"] = form->details->GetNumItems();
  Finish(state, form);
}

// By Account and By Item in turn.
void BM_TabSwitch9999Lines(benchmark::State& state) {
  if (!Ready(state)) return;
  CTrnForm* form = OpenNew("DI");
  if (!form) return state.SkipWithError("no window");
  ReplaceLines(form, kManyLines, ItemLine);
  int32_t run = 0, switched = 0;
  for (auto _ : state) {
    const bool byItem = run++ % 2 == 0;
    form->SelectTab(trnitem::kTabs, byItem ? kByItemTab : kByAccountTab);
    form->ItemHit(trnitem::kTabs);
    switched += form->itemLayout == byItem;
  }
  state.counters["switched_share"] = double(switched) / double(run ? run : 1);
  state.counters["lines"] = form->details->GetNumItems();
  Finish(state, form);
}

// A journal of stock lines moved between the write-off and stock-creation kinds through
// its tabs.
void BM_JournalKindChange9999Lines(benchmark::State& state) {
  if (!Ready(state)) return;
  CTrnForm* form = OpenNew("JN");
  if (!form) return state.SkipWithError("no window");
  ReplaceLines(form, kManyLines, [](CDetail& line, int32_t n) {
    Str255 text;
    StdToP("5000", text);
    line.WAccount(text);
    StdToP("P" + std::to_string(n % kBookProducts), text);
    line.WStockCode(text);
    line.WStockQty(1);
    line.WDebit(n % 2 ? 0 : 5);
    line.WCredit(n % 2 ? 5 : 0);
  });
  int32_t run = 0, changed = 0;
  for (auto _ : state) {
    const bool creation = run++ % 2 == 0;
    form->SelectTab(trnitem::kTabs, creation ? kStockCreationTab : kWriteOffTab);
    form->ItemHit(trnitem::kTabs);
    const int32_t kind = (form->Transaction()->RFlags() & kJournalKindBits) >> 8;
    changed += kind == (creation ? 5 : 4);
  }
  state.counters["kind_changed_share"] = double(changed) / double(run ? run : 1);
  state.counters["lines"] = form->details->GetNumItems();
  Finish(state, form);
}

BENCHMARK(BM_NameKeystrokeCompletion)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NameExitReceiptOf200Invoices)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NameExitInvoiceOf200Lines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DateExit9999Lines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TabSwitch9999Lines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JournalKindChange9999Lines)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return trnform_bench::RunBenchmarks(argc, argv, "QS_TRNENTRY_BENCH_DATA", &gDataFolder);
}
