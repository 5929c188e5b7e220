// The search engine's benchmark: DoSearch over a generated document of 10^5 and 10^6
// transactions and their names, with an SQLite twin holding the same rows and indexes.
//
//   - two indexed terms ("Type = ... and NameCode = ..."), against SQLite's WHERE on both;
//   - an indexed term and an unindexed one (TheirRef), against the same WHERE;
//   - a formula read record by record through DoSearch's 250 ms slices, against SQLite's
//     full scan of the same expression;
//   - "[Name:CustomerType = 5][Transaction]", against a JOIN;
//   - DoSum of Gross over every transaction, against SQLite's SUM.
// Each case counts the records found on both sides and reports the ratio engine / SQLite
// (medians of QS_SEARCH_BENCH_REPEATS runs, default 5). Documents are made once in
// QS_SEARCH_BENCH_DATA (default ./search-bench-data) and reused; QS_SEARCH_BENCH_SIZES
// lists the sizes (default "100000,1000000").
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "database/blockfile.h"
#include "database/filesys.h"
#include "database/fsselection.h"
#include "database/selection.h"
#include "database/tablefile.h"
#include "foundation/core/dates.h"
#include "foundation/files/filespec.h"
#include "foundation/text/pstring.h"
#include "lists/search/dosearch.h"
#include "lists/search/replace.h"
#include "model/business/names.h"
#include "model/records/record.h"
#include "model/transactions/transaction.h"
#include "schema/schema.h"
#include "twin_support.h"

namespace {

using namespace bench_twin;

// Measures the engine's searches and a sum against SQLite over generated data, with one engine
// document and one SQLite file for a size. The entry point registers all the cases of one size
// before the next. Each benchmark asks OpenSize for its pair, which stays open in gOpened until
// another size is wanted and is made by MakeDocuments when no kept one is found. Engine and SQLite
// runs alternate inside a single benchmark iteration, and their medians go out as counters. The
// search cache is dropped before a pair closes, at a change of size and at the end.
constexpr int kGeneration = 1;
// Transactions draw their name codes from these same 2000, N00000 to N01999, so one code is shared
// by about 50 of 10^5 transactions or 500 of 10^6.
constexpr int kNames = 2000;
int gRepeats = 5;
std::string gDataFolder = "search-bench-data";

// Drawn evenly, so a type takes about a fifth of the transactions; combined with one name code
// that leaves about 100 of 10^6.
const char* const kTypes[] = {"DI", "CI", "CR", "CP", "JN"};

// Pads to five digits, so 42 gives "N00042", the code that the cases in kCases search for.
std::string NameCode(int i) {
  char text[16];
  std::snprintf(text, sizeof text, "N%05d", i);
  return text;
}

std::string PathFor(int32_t n, const char* suffix) {
  return gDataFolder + "/search-" + std::to_string(n) + suffix;
}

int16_t Field(int16_t table, const char* name) {
  Str255 p;
  StdToP(name, p);
  return FindFieldNum(table, p);
}

// Fills both sides in the same loops from the same random draws, so a record and its row hold
// equal values and the counts can be compared. A failed engine write ends the loops through
// `written`, which is handed on to FinishDocuments.
bool MakeDocuments(int32_t n) {
  std::fprintf(stderr, "making the documents of %d transactions in %s\n", int(n), gDataFolder.c_str());
  std::filesystem::create_directories(gDataFolder);
  const std::string document = PathFor(n, ".qsd"), twin = PathFor(n, ".sqlite");
  // The marker goes before the files do, so a making that stops halfway doesn't leave an old
  // marker beside incomplete documents.
  std::filesystem::remove(PathFor(n, ".made"));
  std::filesystem::remove(document);
  std::filesystem::remove(twin);
  sqlite3* db = nullptr;
  if (sqlite3_open(twin.c_str(), &db) != SQLITE_OK) return false;
  Exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;");
  // NOCASE on the columns makes comparisons, the join and the indexes created on them later ignore
  // ASCII case. Amounts are kept as whole cents.
  Exec(db, "CREATE TABLE t (type TEXT COLLATE NOCASE, namecode TEXT COLLATE NOCASE, theirref TEXT COLLATE NOCASE, "
           "gross INTEGER)");
  Exec(db, "CREATE TABLE n (code TEXT COLLATE NOCASE, ctype INTEGER)");
  // The inserts below share this one transaction, still open when db goes to FinishDocuments;
  // committing row by row would make the filling far slower.
  Exec(db, "BEGIN");

  CFileSpec spec;
  spec.Specify(document.c_str());
  auto* fs = new CFileSys;
  // The product is taken in 64 bits, since n * 1500 passes the int32_t range above about 1.4
  // million, and the cap keeps the result within uint32_t. 10^5 transactions get 214000000 bytes,
  // 10^6 get 1564000000.
  fs->IFileSys(&gSchema8, true, uint32_t(std::min<uint64_t>(uint64_t(n) * 1500 + 64000000, 3000000000u)));
  if (fs->New(&spec) != noErr) return fs->Dispose(), false;
  fs->Open(true);
  if (fs->Error() != noErr) return fs->Dispose(), false;
  gIFS = fs;
  // Seeding from n gives a size the same sequence at each making. Adding or removing a draw below
  // shifts the values that follow it.
  std::mt19937 random(uint32_t(20261215 + n));
  const int16_t customerType = Field(kNameFile, "CustomerType");
  const int16_t theirRef = Field(kTransactionFile, "TheirRef");
  bool written = true;
  {
    // Names go in through a selection: their table keeps its small records packed.
    CSelection* names = CSelection::New(kNameFile, "");
    CRecord* name = MakeNativeRecord(kNameFile);
    name->IRecord(nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO n (rowid, code, ctype) VALUES (?, ?, ?)", -1, &insert, nullptr);
    // Setting QS_SEARCH_BENCH_NONAMES to any value leaves the names out on both sides.
    // Transactions still carry name codes, but the join then matches nothing; it matters only when
    // documents are made, not when kept ones are reused.
    for (int i = 0; i < (std::getenv("QS_SEARCH_BENCH_NONAMES") ? 0 : kNames) && written; ++i) {
      // The qualified call runs CRecord's own New, even where the record's class overrides it.
      name->CRecord::New();
      std::string code = NameCode(i);
      // Eight kinds, 0 to 7, so about one name in eight has the 5 that the relational case asks
      // for.
      int16_t kind = int16_t(random() % 8);
      name->SetText(4, std::string_view(code));
      name->SetShort(customerType, kind);
      written = names->CreateAndWrite(name->ImageBuffer()) == noErr;
      sqlite3_bind_int64(insert, 1, i + 1);
      // SQLITE_TRANSIENT has SQLite copy the text, because `code` is destroyed at the end of this
      // pass.
      sqlite3_bind_text(insert, 2, code.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int64(insert, 3, kind);
      sqlite3_step(insert);
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    name->Dispose();
    names->Dispose();
  }
  {
    CRecord* record = MakeNativeRecord(kTransactionFile);
    record->IRecord(nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO t (rowid, type, namecode, theirref, gross) VALUES (?, ?, ?, ?, ?)", -1,
                       &insert, nullptr);
    for (int32_t i = 0; i < n && written; ++i) {
      record->CRecord::New();
      const char* type = kTypes[random() % 5];
      std::string code = NameCode(int(random() % kNames));
      std::string ref = "T" + std::to_string(random() % 100);
      // From 1 to 10000000 cents, that is 0.01 to 100000.00; the engine gets the amount divided by
      // 100, the twin the cents themselves.
      int64_t cents = 1 + int64_t(random() % 10000000);
      char ourRef[16];
      std::snprintf(ourRef, sizeof ourRef, "R%07d", int(i));
      record->SetText(kTransOurRef, std::string_view(ourRef));
      record->SetShort(kTransPeriod, int16_t(301 + random() % 12));
      // Days stop at 28 so that the date exists in every month.
      record->SetDate(kTransTransDate, MakeDate(int16_t(1 + random() % 28), int16_t(1 + random() % 12), 2026));
      record->SetText(kTransStatus, std::string_view("P"));
      record->SetText(kTransType, std::string_view(type));
      record->SetText(kTransNameCode, std::string_view(code));
      record->SetText(theirRef, std::string_view(ref));
      record->SetMoney(kTransGross, double(cents) / 100);
      // Transactions are written straight to their table file, with no selection between; i + 1 is
      // also the twin's rowid.
      written = fs->File(kTransactionFile)->Write(record->ImageBuffer(), kWriteAllocate, false, 0,
                                                  uint32_t(i + 1)) == noErr;
      sqlite3_bind_int64(insert, 1, i + 1);
      // The type points at a literal in kTypes, which outlives the statement, so SQLite needs no
      // copy.
      sqlite3_bind_text(insert, 2, type, -1, SQLITE_STATIC);
      sqlite3_bind_text(insert, 3, code.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(insert, 4, ref.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int64(insert, 5, cents);
      sqlite3_step(insert);
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    record->Dispose();
  }
  // The indexes the engine's tables have: Type and NameCode; Name's Code and CustomerType.
  return FinishDocuments(fs, db,
                         {"CREATE INDEX t_type ON t(type)", "CREATE INDEX t_namecode ON t(namecode)",
                          "CREATE INDEX n_code ON n(code)", "CREATE INDEX n_ctype ON n(ctype)"},
                         PathFor(n, ".made"), kGeneration, written);
}

Opened gOpened;

// Also runs before the first pair is opened, so both calls have to cope with nothing being open.
void CloseCurrent() {
  DisposeSearchCache();
  gOpened.Close();
}

// Answers false after marking the benchmark as skipped; the caller must then return without
// entering its timing loop. When the size is already open nothing is reopened, so later cases
// start with whatever earlier ones left in the caches.
bool OpenSize(int32_t n, benchmark::State& state) {
  if (gOpened.n == n) return true;
  CloseCurrent();
  if (!DocumentsKept(PathFor(n, ".made"), PathFor(n, ".qsd"), kGeneration) && !MakeDocuments(n)) {
    state.SkipWithError("the documents could not be made");
    return false;
  }
  // The same budget as in MakeDocuments; change the two together.
  const uint32_t cacheBytes = uint32_t(std::min<uint64_t>(uint64_t(n) * 1500 + 64000000, 3000000000u));
  if (!gOpened.Open(PathFor(n, ".qsd"), PathFor(n, ".sqlite"), cacheBytes, n)) {
    state.SkipWithError("the document could not be opened");
    return false;
  }
  return true;
}

// The engine's text and the SQL must select the same records, since the benchmark compares their
// counts. The text has to fit a Str255.
struct Case {
  const char* name;
  const char* search;  // DoSearch's text
  int16_t table;
  const char* sql;  // counts the same records
};

// The engine's Gross is in units and SQLite's in cents, so 199990 becomes 199990 * 100 = 19999000.
// The test keeps amounts above 99995.00, about 50 of 10^6.
const Case kCases[] = {
    {"TwoIndexedTerms", "Type = \"DI\" and NameCode = \"N00042\"", kTransactionFile,
     "SELECT count(*) FROM t WHERE type = 'DI' AND namecode = 'N00042'"},
    {"IndexedAndUnindexed", "NameCode = \"N00042\" and TheirRef = \"T7\"", kTransactionFile,
     "SELECT count(*) FROM t WHERE namecode = 'N00042' AND theirref = 'T7'"},
    {"RecordByRecord", "Gross * 2 > 199990", kTransactionFile, "SELECT count(*) FROM t WHERE gross * 2 > 19999000"},
    {"Relational", "[Name:CustomerType = 5][Transaction]", kTransactionFile,
     "SELECT count(*) FROM t JOIN n ON t.namecode = n.code WHERE n.ctype = 5"},
};

// The time given to the benchmark library is the engine's median alone; SQLite's appears in the
// counters.
void BM_Search(benchmark::State& state, const Case& c, int32_t n) {
  if (!OpenSize(n, state)) return;
  InstallSearchEngine();
  sqlite3_stmt* query = nullptr;
  sqlite3_prepare_v2(gOpened.db, c.sql, -1, &query, nullptr);
  int64_t engineCount = 0, sqlCount = 0;
  std::vector<double> engineTimes, sqlTimes;
  Str255 text;
  StdToP(c.search, text);
  for (auto _ : state) {
    for (int r = 0; r < gRepeats; ++r) {
      // A new selection for each run, made outside the clock, so no search starts from the result
      // of the one before.
      CSelection* sel = CSelection::New(c.table, "");
      auto began = std::chrono::steady_clock::now();
      bool ok = DoSearch(text, sel, false, true, nullptr, false);
      engineTimes.push_back(Seconds(began));
      // A failed search counts as -1, which no SQL count can equal, so "same" becomes 0.
      engineCount = ok ? sel->RecordsInSelection() : -1;
      sel->Dispose();
      began = std::chrono::steady_clock::now();
      // The statement must be rewound before it can run again. count(*) yields a single row, so
      // one step does the whole query.
      sqlite3_reset(query);
      if (sqlite3_step(query) == SQLITE_ROW) sqlCount = sqlite3_column_int64(query, 0);
      sqlTimes.push_back(Seconds(began));
    }
    state.SetIterationTime(Median(engineTimes));
  }
  sqlite3_finalize(query);
  const double engine = Median(engineTimes) * 1000, sql = Median(sqlTimes) * 1000;
  // The first search of a field walks every record's values whole, noting where it found
  // the field; the ones after it find the field there.
  const double first = engineTimes.empty() ? 0 : engineTimes[0] * 1000;
  const double second = engineTimes.size() < 2 ? 0 : engineTimes[1] * 1000;
  state.counters["engine_ms"] = engine;
  state.counters["first_ms"] = first;
  state.counters["second_ms"] = second;
  state.counters["sqlite_ms"] = sql;
  state.counters["ratio"] = sql > 0 ? engine / sql : 0;
  state.counters["found"] = double(engineCount);
  state.counters["same"] = engineCount == sqlCount ? 1 : 0;
  std::fprintf(stderr,
               "%s/%d: engine %.2f ms (first %.2f, second %.2f), SQLite %.2f ms, ratio %.2f, found "
               "%lld (SQLite %lld)\n",
               c.name, int(n), engine, first, second, sql, sql > 0 ? engine / sql : 0.0,
               static_cast<long long>(engineCount), static_cast<long long>(sqlCount));
}

// DoSum of a money field over all the transactions, beside SUM of its cents; "same" when
// the totals agree to the cent.
void BM_Sum(benchmark::State& state, int32_t n) {
  if (!OpenSize(n, state)) return;
  InstallSearchEngine();
  sqlite3_stmt* query = nullptr;
  sqlite3_prepare_v2(gOpened.db, "SELECT SUM(gross) FROM t", -1, &query, nullptr);
  double engineTotal = 0;
  int64_t sqlTotal = 0;
  std::vector<double> engineTimes, sqlTimes;
  Str255 formula;
  StdToP("Gross", formula);
  CSelection* all = CSelection::New(kTransactionFile, "");
  all->AllRecords();
  bool ok = true;
  for (auto _ : state) {
    for (int r = 0; r < gRepeats; ++r) {
      auto began = std::chrono::steady_clock::now();
      // DoSum stands before && ok, so it still runs and is timed after an earlier failure.
      ok = DoSum(formula, all, &engineTotal, nullptr) && ok;
      engineTimes.push_back(Seconds(began));
      began = std::chrono::steady_clock::now();
      sqlite3_reset(query);
      if (sqlite3_step(query) == SQLITE_ROW) sqlTotal = sqlite3_column_int64(query, 0);
      sqlTimes.push_back(Seconds(began));
    }
    state.SetIterationTime(Median(engineTimes));
  }
  all->Dispose();
  sqlite3_finalize(query);
  const double engine = Median(engineTimes) * 1000, sql = Median(sqlTimes) * 1000;
  // Cents have no exact binary form, so the total is rounded to whole cents before comparing. At
  // 10^6 transactions it stays at or below 10^13 cents, well within a double's exact integers.
  const bool same = ok && std::llround(engineTotal * 100) == sqlTotal;
  const double first = engineTimes.empty() ? 0 : engineTimes[0] * 1000;
  const double second = engineTimes.size() < 2 ? 0 : engineTimes[1] * 1000;
  state.counters["engine_ms"] = engine;
  state.counters["first_ms"] = first;
  state.counters["second_ms"] = second;
  state.counters["sqlite_ms"] = sql;
  state.counters["ratio"] = sql > 0 ? engine / sql : 0;
  state.counters["same"] = same ? 1 : 0;
  std::fprintf(stderr,
               "DoSum/%d: engine %.2f ms (first %.2f, second %.2f), SQLite %.2f ms, ratio %.2f, "
               "total %.2f (SQLite %lld "
               "cents)\n",
               int(n), engine, first, second, sql, sql > 0 ? engine / sql : 0.0, engineTotal,
               static_cast<long long>(sqlTotal));
}

}  // namespace

int main(int argc, char** argv) {
  ischema(gSchema8);
  if (const char* folder = std::getenv("QS_SEARCH_BENCH_DATA")) gDataFolder = folder;
  // Text that isn't a number reads as 0 and is raised to 1, so the medians have at least one run.
  if (const char* repeats = std::getenv("QS_SEARCH_BENCH_REPEATS")) gRepeats = std::max(1, std::atoi(repeats));
  const std::vector<int32_t> sizes = bench_twin::SizesFrom("QS_SEARCH_BENCH_SIZES", {100000, 1000000});
  for (int32_t n : sizes) {
    for (const Case& c : kCases) {
      benchmark::RegisterBenchmark((std::string("Search/") + c.name + "/" + std::to_string(n)).c_str(), BM_Search, c, n)
          ->UseManualTime()
          ->Iterations(1)
          ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark((std::string("Search/DoSum/") + std::to_string(n)).c_str(), BM_Sum, n)
        ->UseManualTime()
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  // OpenSize closes a pair only when another size is asked for, so the last one is still open
  // here.
  CloseCurrent();
  benchmark::Shutdown();
  return 0;
}
