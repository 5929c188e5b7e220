// The document database engine against SQLite on the same work: N transactions of the
// current schema stored with all their indexes in one go and made durable, then key look-ups
// by reference with the whole record read, then a full scan reading every record. SQLite gets
// a table with a column per field, an index on every field the engine indexes, one
// transaction, and the same cache budget. The two sides are compared at like durability:
// the engine with its session journal (the insert is one journalled operation, durable once
// the journal is flushed) against SQLite in WAL with synchronous=NORMAL, and the engine
// without a journal (durable once the document is flushed) against SQLite with
// journal_mode=OFF. SQLite's look-ups and scan run in one read transaction. Both sides run in
// each repetition, their answers checked against each other; the medians and the ratios are
// printed at the end (engine time / SQLite time: below 1 the engine is faster).
// QS_DATABASE_BENCH_MAX caps N (default a million). The engine's journal holds every record
// at its full length until a save: a run the temporary folder's free disk could not hold is
// refused with a message, and the journal's and WAL's sizes are shown beside the times.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "database/btree.h"
#include "database/filesys.h"
#include "database/session.h"
#include "database/tablefile.h"
#include "foundation/files/filespec.h"
#include "foundation/files/magicfolders.h"
#include "foundation/text/numformat.h"
#include "schema/schema.h"

namespace {

constexpr int16_t kTable = kTransactionFile;
constexpr int16_t kOurRef = 4;
constexpr int16_t kChecked = 5;  // a date field, summed by both sides to check their answers
constexpr size_t kLookups = 20000;

using Clock = std::chrono::steady_clock;

// "engine insert, journal" and the like → N → the seconds of every repetition.
std::map<std::string, std::map<int64_t, std::vector<double>>> gSeconds;

const tFileSchema& Table() { return gSchema8.tables[kTable]; }

uint32_t FieldsLength() {
  uint32_t length = 0;
  for (int16_t f = 0; f < Table().fieldCount; ++f) length += Table().fields[f].length;
  return length - kRecordHeaderSize;
}

std::string Ref(uint32_t n) {
  char text[16];
  std::snprintf(text, sizeof text, "INV%07u", n);
  return text;
}

void PutText(std::vector<unsigned char>& fields, int16_t f, const std::string& text) {
  const tFieldSchema& field = Table().fields[f];
  unsigned char* at = fields.data() + field.offset - kRecordHeaderSize;
  size_t n = std::min<size_t>(text.size(), std::min<size_t>(field.length, 256) - 1);
  at[0] = uint8_t(n);
  std::memcpy(at + 1, text.data(), n);
}

template <class T>
void Put(std::vector<unsigned char>& fields, int16_t f, T value) {
  std::memcpy(fields.data() + Table().fields[f].offset - kRecordHeaderSize, &value, sizeof value);
}

// A transaction as a small business has them: a unique reference, one of a few types, a
// customer of a thousand, a date and period, amounts and a description; other fields empty.
std::vector<std::vector<unsigned char>> MakeTransactions(uint32_t count) {
  static const char* const kTypes[] = {"DI", "CR", "CP", "DC", "JN", "QU", "SO"};
  std::mt19937 random(42);
  std::vector<std::vector<unsigned char>> records;
  records.reserve(count);
  for (uint32_t n = 0; n < count; ++n) {
    std::vector<unsigned char> fields(FieldsLength(), 0);
    for (int16_t f = 4; f < Table().fieldCount; ++f) {
      const tFieldSchema& field = Table().fields[f];
      if (field.name[0] > 0 && field.name[1] == '#') continue;
      switch (f) {
        case kOurRef: PutText(fields, f, Ref(n)); continue;
        case 5: case 6: Put(fields, f, uint32_t(3800000000u + random() % 40000000)); continue;
        case 8: Put(fields, f, int16_t(random() % 24)); continue;
        case 9: PutText(fields, f, kTypes[random() % 7]); continue;
        case 11: PutText(fields, f, "CUST" + std::to_string(random() % 1000)); continue;
        case 18: PutText(fields, f, random() % 4 ? "P" : "U"); continue;
        default: break;
      }
      if (random() % 4 != 0) continue;  // most other fields stay empty
      switch (field.type) {
        case kDecimal: {
          int48 money{0, uint32_t(random() % 10000000)};
          Put(fields, f, money);
          break;
        }
        case kString: PutText(fields, f, "Goods and services " + std::to_string(random() % 5000)); break;
        case kLong: Put(fields, f, int32_t(random() % 100000)); break;
        case kDouble: Put(fields, f, double(random() % 100000) / 100); break;
        default: break;
      }
    }
    records.push_back(std::move(fields));
  }
  return records;
}

std::string Folder() {
  static std::string folder = [] {
    std::string path = std::filesystem::temp_directory_path() / ("qs-database-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(path);
    return path;
  }();
  return folder;
}

double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// ---- The engine -------------------------------------------------------------------------

// The cache both sides get: the whole document, as the opener sizes the engine's.
uint64_t CacheBytes(size_t records) {
  return std::min<uint64_t>(uint64_t(records) * 1500 + kMinCacheBytes, 3000000000u);
}

struct EngineRun {
  double insert = 0, lookup = 0, scan = 0;
  double durable = 0;  // of the insert: making it durable (the journal or document flush, the commit)
  uint64_t logBytes = 0;  // the engine's journal or SQLite's WAL once the insert is durable
  uint64_t lookupSum = 0, scanSum = 0;  // of the checked field, the same on both sides
};

uint32_t CheckedValue(const unsigned char* fields) {
  uint32_t value;
  std::memcpy(&value, fields + Table().fields[kChecked].offset - kRecordHeaderSize, 4);
  return value;
}

// The session journal of the engine's document, begun and ended as the shell does.
class JournalOn {
 public:
  JournalOn(CFileSys* fs, const std::string& path) {
    gDocLocation.Specify(path.c_str());
    gSessionShell = SessionShellHooks();
    gSessionShell.sessionRefNum = [] { return uint32_t(0xDA7A); };
    session = new CSession;
    session->ISession(fs);
    gSession = session;
    if (!session->SessionBegin()) std::fprintf(stderr, "the journal could not be begun\n");
  }
  ~JournalOn() {
    std::string journal = std::filesystem::path(Folder()) / CSession::JournalName();
    session->SessionEnd();
    session->Dispose();
    gSession = nullptr;
    gTableFileJournal = nullptr;
    gSessionShell = SessionShellHooks();
    std::filesystem::remove(journal);
  }

 private:
  CSession* session = nullptr;
};

EngineRun RunEngine(const std::vector<std::vector<unsigned char>>& records, bool journal) {
  EngineRun run;
  std::string path = Folder() + "/engine.qsd";
  std::filesystem::remove(path);
  CFileSpec spec;
  spec.Specify(path.c_str());
  auto* fs = new CFileSys;
  // The opener passes the document's length; the whole document fits the cache.
  fs->IFileSys(&gSchema8, true, uint32_t(CacheBytes(records.size())));
  fs->New(&spec);
  fs->Open(true);
  CLFile* table = fs->File(kTable);
  std::unique_ptr<JournalOn> session;
  if (journal) session = std::make_unique<JournalOn>(fs, path);
  auto start = Clock::now();
  if (journal) {
    // One operation, as SQLite's one transaction: durable when its end flushes the journal.
    tDBTransRef operation = CSession::SessionBeginTransaction(25);
    for (const auto& fields : records) table->Write(fields.data(), kWriteAllocate, false, 0, 0);
    auto flush = Clock::now();
    CSession::SessionEndTransaction(operation);
    run.durable = Since(flush);
    std::error_code ignored;
    run.logBytes = std::filesystem::file_size(std::filesystem::path(Folder()) / CSession::JournalName(), ignored);
  } else {
    for (const auto& fields : records) table->Write(fields.data(), kWriteAllocate, false, 0, 0);
    auto flush = Clock::now();
    fs->VClose();
    run.durable = Since(flush);
  }
  run.insert = Since(start);

  CKey* refs = table->Key(int16_t(Table().fields[kOurRef].keyNumber));
  std::vector<unsigned char> fields(FieldsLength());
  std::mt19937 random(7);
  start = Clock::now();
  for (size_t i = 0; i < kLookups; ++i) {
    std::string ref = Ref(uint32_t(random() % records.size()));
    unsigned char key[16];
    key[0] = uint8_t(ref.size());
    std::memcpy(key + 1, ref.data(), ref.size());
    tPRec address = 0;
    refs->Find(key, &address);
    table->Seek(address);
    table->Read(fields.data());
    run.lookupSum += CheckedValue(fields.data());
  }
  run.lookup = Since(start);

  CKey* slots = table->Key(0);
  start = Clock::now();
  tPRec address = 0;
  uint64_t seen = 0;
  for (slots->First(&address); address != 0; slots->Next(&address)) {
    table->Seek(address);
    table->Read(fields.data());
    run.scanSum += CheckedValue(fields.data());
    ++seen;
  }
  run.scan = Since(start);
  if (seen != records.size()) std::fprintf(stderr, "engine scan saw %llu of %zu\n", (unsigned long long)seen, records.size());
  session.reset();
  fs->Close(true);
  fs->Dispose();
  std::filesystem::remove(path);
  return run;
}

// ---- SQLite -----------------------------------------------------------------------------

void Exec(sqlite3* db, const std::string& sql) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    std::fprintf(stderr, "sqlite: %s\n", message);
    sqlite3_free(message);
  }
}

bool Stored(const tFieldSchema& field) {
  return !(field.name[0] > 0 && field.name[1] == '#') && field.type != kBinary;
}

std::string Column(int16_t f) { return "f" + std::to_string(f); }

// Binds fields 4 on, each in its natural SQL type; empty values as NULL as the engine leaves
// them out.
void BindRecord(sqlite3_stmt* insert, const std::vector<unsigned char>& fields, int64_t slot, int64_t seq) {
  sqlite3_bind_int64(insert, 1, slot);
  sqlite3_bind_int64(insert, 2, seq);
  int column = 3;
  for (int16_t f = 4; f < Table().fieldCount; ++f) {
    const tFieldSchema& field = Table().fields[f];
    if (!Stored(field)) continue;
    const unsigned char* at = fields.data() + field.offset - kRecordHeaderSize;
    switch (field.type) {
      case kString:
        if (at[0] == 0) sqlite3_bind_null(insert, column);
        else sqlite3_bind_text(insert, column, reinterpret_cast<const char*>(at + 1), at[0], SQLITE_STATIC);
        break;
      case kDouble: {
        double x;
        std::memcpy(&x, at, 8);
        if (x == 0) sqlite3_bind_null(insert, column); else sqlite3_bind_double(insert, column, x);
        break;
      }
      case kDecimal: {
        int48 m;
        std::memcpy(&m, at, 6);
        int64_t cents = int64_t(m.high) * 4294967296LL + m.low;
        if (cents == 0) sqlite3_bind_null(insert, column); else sqlite3_bind_int64(insert, column, cents);
        break;
      }
      default: {
        int64_t v = 0;
        std::memcpy(&v, at, std::min<size_t>(field.length, 8));
        if (v == 0) sqlite3_bind_null(insert, column); else sqlite3_bind_int64(insert, column, v);
      }
    }
    ++column;
  }
}

EngineRun RunSQLite(const std::vector<std::vector<unsigned char>>& records, bool journal) {
  EngineRun run;
  std::string path = Folder() + "/sqlite.db";
  for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path + suffix);
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  if (journal) {
    Exec(db, "PRAGMA journal_mode=WAL");
    Exec(db, "PRAGMA synchronous=NORMAL");
  } else {
    Exec(db, "PRAGMA journal_mode=OFF");
  }
  Exec(db, "PRAGMA cache_size=-" + std::to_string(CacheBytes(records.size()) / 1024));
  std::string create = "CREATE TABLE t (slot INTEGER, seq INTEGER";
  std::string insertSql = "INSERT INTO t VALUES (?, ?";
  int checkedColumn = 2;
  for (int16_t f = 4; f < Table().fieldCount; ++f) {
    if (!Stored(Table().fields[f])) continue;
    if (f < kChecked) ++checkedColumn;
    create += ", " + Column(f);
    insertSql += ", ?";
  }
  Exec(db, create + ")");
  Exec(db, "CREATE UNIQUE INDEX i0 ON t(slot)");
  Exec(db, "CREATE INDEX i1 ON t(seq)");
  for (int16_t f = 4; f < Table().fieldCount; ++f)
    if (Table().fields[f].flags & kFieldIndexed) Exec(db, "CREATE INDEX i" + Column(f) + " ON t(" + Column(f) + ")");
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, (insertSql + ")").c_str(), -1, &insert, nullptr);
  auto start = Clock::now();
  Exec(db, "BEGIN");
  int64_t n = 0;
  for (const auto& fields : records) {
    BindRecord(insert, fields, n, n + 2);
    sqlite3_step(insert);
    sqlite3_reset(insert);
    ++n;
  }
  auto commit = Clock::now();
  Exec(db, "COMMIT");
  run.durable = Since(commit);
  run.insert = Since(start);
  std::error_code ignored;
  if (journal) run.logBytes = std::filesystem::file_size(path + "-wal", ignored);
  sqlite3_finalize(insert);

  // Every column read, as the engine reads the whole record.
  uint64_t read = 0;
  auto readRow = [&](sqlite3_stmt* row) {
    int columns = sqlite3_column_count(row);
    for (int c = 0; c < columns; ++c) {
      switch (sqlite3_column_type(row, c)) {
        case SQLITE_TEXT: read += uint64_t(sqlite3_column_bytes(row, c)); break;
        case SQLITE_INTEGER: read += uint64_t(sqlite3_column_int64(row, c)); break;
        case SQLITE_FLOAT: read += uint64_t(sqlite3_column_double(row, c)); break;
        default: break;
      }
    }
    return uint64_t(sqlite3_column_int64(row, checkedColumn));
  };
  benchmark::DoNotOptimize(read);
  sqlite3_stmt* find = nullptr;
  sqlite3_prepare_v2(db, ("SELECT * FROM t WHERE " + Column(kOurRef) + " = ?").c_str(), -1, &find, nullptr);
  std::mt19937 random(7);
  start = Clock::now();
  Exec(db, "BEGIN");
  for (size_t i = 0; i < kLookups; ++i) {
    std::string ref = Ref(uint32_t(random() % records.size()));
    sqlite3_bind_text(find, 1, ref.data(), int(ref.size()), SQLITE_TRANSIENT);
    while (sqlite3_step(find) == SQLITE_ROW) run.lookupSum += readRow(find);
    sqlite3_reset(find);
  }
  run.lookup = Since(start);
  sqlite3_finalize(find);
  sqlite3_stmt* scan = nullptr;
  sqlite3_prepare_v2(db, "SELECT * FROM t", -1, &scan, nullptr);
  start = Clock::now();
  while (sqlite3_step(scan) == SQLITE_ROW) run.scanSum += readRow(scan);
  run.scan = Since(start);
  Exec(db, "COMMIT");
  sqlite3_finalize(scan);
  sqlite3_close(db);
  for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path + suffix);
  return run;
}

// ---- The benchmarks ---------------------------------------------------------------------

const char* const kOperations[] = {"insert", "lookup", "scan"};
size_t gMaxRecords = 1000000;

// One repetition: both sides on the same records at like durability, their answers compared.
void BM_EngineAndSQLite(benchmark::State& state) {
  ischema(gSchema8);
  uint32_t count = uint32_t(state.range(0));
  bool journal = state.range(1) != 0;
  if (count > gMaxRecords) {
    state.SkipWithError("above QS_DATABASE_BENCH_MAX");
    for (auto _ : state) {}
    return;
  }
  // The engine's journal keeps every record whole (the record length) until a save, and the
  // insert is one operation: its journal alone takes N record lengths. A run that would leave
  // the temporary folder's disk short is refused rather than begun.
  uint64_t logged = journal ? uint64_t(count) * (FieldsLength() + 64) : 0;
  uint64_t needed = logged + uint64_t(count) * 3000 + (uint64_t(4) << 30);  // both documents and a margin
  std::error_code error;
  std::filesystem::space_info space = std::filesystem::space(Folder(), error);
  if (error || space.available < needed) {
    static std::string message;  // the benchmark keeps the pointer
    message = "too little free disk for the journal and documents: " + std::to_string(needed >> 20) + " MB needed";
    state.SkipWithError(message.c_str());
    for (auto _ : state) {}
    return;
  }
  auto records = MakeTransactions(count);
  EngineRun engine, sqlite;
  for (auto _ : state) {
    engine = RunEngine(records, journal);
    sqlite = RunSQLite(records, journal);
    state.SetIterationTime(engine.insert + engine.lookup + engine.scan);
  }
  if (engine.lookupSum != sqlite.lookupSum || engine.scanSum != sqlite.scanSum)
    state.SkipWithError("the engine and SQLite read different values");
  state.counters["insert_s"] = engine.insert;
  state.counters["durable_s"] = engine.durable;
  state.counters["lookup_us"] = engine.lookup / kLookups * 1e6;
  state.counters["scan_s"] = engine.scan;
  if (journal) {
    state.counters["journal_MB"] = double(engine.logBytes) / 1e6;
    state.counters["sqlite_wal_MB"] = double(sqlite.logBytes) / 1e6;
  }
  std::string mode = journal ? ", journal" : ", no journal";
  auto keep = [&](const char* side, const char* op, double seconds) {
    gSeconds[std::string(side) + " " + op + mode][count].push_back(seconds);
  };
  keep("engine", "insert", engine.insert);
  keep("engine", "lookup", engine.lookup);
  keep("engine", "scan", engine.scan);
  keep("sqlite", "insert", sqlite.insert);
  keep("sqlite", "lookup", sqlite.lookup);
  keep("sqlite", "scan", sqlite.scan);
}
// The engine with its journal against WAL + NORMAL (1), without against journal_mode=OFF (0).
BENCHMARK(BM_EngineAndSQLite)
    ->ArgNames({"records", "journal"})
    ->ArgsProduct({{10000, 100000, 1000000}, {1, 0}})
    ->Iterations(1)
    ->Repetitions(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (const char* most = std::getenv("QS_DATABASE_BENCH_MAX")) gMaxRecords = std::strtoull(most, nullptr, 10);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("\nmedian seconds of each side and engine time / SQLite time (below 1: the engine is faster)\n");
  std::printf("%-8s%-12s%-11s%14s%14s%8s%6s\n", "op", "durability", "N", "engine s", "SQLite s", "ratio", "reps");
  for (const char* mode : {", journal", ", no journal"}) {
    for (const char* op : kOperations) {
      std::string key = std::string(op) + mode;
      for (auto& [count, times] : gSeconds["engine " + key]) {
        double engine = Median(times), sqlite = Median(gSeconds["sqlite " + key][count]);
        std::printf("%-8s%-12s%-11lld%14.5f%14.5f%8.2f%6zu\n", op, mode + 2, (long long)count, engine, sqlite,
                    sqlite > 0 ? engine / sqlite : 0, times.size());
      }
    }
  }
  std::filesystem::remove_all(Folder());
  return 0;
}
