// The tax return at size: the current cycle's report over a generated tax book (invoices,
// cash sales and purchases, receipts and payments settling invoices in parts), beside SQLite
// computing the same per-code sums from a twin of its lines and payments ("vs_sqlite"; the
// aim is at most 2; "vs_sqlite_cpu" the same by thread CPU time, which a loaded machine moves
// less), and the finalise of the cycle with its journal (time, the session journal's flushes,
// the aim being one, and peak memory).
// Both start alike: the twin is a database file beside the document, and both are closed
// and opened again once written, so the first report of each reads its file through an
// empty cache of its own ("first_vs_sqlite", "first_vs_sqlite_cpu"); the later reports are
// warm on both sides ("warm_vs_sqlite", "warm_vs_sqlite_cpu").
// QS_TAXRETURN_SIZE sets the number of tax transactions (default 10^4); about 40 % of them are
// the cycle's candidates, so 2.5·10^5 gives a finalise of 10^5.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdlib>
#include <map>
#include <string>

#include "app/document/document.h"
#include "app/document/globals.h"
#include "database/session.h"
#include "foundation/text/pstring.h"
#include "lists/reports/device/report.h"
#include "model/ledgers/periods.h"
#include "model/ledgers/taxtable.h"
#include "peakmemory.h"
#include "postingsetup.h"
#include "posting/bookgenerator.h"
#include "setup/tax/gsttab.h"
#include "setup/tax/taxreturn.h"
#include "support/tempfolder.h"

namespace {

using Clock = std::chrono::steady_clock;

int32_t Size() {
  const char* size = std::getenv("QS_TAXRETURN_SIZE");
  return size ? std::atoi(size) : 10000;
}

// Its own static, so the process's end removes it though the bench is never disposed of.
qs_test::TempFolder& Folder() {
  static qs_test::TempFolder folder{"taxreturn-bench"};
  return folder;
}

struct TaxBench {
  bool reportRun = false;  // the first report of the process is behind
  qs_test::Book book;
  sqlite3* twin = nullptr;
  tDate end = 0;
  std::string document;
};

TaxBench& Bench() {
  static TaxBench* bench = [] {
    InstallPostingOnce();
    auto* b = new TaxBench;
    gGlobals.app.useSessionFile = false;
    const std::string document = b->document = Folder().Path("Tax.qsd"), twin = Folder().Path("Twin.sqlite");
    CreateDocumentFile(document);
    qs_test::BookOptions options;
    options.transactions = 0;
    b->book = qs_test::GenerateBook(options);
    b->end = gPeriods.REndDate(gPeriods.CurrentPeriod());
    options.tax = true;
    options.taxTransactions = Size();
    options.taxCycleEnd = b->end;
    qs_test::AddTaxBook(options, &b->book);
    gTaxTab->ReadTaxRates();
    {
      StSessionTransaction operation(25);
      WriteGSTCycle({0, b->end, 3, true, false});
      Str255 holding;
      CopyCtoPstr("2300", holding, 255);
      gGlobals.SetText(6, tGlobalText{268, 14}, holding);
    }
    // The twin: the lines and payments the report reads.
    sqlite3_open(twin.c_str(), &b->twin);
    sqlite3_exec(b->twin,
                 "CREATE TABLE trans(seq INTEGER PRIMARY KEY, type TEXT, date INTEGER, gross REAL);"
                 "CREATE TABLE lines(parent INTEGER, code TEXT, net REAL, tax REAL);"
                 "CREATE TABLE payments(invoice INTEGER, cash INTEGER, amount REAL);"
                 "CREATE INDEX lines_parent ON lines(parent); CREATE INDEX payments_cash ON payments(cash);",
                 nullptr, nullptr, nullptr);
    sqlite3_exec(b->twin, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt *t = nullptr, *l = nullptr, *p = nullptr;
    sqlite3_prepare_v2(b->twin, "INSERT INTO trans VALUES(?,?,?,?)", -1, &t, nullptr);
    sqlite3_prepare_v2(b->twin, "INSERT INTO lines VALUES(?,?,?,?)", -1, &l, nullptr);
    sqlite3_prepare_v2(b->twin, "INSERT INTO payments VALUES(?,?,?)", -1, &p, nullptr);
    for (const qs_test::BookTransaction& bt : b->book.transactions) {
      double gross = 0;
      for (const auto& line : bt.taxLines) gross += line.net + line.tax;
      sqlite3_bind_int64(t, 1, bt.sequence);
      sqlite3_bind_text(t, 2, bt.storedType.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int64(t, 3, bt.date);
      sqlite3_bind_double(t, 4, gross);
      sqlite3_step(t);
      sqlite3_reset(t);
      for (const auto& line : bt.taxLines) {
        sqlite3_bind_int64(l, 1, bt.sequence);
        sqlite3_bind_text(l, 2, line.code.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(l, 3, line.net);
        sqlite3_bind_double(l, 4, line.tax);
        sqlite3_step(l);
        sqlite3_reset(l);
      }
      for (const auto& [invoice, amount] : bt.payments) {
        sqlite3_bind_int64(p, 1, invoice);
        sqlite3_bind_int64(p, 2, bt.sequence);
        sqlite3_bind_double(p, 3, amount);
        sqlite3_step(p);
        sqlite3_reset(p);
      }
    }
    sqlite3_finalize(t);
    sqlite3_finalize(l);
    sqlite3_finalize(p);
    sqlite3_exec(b->twin, "COMMIT", nullptr, nullptr, nullptr);
    // Both closed and opened again: nothing of either is in its own cache.
    sqlite3_close(b->twin);
    sqlite3_open(twin.c_str(), &b->twin);
    CloseOpenDocument();
    OpenDocumentFile(document);
    gTaxTab->ReadTaxRates();
    return b;
  }();
  return *bench;
}

// The received side on invoice basis and the paid side on payments basis, as the report
// counts them.
double __attribute__((noinline)) SqliteSums(sqlite3* db, tDate end) {
  static const char* kQuery =
      "SELECT code, SUM(tax), SUM(net), COUNT(*) FROM ("
      " SELECT l.code, l.tax, l.net FROM trans t JOIN lines l ON l.parent = t.seq"
      "  WHERE t.date <= ?1 AND (t.type LIKE 'DI%' OR (t.type LIKE 'CR%' AND NOT EXISTS"
      "   (SELECT 1 FROM payments p WHERE p.cash = t.seq)))"
      " UNION ALL"
      " SELECT l.code, l.tax * p.amount / i.gross, (l.net + l.tax) * p.amount / i.gross - l.tax * p.amount / i.gross"
      "  FROM trans t JOIN payments p ON p.cash = t.seq JOIN trans i ON i.seq = p.invoice"
      "  JOIN lines l ON l.parent = i.seq WHERE t.date <= ?1 AND t.type LIKE 'CP%'"
      " UNION ALL"
      " SELECT l.code, l.tax, l.net FROM trans t JOIN lines l ON l.parent = t.seq"
      "  WHERE t.date <= ?1 AND t.type LIKE 'CP%' AND NOT EXISTS (SELECT 1 FROM payments p WHERE p.cash = t.seq)"
      ") GROUP BY code";
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v2(db, kQuery, -1, &s, nullptr);
  sqlite3_bind_int64(s, 1, end);
  double total = 0;
  while (sqlite3_step(s) == SQLITE_ROW) total += sqlite3_column_double(s, 1);
  sqlite3_finalize(s);
  return total;
}

// The thread's CPU time: on a loaded machine wall time swings with what else runs.
double ThreadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

void BM_TaxReturnReport(benchmark::State& state) {
  TaxBench& b = Bench();
  struct Sums {
    double engine = 0, sqlite = 0, engineCpu = 0, sqliteCpu = 0;
    int runs = 0;
  } first, warm;
  double growth = 0;  // the most a report's run took beyond what was resident before it
  for (auto _ : state) {
    Sums& sums = b.reportRun ? warm : first;
    b.reportRun = true;
    const tGSTCycle c = ReadGSTCycle();
    ResetPeakMegabytes();
    const double resident = ResidentMegabytes();
    double cpu = ThreadSeconds();
    auto start = Clock::now();
    CGSTTab table;
    double total = 0;
    bool marked = false;
    CReport report;
    Internal_RunGSTReport(&report, {0, 0}, false, &table, &total, GSTCandidates(c.end), c.number, &marked);
    const double engine = std::chrono::duration<double>(Clock::now() - start).count();
    sums.engineCpu += ThreadSeconds() - cpu;
    growth = std::max(growth, PeakMegabytes() - resident);
    cpu = ThreadSeconds();
    start = Clock::now();
    benchmark::DoNotOptimize(SqliteSums(b.twin, b.end));
    const double sqlite = std::chrono::duration<double>(Clock::now() - start).count();
    sums.sqliteCpu += ThreadSeconds() - cpu;
    state.SetIterationTime(engine);
    sums.engine += engine;
    sums.sqlite += sqlite;
    ++sums.runs;
  }
  auto ratio = [](double ours, double theirs) { return theirs > 0 ? ours / theirs : 0; };
  state.counters["transactions"] = double(b.book.transactions.size());
  state.counters["report_growth_MB"] = growth;
  state.counters["vs_sqlite"] = ratio(first.engine + warm.engine, first.sqlite + warm.sqlite);
  state.counters["vs_sqlite_cpu"] = ratio(first.engineCpu + warm.engineCpu, first.sqliteCpu + warm.sqliteCpu);
  if (first.runs) {
    state.counters["first_vs_sqlite"] = ratio(first.engine, first.sqlite);
    state.counters["first_vs_sqlite_cpu"] = ratio(first.engineCpu, first.sqliteCpu);
    state.counters["first_ms"] = first.engine * 1000;
    state.counters["first_sqlite_ms"] = first.sqlite * 1000;
  }
  if (warm.runs) {
    state.counters["warm_vs_sqlite"] = ratio(warm.engine, warm.sqlite);
    state.counters["warm_vs_sqlite_cpu"] = ratio(warm.engineCpu, warm.sqliteCpu);
    state.counters["warm_sqlite_ms"] = warm.sqlite * 1000 / warm.runs;
  }
}
BENCHMARK(BM_TaxReturnReport)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(4);

void BM_TaxFinalise(benchmark::State& state) {
  TaxBench& b = Bench();
  // As a user's document runs: with its session journal, opened afresh.
  CloseOpenDocument();
  gGlobals.app.useSessionFile = true;
  if (OpenDocumentFile(b.document) != noErr || gSession == nullptr)
    return state.SkipWithError("the book could not be opened with its journal");
  gTaxTab->ReadTaxRates();
  double flushes = 0, peak = 0, growth = 0;
  for (auto _ : state) {
    const tGSTCycle c = ReadGSTCycle();
    const tGSTCandidates candidates = GSTCandidates(c.end);
    CGSTTab table;
    double total = 0;
    bool marked = false;
    CReport report;
    Internal_RunGSTReport(&report, {0, 0}, false, &table, &total, candidates, c.number, &marked);
    const uint32_t flushesBefore = gSession->FlushCount();
    ResetPeakMegabytes();
    const double resident = ResidentMegabytes();
    const auto start = Clock::now();
    const bool done = Internal_FinaliseGST(candidates, true, c.number, total, table);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    flushes += double(gSession->FlushCount() - flushesBefore);
    peak = std::max(peak, PeakMegabytes());
    growth = std::max(growth, PeakMegabytes() - resident);
    state.counters["candidates"] = double(candidates.size());
    state.counters["finalised"] = done ? 1 : 0;
    if (!done || ReadGSTCycle().number <= c.number) state.SkipWithError("the cycle was not finalised");
  }
  state.counters["flushes"] = flushes / double(state.iterations());
  state.counters["peak_MB"] = peak;
  state.counters["growth_MB"] = growth;
}
BENCHMARK(BM_TaxFinalise)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
