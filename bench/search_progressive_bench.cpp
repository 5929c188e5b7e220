// Search-as-you-type against SQLite: a list of transactions, each with one detail line,
// searched for a typed text through every phase of the incremental search (the quick
// fields, the lines' account codes in any department, the full text of the transactions
// and of their lines), one slice a call as the list window's idle time drives it. SQLite's
// equivalent is one query: the same fields begun with the text, the lines' accounts, and
// the text anywhere in the transactions' and the lines' texts, letter case ignored. Both
// sides' answers are compared.
//
// Printed at the end: for each size the engine's whole search, its first slice (what the
// list shows first) and its longest slice, SQLite's query, the ratio engine / SQLite
// (below 1 the engine is faster) and the peak resident memory. QS_PROGRESSIVE_BENCH_SIZES
// lists the sizes (default "100000,1000000"), QS_PROGRESSIVE_BENCH_REPEATS the timed runs
// (default 3).
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "database/filesys.h"
#include "database/fsselection.h"
#include "database/tablefile.h"
#include "foundation/files/filespec.h"
#include "lists/search/progressive.h"
#include "model/ledgers/periods.h"
#include "schema/schema.h"

namespace {

using Clock = std::chrono::steady_clock;
double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

constexpr int16_t kOurRef = 4, kTransDate = 5, kPeriod = 8, kType = 9, kNameCode = 11, kDescription = 13;
constexpr int16_t kParentSeq = 4, kAccount = 6, kLineDescription = 14;
// Typed: one account code among fifty.
constexpr char kTyped[] = "S4010";

std::vector<size_t> gSizes = {100000, 1000000};
int gRepeats = 3;

std::string Folder() {
  static std::string folder = [] {
    std::string path = std::filesystem::temp_directory_path() / ("qs-progressive-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(path);
    return path;
  }();
  return folder;
}

// Transaction i: "R<i>", name "N<i % 5000>", "item w<i % 1000>"; its line on account
// "S" 4000 + 10 × (i % 50), department "01" for every third, "line w<(i * 7) % 1000>".
struct Row {
  std::string ref, name, text, account, lineText;
  int16_t period;
  uint32_t date;
};
Row RowOf(size_t i) {
  Row row;
  row.ref = "R" + std::to_string(i);
  row.name = "N" + std::to_string(i % 5000);
  row.text = "item w" + std::to_string(i % 1000);
  row.account = "S" + std::to_string(4000 + 10 * (i % 50)) + "-" + (i % 3 == 0 ? "01" : "");
  row.lineText = "line w" + std::to_string((i * 7) % 1000);
  row.period = int16_t(101 + i % 12);
  row.date = uint32_t(3'900'000'000u + (i % 1000) * 86400u);
  return row;
}

// The same rows' answer computed by the bench: transactions whose reference or name begins
// with the text, whose line's account begins with it followed by "-", or whose texts hold it.
std::set<int64_t> Expected(size_t size) {
  std::set<int64_t> found;
  const std::string typed = kTyped;
  auto holds = [&](const std::string& text) { return text.find(typed) != std::string::npos; };
  for (size_t i = 0; i < size; ++i) {
    const Row row = RowOf(i);
    if (row.ref.rfind(typed, 0) == 0 || row.name.rfind(typed, 0) == 0 || row.account.rfind(typed + "-", 0) == 0 ||
        holds(row.ref) || holds(row.name) || holds(row.text) || holds(row.account) || holds(row.lineText))
      found.insert(int64_t(i + 1));
  }
  return found;
}

class EngineDocument {
 public:
  explicit EngineDocument(size_t size) {
    const std::string path = Folder() + "/engine-" + std::to_string(size) + ".qsd";
    std::filesystem::remove(path);
    CFileSpec spec;
    spec.Specify(path.c_str());
    fs = new CFileSys;
    fs->IFileSys(&gSchema8, true, uint32_t(std::min<uint64_t>(size * 4000 + kMinCacheBytes, 3000000000u)));
    fs->New(&spec);
    fs->Open(true);
    gIFS = fs;
    for (size_t i = 0; i < size; ++i) {
      const Row row = RowOf(i);
      Image transaction(kTransactionFile);
      transaction.Text(kOurRef, row.ref);
      transaction.Put(kTransDate, &row.date, 4);
      transaction.Put(kPeriod, &row.period, 2);
      transaction.Text(kType, "DI");
      transaction.Text(kNameCode, row.name);
      transaction.Text(kDescription, row.text);
      fs->File(kTransactionFile)->Write(transaction.bytes.data(), kWriteAllocate, false, 0, uint32_t(i + 1));
      Image line(kDetailFile);
      const uint32_t parent = uint32_t(i + 1);
      line.Put(kParentSeq, &parent, 4);
      line.Text(kAccount, row.account);
      line.Text(kLineDescription, row.lineText);
      fs->File(kDetailFile)->Write(line.bytes.data(), kWriteAllocate, false, 0, uint32_t(i + 1));
    }
  }
  ~EngineDocument() {
    gIFS = nullptr;
    fs->Close(false);
    fs->Dispose();
  }

  // One whole search; the slices' times in seconds, the found set's sequence numbers, and
  // the seconds spent in each phase (1 to 4) when asked.
  std::vector<double> Search(std::set<int64_t>* found, double* phases = nullptr) {
    CSelection* base = CSelection::New(kTransactionFile, "");
    base->AllRecords();
    Str255 typed;
    typed[0] = uint8_t(std::strlen(kTyped));
    std::memcpy(typed + 1, kTyped, typed[0]);
    FindState state(base, typed);
    CSelection* result = CSelection::New(kTransactionFile, "");
    std::vector<double> slices;
    for (bool more = true; more;) {
      const int16_t phase = state.phase == 0 ? 1 : state.phase;
      const auto start = Clock::now();
      more = FindProgressive(result, &state);
      slices.push_back(Since(start));
      if (phases && phase >= 1 && phase <= 4) phases[phase] += slices.back();
    }
    if (found) {
      found->clear();
      for (int32_t n = 0; n < result->RecordsInSelection(); ++n) {
        result->SeekToIndex(n);
        found->insert(int64_t(result->SequenceNumber()));
      }
    }
    result->Dispose();
    return slices;
  }

 private:
  // A record's fields as CLFile writes them: the image without its 16-byte header.
  struct Image {
    explicit Image(int16_t table) : schema(gSchema8.tables[table]) {
      const tFieldSchema& last = schema.fields[schema.fieldCount - 1];
      bytes.assign(size_t(last.offset + last.length - 16), 0);
    }
    void Put(int16_t field, const void* value, size_t size) {
      std::memcpy(bytes.data() + schema.fields[field].offset - 16, value, size);
    }
    // A P-string; a large text's first 256-byte piece.
    void Text(int16_t field, const std::string& text) {
      unsigned char* at = bytes.data() + schema.fields[field].offset - 16;
      at[0] = uint8_t(text.size());
      std::memcpy(at + 1, text.data(), text.size());
    }
    const tFileSchema& schema;
    std::vector<unsigned char> bytes;
  };
  CFileSys* fs = nullptr;
};

void Exec(sqlite3* db, const std::string& sql) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    std::fprintf(stderr, "sqlite: %s\n", message);
    sqlite3_free(message);
  }
}

class SQLiteTwin {
 public:
  explicit SQLiteTwin(size_t size) {
    const std::string path = Folder() + "/sqlite-" + std::to_string(size) + ".db";
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path + suffix);
    sqlite3_open(path.c_str(), &db);
    Exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA cache_size=-2000000");
    Exec(db, "CREATE TABLE t (seq INTEGER PRIMARY KEY, ourref TEXT COLLATE NOCASE, transdate INTEGER, "
             "period INTEGER, type TEXT COLLATE NOCASE, namecode TEXT COLLATE NOCASE, description TEXT)");
    Exec(db, "CREATE TABLE d (parent INTEGER, account TEXT COLLATE NOCASE, description TEXT)");
    Exec(db, "BEGIN");
    sqlite3_stmt* addTransaction = nullptr;
    sqlite3_stmt* addLine = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO t VALUES (?, ?, ?, ?, 'DI', ?, ?)", -1, &addTransaction, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO d VALUES (?, ?, ?)", -1, &addLine, nullptr);
    for (size_t i = 0; i < size; ++i) {
      const Row row = RowOf(i);
      sqlite3_bind_int64(addTransaction, 1, int64_t(i + 1));
      sqlite3_bind_text(addTransaction, 2, row.ref.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int64(addTransaction, 3, row.date);
      sqlite3_bind_int64(addTransaction, 4, row.period);
      sqlite3_bind_text(addTransaction, 5, row.name.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(addTransaction, 6, row.text.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_step(addTransaction);
      sqlite3_reset(addTransaction);
      sqlite3_bind_int64(addLine, 1, int64_t(i + 1));
      sqlite3_bind_text(addLine, 2, row.account.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(addLine, 3, row.lineText.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_step(addLine);
      sqlite3_reset(addLine);
    }
    sqlite3_finalize(addTransaction);
    sqlite3_finalize(addLine);
    Exec(db, "COMMIT");
    // The indexes the engine's fields carry.
    Exec(db, "CREATE INDEX t_ourref ON t(ourref); CREATE INDEX t_date ON t(transdate); "
             "CREATE INDEX t_period ON t(period); CREATE INDEX t_type ON t(type); "
             "CREATE INDEX t_name ON t(namecode); CREATE INDEX d_parent ON d(parent); "
             "CREATE INDEX d_account ON d(account); ANALYZE");
  }
  ~SQLiteTwin() { sqlite3_close(db); }

  double Search(std::set<int64_t>* found) {
    const std::string typed = kTyped;
    const std::string query =
        "SELECT seq FROM t WHERE ourref LIKE '" + typed + "%' OR namecode LIKE '" + typed + "%' OR type = '" + typed +
        "' UNION SELECT parent FROM d WHERE account LIKE '" + typed + "-%'" +
        " UNION SELECT seq FROM t WHERE ourref LIKE '%" + typed + "%' OR namecode LIKE '%" + typed +
        "%' OR type LIKE '%" + typed + "%' OR description LIKE '%" + typed + "%'" +
        " UNION SELECT parent FROM d WHERE account LIKE '%" + typed + "%' OR description LIKE '%" + typed + "%'";
    std::vector<int64_t> rows;
    const auto start = Clock::now();
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, query.c_str(), -1, &statement, nullptr);
    while (sqlite3_step(statement) == SQLITE_ROW) rows.push_back(sqlite3_column_int64(statement, 0));
    sqlite3_finalize(statement);
    const double seconds = Since(start);
    if (found) found->insert(rows.begin(), rows.end());
    return seconds;
  }

 private:
  sqlite3* db = nullptr;
};

struct SizeResult {
  size_t size = 0;
  double engine = 0, first = 0, longest = 0, sqlite = 0, peakMB = 0;
  double phases[5] = {};  // one search's seconds in each phase
  size_t slices = 0, found = 0;
  bool same = true;
};
std::vector<SizeResult> gResults;

double PeakMB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_maxrss) / 1024;
}

void BM_SearchAsYouType(benchmark::State& state) {
  const size_t size = size_t(state.range(0));
  for (auto _ : state) {
    SizeResult result;
    result.size = size;
    const std::set<int64_t> expected = Expected(size);
    {
      EngineDocument engine(size);
      std::set<int64_t> found;
      engine.Search(&found, result.phases);  // warm
      result.same = found == expected;
      result.found = found.size();
      std::vector<double> totals, firsts, longest;
      for (int k = 0; k < gRepeats; ++k) {
        const std::vector<double> slices = engine.Search(nullptr);
        double total = 0;
        for (double s : slices) total += s;
        totals.push_back(total);
        firsts.push_back(slices.front());
        longest.push_back(*std::max_element(slices.begin(), slices.end()));
        result.slices = slices.size();
      }
      result.engine = Median(totals);
      result.first = Median(firsts);
      result.longest = Median(longest);
    }
    {
      SQLiteTwin twin(size);
      std::set<int64_t> found;
      twin.Search(&found);
      result.same = result.same && found == expected;
      std::vector<double> times;
      for (int k = 0; k < gRepeats; ++k) times.push_back(twin.Search(nullptr));
      result.sqlite = Median(times);
    }
    result.peakMB = PeakMB();
    state.SetIterationTime(result.engine);
    gResults.push_back(result);
    if (!result.same) state.SkipWithError("the engine, SQLite and the bench's own answer differ");
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (const char* sizes = std::getenv("QS_PROGRESSIVE_BENCH_SIZES")) {
    gSizes.clear();
    std::stringstream list(sizes);
    for (std::string item; std::getline(list, item, ',');) gSizes.push_back(std::strtoull(item.c_str(), nullptr, 10));
  }
  if (const char* repeats = std::getenv("QS_PROGRESSIVE_BENCH_REPEATS")) gRepeats = std::max(1, std::atoi(repeats));
  ischema(gSchema8);
  gPeriods.IPeriods(nullptr);  // no periods: a typed text is never a period's name
  for (size_t size : gSizes)
    benchmark::RegisterBenchmark("BM_SearchAsYouType", BM_SearchAsYouType)
        ->Arg(int64_t(size))
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("\nsearch-as-you-type for \"%s\", medians of %d runs (ms); ratio engine / SQLite, below 1 the "
              "engine is faster\n",
              kTyped, gRepeats);
  std::printf("%10s%10s%12s%12s%12s%8s%12s%8s%10s%6s\n", "records", "found", "engine", "first", "longest",
              "slices", "SQLite", "ratio", "peak MB", "same");
  for (const SizeResult& r : gResults)
    std::printf("%10zu%10zu%12.1f%12.1f%12.1f%8zu%12.1f%8.2f%10.0f%6s\n", r.size, r.found, r.engine * 1000,
                r.first * 1000, r.longest * 1000, r.slices, r.sqlite * 1000, r.sqlite > 0 ? r.engine / r.sqlite : 0,
                r.peakMB, r.same ? "yes" : "NO");
  std::printf("\nms in each phase (the first, unwarmed search): quick fields, lines' fields, full text, lines' "
              "full text\n");
  for (const SizeResult& r : gResults)
    std::printf("%10zu%12.1f%12.1f%12.1f%12.1f\n", r.size, r.phases[1] * 1000, r.phases[2] * 1000,
                r.phases[3] * 1000, r.phases[4] * 1000);
  std::filesystem::remove_all(Folder());
  return 0;
}
