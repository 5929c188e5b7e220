// The account window's questions at size: a book of 10^4 accounts, each with ten
// departmental ledgers (10^5 ledgers), and 10^6 detail lines, beside SQLite answering the
// same questions over tables with the same indexes in the same run ("vs_sqlite": ours over
// SQLite's; the aim is at most 3, and each row within 100 ms).
//
// Rows: the header box's five checks on an account nothing uses (every check runs to its
// end) and on one with lines (the fourth stops it); IsDeletable over 10^3 accounts; the
// check a change between the income and balance-sheet classes makes (each departmental
// ledger's past year ends).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "peakmemory.h"
#include "postingsetup.h"
#include "../tests/support/tempfolder.h"
#include "app/document/document.h"
#include "app/document/globals.h"
#include "app/document/sessionstate.h"
#include "database/fssearch.h"
#include "database/selection.h"
#include "database/session.h"
#include "foundation/files/textfile.h"
#include "foundation/text/pstring.h"
#include "model/ledgers/accounts.h"
#include "model/ledgers/ledger.h"
#include "model/ledgers/periods.h"
#include "model/transactions/detail.h"
#include "model/transactions/transaction.h"
#include "posting/engine/posting.h"
#include "schema/schema.h"
#include "platform/memory.h"
#include "setup/accountchecks.h"
#include "setup/charts/acdimport.h"

namespace {

using Clock = std::chrono::steady_clock;

// The last two figures are tied to the first: the lines go to the first tenth of the accounts, and
// kDeletable equals that tenth, so the SQLite side of the deletable row asks about accounts that
// have lines.
constexpr int32_t kAccounts = 10000, kDepartments = 10, kLines = 1000000, kDeletable = 1000;

qs_test::TempFolder& Folder() {
  // One folder for the whole process, which lets the rows share the book and its twin instead of
  // building them again.
  static qs_test::TempFolder folder{"setup-bench"};
  return folder;
}

// Adding 10000 keeps each number five digits long for the accounts made here, from A10000 to
// A19999. No code is then the beginning of another, and text order is number order.
std::string Code(int32_t n) { return "A" + std::to_string(10000 + n); }
std::string Dept(int32_t d) { return "D" + std::to_string(d); }

void Exec(sqlite3* db, const std::string& sql) { sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr); }
// Reads the first column of the first row, or gives 0 when there is no row. The callers use it
// both for counts and for EXISTS, which answers 0 or 1.
int64_t Count(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* statement = nullptr;
  sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr);
  int64_t n = 0;
  if (sqlite3_step(statement) == SQLITE_ROW) n = sqlite3_column_int64(statement, 0);
  sqlite3_finalize(statement);
  return n;
}

// The book: every account of type EX in group G, its ten ledgers; the lines on the first
// tenth of the accounts, two to a transaction. Written straight into the tables in batches.
std::string BookDocument() {
  const std::string path = Folder().Path("Chart.quillstack");
  // The first row to run builds the book and the later ones reuse the file. An empty path means
  // that it could not be created, which the caller checks for.
  if (std::filesystem::exists(path)) return path;
  // Set before the document is created, so the bulk load runs without the session file.
  gGlobals.app.useSessionFile = false;
  if (CreateDocumentFile(path) != noErr) return {};
  const tPeriod period = gPeriods.CurrentPeriod();
  Str255 text;
  {
    CSelection* accounts = CSelection::New(kAccountFile, "");
    CSelection* ledgers = CSelection::New(kLedgerFile, "");
    auto* account = new CAccount;
    auto* ledger = new CLedger;
    account->IRecord(accounts);
    ledger->IRecord(ledgers);
    // The outer loop has no step of its own: the inner one advances n. Each batch holds 1,000
    // accounts and their 10,000 ledgers, so ten transactions write them all and none grows to the
    // size of the book.
    for (int32_t n = 0; n < kAccounts;) {
      StSessionTransaction batch(25);
      for (int32_t end = std::min(kAccounts, n + 1000); n < end; ++n) {
        account->New();
        StdToP(Code(n), text);
        account->WCode(text);
        account->WType(TwoLetterCode("EX"));
        StdToP("G", text);
        account->WSet(text);
        account->Write();
        for (int32_t d = 0; d < kDepartments; ++d) {
          ledger->New();
          StdToP(Code(n), text);
          ledger->WCode(text);
          StdToP(Dept(d), text);
          ledger->WDept(text);
          ledger->WType(TwoLetterCode("EX"));
          ledger->Write();
        }
      }
    }
    // The records are disposed of before the selections they were attached to by IRecord.
    ledger->Dispose();
    account->Dispose();
    ledgers->Dispose();
    accounts->Dispose();
  }
  CSelection* heads = CSelection::New(kTransactionFile, "");
  CSelection* rows = CSelection::New(kDetailFile, "");
  auto* trans = new CTransaction;
  auto* line = new CDetail;
  trans->IRecord(heads);
  line->IRecord(rows);
  // 500,000 transactions of two lines each, in 50 batches of 10,000. As above, the inner loop
  // moves n.
  for (int32_t n = 0; n < kLines / 2;) {
    StSessionTransaction batch(25);
    for (int32_t end = std::min(kLines / 2, n + 10000); n < end; ++n) {
      trans->New();
      StdToP("T" + std::to_string(n), text);
      trans->WOurRef(text);
      trans->Write();
      // Read after the transaction is written and before the next one is begun, so that it is this
      // transaction's number that its two lines carry as their parent.
      const uint32_t parent = heads->SequenceNumber();
      for (int l = 0; l < 2; ++l) {
        line->New();
        line->SetLong(CDetail::kParentSeq, int32_t(parent));
        // Transaction 1203's second line is 2407 % 1000 = 407, in department 1203 % 10 = 3:
        // "A10407-D3". An account comes round again every 500 transactions, a multiple of ten, so
        // its 1,000 lines all fall in one department. TwinDatabase repeats this formula, and the
        // two must change together.
        StdToP(Code((n * 2 + l) % (kAccounts / 10)) + "-" + Dept(n % kDepartments), text);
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
  // Saved and closed here because each row opens the file for itself.
  SaveOpenDocument();
  CloseOpenDocument();
  return path;
}

// Writes the same accounts, ledgers and lines as BookDocument. The tables for names, products,
// jobs, job sheets and the rest stay empty; they are there so that the checks have something to
// query. The blobs stand for the width of a record's other fields.
void TwinDatabase(const std::string& path) {
  if (std::filesystem::exists(path)) return;
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  Exec(db, "CREATE TABLE account(code TEXT, type TEXT, system TEXT, grp TEXT, pandl TEXT, rest BLOB)");
  Exec(db, "CREATE TABLE ledger(code TEXT, dept TEXT, concat TEXT, balances BLOB)");
  Exec(db, "CREATE TABLE ledgerbal(concat TEXT, slot INTEGER, balance REAL)");
  Exec(db, "CREATE TABLE detail(id INTEGER PRIMARY KEY, parent INTEGER, account TEXT, rest BLOB)");
  Exec(db, "CREATE TABLE name(code TEXT, recaccount TEXT, payaccount TEXT)");
  Exec(db, "CREATE TABLE product(code TEXT, sales TEXT, cogs TEXT, stock TEXT)");
  Exec(db, "CREATE TABLE job(code TEXT, wip TEXT)");
  Exec(db, "CREATE TABLE jobsheet(id INTEGER PRIMARY KEY, account TEXT)");
  Exec(db, "CREATE TABLE offledger(code TEXT, linku TEXT, linkr TEXT)");
  Exec(db, "CREATE INDEX account_code ON account(code)");
  Exec(db, "CREATE INDEX account_system ON account(system)");
  Exec(db, "CREATE INDEX account_pandl ON account(pandl)");
  Exec(db, "CREATE INDEX ledger_concat ON ledger(concat)");
  Exec(db, "CREATE INDEX ledgerbal_concat ON ledgerbal(concat, slot)");
  Exec(db, "CREATE INDEX detail_account ON detail(account)");
  // One transaction around all the inserts; otherwise SQLite would commit each of the million rows
  // separately.
  Exec(db, "BEGIN");
  sqlite3_stmt* account = nullptr;
  sqlite3_stmt* ledger = nullptr;
  sqlite3_stmt* detail = nullptr;
  // The system column is two spaces, not empty text, because the header check compares it with two
  // spaces.
  sqlite3_prepare_v2(db, "INSERT INTO account VALUES(?,'EX','  ','G','',zeroblob(600))", -1, &account, nullptr);
  sqlite3_prepare_v2(db, "INSERT INTO ledger VALUES(?,?,?,zeroblob(736))", -1, &ledger, nullptr);
  sqlite3_prepare_v2(db, "INSERT INTO detail VALUES(NULL,?,?,zeroblob(200))", -1, &detail, nullptr);
  for (int32_t n = 0; n < kAccounts; ++n) {
    const std::string code = Code(n);
    sqlite3_bind_text(account, 1, code.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(account);
    // A statement must be reset before it can be bound and stepped again.
    sqlite3_reset(account);
    for (int32_t d = 0; d < kDepartments; ++d) {
      const std::string dept = Dept(d), concat = code + "-" + dept;
      sqlite3_bind_text(ledger, 1, code.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(ledger, 2, dept.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(ledger, 3, concat.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_step(ledger);
      sqlite3_reset(ledger);
    }
  }
  for (int32_t n = 0; n < kLines / 2; ++n)
    for (int l = 0; l < 2; ++l) {
      const std::string key = Code((n * 2 + l) % (kAccounts / 10)) + "-" + Dept(n % kDepartments);
      // Parents are numbered from 1, while n starts at 0.
      sqlite3_bind_int(detail, 1, n + 1);
      sqlite3_bind_text(detail, 2, key.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_step(detail);
      sqlite3_reset(detail);
    }
  sqlite3_finalize(account);
  sqlite3_finalize(ledger);
  sqlite3_finalize(detail);
  Exec(db, "COMMIT");
  sqlite3_close(db);
}

// What SQLite answers for the header box on one account: the same five checks in order.
bool TwinHeaderChecks(sqlite3* db, const std::string& code) {
  // The two ends enclose the texts that begin with the code and a hyphen, since "." is the
  // character right after "-". "A10007-D3" lies between "A10007-" and "A10007.". Written as a
  // range, the test can use the index on the column.
  const std::string lo = "'" + code + "-'", hi = "'" + code + ".'";
  // Refuses unless at least two accounts have the blank system code. All 10,000 do here, so this
  // passes, but the count still has to go through them.
  if (Count(db, "SELECT count(*) FROM account WHERE system='  '") < 2) return false;
  // This is where an account with lines stops: A10007 has a thousand of them. EXISTS ends at the
  // first one found.
  if (Count(db, "SELECT EXISTS(SELECT 1 FROM detail WHERE account='" + code + "' OR (account >= " + lo +
                    " AND account < " + hi + "))"))
    return false;
  // Looks for a ledger with a balance that isn't zero. Each balance here is zero, so for an unused
  // account the search goes through all ten ledgers before it passes.
  if (Count(db, "SELECT EXISTS(SELECT 1 FROM ledger l WHERE concat >= " + lo + " AND concat < " + hi +
                    " AND balances <> zeroblob(736))"))
    return false;
  // Adds three answers of 0 or 1, so the sum is 0 only when no product, job or job sheet names the
  // account.
  return Count(db, "SELECT EXISTS(SELECT 1 FROM product WHERE sales='" + code + "' OR cogs='" + code + "' OR stock='" +
                       code + "') + EXISTS(SELECT 1 FROM job WHERE wip='" + code + "') + EXISTS(SELECT 1 FROM jobsheet WHERE account='" +
                       code + "')") == 0;
}

bool TwinDeletable(sqlite3* db, const std::string& code) {
  const std::string lo = "'" + code + "-'", hi = "'" + code + ".'";
  // The three tests are joined by &&, so the first that fails ends the work. For the accounts the
  // row asks about, the lines already decide it and the other two queries are not run.
  return Count(db, "SELECT EXISTS(SELECT 1 FROM detail WHERE account='" + code + "' OR (account >= " + lo +
                       " AND account < " + hi + "))") == 0 &&
         Count(db, "SELECT count(*) FROM account WHERE pandl='" + code + "'") == 0 &&
         Count(db, "SELECT EXISTS(SELECT 1 FROM ledger WHERE concat >= " + lo + " AND concat < " + hi +
                       " AND balances <> zeroblob(736))") == 0;
}

bool TwinClassChange(sqlite3* db, const std::string& code) {
  const std::string lo = "'" + code + "-'", hi = "'" + code + ".'";
  // Compares just the first eight bytes of each ledger's balances; substr counts from 1 and takes
  // bytes when given a blob. Here they are all zero, so the ten ledgers are each read and the
  // answer is true.
  return Count(db, "SELECT EXISTS(SELECT 1 FROM ledger WHERE concat >= " + lo + " AND concat < " + hi +
                       " AND substr(balances, 1, 8) <> zeroblob(8))") == 0;
}

// One question asked both ways. Our side takes no argument, as it works on the document that is
// open when it runs; SQLite's side is handed its connection.
struct SetupRow {
  const char* name;
  std::function<void()> ours;
  std::function<void(sqlite3*)> theirs;
};

std::vector<SetupRow>& Rows() {
  // Held inside the function because Rowsets asks for the rows while the benchmarks are being
  // registered, before main, when a global in another place might not be built yet. A row's
  // position in the list is its benchmark argument.
  static std::vector<SetupRow> rows = {
      {"header_unused",
       [] {
         Str255 code;
         // The last account, A19999, lies beyond the first thousand, so it has no lines.
         StdToP(Code(kAccounts - 1), code);
         benchmark::DoNotOptimize(HeaderAccountRefusal(code, TwoLetterCode("  ")));
       },
       [](sqlite3* db) { benchmark::DoNotOptimize(TwinHeaderChecks(db, Code(kAccounts - 1))); }},
      {"header_with_lines",
       [] {
         Str255 code;
         StdToP(Code(7), code);
         benchmark::DoNotOptimize(HeaderAccountRefusal(code, TwoLetterCode("  ")));
       },
       [](sqlite3* db) { benchmark::DoNotOptimize(TwinHeaderChecks(db, Code(7))); }},
      {"is_deletable_1000",
       [] {
         CSelection* accounts = CSelection::New(kAccountFile, "");
         auto* account = new CAccount;
         account->IRecord(accounts);
         accounts->AllRecords();
         int32_t n = 0, deletable = 0;
         // Stops at a thousand accounts or at the end of the selection, whichever comes first.
         for (accounts->FirstRecord(); !accounts->EndSelection() && n < kDeletable; accounts->NextRecord(), ++n) {
           account->Read();
           // A yes adds 1, so the total is the number of deletable accounts, and using it keeps
           // the calls from being dropped.
           deletable += account->IsDeletable();
         }
         benchmark::DoNotOptimize(deletable);
         account->Dispose();
         accounts->Dispose();
       },
       [](sqlite3* db) {
         int32_t deletable = 0;
         for (int32_t n = 0; n < kDeletable; ++n) deletable += TwinDeletable(db, Code(n));
         benchmark::DoNotOptimize(deletable);
       }},
      {"class_change",
       [] {
         Str255 code;
         StdToP(Code(7), code);
         benchmark::DoNotOptimize(LedgersClosedAtZero(code));
       },
       [](sqlite3* db) { benchmark::DoNotOptimize(TwinClassChange(db, Code(7))); }},
  };
  return rows;
}

void BM_AccountQuestion(benchmark::State& state) {
  InstallPostingOnce();
  const SetupRow& row = Rows()[size_t(state.range(0))];
  state.SetLabel(row.name);
  const std::string path = BookDocument();
  const std::string twin = Folder().Path("twin.sqlite");
  TwinDatabase(twin);
  // An empty path is tested first, so OpenDocumentFile isn't tried on a book that was not made.
  // Opening happens before the loop and is not part of any figure.
  if (path.empty() || OpenDocumentFile(path) != noErr) {
    state.SkipWithError("the book could not be opened");
    return;
  }
  sqlite3* db = nullptr;
  sqlite3_open(twin.c_str(), &db);
  double ours = 0, theirs = 0, slowest = 0;
  int runs = 0;
  for (auto _ : state) {
    Clock::time_point start = Clock::now();
    row.ours();
    // Measured by hand as well as by the library, so that the ratio sets two figures taken with
    // the same clock side by side.
    const double took = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    ours += took;
    slowest = std::max(slowest, took);
    // SQLite's turn is kept out of the benchmark's own time. Taking turns within a pass means both
    // sides meet much the same state of the machine.
    state.PauseTiming();
    start = Clock::now();
    row.theirs(db);
    theirs += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    ++runs;
    state.ResumeTiming();
  }
  sqlite3_close(db);
  CloseOpenDocument();
  // Guards the averages below against dividing by zero.
  if (runs == 0) return;
  state.counters["ours_ms"] = ours / runs;
  state.counters["slowest_ms"] = slowest;
  state.counters["sqlite_ms"] = theirs / runs;
  state.counters["vs_sqlite"] = theirs > 0 ? ours / theirs : 0;
}

void Rowsets(benchmark::internal::Benchmark* b) {
  // One benchmark for each row, so a question added to Rows is picked up without a change here.
  for (int64_t row = 0; row < int64_t(Rows().size()); ++row) b->Args({row});
  b->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_AccountQuestion)->Apply(Rowsets);


// The chart importer's import pass over a generated chart of 10^4 lines (the PL account,
// then income, expense and bank accounts with categories), into an empty chart in one
// operation, beside SQLite inserting the same accounts and their ledgers with their indexes
// in one transaction ("vs_sqlite": ours over SQLite's; the aim is at most 3), and the
// process's peak memory during the pass.
namespace chart_import_bench {

constexpr int32_t kChartLines = 10000;

std::string ChartText() {
  std::string text = "PL\tProfit and Loss\tPL\t\t*\t\t\r";
  for (int32_t n = 1; n < kChartLines; ++n) {
    // Tens are tested first because they are even too, and would otherwise become IN.
    const char* type = n % 10 == 0 ? "BK" : n % 2 == 0 ? "IN" : "EX";
    text += "C" + std::to_string(100000 + n) + "\tAccount number " + std::to_string(n) + "\t" + type + "\t\t*\t" +
            (n % 10 == 0 ? "" : "CAT" + std::to_string(n % 50)) + "\t" + (n % 10 == 0 ? "" : "PL") + "\r";
  }
  return text;
}

void TwinImport(sqlite3* db, const std::string& text) {
  // Dropping the tables makes each pass start empty. This and creating the tables and indexes
  // count in SQLite's time.
  Exec(db, "DROP TABLE IF EXISTS account");
  Exec(db, "DROP TABLE IF EXISTS ledger");
  Exec(db, "DROP TABLE IF EXISTS category");
  Exec(db, "CREATE TABLE account(code TEXT, description TEXT, type TEXT, system TEXT, category TEXT, pandl TEXT, "
           "tax TEXT, rest BLOB)");
  Exec(db, "CREATE TABLE ledger(code TEXT, dept TEXT, concat TEXT, type TEXT, category TEXT, balances BLOB)");
  Exec(db, "CREATE TABLE category(code TEXT)");
  Exec(db, "CREATE UNIQUE INDEX account_code ON account(code)");
  Exec(db, "CREATE INDEX account_system ON account(system)");
  Exec(db, "CREATE INDEX account_pandl ON account(pandl)");
  Exec(db, "CREATE INDEX ledger_concat ON ledger(concat)");
  Exec(db, "CREATE UNIQUE INDEX category_code ON category(code)");
  Exec(db, "BEGIN");
  sqlite3_stmt* account = nullptr;
  sqlite3_stmt* ledger = nullptr;
  sqlite3_stmt* category = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO account VALUES(?,?,?,?,?,?,'*',zeroblob(600))", -1, &account, nullptr);
  sqlite3_prepare_v2(db, "INSERT INTO ledger VALUES(?,'',?,?,?,zeroblob(736))", -1, &ledger, nullptr);
  // Some 9,000 lines name one of 45 categories. The unique index makes a repeat a conflict, and OR
  // IGNORE passes over it.
  sqlite3_prepare_v2(db, "INSERT OR IGNORE INTO category VALUES(?)", -1, &category, nullptr);
  size_t from = 0;
  // A line counts only once its return is found, so the text must end with one, as ChartText's
  // does.
  for (size_t end; (end = text.find('\r', from)) != std::string::npos; from = end + 1) {
    std::vector<std::string> cells;
    size_t at = from;
    // Stops at the first tab beyond this line. On the last line there is none, and npos, the
    // largest value, also fails the test.
    for (size_t tab; (tab = text.find('\t', at)) < end; at = tab + 1) cells.push_back(text.substr(at, tab - at));
    cells.push_back(text.substr(at, end - at));
    // Pads a short line with empty cells, so the indexes up to 6 used below exist.
    cells.resize(7);
    // Matches cells to columns: the first three go straight across, the system column takes the
    // type cell again, then come the category (cell 5) and the profit-and-loss account (cell 6).
    // Tax is the fixed "*" in the statement.
    for (int c = 0; c < 6; ++c) sqlite3_bind_text(account, c + 1, cells[size_t(c == 3 ? 2 : c == 4 ? 5 : c == 5 ? 6 : c)].c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(account);
    sqlite3_reset(account);
    // The department is empty, so the key ends in its hyphen: "C100007-".
    const std::string concat = cells[0] + "-";
    sqlite3_bind_text(ledger, 1, cells[0].c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(ledger, 2, concat.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(ledger, 3, cells[2].c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(ledger, 4, cells[5].c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(ledger);
    sqlite3_reset(ledger);
    if (!cells[5].empty()) {
      sqlite3_bind_text(category, 1, cells[5].c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_step(category);
      sqlite3_reset(category);
    }
  }
  sqlite3_finalize(account);
  sqlite3_finalize(ledger);
  sqlite3_finalize(category);
  Exec(db, "COMMIT");
}

void BM_ChartImportPass(benchmark::State& state) {
  InstallPostingOnce();
  const std::string text = ChartText();
  const std::string path = Folder().Path("Import " + std::to_string(state.range(0)) + ".quillstack");
  // Must be set before the document is created. The argument is also part of the file's name, so
  // the two runs use separate documents.
  gGlobals.app.useSessionFile = state.range(0) != 0;  // with the journal, as the chart chooser runs
  std::filesystem::remove(path);
  if (CreateDocumentFile(path) != noErr) {
    state.SkipWithError("no document");
    return;
  }
  sqlite3* db = nullptr;
  sqlite3_open(Folder().Path("chart-twin.sqlite").c_str(), &db);
  double ours = 0, theirs = 0, peak = 0;
  int runs = 0;
  bool clean = true;
  for (auto _ : state) {
    state.PauseTiming();
    {
      // Clears what a new document or the previous pass left in these three tables, since the pass
      // is meant to start from an empty chart. The block closes this transaction before the import
      // opens its own.
      StSessionTransaction emptied(6);
      for (int16_t table : {kAccountFile, kLedgerFile, kGeneralFile}) {
        CSelection* all = CSelection::New(table, "");
        all->AllRecords();
        all->DeleteSelection();
        all->Dispose();
      }
    }
    Handle chart = nullptr;
    // Copies the text into a new handle for each pass, while the time is paused.
    PtrToHand(text.data(), &chart, Size(text.size()));
    auto* file = new CMemTextFile;
    file->IMemTextFile(chart);
    // Comes last before the import, so that emptying the tables and copying the text don't raise
    // the peak reported for it.
    ResetPeakMegabytes();
    state.ResumeTiming();
    Clock::time_point begun = Clock::now();
    {
      // Its end falls inside the block and before the clock is read, so finishing the operation is
      // part of the figure.
      StSessionTransaction operation(6);
      CACDImport importer;
      importer.IACDImport(nullptr, nullptr);
      // A pass counts as good if the import succeeds and makes one account for each of the 10,000
      // lines. One bad pass is enough to fail the benchmark after the loop.
      clean &= importer.Import(file, false) && importer.Created() == kChartLines;
    }
    ours += std::chrono::duration<double, std::milli>(Clock::now() - begun).count();
    state.PauseTiming();
    // Read before the twin runs, so SQLite's memory is not taken for ours.
    peak = std::max(peak, PeakMegabytes());
    file->Dispose();
    begun = Clock::now();
    TwinImport(db, text);
    theirs += std::chrono::duration<double, std::milli>(Clock::now() - begun).count();
    ++runs;
    state.ResumeTiming();
  }
  sqlite3_close(db);
  CloseOpenDocument();
  if (!clean) state.SkipWithError("the chart did not import whole");
  if (runs == 0) return;
  state.SetLabel(state.range(0) ? "journal" : "no journal");
  state.counters["ours_ms"] = ours / runs;
  state.counters["sqlite_ms"] = theirs / runs;
  state.counters["vs_sqlite"] = theirs > 0 ? ours / theirs : 0;
  state.counters["peak_mb"] = peak;
}

BENCHMARK(BM_ChartImportPass)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace chart_import_bench

}  // namespace

// ---- A new company ----
//
// The new-document road without windows (`CreateDocumentInteractively` with its windows'
// hooks doing what a user who accepts them does): an empty document made and opened, the
// largest chart template imported over its minimal chart, the opening balances posted, the
// tax codes made afresh, the periods opened to today, saved and closed (the aim: within 1 s). The chart chooser's preview of a
// 10^4-line template: SetText and the whole window drawn (the aim: within 16 ms). Peak
// memory of the process as the rows end.

#include <cairo.h>
#include <sys/resource.h>

#include "app/document/createdocument.h"
#include "app/document/newdocument.h"
#include "helpers/newdocroad.h"
#include "framework/forms/formmakers.h"
#include "framework/views/window.h"
#include "model/ledgers/taxtable.h"
#include "platform/memory.h"
#include "platform/nativeview.h"
#include "setup/assistant/chartpreview.h"
#include "setup/assistant/chooser.h"
#include "setup/assistant/openingbal.h"
#include "setup/charts/builtincharts.h"

namespace {

double PeakMegabytes() {
  // On Linux the figure is in kilobytes, hence the division. It is the highest point of the
  // process so far and does not fall again, so a row also shows what earlier rows used.
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_maxrss) / 1024.0;
}

std::string LargestTemplate() {
  std::string largest;
  Size most = 0;
  for (const std::string& name : ChartTemplateNames()) {
    Handle text = ChartTemplateText(name);
    if (GetHandleSize(text) > most) {
      // Only a strictly larger text replaces the choice, so the first of two equal ones stays.
      // Each text's handle is released whether or not it wins.
      most = GetHandleSize(text);
      largest = name;
    }
    DisposeHandle(text);
  }
  return largest;
}

void BM_NewDocumentRoad(benchmark::State& state) {
  ischema(gSchema8);
  InstallSessionHooks();
  InstallPostingOnce();
  InstallChartHooks();
  gGlobals.app.useSessionFile = true;
  // The road itself, its windows stood in for as a user who accepts them: the set-up takes
  // the largest template, the opening balances give each bank one.
  qs_test::InstallRoadWithoutWindows(LargestTemplate(), 0);
  const std::string path = Folder().Path("New Company.qsd");
  double total = 0, slowest = 0;
  int runs = 0;
  for (auto _ : state) {
    std::error_code ignored;
    // A file left by the pass before is removed ahead of the clock; on the first pass there may be
    // none, and the error is ignored.
    std::filesystem::remove(path, ignored);
    const auto start = Clock::now();
    const OSErr made = CreateDocumentInteractively(path);
    // The global is looked at only if the document was made.
    bool posted = made == noErr && gGlobals.Byte(4, 0) == 1;
    if (posted) {
      CSelection* journals = CSelection::New(kTransactionFile, "bench");
      journals->AllRecords();
      // The finished company must hold exactly one transaction. This is asked before the document
      // is closed, as the selection reads the open one.
      posted = journals->RecordsInSelection() == 1;
      journals->Dispose();
    }
    // Closing is done whatever the outcome and is inside the time, as part of the road.
    CloseOpenDocument();
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (!posted) {
      state.SkipWithError(("the road failed: " + std::to_string(made)).c_str());
      break;
    }
    total += ms;
    slowest = std::max(slowest, ms);
    ++runs;
  }
  gCreateDocumentHooks = CreateDocumentHooks();
  if (runs == 0) return;
  state.counters["ms"] = total / runs;
  state.counters["slowest_ms"] = slowest;
  state.counters["peak_MB"] = PeakMegabytes();
}
BENCHMARK(BM_NewDocumentRoad)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_ChartPreviewOfLargeTemplate(benchmark::State& state) {
  const int32_t lines = int32_t(state.range(0));
  std::string text = "!NAGEUCXSVMFqc\r/A chart made for timing\r";
  for (int32_t n = 0; n < lines; ++n) {
    // A heading before every fifty accounts, which makes 200 groups for 10,000 lines. The first
    // account of a group also gets the "1" below.
    if (n % 50 == 0) text += "#Group " + std::to_string(n / 50) + "\r";
    text += "A" + std::to_string(100000 + n) + "\tAccount number " + std::to_string(n) +
            "\tEX\t\tG\t\t\t" + (n % 50 == 0 ? "1" : "");
    // Thirteen more cells, as many as there are letters after the mark in the text's first line.
    for (int column = 0; column < 13; ++column) text += "\tG";
    text += "\r";
  }
  InstallFormItemMakers();
  auto* chooser = new CAccountsSetup;
  if (!chooser->IForm(CAccountsSetup::kForm, nullptr, nullptr)) {
    state.SkipWithError("no chooser");
    return;
  }
  // Shown before the loop, so creating the window isn't part of the figure.
  chooser->window->Show();
  double total = 0, slowest = 0;
  int runs = 0;
  for (auto _ : state) {
    Handle h = nullptr;
    // Each pass gives SetText a new handle, made before the clock starts.
    PtrToHand(text.data(), &h, Size(text.size()));
    const auto start = Clock::now();
    chooser->Preview()->SetText(h);
    cairo_surface_t* drawn = chooser->window->GetNativeWindow()->RenderContent();
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    // The caller owns the surface that was drawn; it is released after the clock is read, and
    // without this each pass would keep another picture in memory.
    cairo_surface_destroy(drawn);
    total += ms;
    slowest = std::max(slowest, ms);
    ++runs;
  }
  chooser->CancelForm();
  state.counters["ms"] = total / runs;
  state.counters["slowest_ms"] = slowest;
  state.counters["peak_MB"] = PeakMegabytes();
}
BENCHMARK(BM_ChartPreviewOfLargeTemplate)->Arg(10000)->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace
