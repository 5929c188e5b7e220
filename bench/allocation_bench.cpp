// The allocation grid at size: a debtor with 10^4 open posted invoices and one with 10^5.
// Starting the grid (the name left in a new receipt: the invoices selected, sorted by date
// and copied into the grid's rows) beside SQLite's indexed query for the same rows, read
// into memory ("vs_sqlite": the grid's time over SQLite's; the aim is at most 3); each
// distribution method over all the rows; and one typed pay amount taken up to the redraw
// (the amount locked, refreshed from the stored invoice and stored, the window's totals
// summed again; the aim is 16 ms). Reported too: the peak resident memory.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/document/document.h"
#include "app/document/globals.h"
#include "app/document/sessionstate.h"
#include "database/selection.h"
#include "database/session.h"
#include "foundation/text/pstring.h"
#include "framework/forms/xedittext.h"
#include "lists/grid/adhoctext.h"
#include "model/ledgers/periods.h"
#include "model/business/names.h"
#include "model/transactions/transaction.h"
#include "peakmemory.h"
#include "posting/bookgenerator.h"
#include "receivables/allocation/distribute.h"
#include "receivables/allocation/entrypane.h"
#include "receivables/receivables.h"
#include "transactions/entry/trnform.h"
#include "trnform_support.h"

namespace {

constexpr int32_t kSmall = 10000, kLarge = 100000;
std::string gDataFolder = "allocation-bench-data";

std::string DebtorOf(int32_t invoices) { return invoices == kSmall ? "OWES4" : "OWES5"; }
tDate InvoiceDate(int32_t n) { return MakeDate(1, 1, 2021) + tDate(n % 1500) * 86400; }
double InvoiceGross(int32_t n) { return 100 + n % 1000; }

void AddDebtor(const std::string& code) {
  CSelection* names = CSelection::New(kNameFile, "debtor");
  names->ClearSelection();
  auto* name = new CName;
  name->IRecord(names);
  StSessionTransaction adding(3);
  name->New();
  Str255 text;
  StdToP(code, text);
  name->WCode(text);
  name->WCustType(2);
  name->Write();
  name->Dispose();
  names->Dispose();
}

void AddOpenInvoices(const std::string& debtor, int32_t count) {
  CSelection* empty = CSelection::New(kTransactionFile, "open");
  empty->ClearSelection();
  auto* invoice = new CTransaction;
  invoice->IRecord(empty);
  const tPeriod period = gPeriods.CurrentPeriod();
  StSessionTransaction adding(33);
  for (int32_t n = 0; n < count; ++n)
    trnform_bench::WriteOpenInvoice(invoice, debtor, debtor + "-" + std::to_string(n), InvoiceDate(n), InvoiceGross(n),
                                    period);
  invoice->Dispose();
  empty->Dispose();
}

bool OpenBook() {
  static bool open = false;
  if (open) return true;
  mkdir(gDataFolder.c_str(), 0700);
  const std::string path = gDataFolder + "/Allocation.quillstack";
  gGlobals.app.useSessionFile = false;
  if (!std::filesystem::exists(path)) {
    const std::string partial = gDataFolder + "/Allocation-partial.quillstack";
    std::filesystem::remove(partial);
    if (CreateDocumentFile(partial) != noErr) return false;
    qs_test::BookOptions options;
    options.transactions = 100;
    qs_test::GenerateBook(options);
    for (int32_t count : {kSmall, kLarge}) {
      AddDebtor(DebtorOf(count));
      AddOpenInvoices(DebtorOf(count), count);
    }
    if (SaveOpenDocument() != noErr || CloseOpenDocument() != noErr) return false;
    std::filesystem::rename(partial, path);
  }
  if (OpenDocumentFile(path) != noErr) return false;
  open = true;
  return true;
}

bool Ready(benchmark::State& state) {
  trnform_bench::SetUpProgram();
  static bool hooks = false;
  if (!hooks) InstallReceivablesHooks();
  hooks = true;
  if (!OpenBook()) {
    state.SkipWithError("the document could not be made or opened");
    return false;
  }
  return true;
}

void Typed(CTrnForm* form, int16_t item, const std::string& text) {
  form->SetFieldString(item, text);
  if (auto* field = dynamic_cast<CXEditText*>(form->GetPane(item))) field->SetChanged(true);
}

// A new receipt with the debtor's invoices listed in its grid; null when none are.
CTrnForm* ReceiptOf(int32_t invoices) {
  CTrnForm* form = trnform_bench::OpenNew("CR");
  if (!form) return nullptr;
  form->SetCheck(trnitem::kWithName, true);
  form->ItemHit(trnitem::kWithName);
  Typed(form, trnitem::kName, DebtorOf(invoices));
  form->ExitTextField(trnitem::kName);
  if (!form->payingInvoices || !form->invoiceList || form->invoiceList->GetNumItems() != invoices) {
    form->Dispose();
    return nullptr;
  }
  return form;
}

// The same invoices in SQLite, indexed by name and type, once.
sqlite3* SqliteInvoices() {
  static sqlite3* db = nullptr;
  if (db) return db;
  sqlite3_open(":memory:", &db);
  sqlite3_exec(db,
               "CREATE TABLE trans(seq INTEGER PRIMARY KEY, type TEXT, name TEXT, hold INTEGER, ourref TEXT, "
               "transdate INTEGER, gross REAL, amtpaid REAL, payamount REAL, flags INTEGER, description TEXT);"
               "CREATE INDEX bynametype ON trans(name, type);",
               nullptr, nullptr, nullptr);
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO trans(type, name, hold, ourref, transdate, gross, amtpaid, payamount, flags, "
                         "description) VALUES('DII', ?, 0, ?, ?, ?, 0, 0, 0, '')",
                     -1, &insert, nullptr);
  for (int32_t count : {kSmall, kLarge})
    for (int32_t n = 0; n < count; ++n) {
      const std::string name = DebtorOf(count), ref = name + "-" + std::to_string(n);
      sqlite3_bind_text(insert, 1, name.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(insert, 2, ref.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int64(insert, 3, InvoiceDate(n));
      sqlite3_bind_double(insert, 4, InvoiceGross(n));
      sqlite3_step(insert);
      sqlite3_reset(insert);
    }
  sqlite3_finalize(insert);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  return db;
}

struct SqliteRow {
  int64_t seq, date;
  std::string ourRef, description;
  double gross, paid, pay;
  int64_t flags;
};

// The rows a grid would show, read into memory from SQLite's index: the time taken.
double SqliteSelect(const std::string& debtor, size_t* rows) {
  sqlite3* db = SqliteInvoices();
  const auto start = std::chrono::steady_clock::now();
  sqlite3_stmt* select = nullptr;
  sqlite3_prepare_v2(db,
                     "SELECT seq, transdate, ourref, description, gross, amtpaid, payamount, flags FROM trans "
                     "WHERE name = ? AND type = 'DII' AND hold = 0 ORDER BY transdate, seq",
                     -1, &select, nullptr);
  sqlite3_bind_text(select, 1, debtor.c_str(), -1, SQLITE_TRANSIENT);
  std::vector<SqliteRow> found;
  while (sqlite3_step(select) == SQLITE_ROW)
    found.push_back({sqlite3_column_int64(select, 0), sqlite3_column_int64(select, 1),
                     reinterpret_cast<const char*>(sqlite3_column_text(select, 2)),
                     reinterpret_cast<const char*>(sqlite3_column_text(select, 3)), sqlite3_column_double(select, 4),
                     sqlite3_column_double(select, 5), sqlite3_column_double(select, 6),
                     sqlite3_column_int64(select, 7)});
  sqlite3_finalize(select);
  *rows = found.size();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void Finish(benchmark::State& state, CTrnForm* form) {
  state.counters["peak_MB"] = PeakMegabytes();
  if (form) form->Dispose();
}

// The name left in a new receipt: its invoices selected, sorted and copied into the grid.
void BM_GridStart(benchmark::State& state) {
  if (!Ready(state)) return;
  const int32_t invoices = int32_t(state.range(0));
  CTrnForm* form = ReceiptOf(invoices);
  if (!form) return state.SkipWithError("the receipt listed no invoices");
  double grid = 0, sqlite = 0;
  size_t rows = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Typed(form, trnitem::kName, "");
    form->ExitTextField(trnitem::kName);
    Typed(form, trnitem::kName, DebtorOf(invoices));
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    form->ExitTextField(trnitem::kName);
    grid += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.PauseTiming();
    sqlite += SqliteSelect(DebtorOf(invoices), &rows);
    state.ResumeTiming();
  }
  state.counters["rows"] = form->invoiceList ? form->invoiceList->GetNumItems() : 0;
  state.counters["sqlite_rows"] = double(rows);
  state.counters["vs_sqlite"] = sqlite > 0 ? grid / sqlite : 0;
  Finish(state, form);
}

// Half of what is owed spread over every row by the method, from the first row.
void BM_Distribute(benchmark::State& state) {
  if (!Ready(state)) return;
  const int32_t invoices = int32_t(state.range(0));
  const tDistribMeth method = tDistribMeth(state.range(1));
  CTrnForm* form = ReceiptOf(invoices);
  auto* grid = form ? dynamic_cast<CEntryPane*>(form->invoicePane) : nullptr;
  if (!grid) return state.SkipWithError("no grid");
  double owed = 0;
  for (int32_t n = 0; n < invoices; ++n) owed += InvoiceGross(n);
  const tDate date = tDate(form->GetDate(trnitem::kDate));
  for (auto _ : state) DistributeToInvoices(method, owed / 2, grid, grid->List(), date);
  double paid = 0;
  for (int32_t row = 0; row < grid->rows; ++row) paid += grid->Invoice(row)->RPayAmount();
  state.counters["paid_ok"] = std::fabs(paid - owed / 2) < 0.01;
  Finish(state, form);
}

// One pay amount typed into the middle row's open cell: the amount locked, refreshed from
// the stored invoice and stored, the window's totals summed over every row, the cells
// asked to redraw. Entering the cell before and leaving it after are untimed; the whole
// edit (entering, the key, leaving) is reported as "edit_ms".
void BM_TypedAmount(benchmark::State& state) {
  if (!Ready(state)) return;
  const int32_t invoices = int32_t(state.range(0));
  CTrnForm* form = ReceiptOf(invoices);
  auto* grid = form ? dynamic_cast<CEntryPane*>(form->invoicePane) : nullptr;
  if (!grid) return state.SkipWithError("no grid");
  const int32_t row = invoices / 2;
  int32_t n = 0;
  bool taken = true;
  double edit = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::string text = std::to_string(10 + (++n % 50)) + ".00";
    const auto start = std::chrono::steady_clock::now();
    grid->GoToCell(LongPoint{row, CEntryPane::kPayColumn});
    CAdHocText* editor = grid->CurrentEditor();
    if (!editor) return state.SkipWithError("the pay cell took no editor");
    editor->SetTextPtr(text.data(), text.size());
    editor->SetChanged(true);
    state.ResumeTiming();
    grid->DoCommand(kItemMessage | grid->itemNumber);
    state.PauseTiming();
    taken = taken && editor->Exit();
    edit += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.ResumeTiming();
  }
  state.counters["edit_ms"] = state.iterations() ? edit * 1000 / double(state.iterations()) : 0;
  state.counters["taken"] = taken && grid->Invoice(row)->RPayAmount() > 0;
  Finish(state, form);
}

BENCHMARK(BM_GridStart)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Distribute)
    ->ArgsProduct({{kSmall, kLarge}, {kDistributeSmart, kDistributeInOrder, kDistributeInOrderNoCredits}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TypedAmount)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return trnform_bench::RunBenchmarks(argc, argv, "QS_ALLOCATION_BENCH_DATA", &gDataFolder);
}
