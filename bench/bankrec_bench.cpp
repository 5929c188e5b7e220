// The bank reconciliation's lists and summary at size: a bank account with 10^5 candidate
// lines in a book of 10^6 transactions (the others on other accounts), a tenth of the
// candidates ticked, a tenth unposted and a few dated after the statement in its period.
//
//   - the silent summary (every figure of the printed one from one walk: the ticked sum, the
//     unpresented posted and unposted lines, the ledger balance over the account's ledgers,
//     the posted lines after the statement) beside SQLite computing the same sums over the
//     same rows with a join on the same conditions ("vs_sqlite"; the aim is at most 3);
//   - the tick column's sort (the ticked set, no record read) and the amount column's sort
//     beside SQLite's ORDER BY on the same rows ("vs_sqlite"; at most 3).
//
// Reported too: the peak resident memory. The document is made once in the data folder
// (QS_BANKREC_BENCH_DATA, default ./bankrec-bench-data); QS_BANKREC_BENCH_CANDIDATES and
// QS_BANKREC_BENCH_TRANSACTIONS change the sizes.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/document/document.h"
#include "app/document/globals.h"
#include "app/document/sessionstate.h"
#include "banking/bankrec/reclist.h"
#include "banking/bankrec/recsummary.h"
#include "database/fssearch.h"
#include "database/recordset.h"
#include "database/selection.h"
#include "database/session.h"
#include "foundation/text/pstring.h"
#include "model/ledgers/ledger.h"
#include "model/ledgers/periods.h"
#include "model/records/subfile.h"
#include "model/transactions/detail.h"
#include "model/transactions/systemlines.h"
#include "model/transactions/transaction.h"
#include "model/transactions/transactiontypes.h"
#include "peakmemory.h"
#include "posting/bookgenerator.h"
#include "posting/engine/posting.h"
#include "receivables/banking/bankrecs.h"
#include "schema/schema.h"
#include "twin_support.h"

namespace {

using Clock = std::chrono::steady_clock;
using bench_twin::Exec;
using bench_twin::Seconds;

constexpr uint32_t kBenchDay = 86400;

int32_t BankRecSize(const char* variable, int32_t fallback) {
  const char* text = std::getenv(variable);
  return text && std::atoi(text) > 0 ? std::atoi(text) : fallback;
}

std::string BankRecDataFolder() {
  const char* folder = std::getenv("QS_BANKREC_BENCH_DATA");
  const std::string path = folder ? folder : "bankrec-bench-data";
  mkdir(path.c_str(), 0700);
  return path;
}

// What line n of the candidates is: its amount, posted or not, ticked or not, dated after
// the statement or not. The SQLite twin is filled from the same rules.
struct CandidateKind {
  double amount;
  bool posted, ticked, later;
};
CandidateKind KindOf(int32_t n) {
  return CandidateKind{double((n * 37) % 2001 - 1000) + (n % 100) / 100.0, n % 10 != 3, n % 10 == 0, n % 97 == 5};
}

// The book, made once: the generated chart, the candidates on 1000 and the other
// transactions on 4000 and 1200 in batches of one database transaction each.
struct BankRecBook {
  bool made = false;
  int32_t candidates = 0, transactions = 0;
  tDate statementDate = 0;
  tPeriod period = 0;
};

BankRecBook& Book() {
  static BankRecBook book;
  if (book.made) return book;
  ischema(gSchema8);
  InstallSessionHooks();
  InstallPostingHooks();
  gGlobals.app.useSessionFile = false;
  const std::string path = BankRecDataFolder() + "/BankRec.quillstack";
  std::filesystem::remove(path);
  if (CreateDocumentFile(path) != noErr) return book;
  qs_test::BookOptions options;
  options.transactions = 2;
  qs_test::GenerateBook(options);
  book.candidates = BankRecSize("QS_BANKREC_BENCH_CANDIDATES", 100000);
  book.transactions = std::max(book.candidates, BankRecSize("QS_BANKREC_BENCH_TRANSACTIONS", 1000000));
  book.period = gPeriods.CurrentPeriod();
  book.statementDate = gPeriods.REndDate(book.period) - 5 * kBenchDay;
  static const unsigned char kNone[] = {0};
  Str255 bank, income, other, posted, unposted;
  StdToP("1000-", bank);
  StdToP("4000-", income);
  StdToP("1200-", other);
  StdToP("P", posted);
  StdToP("U", unposted);
  CSelection* selection = CSelection::New(kTransactionFile, "");
  CSelection* detailSelection = CSelection::New(kDetailFile, "");
  auto* trans = new CTransaction;
  trans->IRecord(selection);
  constexpr int32_t kBatch = 5000;
  for (int32_t from = 0; from < book.transactions; from += kBatch) {
    StSessionTransaction adding(25);
    for (int32_t n = from; n < std::min(book.transactions, from + kBatch); ++n) {
      const bool candidate = n < book.candidates;
      const CandidateKind kind = KindOf(n);
      const double amount = candidate ? kind.amount : 10 + n % 50;
      const tDate date = candidate && kind.later ? book.statementDate + kBenchDay
                                                 : book.statementDate - kBenchDay * uint32_t(n % 20);
      trans->New();
      Str255 text;
      StdToP("JN", text);
      trans->WType(text);
      trans->WPeriod(int16_t(book.period));
      trans->WTransDate(date);
      trans->WStatus(!candidate || kind.posted ? posted : unposted);
      trans->WGross(std::abs(amount));
      const double debit = amount > 0 ? amount : 0, credit = amount < 0 ? -amount : 0;
      auto* details = new CSubFile;
      details->ISubFile(detailSelection, kDetailFile);
      AddSimpleLine(*details, candidate ? bank : other, debit, credit, 0, std::abs(amount), kNone, TwoLetterCode("JN"),
                    int16_t(book.period))
          ->WDate(date);
      AddSimpleLine(*details, income, credit, debit, 0, std::abs(amount), kNone, TwoLetterCode("JN"),
                    int16_t(book.period))
          ->WDate(date);
      WriteTransactionAndDetails(*trans, *details);
      details->DisposeAll();
    }
  }
  detailSelection->Dispose();
  trans->Dispose();
  selection->Dispose();
  book.made = true;
  return book;
}

// The candidates as the window finds them (the account's lines, not reconciled, dated on or
// before the statement), with a record over them, and the ticked set.
struct BankRecCandidates {
  CSelection* lines = nullptr;
  CDetail* record = nullptr;
  CSet* ticked = nullptr;
  ~BankRecCandidates() {
    if (record) record->Dispose();
    if (lines) lines->Dispose();
    if (ticked) ticked->Dispose();
  }
};

void MatchBenchAccount(int16_t mode, CSelection* details) {
  Str255 pattern;
  StdToP("1000-@", pattern);
  details->Search(mode, CDetail::kAccount, kRelEqual, pattern);
  StdToP("1000-~~DEL", pattern);
  details->Search(kSearchNarrow, CDetail::kAccount, kRelNotEqual, pattern);
}

void FindCandidates(const BankRecBook& book, BankRecCandidates& found) {
  found.lines = CSelection::New(kDetailFile, "bench candidates");
  MatchBenchAccount(kSearchNew, found.lines);
  found.lines->Search(kSearchNarrow, CDetail::kStatement, kRelLessEqual, int32_t(0));
  found.lines->Search(kSearchNarrow, CDetail::kDate, kRelLessEqual, book.statementDate);
  found.record = new CDetail;
  found.record->IRecord(found.lines);
  found.ticked = new CSet;
  found.ticked->ISet(found.lines->FileExtent());
  // The candidates were written in order: the n-th bank line is candidate n.
  CSelection* all = CSelection::New(kDetailFile, "");
  MatchBenchAccount(kSearchNew, all);
  all->SortByKey(0, kAscending);
  int32_t n = 0;
  for (all->FirstRecord(); !all->EndSelection(); all->NextRecord(), ++n)
    if (KindOf(n).ticked && !KindOf(n).later) found.ticked->Select(all->RecordNumber());
  all->Dispose();
}

// The same rows in SQLite: trans(seq, date, period, status) and detail(seq, parent,
// account, debit, credit, statement), indexed as the engine's tables are.
sqlite3* Twin(const BankRecBook& book) {
  static bool made = false;
  sqlite3* db = nullptr;
  const std::string path = BankRecDataFolder() + "/bankrec.sqlite";
  if (!made) std::filesystem::remove(path);
  sqlite3_open(path.c_str(), &db);
  if (made) return db;
  Exec(db, "PRAGMA synchronous=FULL;"
           "CREATE TABLE trans(seq INTEGER PRIMARY KEY, date INTEGER, period INTEGER, status TEXT);"
           "CREATE TABLE detail(seq INTEGER PRIMARY KEY, parent INTEGER, account TEXT, debit REAL, credit REAL, "
           "statement INTEGER, date INTEGER, ticked INTEGER);"
           "CREATE TABLE ledger(concat TEXT PRIMARY KEY, balance REAL);"
           "CREATE INDEX detail_account ON detail(account); CREATE INDEX detail_statement ON detail(statement);"
           "BEGIN");
  sqlite3_stmt* t = nullptr;
  sqlite3_stmt* d = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO trans VALUES(?, ?, ?, ?)", -1, &t, nullptr);
  sqlite3_prepare_v2(db, "INSERT INTO detail VALUES(NULL, ?, ?, ?, ?, 0, ?, ?)", -1, &d, nullptr);
  for (int32_t n = 0; n < book.transactions; ++n) {
    const bool candidate = n < book.candidates;
    const CandidateKind kind = KindOf(n);
    const double amount = candidate ? kind.amount : 10 + n % 50;
    const int64_t date = candidate && kind.later ? book.statementDate + kBenchDay
                                                 : book.statementDate - kBenchDay * uint32_t(n % 20);
    sqlite3_bind_int(t, 1, n + 1);
    sqlite3_bind_int64(t, 2, date);
    sqlite3_bind_int(t, 3, book.period);
    sqlite3_bind_text(t, 4, !candidate || kind.posted ? "P" : "U", -1, SQLITE_STATIC);
    sqlite3_step(t);
    sqlite3_reset(t);
    sqlite3_bind_int(d, 1, n + 1);
    sqlite3_bind_text(d, 2, candidate ? "1000-" : "1200-", -1, SQLITE_STATIC);
    sqlite3_bind_double(d, 3, amount > 0 ? amount : 0);
    sqlite3_bind_double(d, 4, amount < 0 ? -amount : 0);
    sqlite3_bind_int64(d, 5, date);
    sqlite3_bind_int(d, 6, candidate && kind.ticked && !kind.later ? 1 : 0);
    sqlite3_step(d);
    sqlite3_reset(d);
  }
  sqlite3_finalize(t);
  sqlite3_finalize(d);
  Exec(db, "INSERT INTO ledger VALUES('1000-', 0); COMMIT");
  made = true;
  return db;
}

double TimeSql(sqlite3* db, const std::vector<std::string>& queries) {
  const auto start = Clock::now();
  for (const std::string& query : queries) {
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, query.c_str(), -1, &statement, nullptr);
    while (sqlite3_step(statement) == SQLITE_ROW) benchmark::DoNotOptimize(sqlite3_column_double(statement, 0));
    sqlite3_finalize(statement);
  }
  return Seconds(start);
}

void BM_ReconSilentSummary(benchmark::State& state) {
  BankRecBook& book = Book();
  if (!book.made) return state.SkipWithError("the document could not be made");
  BankRecCandidates candidates;
  FindCandidates(book, candidates);
  tReconPB block;
  StdToP("1000", block.account);
  block.date = book.statementDate;
  double ours = 0, theirs = 0, difference = 0;
  for (auto _ : state) {
    ReconSummarySource source;
    source.block = &block;
    source.includeUnposted = true;
    source.candidates = candidates.lines;
    const CSet* ticked = candidates.ticked;
    source.isTicked = [ticked](int32_t n) { return n >= 0 && n < ticked->Extent() && ticked->Test(n); };
    source.matchAccount = MatchBenchAccount;
    const auto start = Clock::now();
    const ReconFigures figures = ComputeReconFigures(source);
    ours = Seconds(start);
    difference = figures.difference;
    state.SetIterationTime(ours);

    sqlite3* db = Twin(book);
    const std::string on = " FROM detail d JOIN trans t ON t.seq = d.parent WHERE d.account LIKE '1000-%' AND "
                           "d.statement <= 0 ";
    const std::string date = std::to_string(book.statementDate);
    theirs = TimeSql(db, {
        "SELECT sum(d.debit - d.credit), count(*)" + on + "AND t.date <= " + date + " AND d.ticked = 1",
        "SELECT sum(d.debit - d.credit), count(*)" + on + "AND t.date <= " + date + " AND d.ticked = 0 AND "
            "t.status LIKE 'P%'",
        "SELECT sum(d.debit - d.credit), count(*)" + on + "AND t.date <= " + date + " AND d.ticked = 0 AND "
            "t.status NOT LIKE 'P%'",
        "SELECT sum(d.debit - d.credit)" + on + "AND t.date <= " + date + " AND d.ticked = 1 AND "
            "t.status NOT LIKE 'P%'",
        "SELECT sum(d.debit - d.credit)" + on + "AND t.date > " + date + " AND t.status <> 'U' AND t.period <= " +
            std::to_string(book.period),
        "SELECT sum(balance) FROM ledger WHERE concat LIKE '1000-%' AND concat <> '1000-~~DEL'",
    });
    sqlite3_close(db);
  }
  state.counters["candidates"] = candidates.lines->RecordsInSelection();
  state.counters["transactions"] = book.transactions;
  state.counters["D"] = difference;
  state.counters["ms"] = ours * 1000;
  state.counters["sqlite_ms"] = theirs * 1000;
  state.counters["vs_sqlite"] = theirs > 0 ? ours / theirs : 0;
  state.counters["peak_MB"] = PeakMegabytes();
}
BENCHMARK(BM_ReconSilentSummary)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ReconSort(benchmark::State& state) {
  const bool byTick = state.range(0) == 1;
  BankRecBook& book = Book();
  if (!book.made) return state.SkipWithError("the document could not be made");
  BankRecCandidates candidates;
  FindCandidates(book, candidates);
  double ours = 0, theirs = 0;
  bool sorted = false;
  for (auto _ : state) {
    const auto start = Clock::now();
    sorted = SortReconLines(candidates.lines, candidates.record, candidates.ticked, byTick, kDescending);
    ours = Seconds(start);
    state.SetIterationTime(ours);
    sqlite3* db = Twin(book);
    theirs = TimeSql(db, {std::string("SELECT d.seq FROM detail d JOIN trans t ON t.seq = d.parent WHERE d.account "
                                      "LIKE '1000-%' AND d.statement <= 0 AND t.date <= ") +
                          std::to_string(book.statementDate) +
                          (byTick ? " ORDER BY d.ticked DESC" : " ORDER BY d.debit - d.credit DESC")});
    sqlite3_close(db);
  }
  state.SetLabel(byTick ? "tick column" : "amount column");
  state.counters["sorted"] = sorted;
  state.counters["ms"] = ours * 1000;
  state.counters["sqlite_ms"] = theirs * 1000;
  state.counters["vs_sqlite"] = theirs > 0 ? ours / theirs : 0;
  state.counters["peak_MB"] = PeakMegabytes();
}
BENCHMARK(BM_ReconSort)->Arg(1)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
