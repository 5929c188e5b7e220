// Find and replace against SQLite: DoReplace setting a field of 10^5 names, journalled in
// its batches, beside an SQLite UPDATE of the same rows committed in as many batches (WAL);
// DoSum of a money field over 10^6 transactions beside SQLite's SUM. Each pair prints the
// ratio of the engine's mean time over all runs to SQLite's.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/document/document.h"
#include "app/document/globals.h"
#include "app/document/sessionstate.h"
#include "database/selection.h"
#include "database/session.h"
#include "foundation/text/pstring.h"
#include "lists/search/replace.h"
#include "model/records/record.h"
#include "model/transactions/transaction.h"
#include "schema/schema.h"

namespace {

// Times a bulk replace and a sum in the engine, then the same work in SQLite, on data built afresh
// in a temporary folder. The benchmarks hand results on through globals, so their order matters:
// the replace leaves its run times and its batch count for the SQLite update, and the engine's sum
// leaves its time for SQLite's. An SQLite benchmark run alone reports a ratio of 0. The engine
// side works on the one open document, which has to be closed before the next is made.
constexpr int32_t kReplaceRows = 100000;
constexpr int32_t kSumRows = 1000000;
constexpr int16_t kNameCode = 4;
constexpr int16_t kNameAddress1 = 8;

std::string gFolder;
// Counted afresh in each replace run, so it ends up holding the last run's number.
int32_t gBatches = 0;
// Overwritten on each pass, so the ratio of the sums is taken from the last run of each side.
double gEngineSum = 0, gSqliteSum = 0;
// Every run's wall time in seconds: the ratio is of the means of all runs, the first included.
std::vector<double> gEngineReplaces, gSqliteReplaces;

// Answers 0 for no runs, which the ratio tests for before dividing.
double Mean(const std::vector<double>& runs) {
  double total = 0;
  for (double run : runs) total += run;
  return runs.empty() ? 0 : total / double(runs.size());
}

// Page faults taken so far: fresh memory's first touch is dear on a VM.
long MinorFaults() {
  // The figure is a running total for the whole process, so callers subtract an earlier reading.
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

void Exec(sqlite3* db, const std::string& sql) { sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr); }

std::string Folder() {
  if (gFolder.empty()) {
    // mkdtemp writes the chosen name over the X's, so the pattern has to be a writable array and
    // not a literal.
    char pattern[] = "/tmp/qs-findbench-XXXXXX";
    gFolder = mkdtemp(pattern);
  }
  return gFolder;
}

// A new document holding n records of the table, each filled by `fill`.
template <typename Fill>
void MakeDocument(const std::string& path, int16_t table, int32_t n, bool journal, Fill fill) {
  // Leaves the new document open for the caller, who must have closed any earlier one. The journal
  // setting is put in place before the document is created.
  ischema(gSchema8);
  InstallSessionHooks();
  gGlobals.app.useSessionFile = journal;
  CreateDocumentFile(path);
  CSelection* sel = CSelection::New(table, "");
  CRecord* record = MakeNativeRecord(table);
  record->IRecord(sel);
  {
    // The inner block ends the transaction's scope before the record and selection are disposed of
    // and the document is saved.
    StSessionTransaction adding(3);
    for (int32_t i = 0; i < n; ++i) {
      record->CRecord::New();
      fill(record, i);
      record->Write();
    }
  }
  record->Dispose();
  sel->Dispose();
  // Saving here keeps the cost of storing the new records out of the caller's timed part.
  SaveOpenDocument();
}

// Each pass builds the names again, because a replace changes all of them; the making is kept out
// of both the library's timing and the steady_clock reading. The last document stays open for
// BM_DoSum to close.
void BM_DoReplace(benchmark::State& state) {
  const std::string path = Folder() + "/names.qsd";
  long faults = 0, lastFaults = 0;
  gEngineReplaces.clear();
  for (auto _ : state) {
    state.PauseTiming();
    if (DocumentIsOpenHere()) CloseOpenDocument();
    std::filesystem::remove(path);
    MakeDocument(path, kNameFile, kReplaceRows, true, [](CRecord* r, int32_t i) {
      char code[16];
      std::snprintf(code, sizeof code, "N%06d", i);
      r->SetText(kNameCode, std::string_view(code));
    });
    CSelection* names = CSelection::New(kNameFile, "");
    names->AllRecords();
    Str255 formula;
    // Code N000042 gives "new-N000042", the same text that the SQLite update builds with ||.
    StdToP("Concat(\"new-\", Code)", formula);
    gBatches = 0;
    // DoReplace calls this hook with the name of the point it has reached; "between" is counted as
    // one batch.
    gReplaceCrashPoint = [](const char* where) {
      if (std::strcmp(where, "between") == 0) ++gBatches;
    };
    int32_t count = 0;
    state.ResumeTiming();
    const long faultsBefore = MinorFaults();
    const auto start = std::chrono::steady_clock::now();
    DoReplace(kNameAddress1, formula, names, false, true, &count);
    gEngineReplaces.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    // Read after the run's time has been stored, so the reading itself isn't timed.
    faults += MinorFaults() - faultsBefore;
    lastFaults = MinorFaults() - faultsBefore;
    state.PauseTiming();
    // Cleared so that later replaces don't go on counting.
    gReplaceCrashPoint = nullptr;
    names->Dispose();
    if (count != kReplaceRows) state.SkipWithError("not every record was replaced");
    state.ResumeTiming();
  }
  state.counters["batches"] = gBatches;
  // kAvgIterations divides the sum by the number of passes, while last_faults shows the final pass
  // alone.
  state.counters["faults"] = benchmark::Counter(double(faults), benchmark::Counter::kAvgIterations);
  state.counters["last_faults"] = double(lastFaults);
  state.counters["mean_ms"] = Mean(gEngineReplaces) * 1000;
  state.counters["first_ms"] = gEngineReplaces.empty() ? 0 : gEngineReplaces.front() * 1000;
  state.counters["last_ms"] = gEngineReplaces.empty() ? 0 : gEngineReplaces.back() * 1000;
}

void BM_SQLiteUpdate(benchmark::State& state) {
  const std::string path = Folder() + "/names.sqlite";
  // Falls back to one batch when no replace has been counted, which also avoids dividing by zero
  // below.
  const int32_t batches = gBatches > 0 ? gBatches : 1;
  gSqliteReplaces.clear();
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove(path);
    std::filesystem::remove(path + "-wal");
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    Exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;");
    Exec(db, "CREATE TABLE n (code TEXT, address1 TEXT)");
    Exec(db, "BEGIN");
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO n (rowid, code, address1) VALUES (?, ?, '')", -1, &insert, nullptr);
    for (int32_t i = 0; i < kReplaceRows; ++i) {
      char code[16];
      std::snprintf(code, sizeof code, "N%06d", i);
      sqlite3_bind_int64(insert, 1, i + 1);
      sqlite3_bind_text(insert, 2, code, -1, SQLITE_TRANSIENT);
      sqlite3_step(insert);
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    Exec(db, "COMMIT");
    sqlite3_stmt* update = nullptr;
    sqlite3_prepare_v2(db, "UPDATE n SET address1 = 'new-' || code WHERE rowid BETWEEN ? AND ?", -1, &update, nullptr);
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    // Rounded up so that the ranges cover every row. With 7 batches, (100000 + 6) / 7 = 14286; the
    // last range runs from 85717 to 100002, and the two rowids past the end match nothing.
    const int32_t per = (kReplaceRows + batches - 1) / batches;
    for (int32_t from = 1; from <= kReplaceRows; from += per) {
      Exec(db, "BEGIN");
      sqlite3_bind_int64(update, 1, from);
      sqlite3_bind_int64(update, 2, from + per - 1);
      // An UPDATE that returns no rows finishes in one step; the reset then lets new bounds be
      // bound for the next range.
      sqlite3_step(update);
      sqlite3_reset(update);
      Exec(db, "COMMIT");
    }
    gSqliteReplaces.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    state.PauseTiming();
    sqlite3_finalize(update);
    sqlite3_close(db);
    state.ResumeTiming();
  }
  state.counters["mean_ms"] = Mean(gSqliteReplaces) * 1000;
  state.counters["first_ms"] = gSqliteReplaces.empty() ? 0 : gSqliteReplaces.front() * 1000;
  // The engine's mean over all its runs against SQLite's over all of its.
  state.counters["ratio"] = Mean(gSqliteReplaces) > 0 ? Mean(gEngineReplaces) / Mean(gSqliteReplaces) : 0;
}

void BM_DoSum(benchmark::State& state) {
  const std::string path = Folder() + "/transactions.qsd";
  // The names document of BM_DoReplace may still be open.
  if (DocumentIsOpenHere()) CloseOpenDocument();
  std::filesystem::remove(path);
  // Amounts are quarters from 0 to 249.75, which a double holds exactly. Row 999 gets 999 / 4 =
  // 249.75 here and 999 * 25 = 24975 cents in SQLite.
  MakeDocument(path, kTransactionFile, kSumRows, false,
               [](CRecord* r, int32_t i) { r->SetMoney(kTransGross, double(i % 1000) / 4); });
  CSelection* all = CSelection::New(kTransactionFile, "");
  all->AllRecords();
  Str255 formula;
  StdToP("Gross", formula);
  double total = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    DoSum(formula, all, &total, nullptr);
    gEngineSum = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Marks the total as used, so the compiler can't drop it as unneeded.
    benchmark::DoNotOptimize(total);
  }
  all->Dispose();
  CloseOpenDocument();
}

void BM_SQLiteSum(benchmark::State& state) {
  const std::string path = Folder() + "/transactions.sqlite";
  std::filesystem::remove(path);
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  Exec(db, "PRAGMA journal_mode=WAL;");
  Exec(db, "CREATE TABLE t (gross INTEGER)");
  Exec(db, "BEGIN");
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO t (gross) VALUES (?)", -1, &insert, nullptr);
  for (int32_t i = 0; i < kSumRows; ++i) {
    sqlite3_bind_int64(insert, 1, int64_t(i % 1000) * 25);
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  Exec(db, "COMMIT");
  sqlite3_stmt* sum = nullptr;
  sqlite3_prepare_v2(db, "SELECT SUM(gross) FROM t", -1, &sum, nullptr);
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    sqlite3_step(sum);
    benchmark::DoNotOptimize(sqlite3_column_int64(sum, 0));
    // Comes after the column is read, since a reset ends access to the row's values.
    sqlite3_reset(sum);
    gSqliteSum = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  sqlite3_finalize(sum);
  sqlite3_close(db);
  state.counters["ratio"] = gSqliteSum > 0 ? gEngineSum / gSqliteSum : 0;
}

// A fixed five passes; otherwise the library would choose the count itself, and each replace pass
// costs a whole new document.
BENCHMARK(BM_DoReplace)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SQLiteUpdate)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_DoSum)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SQLiteSum)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
