// Show Related's benchmark: from names to their transactions over a generated document of
// 10^4 names and 10^5 or 10^6 transactions, beside an SQLite twin with the same rows and
// indexes. JoinList runs as the record list runs it with a destination, through to the
// transactions list (a window registered for its command that counts what it is handed);
// SQLite runs the JOIN that finds the same transactions, reading every rowid. Cases: all
// 10^4 names, and every hundredth name. Each reports the medians of
// QS_RELATED_BENCH_REPEATS runs (default 5), the ratio and whether the counts agree.
// Documents are made once in QS_RELATED_BENCH_DATA (default ./related-bench-data) and kept;
// QS_RELATED_BENCH_SIZES lists the transaction counts (default "100000,1000000").
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "app/shell/appcommands.h"
#include "database/filesys.h"
#include "database/fsselection.h"
#include "database/recordset.h"
#include "database/selection.h"
#include "database/tablefile.h"
#include "foundation/core/alerts.h"
#include "foundation/files/filespec.h"
#include "foundation/text/pstring.h"
#include "framework/core/application.h"
#include "framework/forms/form.h"
#include "framework/views/desktop.h"
#include "framework/views/window.h"
#include "lists/listwindows.h"
#include "platform/nativeview.h"
#include "lists/related/showrelated.h"
#include "lists/search/searchtables.h"
#include "model/records/record.h"
#include "model/transactions/transaction.h"
#include "schema/schema.h"
#include "twin_support.h"

namespace {

using namespace bench_twin;

// Handed to FinishDocuments when a document is made and to DocumentsKept when one is looked for,
// so both have to use this one number.
constexpr int kGeneration = 1;
constexpr int kNames = 10000;
int gRepeats = 5;
std::string gDataFolder = "related-bench-data";

// Five digits padded with zeros, so 42 gives "N00042" and the codes sort in the order of their
// numbers. Names and transactions both take their codes from here, which is what makes the join
// find matches.
std::string NameCode(int i) {
  char text[16];
  std::snprintf(text, sizeof text, "N%05d", i);
  return text;
}

std::string PathFor(int32_t n, const char* suffix) { return gDataFolder + "/related-" + std::to_string(n) + suffix; }

// 100000 transactions give 150000000 + 64000000 = 214000000 bytes, a million give 1564000000. The
// product is taken in 64 bits and capped before the cast, as a large enough n would otherwise
// overflow 32 bits; the cap takes hold a little below two million transactions.
uint32_t CacheBytes(int32_t n) { return uint32_t(std::min<uint64_t>(uint64_t(n) * 1500 + 64000000, 3000000000u)); }

// The names and transactions, each transaction of a random name; the same rows in SQLite.
bool MakeDocuments(int32_t n) {
  std::fprintf(stderr, "making the documents of %d transactions in %s\n", int(n), gDataFolder.c_str());
  std::filesystem::create_directories(gDataFolder);
  const std::string document = PathFor(n, ".qsd"), twin = PathFor(n, ".sqlite");
  // The stamp goes first, so a run broken off while the documents are being rewritten leaves no
  // old stamp beside half-made ones.
  for (const char* suffix : {".made", ".qsd", ".sqlite"}) std::filesystem::remove(PathFor(n, suffix));
  sqlite3* db = nullptr;
  if (sqlite3_open(twin.c_str(), &db) != SQLITE_OK) return false;
  Exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;");
  // Both sides of the later join carry the same collation, so SQLite can serve the comparison from
  // the index on namecode.
  Exec(db, "CREATE TABLE n (code TEXT COLLATE NOCASE)");
  Exec(db, "CREATE TABLE t (ourref TEXT COLLATE NOCASE, namecode TEXT COLLATE NOCASE)");
  // One transaction spans the inserts of both tables; otherwise SQLite would commit each row by
  // itself.
  Exec(db, "BEGIN");
  CFileSpec spec;
  spec.Specify(document.c_str());
  auto* fs = new CFileSys;
  fs->IFileSys(&gSchema8, true, CacheBytes(n));
  if (fs->New(&spec) != noErr) return fs->Dispose(), false;
  fs->Open(true);
  if (fs->Error() != noErr) return fs->Dispose(), false;
  gIFS = fs;
  // Seeded from the size alone, so making a size again gives each transaction the same name as
  // before.
  std::mt19937 random(uint32_t(20260146 + n));
  bool written = true;
  CSelection* names = CSelection::New(kNameFile, "");
  CRecord* name = MakeNativeRecord(kNameFile);
  name->IRecord(nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO n (rowid, code) VALUES (?, ?)", -1, &insert, nullptr);
  // Stops at the first record the engine fails to write; written then skips the transactions too
  // and is passed on to FinishDocuments.
  for (int i = 0; i < kNames && written; ++i) {
    // The qualified call runs CRecord's own New, even where the record's class overrides it.
    name->CRecord::New();
    const std::string code = NameCode(i);
    name->SetText(4, std::string_view(code));
    written = names->CreateAndWrite(name->ImageBuffer()) == noErr;
    // Rowids start at 1, so name i is rowid i + 1; the query in BM_NamesToTransactions relies on
    // this offset.
    sqlite3_bind_int64(insert, 1, i + 1);
    // SQLITE_TRANSIENT has SQLite copy the text, as code is gone after this pass while the binding
    // outlasts it.
    sqlite3_bind_text(insert, 2, code.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  name->Dispose();
  names->Dispose();
  CRecord* record = MakeNativeRecord(kTransactionFile);
  record->IRecord(nullptr);
  sqlite3_prepare_v2(db, "INSERT INTO t (rowid, ourref, namecode) VALUES (?, ?, ?)", -1, &insert, nullptr);
  for (int32_t i = 0; i < n && written; ++i) {
    record->CRecord::New();
    // Names are drawn with repeats: 100000 transactions average ten a name, a million average a
    // hundred, but single names vary.
    const std::string code = NameCode(int(random() % kNames));
    char ourRef[16];
    std::snprintf(ourRef, sizeof ourRef, "R%07d", int(i));
    record->SetText(kTransOurRef, std::string_view(ourRef));
    record->SetText(kTransType, std::string_view("DI"));
    record->SetText(kTransNameCode, std::string_view(code));
    // Transactions go straight to the file, not through a selection as the names do; the last
    // argument is the same number as the twin's rowid.
    written = fs->File(kTransactionFile)->Write(record->ImageBuffer(), kWriteAllocate, false, 0, uint32_t(i + 1)) ==
              noErr;
    sqlite3_bind_int64(insert, 1, i + 1);
    sqlite3_bind_text(insert, 2, ourRef, -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 3, code.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  record->Dispose();
  // The engine indexes Name's Code and Transaction's NameCode.
  return FinishDocuments(fs, db, {"CREATE INDEX n_code ON n(code)", "CREATE INDEX t_namecode ON t(namecode)"},
                         PathFor(n, ".made"), kGeneration, written);
}

Opened gOpened;

void CloseCurrent() {
  gOpened.Close();
}

// Leaves the pair of size n open, reusing it if it is already there. The previous pair is closed
// before another is made or opened. On false the state already carries its error, so the caller
// just returns.
bool OpenSize(int32_t n, benchmark::State& state) {
  if (gOpened.n == n) return true;
  CloseCurrent();
  if (!DocumentsKept(PathFor(n, ".made"), PathFor(n, ".qsd"), kGeneration) && !MakeDocuments(n)) {
    state.SkipWithError("the documents could not be made");
    return false;
  }
  if (!gOpened.Open(PathFor(n, ".qsd"), PathFor(n, ".sqlite"), CacheBytes(n), n)) {
    state.SkipWithError("the document could not be opened");
    return false;
  }
  return true;
}

// The application passes commands to the dispatcher, which opens registered list windows.
class RelatedBenchApplication : public CApplication {
 public:
  void DoCommand(int32_t command) override { DoApplicationCommand(command); }
};

// The transactions list: it counts the transactions it is told to highlight.
class CountingList : public CForm, public ListWindow {
 public:
  CForm* Form() override { return this; }
  CSelection* Selection() override { return nullptr; }
  int32_t HighlightedCount() override { return highlighted; }
  int32_t RowCount() override { return 0; }
  void HighlightRecord(int32_t) override {}
  void Redraw() override {}
  void PaneCommand(int32_t) override {}
  // Keeps only the size of the selection, so the engine's time includes no highlighting or drawing
  // of rows.
  void SelectMatchingRecords(int32_t, CSelection* related) override { highlighted = related->RecordsInSelection(); }
  int32_t highlighted = 0;
};
// Set by the factory in SetUpApplication when the list is first opened, so it is null until a join
// gets that far.
CountingList* gList = nullptr;

void SetUpApplication() {
  static bool done = false;
  if (done) return;
  done = true;
  gNoGUI = true;  // no progress window
  auto* app = new RelatedBenchApplication;
  app->IApplication();
  gApplication = app;
  InstallListWindows();
  RegisterListWindow(2007, kTransactionFile, [](int32_t) -> ListWindow* {
    gList = new CountingList;
    gList->IDirector(gApplication);
    // A list window lives as long as its window: the form gets one, never shown.
    auto* window = new CWindow;
    window->IWindow(1, false, gDesktop, gList);
    window->AttachNativeWindow(new platform::NativeWindow({100, 100, 300, 200}, platform::kTitledWindow));
    gList->window = window;
    return gList;
  });
}

// every: the names of every such number are highlighted.
void BM_NamesToTransactions(benchmark::State& state, int32_t n, int every) {
  if (!OpenSize(n, state)) return;
  SetUpApplication();
  // With every at 100 the test is rowid % 100 = 1, which takes rowids 1, 101 up to 9901, a hundred
  // names. With every at 1 both sides are 0 and each name passes.
  const std::string sql = "SELECT t.rowid FROM n JOIN t ON t.namecode = n.code WHERE n.rowid % " +
                          std::to_string(every) + " = 1 % " + std::to_string(every);
  sqlite3_stmt* query = nullptr;
  sqlite3_prepare_v2(gOpened.db, sql.c_str(), -1, &query, nullptr);
  const tJoinDest& toTransactions = gJoinTable[kNameFile][0];
  std::vector<double> engineTimes, sqlTimes;
  int64_t engineCount = 0, sqlCount = 0;
  for (auto _ : state) {
    for (int r = 0; r < gRepeats; ++r) {
      CSelection* start = CSelection::New(kNameFile, "highlighted");
      start->AllRecords();
      if (every > 1) {
        auto* rows = new CSet;
        rows->ISet(start->RecordsInSelection());
        // Rows count from 0, so rows 0, 100 up to 9900 are the names the query takes as rowids 1,
        // 101 up to 9901.
        for (int32_t row = 0; row < start->RecordsInSelection(); row += every) rows->Select(row);
        start->UseSubset(rows);
        rows->Dispose();
      }
      // The clock starts once the starting selection is ready, so building it is not charged to
      // the engine.
      auto began = std::chrono::steady_clock::now();
      const JoinOutcome outcome = JoinList(nullptr, 0, start, &toTransactions);
      engineTimes.push_back(Seconds(began));
      // -1 can never equal SQLite's count, so a join that was not shown reports same as 0.
      engineCount = outcome == JoinOutcome::kShown && gList ? gList->highlighted : -1;
      began = std::chrono::steady_clock::now();
      // The statement was prepared once outside the runs, so SQLite's time covers stepping and
      // collecting rowids, not parsing.
      sqlite3_reset(query);
      std::vector<int64_t> rowids;
      while (sqlite3_step(query) == SQLITE_ROW) rowids.push_back(sqlite3_column_int64(query, 0));
      sqlTimes.push_back(Seconds(began));
      sqlCount = int64_t(rowids.size());
    }
    state.SetIterationTime(Median(engineTimes));
  }
  sqlite3_finalize(query);
  const double engine = Median(engineTimes) * 1000, sqlMs = Median(sqlTimes) * 1000;
  state.counters["engine_ms"] = engine;
  state.counters["sqlite_ms"] = sqlMs;
  // Above 1 the engine is the slower; 0 stands in when SQLite's time is too small to divide by.
  state.counters["ratio"] = sqlMs > 0 ? engine / sqlMs : 0;
  state.counters["found"] = double(engineCount);
  // Compares how many transactions the last run found on each side, not which ones.
  state.counters["same"] = engineCount == sqlCount ? 1 : 0;
  std::fprintf(stderr, "ShowRelated/%d names/%d: engine %.2f ms, SQLite %.2f ms, ratio %.2f, found %lld (SQLite %lld)\n",
               kNames / every, int(n), engine, sqlMs, sqlMs > 0 ? engine / sqlMs : 0.0,
               static_cast<long long>(engineCount), static_cast<long long>(sqlCount));
}

}  // namespace

int main(int argc, char** argv) {
  ischema(gSchema8);
  if (const char* folder = std::getenv("QS_RELATED_BENCH_DATA")) gDataFolder = folder;
  // atoi gives 0 for text that is no number; the floor of 1 keeps the medians from having no times
  // to work on.
  if (const char* repeats = std::getenv("QS_RELATED_BENCH_REPEATS")) gRepeats = std::max(1, std::atoi(repeats));
  // Sizes form the outer loop, so both cases of a size run in turn on the pair OpenSize already
  // holds.
  for (int32_t n : SizesFrom("QS_RELATED_BENCH_SIZES", {100000, 1000000}))
    for (int every : {1, 100})
      benchmark::RegisterBenchmark(("ShowRelated/NamesToTransactions/" + std::to_string(kNames / every) + "/" +
                                    std::to_string(n)).c_str(),
                                   BM_NamesToTransactions, n, every)
          ->UseManualTime()
          ->Iterations(1)
          ->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  // OpenSize closes a pair only when the size changes, so the last one is still open here.
  CloseCurrent();
  benchmark::Shutdown();
  return 0;
}
