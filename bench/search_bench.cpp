// Selection searches and sorts against SQLite on the same detail lines: a range search
// answered by an index, a search on a field without one (a scan), a formula search and a
// sort on two fields. SQLite gets a table with the same columns, an index on the column
// the engine indexes, and the equivalent queries, each stepped to its last row. Each side
// is timed once per operation on the same data; records per second (lines in the table
// over the time) and the ratio engine / SQLite are printed at the end (below 1 the engine
// is faster). QS_SEARCH_BENCH_LINES sets the number of lines (default a million).
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "database/filesys.h"
#include "database/fsselection.h"
#include "database/tablefile.h"
#include "foundation/filespec.h"
#include "model/record.h"
#include "schema/schema.h"
#include "parser/formulasearch.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int16_t kParentSeq = 4, kSort = 5, kDebit = 12;

struct tLine {
  int32_t parent;
  int16_t sort;
  int64_t debitCents;
};

const char* const kOperations[] = {"index search", "scan search", "formula search", "two-field sort"};
std::map<std::string, double> gEngine, gSQLite;  // operation → seconds
size_t gLines = 1000000;

double Since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string Folder() {
  static std::string folder = [] {
    std::string path = std::filesystem::temp_directory_path() / ("qs-search-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(path);
    return path;
  }();
  return folder;
}

const std::vector<tLine>& Lines() {
  static std::vector<tLine> lines = [] {
    std::mt19937 random(11);
    std::vector<tLine> made(gLines);
    for (tLine& line : made)
      line = {int32_t(random() % 100000), int16_t(random() % 1000), int64_t(random() % 1000000)};
    return made;
  }();
  return lines;
}

// The query values: a 1% range of parents, a 10% band of sort values.
constexpr int32_t kParentLow = 5000, kParentHigh = 5999;
constexpr int16_t kSortAbove = 899;
const char* const kFormula = "Detail.Sort > 899 and Detail.Debit < 5000";

void RunEngine() {
  std::string path = Folder() + "/engine.qsd";
  CFileSpec spec;
  spec.Specify(path.c_str());
  auto* fs = new CFileSys;
  fs->IFileSys(&gSchema8, true, uint32_t(std::min<uint64_t>(gLines * 1500 + kMinCacheBytes, 3000000000u)));
  fs->New(&spec);
  fs->Open(true);
  gIFS = fs;
  CLFile* table = fs->File(kDetailFile);
  const tFileSchema& schema = gSchema8.tables[kDetailFile];
  std::vector<unsigned char> fields(size_t(schema.fields[schema.fieldCount - 1].offset +
                                           schema.fields[schema.fieldCount - 1].length - 16), 0);
  auto put = [&](int16_t field, const void* value, size_t size) {
    std::memcpy(fields.data() + schema.fields[field].offset - 16, value, size);
  };
  for (const tLine& line : Lines()) {
    put(kParentSeq, &line.parent, 4);
    put(kSort, &line.sort, 2);
    unsigned char money[6];
    auto high = int16_t(line.debitCents >> 32);
    auto low = uint32_t(line.debitCents);
    std::memcpy(money, &high, 2);
    std::memcpy(money + 2, &low, 4);
    put(kDebit, money, 6);
    table->Write(fields.data(), kWriteAllocate, false, 0, 0);
  }

  CSelection* lines = CSelection::New(kDetailFile, "");
  lines->AllRecords();
  auto start = Clock::now();
  lines->Search(kSearchNew, kParentSeq, kRelRange, kParentLow, kParentHigh);
  gEngine["index search"] = Since(start);
  benchmark::DoNotOptimize(lines->RecordsInSelection());

  start = Clock::now();
  lines->Search(kSearchNew, kSort, kRelGreater, int(kSortAbove));
  gEngine["scan search"] = Since(start);
  benchmark::DoNotOptimize(lines->RecordsInSelection());

  CRecord* record = MakeNativeRecord(kDetailFile);
  record->IRecord(nullptr);
  start = Clock::now();
  lines->SearchGeneral(record, nullptr, kFormula);
  gEngine["formula search"] = Since(start);
  benchmark::DoNotOptimize(lines->RecordsInSelection());
  record->Dispose();

  lines->AllRecords();
  start = Clock::now();
  lines->SortByField(2, kSort, kAscending, kDebit, kDescending);
  gEngine["two-field sort"] = Since(start);

  lines->Dispose();
  gIFS = nullptr;
  fs->Close(false);
  fs->Dispose();
}

void Exec(sqlite3* db, const char* sql) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
    std::fprintf(stderr, "sqlite: %s\n", message);
    sqlite3_free(message);
  }
}

// Steps a prepared query to its end; answers the rows.
int64_t StepAll(sqlite3_stmt* query) {
  int64_t rows = 0;
  while (sqlite3_step(query) == SQLITE_ROW) {
    benchmark::DoNotOptimize(sqlite3_column_int64(query, 0));
    ++rows;
  }
  sqlite3_finalize(query);
  return rows;
}

void RunSQLite() {
  std::string path = Folder() + "/sqlite.db";
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  Exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;");
  Exec(db, "CREATE TABLE d (parent INTEGER, sort INTEGER, debit INTEGER, description TEXT)");
  Exec(db, "CREATE INDEX d_parent ON d(parent)");
  Exec(db, "BEGIN");
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO d VALUES (?, ?, ?, NULL)", -1, &insert, nullptr);
  for (const tLine& line : Lines()) {
    sqlite3_bind_int64(insert, 1, line.parent);
    sqlite3_bind_int64(insert, 2, line.sort);
    sqlite3_bind_int64(insert, 3, line.debitCents);
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  Exec(db, "COMMIT");

  auto timed = [&](const char* operation, const std::string& sql) {
    auto start = Clock::now();
    sqlite3_stmt* query = nullptr;
    sqlite3_prepare_v2(db, sql.c_str(), -1, &query, nullptr);
    benchmark::DoNotOptimize(StepAll(query));
    gSQLite[operation] = Since(start);
  };
  timed("index search", "SELECT rowid FROM d WHERE parent BETWEEN " + std::to_string(kParentLow) + " AND " +
                            std::to_string(kParentHigh));
  timed("scan search", "SELECT rowid FROM d WHERE sort > " + std::to_string(kSortAbove));
  timed("formula search", "SELECT rowid FROM d WHERE sort > 899 AND debit < 500000");
  timed("two-field sort", "SELECT rowid FROM d ORDER BY sort, debit DESC");
  sqlite3_close(db);
}

void BM_SearchAndSort(benchmark::State& state) {
  for (auto _ : state) {
    RunEngine();
    RunSQLite();
    double total = 0;
    for (auto& [operation, seconds] : gEngine) total += seconds;
    state.SetIterationTime(total);
  }
}
BENCHMARK(BM_SearchAndSort)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (const char* lines = std::getenv("QS_SEARCH_BENCH_LINES")) gLines = std::strtoull(lines, nullptr, 10);
  ischema(gSchema8);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("\n%zu detail lines: records per second and engine time / SQLite time (below 1: the engine is faster)\n",
              gLines);
  std::printf("%-16s%16s%16s%10s\n", "operation", "engine rec/s", "SQLite rec/s", "ratio");
  for (const char* operation : kOperations) {
    double engine = gEngine[operation], sqlite = gSQLite[operation];
    std::printf("%-16s%16.0f%16.0f%10.2f\n", operation, engine > 0 ? double(gLines) / engine : 0,
                sqlite > 0 ? double(gLines) / sqlite : 0, sqlite > 0 ? engine / sqlite : 0);
  }
  std::filesystem::remove_all(Folder());
  return 0;
}
