// Selection searches and sorts against SQLite on the same detail lines: a range search
// answered by an index, a search on a field without one (a scan), a formula search and a
// sort on two fields. SQLite gets a table with the same columns, an index on the column the
// engine indexes, the same cache budget as the engine and the equivalent queries, each
// stepped to its last row. Each operation is run once on each side to warm up, then timed
// QS_SEARCH_BENCH_REPEATS times (default 5) on each side in turn; the records each side
// selects are compared. The medians, records per second (lines in the table over the median
// time) and the ratio engine / SQLite are printed at the end (below 1 the engine is faster).
// QS_SEARCH_BENCH_LINES sets the number of lines (default a million); QS_SEARCH_BENCH_SIDE
// set to "engine" or "sqlite" runs that side alone (to measure its memory);
// QS_SEARCH_BENCH_OPERATIONS lists the operations run by their numbers from 0 (e.g. "12").
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "database/filesys.h"
#include "database/fsselection.h"
#include "database/recordset.h"
#include "database/tablefile.h"
#include "foundation/files/filespec.h"
#include "model/records/record.h"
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
constexpr int kOperationCount = 4;
// The first rows of the sort compared between the sides.
constexpr size_t kSortRowsChecked = 2000;

size_t gLines = 1000000;
int gRepeats = 5;
std::string gSide;  // empty: both
std::string gOperations;  // the operation numbers run (0-3); empty: all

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

// The cache budget of both sides: the whole document, as the opener sizes the engine's.
uint64_t CacheBytes() {
  return std::min<uint64_t>(gLines * 1500 + kMinCacheBytes, 3000000000u);
}

// The query values: a 1% range of parents, a 10% band of sort values.
constexpr int32_t kParentLow = 5000, kParentHigh = 5999;
constexpr int16_t kSortAbove = 899;
const char* const kFormula = "Detail.Sort > 899 and Detail.Debit < 5000";

// What an operation selected: the lines (by their place in Lines()) of a search, in line
// order, or the (sort, debit) of the first rows of a sort, in sorted order.
using Answer = std::vector<int64_t>;

// One side: prepares its data, then runs an operation and answers what it selected.
class Side {
 public:
  virtual ~Side() = default;
  virtual Answer Run(int operation) = 0;
};

class Engine : public Side {
 public:
  Engine() {
    std::string path = Folder() + "/engine.qsd";
    std::filesystem::remove(path);  // a repetition of the benchmark starts afresh
    CFileSpec spec;
    spec.Specify(path.c_str());
    fs = new CFileSys;
    fs->IFileSys(&gSchema8, true, uint32_t(CacheBytes()));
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
    const auto& lines = Lines();
    for (size_t i = 0; i < lines.size(); ++i) {
      const tLine& line = lines[i];
      put(kParentSeq, &line.parent, 4);
      put(kSort, &line.sort, 2);
      unsigned char money[6];
      auto high = int16_t(line.debitCents >> 32);
      auto low = uint32_t(line.debitCents);
      std::memcpy(money, &high, 2);
      std::memcpy(money + 2, &low, 4);
      put(kDebit, money, 6);
      table->Write(fields.data(), kWriteAllocate, false, 0, 0);
      uint32_t recordNumber = table->RecordNum();
      if (recordNumber >= lineOf.size()) lineOf.resize(recordNumber + 1, -1);
      lineOf[recordNumber] = int64_t(i);
    }
    selection = static_cast<CFilesystemSelection*>(CSelection::New(kDetailFile, ""));
    record = MakeNativeRecord(kDetailFile);
    record->IRecord(nullptr);
  }
  ~Engine() override {
    record->Dispose();
    selection->Dispose();
    gIFS = nullptr;
    fs->Close(false);
    fs->Dispose();
  }

  Answer Run(int operation) override {
    selection->AllRecords();
    auto start = Clock::now();
    switch (operation) {
      case 0: selection->Search(kSearchNew, kParentSeq, kRelRange, kParentLow, kParentHigh); break;
      case 1: selection->Search(kSearchNew, kSort, kRelGreater, int(kSortAbove)); break;
      case 2: selection->SearchGeneral(record, nullptr, kFormula); break;
      case 3: selection->SortByField(2, kSort, kAscending, kDebit, kDescending); break;
    }
    seconds = Since(start);
    Answer answer;
    if (operation == 3) {
      const auto& lines = Lines();
      for (size_t n = 0; n < kSortRowsChecked && n < lines.size(); ++n) {
        selection->SeekToIndex(int32_t(n));
        const tLine& line = lines[size_t(lineOf[size_t(selection->RecordNumber())])];
        answer.push_back(line.sort * 10000000LL + line.debitCents);
      }
    } else {
      CSet* members = selection->Set();
      for (size_t r = 0; r < lineOf.size(); ++r)
        if (lineOf[r] >= 0 && members->Test(int32_t(r))) answer.push_back(lineOf[r]);
      std::sort(answer.begin(), answer.end());
    }
    return answer;
  }
  double seconds = 0;

 private:
  CFileSys* fs = nullptr;
  CFilesystemSelection* selection = nullptr;
  CRecord* record = nullptr;
  std::vector<int64_t> lineOf;  // record number → line
};

void Exec(sqlite3* db, const std::string& sql) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    std::fprintf(stderr, "sqlite: %s\n", message);
    sqlite3_free(message);
  }
}

class SQLite : public Side {
 public:
  SQLite() {
    std::string path = Folder() + "/sqlite.db";
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path + suffix);
    sqlite3_open(path.c_str(), &db);
    Exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;");
    Exec(db, "PRAGMA cache_size=-" + std::to_string(CacheBytes() / 1024));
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
  }
  ~SQLite() override { sqlite3_close(db); }

  Answer Run(int operation) override {
    static const std::string kQueries[] = {
        "SELECT rowid FROM d WHERE parent BETWEEN " + std::to_string(kParentLow) + " AND " +
            std::to_string(kParentHigh),
        "SELECT rowid FROM d WHERE sort > " + std::to_string(kSortAbove),
        "SELECT rowid FROM d WHERE sort > 899 AND debit < 500000",
        "SELECT rowid FROM d ORDER BY sort, debit DESC",
    };
    // The rows are kept as the engine keeps its members; only the answer check is untimed.
    std::vector<int64_t> rows;
    rows.reserve(gLines);
    auto start = Clock::now();
    sqlite3_stmt* query = nullptr;
    sqlite3_prepare_v2(db, kQueries[operation].c_str(), -1, &query, nullptr);
    while (sqlite3_step(query) == SQLITE_ROW) rows.push_back(sqlite3_column_int64(query, 0));
    sqlite3_finalize(query);
    seconds = Since(start);
    Answer answer;
    if (operation == 3) {
      const auto& lines = Lines();
      for (size_t n = 0; n < kSortRowsChecked && n < rows.size(); ++n) {
        const tLine& line = lines[size_t(rows[n] - 1)];
        answer.push_back(line.sort * 10000000LL + line.debitCents);
      }
    } else {
      for (int64_t row : rows) answer.push_back(row - 1);
      std::sort(answer.begin(), answer.end());
    }
    return answer;
  }
  double seconds = 0;

 private:
  sqlite3* db = nullptr;
};

std::vector<double> gEngine[kOperationCount], gSQLite[kOperationCount];  // seconds of every repetition
bool gAnswersDiffer = false;

void BM_SearchAndSort(benchmark::State& state) {
  for (auto _ : state) {
    std::unique_ptr<Engine> engine;
    std::unique_ptr<SQLite> sqlite;
    if (gSide != "sqlite") engine = std::make_unique<Engine>();
    if (gSide != "engine") sqlite = std::make_unique<SQLite>();
    double total = 0;
    for (int operation = 0; operation < kOperationCount; ++operation) {
      if (!gOperations.empty() && gOperations.find(char('0' + operation)) == std::string::npos) continue;
      // The warm-up run gives each side's answer.
      Answer engineAnswer, sqliteAnswer;
      if (engine) engineAnswer = engine->Run(operation);
      if (sqlite) sqliteAnswer = sqlite->Run(operation);
      if (engine && sqlite && engineAnswer != sqliteAnswer) {
        std::fprintf(stderr, "%s: the engine selected %zu, SQLite %zu, not the same\n", kOperations[operation],
                     engineAnswer.size(), sqliteAnswer.size());
        gAnswersDiffer = true;
      }
      for (int k = 0; k < gRepeats; ++k) {
        if (engine) {
          engine->Run(operation);
          gEngine[operation].push_back(engine->seconds);
          total += engine->seconds;
        }
        if (sqlite) {
          sqlite->Run(operation);
          gSQLite[operation].push_back(sqlite->seconds);
        }
      }
    }
    state.SetIterationTime(total);
  }
  if (gAnswersDiffer) state.SkipWithError("the engine and SQLite selected different records");
}
BENCHMARK(BM_SearchAndSort)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (const char* lines = std::getenv("QS_SEARCH_BENCH_LINES")) gLines = std::strtoull(lines, nullptr, 10);
  if (const char* repeats = std::getenv("QS_SEARCH_BENCH_REPEATS")) gRepeats = std::max(1, std::atoi(repeats));
  if (const char* side = std::getenv("QS_SEARCH_BENCH_SIDE")) gSide = side;
  if (const char* operations = std::getenv("QS_SEARCH_BENCH_OPERATIONS")) gOperations = operations;
  ischema(gSchema8);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("\n%zu detail lines, medians of %d runs: seconds, records per second and engine time / SQLite time "
              "(below 1: the engine is faster)%s\n",
              gLines, gRepeats, gAnswersDiffer ? "; THE ANSWERS DIFFER" : "; the same records on both sides");
  std::printf("%-16s%12s%12s%16s%16s%8s\n", "operation", "engine s", "SQLite s", "engine rec/s", "SQLite rec/s",
              "ratio");
  for (int operation = 0; operation < kOperationCount; ++operation) {
    double engine = Median(gEngine[operation]), sqlite = Median(gSQLite[operation]);
    std::printf("%-16s%12.5f%12.5f%16.0f%16.0f%8.2f\n", kOperations[operation], engine, sqlite,
                engine > 0 ? double(gLines) / engine : 0, sqlite > 0 ? double(gLines) / sqlite : 0,
                sqlite > 0 ? engine / sqlite : 0);
  }
  std::filesystem::remove_all(Folder());
  return gAnswersDiffer ? 1 : 0;
}
