// Changes of the chart at size: an account that carries a tenth of a book's transactions
// (each with two lines on it and the account as its contra) changed through UpdateLedgers,
// beside SQLite doing the same rewrites (UPDATEs of the same rows of tables with the same
// indexes, in one transaction, journal on) in the same run ("vs_sqlite": ours over
// SQLite's; the aim is at most 1). Each row runs with the messages switch off and reports
// the longest gap between two passes of the event loop ("loop_gap_ms"; the aim is under 50)
// and the process's peak resident memory.
//
// The name-code rewrite and the security-level spread run the same way over the account's
// transactions and lines.
//
// A row is a change on the book and its SQLite twin: other changes of the chart add theirs
// to Rows() below.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "postingsetup.h"
#include "../tests/support/tempfolder.h"
#include "app/document/document.h"
#include "app/document/globals.h"
#include "app/document/sessionstate.h"
#include "database/fssearch.h"
#include "database/selection.h"
#include "database/session.h"
#include "foundation/text/pstring.h"
#include "model/ledgers/accounts.h"
#include "model/transactions/detail.h"
#include "model/ledgers/periods.h"
#include "model/transactions/transaction.h"
#include "peakmemory.h"
#include "platform/application.h"
#include "posting/bookgenerator.h"
#include "posting/codes/mergewindows.h"
#include "posting/codes/namecodes.h"
#include "posting/codes/securitylevel.h"
#include "posting/codes/updateledgers.h"
#include "posting/engine/posting.h"
#include "schema/schema.h"

namespace {

using Clock = std::chrono::steady_clock;

qs_test::TempFolder& Folder() {
  static qs_test::TempFolder folder{"codes-bench"};
  return folder;
}

// The account every row changes, and the book around it; its transactions are the name's.
constexpr const char* kAccount = "4000";
constexpr const char* kName = "ACME";

struct CodesRow {
  const char* name;
  // The change on the open book, inside the caller's transaction; false when refused.
  std::function<bool()> change;
  // The same rewrites in SQLite over the twin tables.
  std::function<void(sqlite3*)> twin;
};

void Exec(sqlite3* db, const std::string& sql) { sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr); }

bool RenameAccount(const char* from, const char* to) {
  CSelection* selection = CSelection::New(kAccountFile, "");
  auto* account = new CAccount;
  account->IRecord(selection);
  Str255 code;
  StdToP(from, code);
  selection->Search(kSearchNew, CAccount::kCode, kRelEqual, code);
  selection->FirstRecord();
  account->ReadWithLock();
  StdToP(to, code);
  account->WCode(code);
  account->Write();
  account->Dispose();
  selection->Dispose();
  Str255 old;
  StdToP(from, old);
  return UpdateLedgers(chgAccountCode, old, code);
}

// The account window putting the account into group G of departments A and B, the group
// made first (a handful of records); then the group change, A receiving the balances.
bool JoinGroup(const char* code) {
  Str255 text;
  for (const char* dept : {"A", "B"}) {
    CSelection* departments = CSelection::New(kDepartmentFile, "");
    auto* department = new CDepartment;
    department->IRecord(departments);
    department->New();
    StdToP(dept, text);
    department->SetText(CDepartment::kCode, text);
    department->Write();
    department->Dispose();
    departments->Dispose();
    CSelection* links = CSelection::New(kLinkFile, "");
    auto* link = new CDeptSetLink;
    link->IRecord(links);
    link->New();
    link->WDept(text);
    StdToP("G", text);
    link->WSet(text);
    link->Write();
    link->Dispose();
    links->Dispose();
  }
  CSelection* selection = CSelection::New(kAccountFile, "");
  auto* account = new CAccount;
  account->IRecord(selection);
  StdToP(code, text);
  selection->Search(kSearchNew, CAccount::kCode, kRelEqual, text);
  selection->FirstRecord();
  account->ReadWithLock();
  Str255 group;
  StdToP("G", group);
  account->WSet(group);
  account->Write();
  account->Dispose();
  selection->Dispose();
  Str255 receiving;
  StdToP("A", receiving);
  return UpdateLedgers(chgAccountGroup, text, receiving);
}

std::vector<CodesRow>& Rows() {
  static std::vector<CodesRow> rows = {
      {"account_code",
       [] { return RenameAccount(kAccount, "4100"); },
       [](sqlite3* db) {
         Exec(db, "UPDATE ledger SET code='4100', concat='4100-'||dept WHERE concat >= '4000-' AND concat < '4000.'");
         Exec(db, "UPDATE detail SET account='4100'||substr(account,5) WHERE account >= '4000-' AND account < '4000.'");
         Exec(db, "UPDATE trans SET contra='4100' WHERE contra='4000'");
       }},
      {"account_group",
       [] { return JoinGroup(kAccount); },
       [](sqlite3* db) {
         Exec(db, "UPDATE ledger SET dept='A', concat='4000-A' WHERE concat='4000-'");
         Exec(db, "INSERT INTO ledger VALUES('4000','B','4000-B',zeroblob(736))");
         Exec(db, "UPDATE detail SET account='4000-A' WHERE account >= '4000-' AND account < '4000.'");
       }},
      // The account merged into 4010 and deleted with its ledger.
      {"merge_accounts",
       [] {
         Str255 from, to;
         StdToP(kAccount, from);
         StdToP("4010", to);
         return MergeAccountAway(from, to);
       },
       [](sqlite3* db) {
         Exec(db, "UPDATE ledger SET balances=(SELECT balances FROM ledger WHERE concat='4000-') WHERE concat='4010-'");
         Exec(db, "DELETE FROM ledger WHERE concat >= '4000-' AND concat < '4000.'");
         Exec(db, "UPDATE detail SET account='4010-' WHERE account >= '4000-' AND account < '4000.'");
       }},
      // The name of the account's transactions gets a new code.
      {"name_code",
       [] {
         Str255 from, to;
         StdToP(kName, from);
         StdToP("MASS", to);
         return ConvertTransNames(from, to);
       },
       [](sqlite3* db) { Exec(db, std::string("UPDATE trans SET namecode='MASS' WHERE namecode='") + kName + "'"); }},
      // The account's lines get a security level, and their transactions the lowest of
      // their lines'.
      {"security_level",
       [] {
         Str255 code;
         StdToP(kAccount, code);
         return UpdateSecurityLevel(code, 7);
       },
       [](sqlite3* db) {
         Exec(db, "UPDATE detail SET level=7 WHERE account >= '4000-' AND account < '4000.'");
         Exec(db, "UPDATE trans SET level=(SELECT min(level) FROM detail WHERE parent=trans.id) WHERE id IN "
                  "(SELECT parent FROM detail WHERE account >= '4000-' AND account < '4000.')");
       }},
  };
  return rows;
}

// A book of `transactions`, a tenth of them on the account: written straight into the
// tables, in batches of one database transaction each (what is measured is the change).
std::string BookDocument(int32_t transactions) {
  const std::string path = Folder().Path("Book" + std::to_string(transactions) + ".quillstack");
  if (std::filesystem::exists(path)) return path;
  gGlobals.app.useSessionFile = false;
  if (CreateDocumentFile(path) != noErr) return {};
  qs_test::Book book;
  qs_test::AddAccount("1100", TwoLetterCode("CA"), TwoLetterCode("AR"), "", &book);
  qs_test::AddAccount(kAccount, TwoLetterCode("SA"), 0, "", &book);
  qs_test::AddAccount("4500", TwoLetterCode("IN"), 0, "", &book);
  qs_test::AddAccount("4010", TwoLetterCode("SA"), 0, "", &book);  // what the account merges into
  const tPeriod period = gPeriods.CurrentPeriod();
  CSelection* heads = CSelection::New(kTransactionFile, "");
  CSelection* rows = CSelection::New(kDetailFile, "");
  auto* trans = new CTransaction;
  auto* line = new CDetail;
  trans->IRecord(heads);
  line->IRecord(rows);
  Str255 text;
  for (int32_t n = 0; n < transactions;) {
    StSessionTransaction batch(25);
    for (int32_t end = std::min(transactions, n + 10000); n < end; ++n) {
      const bool on = n % 10 == 0;
      const char* account = on ? kAccount : "4500";
      trans->New();
      StdToP("T" + std::to_string(n), text);
      trans->WOurRef(text);
      StdToP(on ? kAccount : "1100", text);
      trans->WContra(text);
      StdToP(on ? kName : "", text);
      trans->SetText(kTransNameCode, text);
      trans->Write();
      const uint32_t parent = heads->SequenceNumber();
      for (int l = 0; l < 2; ++l) {
        line->New();
        line->SetLong(CDetail::kParentSeq, int32_t(parent));
        StdToP(std::string(l == 0 && !on ? "1100" : account) + "-", text);
        line->WAccount(text);
        line->WPeriod(int16_t(period));
        line->Write();
      }
    }
  }
  line->Dispose();
  trans->Dispose();
  rows->Dispose();
  heads->Dispose();
  SaveOpenDocument();
  CloseOpenDocument();
  return path;
}

// The same rows in SQLite with the same indexes.
void TwinDatabase(sqlite3* db, int32_t transactions) {
  Exec(db, "PRAGMA journal_mode=DELETE");
  Exec(db, "CREATE TABLE ledger(code TEXT, dept TEXT, concat TEXT, balances BLOB)");
  Exec(db, "CREATE TABLE trans(id INTEGER PRIMARY KEY, ourref TEXT, contra TEXT, namecode TEXT, level INTEGER, "
           "rest BLOB)");
  Exec(db, "CREATE TABLE detail(id INTEGER PRIMARY KEY, parent INTEGER, account TEXT, level INTEGER, rest BLOB)");
  Exec(db, "CREATE INDEX ledger_concat ON ledger(concat)");
  Exec(db, "CREATE INDEX trans_contra ON trans(contra)");
  Exec(db, "CREATE INDEX trans_name ON trans(namecode)");
  Exec(db, "CREATE INDEX detail_account ON detail(account)");
  Exec(db, "CREATE INDEX detail_parent ON detail(parent)");
  Exec(db, "BEGIN");
  for (const char* code : {"1100", kAccount, "4500", "4010"})
    Exec(db, std::string("INSERT INTO ledger VALUES('") + code + "','','" + code + "-',zeroblob(736))");
  sqlite3_stmt* head = nullptr;
  sqlite3_stmt* row = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO trans VALUES(?,?,?,?,0,zeroblob(300))", -1, &head, nullptr);
  sqlite3_prepare_v2(db, "INSERT INTO detail VALUES(NULL,?,?,0,zeroblob(200))", -1, &row, nullptr);
  for (int32_t n = 0; n < transactions; ++n) {
    const bool on = n % 10 == 0;
    const std::string ref = "T" + std::to_string(n), contra = on ? kAccount : "1100";
    sqlite3_bind_int(head, 1, n + 1);
    sqlite3_bind_text(head, 2, ref.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(head, 3, contra.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(head, 4, on ? kName : "", -1, SQLITE_STATIC);
    sqlite3_step(head);
    sqlite3_reset(head);
    for (int l = 0; l < 2; ++l) {
      const std::string account = std::string(l == 0 && !on ? "1100" : (on ? kAccount : "4500")) + "-";
      sqlite3_bind_int(row, 1, n + 1);
      sqlite3_bind_text(row, 2, account.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_step(row);
      sqlite3_reset(row);
    }
  }
  sqlite3_finalize(head);
  sqlite3_finalize(row);
  Exec(db, "COMMIT");
}

// Records each pass of the event loop the change makes, for the longest gap.
class TimedLoop : public platform::RunLoopBackend {
 public:
  void ScheduleTimer(const std::shared_ptr<platform::RepeatingTimer>&) override {}
  void RunModal() override {}
  void AbortModal() override {}
  void Terminated() override {}
  void RunPendingEvents() override {
    const Clock::time_point now = Clock::now();
    longest = std::max(longest, std::chrono::duration<double, std::milli>(now - last).count());
    last = now;
  }
  Clock::time_point last = Clock::now();
  double longest = 0;
};

// Arguments: the row, the transactions of the book.
void BM_CodeChange(benchmark::State& state) {
  InstallPostingOnce();
  const CodesRow& row = Rows()[size_t(state.range(0))];
  state.SetLabel(row.name);
  const int32_t transactions = int32_t(state.range(1));
  const std::string pristine = BookDocument(transactions);
  if (pristine.empty()) {
    state.SkipWithError("the book could not be made");
    return;
  }
  const std::string path = Folder().Path("Run.quillstack");
  const std::string twinPath = Folder().Path("twin.sqlite");
  std::filesystem::remove(twinPath);
  sqlite3* db = nullptr;
  sqlite3_open(twinPath.c_str(), &db);
  TwinDatabase(db, transactions);
  sqlite3_close(db);

  TimedLoop loop;
  platform::RunLoopBackend* previous = platform::QSApplication::Shared().RunLoop();
  platform::QSApplication::Shared().SetRunLoopBackend(&loop);
  UpdateLedger_Messages(0);
  double ours = 0, theirs = 0, gap = 0;
  int runs = 0;
  bool refused = false;
  for (auto _ : state) {
    state.PauseTiming();
    for (const auto& entry : std::filesystem::directory_iterator(Folder().Root()))
      if (entry.path().extension() == ".sess") std::filesystem::remove(entry.path());
    std::filesystem::copy_file(pristine, path, std::filesystem::copy_options::overwrite_existing);
    gGlobals.app.useSessionFile = true;
    if (OpenDocumentFile(path) != noErr) {
      state.SkipWithError("the book could not be opened");
      break;
    }
    loop.longest = 0;
    state.ResumeTiming();
    Clock::time_point start = Clock::now();
    loop.last = start;
    {
      StSessionTransaction caller(8);
      refused |= !row.change();
    }
    // The caller's commit ends the change: the stretch from the last pass to its end is a
    // gap too.
    loop.RunPendingEvents();
    ours += std::chrono::duration<double>(Clock::now() - start).count();
    state.PauseTiming();
    gap = std::max(gap, loop.longest);
    CloseOpenDocument();

    const std::string copy = Folder().Path("twin-run.sqlite");
    std::filesystem::copy_file(twinPath, copy, std::filesystem::copy_options::overwrite_existing);
    sqlite3_open(copy.c_str(), &db);
    Exec(db, "PRAGMA journal_mode=DELETE");
    start = Clock::now();
    Exec(db, "BEGIN");
    row.twin(db);
    Exec(db, "COMMIT");
    theirs += std::chrono::duration<double>(Clock::now() - start).count();
    sqlite3_close(db);
    ++runs;
    state.ResumeTiming();
  }
  UpdateLedger_Messages(1);
  platform::QSApplication::Shared().SetRunLoopBackend(previous);
  if (refused) state.SkipWithError("the change was refused");
  if (runs == 0) return;
  state.counters["ours_s"] = ours / runs;
  state.counters["sqlite_s"] = theirs / runs;
  state.counters["vs_sqlite"] = theirs > 0 ? ours / theirs : 0;
  state.counters["loop_gap_ms"] = gap;
  state.counters["peak_mb"] = PeakMegabytes();
}

void Sizes(benchmark::internal::Benchmark* b) {
  for (int64_t row = 0; row < int64_t(Rows().size()); ++row)
    for (int64_t transactions : {10000, 100000, 1000000}) b->Args({row, transactions});
  b->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
}

BENCHMARK(BM_CodeChange)->Apply(Sizes);

}  // namespace
