// Recurring transactions and reminders at size, each beside SQLite doing the same rows'
// work in the same run.
//
// BM_RecurringPass: one pass of CreateRecurringTrans making 5,000 copies of a 3-line sales
// invoice (two sales lines and the receivables line added to each copy) from 1, 100 or
// 5,000 daily schedules, with the session journal on; beside it SQLite copies the same
// rows with INSERT ... SELECT into tables of the same record size and the same indexes
// (transactions: Slot, SequenceNumber, OurRef, TransDate, EnterDate, Period, Type,
// NameCode, Status, SecurityLevel; lines: Slot, ParentSeq, Account, StockCode, Statement,
// JobCode, SecurityLevel) and advances the schedules, in one transaction, WAL with
// synchronous NORMAL (the pairing the database bench gives the engine with its journal).
//
// BM_RecalcMessages: the advance of 10^5 weekly reminders due yesterday, as a save runs it
// (one operation of the journal), beside SQLite's UPDATE of the same rows (NextDate
// indexed) in one transaction.
//
// Counters: engine_ms and sqlite_ms, each side's fastest of the runs (the machine is
// shared); copies or reminders per second over all runs (items); peak_MB (VmHWM).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>

#include "../tests/support/tempfolder.h"
#include "app/document/document.h"
#include "app/document/globals.h"
#include "app/document/sessionstate.h"
#include "app/document/startup.h"
#include "database/selection.h"
#include "database/session.h"
#include "foundation/text/pstring.h"
#include "model/ledgers/periods.h"
#include "model/records/recordqueries.h"
#include "model/business/servicerecords.h"
#include "platform/clock.h"
#include "posting/bookgenerator.h"
#include "posting/engine/posting.h"
#include "posting/reminders/recurrence.h"
#include "posting/reminders/recurring.h"
#include "posting/recurringbook.h"
#include "schema/schema.h"

namespace {

constexpr int32_t kCopies = 5000;
constexpr int32_t kReminders = 100000;
constexpr int64_t kDay = 86400;

qs_test::TempFolder& Folder() {
  static qs_test::TempFolder folder{"recurrence-bench"};
  return folder;
}

platform::TestClock& Clock() {
  static platform::TestClock clock;
  return clock;
}
tDate Today() { return qs_test::Day(20, 3, 2024); }

double Megabytes(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field, 0) == 0) return std::stod(line.substr(std::string(field).size())) / 1024;
  return 0;
}
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

void Exec(sqlite3* db, const std::string& sql) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    std::fprintf(stderr, "sqlite: %s\n", message);
    sqlite3_free(message);
  }
}

// A new SQLite twin in WAL mode at the path, made empty.
sqlite3* NewTwin(const std::string& path) {
  std::filesystem::remove(path);
  std::filesystem::remove(path + "-wal");
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  Exec(db, "PRAGMA journal_mode=WAL");
  return db;
}

// A fresh copy of the pristine document at path, opened with its journal; false when it
// did not open.
bool OpenRunCopy(const std::string& pristine, const std::string& path) {
  for (const auto& entry : std::filesystem::directory_iterator(Folder().Root()))
    if (entry.path().extension() == ".sess") std::filesystem::remove(entry.path());
  std::filesystem::copy_file(pristine, path, std::filesystem::copy_options::overwrite_existing);
  gGlobals.app.useSessionFile = true;
  return OpenDocumentFile(path) == noErr;
}

void Prepare() {
  ischema(gSchema8);
  InstallSessionHooks();
  InstallPostingHooks();
  qs_test::SetClockToday(Clock(), Today());
  platform::SetClock(&Clock());
}

// A closed document with `schedules` daily schedules of one invoice template each, due
// together kCopies times; made once per count.
std::string RecurringDocument(int32_t schedules) {
  static std::map<int32_t, std::string> made;
  if (auto found = made.find(schedules); found != made.end()) return found->second;
  const std::string path = Folder().Path("Recurring-" + std::to_string(schedules) + ".quillstack");
  gGlobals.app.useSessionFile = false;
  if (CreateDocumentFile(path) != noErr) return {};
  gPeriods.Data()->OpenCount = 15;
  CSession::WriteGlobals(kPeriodsArea);
  qs_test::BookOptions options;
  options.transactions = 0;
  options.names = 10;
  qs_test::GenerateBook(options);
  const int32_t each = kCopies / schedules;
  for (int32_t s = 0; s < schedules; ++s) {
    const uint32_t invoice = qs_test::AddTemplate("DI", "INV" + std::to_string(s), "D" + std::to_string(s % 10),
                                                  Today() - tDate(each * kDay), {{"4000-", 0, 60}, {"4500-", 0, 40}});
    qs_test::AddSchedule(invoice, qs_test::EveryDays(1), Today() - tDate((each - 1) * kDay));
  }
  if (SaveOpenDocument() != noErr || CloseOpenDocument() != noErr) return {};
  return made[schedules] = path;
}

// The SQLite twin: the same tables' rows (the fields that hold something), the templates,
// their lines and schedules, and the days to copy on.
std::string RecurringTwin(int32_t schedules) {
  const std::string path = Folder().Path("Recurring-" + std::to_string(schedules) + ".sqlite");
  sqlite3* db = NewTwin(path);
  Exec(db,
       "CREATE TABLE trans(slot INTEGER PRIMARY KEY, seq INTEGER UNIQUE, ourRef TEXT, transDate INTEGER, "
       "enterDate INTEGER, period INTEGER, type TEXT, nameCode TEXT, status TEXT, securityLevel INTEGER, "
       "dueDate INTEGER, gross REAL, recurring INTEGER, description TEXT)");
  Exec(db,
       "CREATE TABLE detail(slot INTEGER PRIMARY KEY, parentSeq INTEGER, sort INTEGER, account TEXT, "
       "stockCode TEXT, statement INTEGER, jobCode TEXT, securityLevel INTEGER, debit REAL, credit REAL, "
       "period INTEGER, description TEXT)");
  Exec(db, "CREATE TABLE schedule(seq INTEGER PRIMARY KEY, ref INTEGER, startDate INTEGER, nextDate INTEGER)");
  Exec(db, "CREATE TABLE days(n INTEGER PRIMARY KEY)");
  for (const char* index :
       {"trans(ourRef)", "trans(transDate)", "trans(enterDate)", "trans(period)", "trans(type)", "trans(nameCode)",
        "trans(status)", "trans(securityLevel)", "detail(parentSeq)", "detail(account)", "detail(stockCode)",
        "detail(statement)", "detail(jobCode)", "detail(securityLevel)", "schedule(nextDate)"}) {
    static int n = 0;
    Exec(db, "CREATE INDEX i" + std::to_string(++n) + " ON " + index);
  }
  Exec(db, "BEGIN");
  const int32_t each = kCopies / schedules;
  const int64_t start = int64_t(Today()) - (each - 1) * kDay;
  for (int32_t s = 1; s <= schedules; ++s) {
    const std::string seq = std::to_string(s);
    Exec(db, "INSERT INTO trans VALUES(NULL, " + seq + ", 'INV" + seq + "', " + std::to_string(start - kDay) +
                 ", 0, 100, 'DI', 'D1', 'U', 0, 0, 100, 1, 'DI INV" + seq + "')");
    for (const char* line : {"'1100-', 100, 0", "'4000-', 0, 60", "'4500-', 0, 40"})
      Exec(db, "INSERT INTO detail VALUES(NULL, " + seq + ", 1, " + line + ", '', 0, '', 0, 100, 'Sales')");
    Exec(db, "INSERT INTO schedule VALUES(" + seq + ", " + seq + ", " + std::to_string(start) + ", " +
                 std::to_string(start) + ")");
  }
  for (int32_t n = 0; n < each; ++n) Exec(db, "INSERT INTO days VALUES(" + std::to_string(n) + ")");
  Exec(db, "COMMIT");
  sqlite3_close(db);
  return path;
}

// SQLite's share of a pass: each template copied once a day, its lines with it, and the
// schedules moved on, in one transaction.
void TwinPass(sqlite3* db, int32_t schedules) {
  const int32_t each = kCopies / schedules;
  const std::string base = "(SELECT max(seq) FROM trans)";
  Exec(db, "BEGIN");
  Exec(db, "CREATE TEMP TABLE made AS SELECT t.seq AS template, d.n AS n, " + base +
               " + (t.seq - 1) * " + std::to_string(each) + " + d.n + 1 AS seq FROM trans t, days d WHERE t.recurring = 1");
  Exec(db,
       "INSERT INTO trans(seq, ourRef, transDate, enterDate, period, type, nameCode, status, securityLevel, dueDate, "
       "gross, recurring, description) SELECT m.seq, printf('%06d', m.seq), s.startDate + m.n * 86400, 0, t.period, 'DII', "
       "t.nameCode, 'U', 0, s.startDate + m.n * 86400, t.gross, m.n = " + std::to_string(each - 1) +
           ", t.description FROM made m JOIN trans t ON t.seq = m.template JOIN schedule s ON s.ref = m.template");
  Exec(db,
       "INSERT INTO detail(parentSeq, sort, account, stockCode, statement, jobCode, securityLevel, debit, credit, "
       "period, description) SELECT m.seq, l.sort, l.account, l.stockCode, 0, l.jobCode, 0, l.debit, l.credit, "
       "l.period, l.description FROM made m JOIN detail l ON l.parentSeq = m.template");
  Exec(db, "UPDATE trans SET recurring = 0 WHERE seq IN (SELECT template FROM made)");
  Exec(db, "UPDATE schedule SET startDate = startDate + " + std::to_string(each) + " * 86400, nextDate = startDate + " +
               std::to_string(each) + " * 86400, ref = ref");
  Exec(db, "DROP TABLE made");
  Exec(db, "COMMIT");
}

double Milliseconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

// Argument: schedules (5,000 copies between them).
void BM_RecurringPass(benchmark::State& state) {
  Prepare();
  const int32_t schedules = int32_t(state.range(0));
  const std::string pristine = RecurringDocument(schedules);
  if (pristine.empty()) {
    state.SkipWithError("the document could not be made");
    return;
  }
  const std::string path = Folder().Path("Run.quillstack");
  // Each side's fastest run: the machine is shared, and the least disturbed run is the
  // one that measures the work.
  double peak = 0, engine = 1e9, twin = 1e9;
  int32_t made = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Opened before anything is due, so that the open's own pass has nothing to make.
    qs_test::SetClockToday(Clock(), Today() - tDate(kCopies * kDay));
    if (!OpenRunCopy(pristine, path)) {
      state.SkipWithError("the document could not be opened");
      return;
    }
    qs_test::SetClockToday(Clock(), Today());
    const std::string twinPath = RecurringTwin(schedules);
    ResetPeak();
    state.ResumeTiming();

    auto began = std::chrono::steady_clock::now();
    made = CreateRecurringTrans(0, false);
    engine = std::min(engine, Milliseconds(began));

    state.PauseTiming();
    peak = std::max(peak, Megabytes("VmHWM:"));
    sqlite3* db = nullptr;
    sqlite3_open(twinPath.c_str(), &db);
    Exec(db, "PRAGMA synchronous=NORMAL");
    began = std::chrono::steady_clock::now();
    TwinPass(db, schedules);
    twin = std::min(twin, Milliseconds(began));
    sqlite3_close(db);
    if (DiscardOpenDocument() != noErr || made != kCopies) {
      state.SkipWithError("the pass did not make every copy");
      return;
    }
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kCopies);
  state.counters["engine_ms"] = engine;
  state.counters["sqlite_ms"] = twin;
  state.counters["peak_MB"] = peak;
}
BENCHMARK(BM_RecurringPass)->ArgName("schedules")->Arg(1)->Arg(100)->Arg(5000)->Unit(benchmark::kMillisecond)
    ->UseRealTime()->Iterations(7);

std::string RemindersDocument() {
  static std::string made;
  if (!made.empty()) return made;
  const std::string path = Folder().Path("Reminders.quillstack");
  gGlobals.app.useSessionFile = false;
  if (CreateDocumentFile(path) != noErr) return {};
  CSelection* messages = CSelection::New(kMessageFile, "");
  auto* message = new CMessage;
  message->IRecord(messages);
  tRecurrenceRec weekly = qs_test::EveryDays(7);
  Str255 text;
  StdToP("Call the bank about the overdraft", text);
  for (int32_t n = 0; n < kReminders; ++n) {
    message->New();
    message->WDescription(weekly);
    message->WStartDate(Today() - kDay);
    message->WNextDate(Today() - kDay);
    message->WMessage(text);
    message->Write();
  }
  message->Dispose();
  messages->Dispose();
  // Saved as made: the save's own advance would move them on already.
  auto advance = std::exchange(gStartupHooks.recalcMessages, nullptr);
  const bool saved = SaveOpenDocument() == noErr && CloseOpenDocument() == noErr;
  gStartupHooks.recalcMessages = advance;
  if (!saved) return {};
  return made = path;
}

std::string RemindersTwin() {
  const std::string path = Folder().Path("Reminders.sqlite");
  sqlite3* db = NewTwin(path);
  Exec(db,
       "CREATE TABLE message(slot INTEGER PRIMARY KEY, seq INTEGER UNIQUE, startDate INTEGER, nextDate INTEGER, "
       "keep INTEGER, ref INTEGER, day INTEGER, kill INTEGER, type INTEGER, text TEXT, userText TEXT)");
  Exec(db, "CREATE INDEX next ON message(nextDate)");
  Exec(db, "BEGIN");
  const std::string due = std::to_string(int64_t(Today()) - kDay);
  Exec(db, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(kReminders) +
               ") INSERT INTO message SELECT NULL, i, " + due + ", " + due +
               ", 0, 0, 7, 0, 0, 'Call the bank about the overdraft', NULL FROM n");
  Exec(db, "COMMIT");
  sqlite3_close(db);
  return path;
}

void BM_RecalcMessages(benchmark::State& state) {
  Prepare();
  const std::string pristine = RemindersDocument();
  if (pristine.empty()) {
    state.SkipWithError("the document could not be made");
    return;
  }
  const std::string path = Folder().Path("RunReminders.quillstack");
  // Each side's fastest run: the machine is shared, and the least disturbed run is the
  // one that measures the work.
  double peak = 0, engine = 1e9, twin = 1e9;
  for (auto _ : state) {
    state.PauseTiming();
    if (!OpenRunCopy(pristine, path)) {
      state.SkipWithError("the document could not be opened");
      return;
    }
    const std::string twinPath = RemindersTwin();
    CSelection* messages = CSelection::New(kMessageFile, "");
    ResetPeak();
    state.ResumeTiming();

    auto began = std::chrono::steady_clock::now();
    {
      StSessionTransaction operation(4);
      RecalcMessages(messages, Today(), false);
    }
    engine = std::min(engine, Milliseconds(began));

    state.PauseTiming();
    peak = std::max(peak, Megabytes("VmHWM:"));
    messages->Dispose();
    sqlite3* db = nullptr;
    sqlite3_open(twinPath.c_str(), &db);
    Exec(db, "PRAGMA synchronous=NORMAL");
    began = std::chrono::steady_clock::now();
    Exec(db, "BEGIN");
    Exec(db, "UPDATE message SET startDate = startDate + day * 86400, nextDate = startDate + day * 86400, kill = 0 "
             "WHERE nextDate <= " + std::to_string(Today()) + " AND keep = 0 AND ref = 0");
    Exec(db, "DELETE FROM message WHERE nextDate = 0");
    Exec(db, "COMMIT");
    twin = std::min(twin, Milliseconds(began));
    sqlite3_close(db);
    DiscardOpenDocument();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kReminders);
  state.counters["engine_ms"] = engine;
  state.counters["sqlite_ms"] = twin;
  state.counters["peak_MB"] = peak;
}
BENCHMARK(BM_RecalcMessages)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(7);

}  // namespace
