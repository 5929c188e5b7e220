// The supplier payment run at size: 10^4 posted creditor invoices of 10^3 suppliers (a
// tenth of them paid electronically). Measured: Pay in Full over every invoice (one
// journalled operation), grouping the marked invoices into numbered cheques, and the
// marking list's search narrowed to one payment method, beside SQLite finding the same
// invoices by a join of the same two tables ("vs_sqlite": ours over SQLite's; the aim is
// at most 3). Reported too: the peak resident memory of the process.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <string>
#include <vector>

#include "../tests/support/tempfolder.h"
#include "peakmemory.h"
#include "app/document/document.h"
#include "app/document/globals.h"
#include "app/document/sessionstate.h"
#include "database/selection.h"
#include "database/session.h"
#include "model/ledgers/periods.h"
#include "model/transactions/refnumbers.h"
#include "model/transactions/transactiontypes.h"
#include "posting/receiptbook.h"
#include "receivables/payrun/chequebuild.h"
#include "receivables/payrun/chequerun.h"
#include "receivables/payrun/markpay.h"

namespace {

// Measures three steps of a supplier payment run over one shared book: marking invoices to pay,
// grouping them into cheques, and searching the marking list. Each benchmark calls Book, which
// builds the document and its SQLite counterpart at the first call, so any of them can run alone.
// Pay in Full and cheque creation work on the document's invoices through PayCreditors, while the
// list search is timed next to a join in SQLite and must find as many invoices. No payments are
// created, so the same invoices serve every iteration.
constexpr int32_t kInvoices = 10000;
constexpr int32_t kSuppliers = 1000;
constexpr int16_t kElectronic = 3, kCheque = 2;

qs_test::TempFolder& Folder() {
  static qs_test::TempFolder folder{"paymentrun-bench"};
  return folder;
}

// Used for the document and for SQLite alike, so both hold the same codes.
std::string SupplierCode(int32_t n) { return "S" + std::to_string(n); }
// Every tenth supplier is electronic: 100 of 1,000. With ten invoices each, the search for that
// method should list 1,000 invoices.
int16_t MethodOf(int32_t supplier) { return supplier % 10 == 0 ? kElectronic : kCheque; }

// Opened by MakePeer at the end of Book and kept open for the marking list benchmark.
sqlite3* gPeer = nullptr;

// The same invoices and suppliers in SQLite, for the join.
void MakePeer() {
  // Held in memory, so SQLite's time contains no disk access.
  sqlite3_open(":memory:", &gPeer);
  // Type, name code and payment method are indexed, which leaves SQLite free to start the join
  // from either table.
  sqlite3_exec(gPeer,
               "CREATE TABLE name (code TEXT PRIMARY KEY, paymentmethod INTEGER);"
               "CREATE TABLE trans (rowid INTEGER PRIMARY KEY, type TEXT, status TEXT, hold INTEGER, namecode "
               "TEXT, currency TEXT, gross REAL, payamount REAL);"
               "CREATE INDEX trans_type ON trans(type); CREATE INDEX trans_name ON trans(namecode);"
               "CREATE INDEX name_method ON name(paymentmethod);",
               nullptr, nullptr, nullptr);
  // One transaction around all the inserts saves a commit for each row.
  sqlite3_exec(gPeer, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* name = nullptr;
  sqlite3_prepare_v2(gPeer, "INSERT INTO name VALUES (?, ?)", -1, &name, nullptr);
  for (int32_t n = 0; n < kSuppliers; ++n) {
    const std::string code = SupplierCode(n);
    // SQLite takes its own copy, because the binding outlasts the reset while the string ends with
    // each pass.
    sqlite3_bind_text(name, 1, code.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(name, 2, MethodOf(n));
    sqlite3_step(name);
    sqlite3_reset(name);
  }
  sqlite3_finalize(name);
  sqlite3_stmt* trans = nullptr;
  // Type CII, status P and hold 0 are fixed here, so every row meets those conditions of the later
  // query and the payment method alone decides.
  sqlite3_prepare_v2(gPeer, "INSERT INTO trans VALUES (?, 'CII', 'P', 0, ?, '', ?, 0)", -1, &trans, nullptr);
  for (int32_t n = 0; n < kInvoices; ++n) {
    // The same remainder as in Book: supplier S3 gets invoices 3, 1003, 2003 and so on, ten in
    // all.
    const std::string code = SupplierCode(n % kSuppliers);
    sqlite3_bind_int(trans, 1, n + 1);
    sqlite3_bind_text(trans, 2, code.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_double(trans, 3, 10 + n % 997);
    sqlite3_step(trans);
    sqlite3_reset(trans);
  }
  sqlite3_finalize(trans);
  sqlite3_exec(gPeer, "COMMIT", nullptr, nullptr, nullptr);
}

// The open document with the book, made once.
bool Book() {
  // Two flags, so that a failure is remembered: later calls return false without building again.
  static bool made = false, good = false;
  if (made) return good;
  made = true;
  ischema(gSchema8);
  InstallSessionHooks();
  InstallPostingHooks();
  gGlobals.app.useSessionFile = false;
  if (CreateDocumentFile(Folder().Path("PaymentRun.quillstack")) != noErr) return false;
  gPeriods.Data()->OpenCount = 15;
  CSession::WriteGlobals(kPeriodsArea);
  qs_test::MakeReceiptBook();
  for (int32_t n = 0; n < kSuppliers; ++n) qs_test::AddCustomer(SupplierCode(n), "1100", "", 0, 2);
  {
    StSessionTransaction operation(25);
    // The suppliers must exist by now, as each is looked up by its code to receive its payment
    // method.
    for (int32_t n = 0; n < kSuppliers; ++n) {
      Str255 code;
      StdToP(SupplierCode(n), code);
      Records().UpdateName(code, [&](CName& name) { name.SetShort(CName::kPaymentMethod, MethodOf(n)); });
    }
  }
  const tPeriod period = gPeriods.CurrentPeriod();
  for (int32_t n = 0; n < kInvoices; ++n) {
    const double gross = 10 + n % 997;
    // Written already posted: their ledgers are not what is measured.
    const uint32_t sequence = qs_test::AddTransaction("PI" + std::to_string(n), "CII", period,
                                                      SupplierCode(n % kSuppliers), "2100", gross,
                                                      {{"2100-", period, 0, gross}, {"6000-", period, gross, 0}});
    qs_test::ChangeRecord<CTransaction>(kTransactionFile, sequence, [&](CTransaction& t) {
      Str255 p;
      StdToP("P", p);
      t.WStatus(p);
    });
  }
  {
    StSessionTransaction operation(25);
    Str255 code, number;
    StdToP("1000", code);
    StdToP("100001", number);
    // Sets the cheque number sequence of bank account 1000, from which BM_CreateCheques asks for
    // its first number.
    NumberService::ChangeSequence(kCQ, number, code);
  }
  SaveOpenDocument();
  CloseOpenDocument();
  gGlobals.app.useSessionFile = true;
  OpenDocumentFile(Folder().Path("PaymentRun.quillstack"));
  MakePeer();
  // Set last, so a benchmark that gets past its check of Book can rely on gPeer having been set
  // up.
  good = true;
  return good;
}

// Selects by type alone, whatever the status or marking. The caller disposes of the selection.
CSelection* AllInvoices() {
  CSelection* all = CSelection::New(kTransactionFile, "allinvoices");
  Str255 type;
  StdToP("CII", type);
  all->Search(kSearchNew, kTransType, kRelEqual, type);
  return all;
}

void BM_PayInFull(benchmark::State& state) {
  if (!Book()) return state.SkipWithError("no book");
  CSelection* all = AllInvoices();
  bool full = true;
  for (auto _ : state) {
    benchmark::DoNotOptimize(PayCreditors(all, full, CurrentDate()));
    // Flipped so that no pass asks for what the one before it already set. The four passes go
    // true, false, true, false.
    full = !full;
  }
  all->Dispose();
  state.counters["invoices"] = kInvoices;
}

void BM_CreateCheques(benchmark::State& state) {
  if (!Book()) return state.SkipWithError("no book");
  CSelection* all = AllInvoices();
  // Marks the invoices itself, before timing starts, because Pay in Full may not have run or may
  // have ended on a false pass.
  PayCreditors(all, true, CurrentDate());
  all->Dispose();
  tChequeRunPB run;
  run.date = CurrentDate();
  run.period = gPeriods.CurrentPeriod();
  run.cheques = new CList;
  run.cheques->IList();
  run.invoices = SelectInvoicesToPay(run);
  // Must come before the width and the next number are asked for, since both are looked up by this
  // account.
  StdToP("1000", run.bankAccount);
  run.numberWidth = ChequeWidthCode(run.bankAccount);
  int32_t cheques = 0;
  for (auto _ : state) {
    Str255 next;
    // Asked for in every pass, so the lookup is part of the measured time.
    NumberService::Int_GetNextReferenceNumber(kCQ, next, run.bankAccount);
    CopyPStringLL(next, run.firstNumber, sizeof run.firstNumber);
    if (!BuildRunCheques(run, kSuppliers)) return state.SkipWithError("refused");
    cheques = run.cheques->GetNumItems();
  }
  state.counters["cheques"] = cheques;
  state.counters["peak_MB"] = PeakMegabytes();
  // The cheques are disposed of before the list that holds them.
  run.cheques->DisposeItems();
  run.cheques->Dispose();
  run.invoices->Dispose();
}

void BM_MarkingListByMethod(benchmark::State& state) {
  if (!Book()) return state.SkipWithError("no book");
  CSelection* listed = CSelection::New(kTransactionFile, "markinglist");
  int32_t ours = 0, theirs = 0;
  double oursSeconds = 0, theirsSeconds = 0;
  sqlite3_stmt* query = nullptr;
  // Prepared once outside the loop, so SQLite's time covers running the query but not compiling
  // it.
  sqlite3_prepare_v2(gPeer,
                     "SELECT t.rowid FROM trans t JOIN name n ON n.code = t.namecode WHERE t.type = 'CII' AND "
                     "t.status LIKE 'P%' AND t.hold = 0 AND n.paymentmethod = ?",
                     -1, &query, nullptr);
  for (auto _ : state) {
    // A fresh search each time: the method's join is built anew, as when the user picks it.
    MarkableInvoices markable;
    const auto start = std::chrono::steady_clock::now();
    markable.Search(listed, kElectronic, reinterpret_cast<const unsigned char*>(""));
    ours = listed->RecordsInSelection();
    // Ends our time and starts SQLite's, so the two intervals meet without overlapping.
    const auto middle = std::chrono::steady_clock::now();
    sqlite3_bind_int(query, 1, kElectronic);
    // Restarted in each pass, so the count is that of one search and can be compared with ours.
    theirs = 0;
    while (sqlite3_step(query) == SQLITE_ROW) ++theirs;
    sqlite3_reset(query);
    const auto end = std::chrono::steady_clock::now();
    oursSeconds += std::chrono::duration<double>(middle - start).count();
    theirsSeconds += std::chrono::duration<double>(end - middle).count();
    state.SetIterationTime(std::chrono::duration<double>(middle - start).count());
  }
  sqlite3_finalize(query);
  listed->Dispose();
  // The ratio means something only if both searches found equally many; the counts compared are
  // those of the last pass.
  if (ours != theirs) state.SkipWithError("the two found different invoices");
  state.counters["listed"] = ours;
  // An average per pass, while the ratio below divides the totals of all passes.
  state.counters["sqlite_ms"] = theirsSeconds * 1000 / double(state.iterations());
  state.counters["vs_sqlite"] = theirsSeconds > 0 ? oursSeconds / theirsSeconds : 0;
}

}  // namespace

BENCHMARK(BM_PayInFull)->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(BM_CreateCheques)->Unit(benchmark::kMillisecond)->Iterations(4);
// Manual time, because each pass also runs SQLite's query and only our search should count as the
// iteration.
BENCHMARK(BM_MarkingListByMethod)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

BENCHMARK_MAIN();
