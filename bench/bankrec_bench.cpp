// The bank reconciliation's lists and summary at size: a bank account with 10^5 candidate
// lines in a book of 10^6 transactions (the others on other accounts), a tenth of the
// candidates ticked, a tenth unposted and a few dated after the statement in its period.
//
//   - the silent summary (every figure of the printed one from one walk: the ticked sum, the
//     unpresented posted and unposted lines, the ledger balance over the account's ledgers,
//     the posted lines after the statement) beside SQLite computing the same sums over the
//     same rows with a join on the same conditions ("vs_sqlite"; the aim is at most 3);
//   - the tick column's sort (the ticked set, no record read) and the amount column's sort
//     beside SQLite's ORDER BY on the same rows ("vs_sqlite"; at most 3);
//   - opening the reconciliation window (the candidates, the ticks saved for later, the
//     statement list in tick order, the unposted ones locked) beside SQLite's join on the
//     same conditions, the ticked lines in their order and the unposted transactions
//     ("vs_sqlite"; at most 3);
//   - a tick or an untick in the open window with what it redraws (the row, the totals, the
//     statement list at its end; the aim is 16 ms at most);
//   - Save for later and finalising with the ticks saved (each writing its marks on the
//     ticked lines) beside the same UPDATEs in one SQLite transaction ("vs_sqlite"; at
//     most 3).
//
// A tenth of the candidates are saved for later as ticked (marks -1, -2, ... in candidate
// order). Reported too: the peak resident memory. The document is made once in the data folder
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
#include "banking/bankrec/bankrec5.h"
#include "banking/bankrec/bankrecitem.h"
#include "banking/bankrec/reclist.h"
#include "banking/bankrec/recsummary.h"
#include "banking/bankrec/statementlist.h"
#include "database/fssearch.h"
#include "database/recordset.h"
#include "database/selection.h"
#include "database/session.h"
#include "app/windows/windowfactory.h"
#include "foundation/core/objects.h"
#include "foundation/text/pstring.h"
#include "framework/forms/formmakers.h"
#include "framework/forms/formtemplate.h"
#include "framework/views/window.h"
#include "lists/filters/xreclist.h"
#include "lists/panes/xiconpane.h"
#include "lists/recordlist.h"
#include "model/ledgers/ledger.h"
#include "model/ledgers/periods.h"
#include "model/records/subfile.h"
#include "model/transactions/detail.h"
#include "model/transactions/systemlines.h"
#include "model/transactions/transaction.h"
#include "model/transactions/transactiontypes.h"
#include "peakmemory.h"
#include "platform/alert.h"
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

struct BankRecBook;
void MarkSavedTicks(BankRecBook& book);
void MatchBenchAccount(int16_t mode, CSelection* details);

// The book, made once: the generated chart, the candidates on 1000 and the other
// transactions on 4000 and 1200 in batches of one database transaction each.
struct BankRecBook {
  bool made = false;
  int32_t candidates = 0, transactions = 0, savedTicks = 0;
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
  MarkSavedTicks(book);
  return book;
}

// The account's bank lines in the order they were written (candidate n is the n-th).
std::vector<int32_t> BankLinesInOrder() {
  CSelection* all = CSelection::New(kDetailFile, "");
  MatchBenchAccount(kSearchNew, all);
  all->SortByKey(0, kAscending);
  std::vector<int32_t> lines;
  lines.reserve(size_t(all->RecordsInSelection()));
  for (all->FirstRecord(); !all->EndSelection(); all->NextRecord()) lines.push_back(all->RecordNumber());
  all->Dispose();
  return lines;
}

// Whether candidate n is ticked, saved for later at position (from 1) ticked-before-it + 1.
bool SavedTick(int32_t n) { return KindOf(n).ticked && !KindOf(n).later; }

// Writes the saved-for-later marks -1, -2, ... on the ticked candidates and 0 on the others
// (the lines a finalising bench marked), writing only the lines whose mark differs.
void MarkSavedTicks(BankRecBook& book) {
  const std::vector<int32_t> lines = BankLinesInOrder();
  CSelection* one = CSelection::New(kDetailFile, "");
  auto* line = new CDetail;
  line->IRecord(one);
  int32_t position = 0;
  constexpr size_t kBatch = 5000;
  for (size_t from = 0; from < lines.size(); from += kBatch) {
    StSessionTransaction marking(25);
    for (size_t n = from; n < std::min(lines.size(), from + kBatch); ++n) {
      const int32_t wanted = SavedTick(int32_t(n)) ? -++position : 0;
      one->ClearSelection();
      one->AddToSelection(lines[n]);
      one->FirstRecord();
      line->Read();
      if (line->RReconSeq() == wanted) continue;
      line->ReadWithLock();
      line->WReconSeq(wanted);
      line->Write();
      one->UnlockCurrentRecord();
    }
  }
  line->Dispose();
  book.savedTicks = position;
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
           "CREATE TABLE trans(seq INTEGER PRIMARY KEY, date INTEGER, period INTEGER, status TEXT, type TEXT);"
           "CREATE TABLE detail(seq INTEGER PRIMARY KEY, parent INTEGER, account TEXT, debit REAL, credit REAL, "
           "statement INTEGER, date INTEGER, ticked INTEGER);"
           "CREATE TABLE ledger(concat TEXT PRIMARY KEY, balance REAL);"
           "CREATE TABLE bankrecs(seq INTEGER PRIMARY KEY, account TEXT, statement INTEGER, reconciled INTEGER);"
           "CREATE INDEX detail_account ON detail(account); CREATE INDEX detail_statement ON detail(statement);"
           "BEGIN");
  sqlite3_stmt* t = nullptr;
  sqlite3_stmt* d = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO trans VALUES(?, ?, ?, ?, 'JN')", -1, &t, nullptr);
  sqlite3_prepare_v2(db, "INSERT INTO detail VALUES(NULL, ?, ?, ?, ?, ?, ?, ?)", -1, &d, nullptr);
  int32_t position = 0;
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
    sqlite3_bind_int(d, 5, candidate && SavedTick(n) ? -++position : 0);
    sqlite3_bind_int64(d, 6, date);
    sqlite3_bind_int(d, 7, candidate && kind.ticked && !kind.later ? 1 : 0);
    sqlite3_step(d);
    sqlite3_reset(d);
  }
  sqlite3_finalize(t);
  sqlite3_finalize(d);
  Exec(db, "INSERT INTO ledger VALUES('1000-', 0); COMMIT");
  made = true;
  return db;
}

// Our time and SQLite's (seconds), their ratio and the peak memory.
void ReportBesideSqlite(benchmark::State& state, double ours, double theirs) {
  state.counters["ms"] = ours * 1000;
  state.counters["sqlite_ms"] = theirs * 1000;
  state.counters["vs_sqlite"] = theirs > 0 ? ours / theirs : 0;
  state.counters["peak_MB"] = PeakMegabytes();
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

// The summary's sums in SQLite: the ticked, the unticked posted and unposted, the ticked
// unposted, the posted lines after the statement in its period, the ledger.
std::vector<std::string> SummaryQueries(const BankRecBook& book) {
  const std::string on = " FROM detail d JOIN trans t ON t.seq = d.parent WHERE d.account LIKE '1000-%' AND "
                         "d.statement <= 0 ";
  const std::string date = std::to_string(book.statementDate);
  return {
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
  };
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
    theirs = TimeSql(db, SummaryQueries(book));
    sqlite3_close(db);
  }
  state.counters["candidates"] = candidates.lines->RecordsInSelection();
  state.counters["transactions"] = book.transactions;
  state.counters["D"] = difference;
  ReportBesideSqlite(state, ours, theirs);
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
  ReportBesideSqlite(state, ours, theirs);
}
BENCHMARK(BM_ReconSort)->Arg(1)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// ---- the window ----

void InstallBankRecWindowOnce() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  InstallFormItemMakers();
  gFormTemplateTable = kBuiltInFormTemplates;
  RegisterClassMaker(kPlainRecordListClass, [] { return static_cast<CObject*>(new CRecordList); });
  RegisterReconListPanes();
  InstallIconPaneHooks();
}

// The account's current statement, balanced against its saved ticks.
tReconPB BenchBlock(const BankRecBook& book) {
  tReconPB block;
  StdToP("1000", block.account);
  block.date = book.statementDate;
  block.statement = 1;
  return block;
}

CBankRec5* OpenBankRec(tReconPB& block) {
  InstallBankRecWindowOnce();
  auto* window = new CBankRec5;
  DetectDisposal(window);
  if (!window->IForm(CBankRec5::kForm, &block, nullptr)) {
    ForgetDisposal(window);
    return nullptr;
  }
  return window;
}

void CloseBankRec(CBankRec5*& window) {
  if (window && !Disposed(window)) window->Dispose();
  if (window) ForgetDisposal(window);
  window = nullptr;
}

// SQLite's twin of opening: the candidates (the account's lines, not orders or quotes, not
// reconciled, dated on or before the statement, posted), the ticked ones in their saved
// order and the candidates' unposted transactions.
std::vector<std::string> OpeningQueries(const BankRecBook& book) {
  const std::string date = std::to_string(book.statementDate);
  const std::string on = " FROM detail d JOIN trans t ON t.seq = d.parent WHERE d.account LIKE '1000-%' AND "
                         "d.account <> '1000-~~DEL' AND d.statement <= 0 AND t.type NOT IN ('PO', 'QU', 'SO') AND "
                         "t.date <= " + date + " ";
  return {"SELECT d.seq, d.debit, d.credit, t.date, t.status" + on + "AND t.status <> 'U'",
          "SELECT d.seq, d.debit, d.credit, d.statement" + on + "AND t.status <> 'U' AND d.statement <= -1 "
              "ORDER BY d.statement DESC",
          "SELECT DISTINCT t.seq" + on + "AND t.status LIKE 'U%'"};
}

void BM_ReconOpen(benchmark::State& state) {
  BankRecBook& book = Book();
  if (!book.made) return state.SkipWithError("the document could not be made");
  tReconPB block = BenchBlock(book);
  double ours = 0, theirs = 0;
  int32_t candidates = 0, ticked = 0, items = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    CBankRec5* window = OpenBankRec(block);
    ours = Seconds(start);
    state.SetIterationTime(ours);
    if (!window) return state.SkipWithError("the window did not open");
    candidates = window->Candidates()->RecordsInSelection();
    ticked = window->TickedSet()->PopCount();
    items = window->StatementItems()->GetNumItems();
    CloseBankRec(window);
    sqlite3* db = Twin(book);
    theirs = TimeSql(db, OpeningQueries(book));
    sqlite3_close(db);
  }
  state.counters["candidates"] = candidates;
  state.counters["ticked"] = ticked;
  state.counters["statement_items"] = items;
  ReportBesideSqlite(state, ours, theirs);
}
BENCHMARK(BM_ReconOpen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// One tick or untick in the open window and the drawing it asks for: the row, the totals
// and the statement list scrolled to its end.
void BM_ReconTick(benchmark::State& state) {
  BankRecBook& book = Book();
  if (!book.made) return state.SkipWithError("the document could not be made");
  tReconPB block = BenchBlock(book);
  CBankRec5* window = OpenBankRec(block);
  if (!window) return state.SkipWithError("the window did not open");
  window->window->Show();
  window->window->Update();
  // Unticked candidates to tick and untick in turn.
  std::vector<int32_t> free;
  CSelection* candidates = window->Candidates();
  for (int32_t n = 0; n < candidates->RecordsInSelection() && free.size() < 100; n += 997) {
    candidates->SeekToIndex(n);
    if (!window->IsTicked(uint32_t(candidates->RecordNumber()))) free.push_back(candidates->RecordNumber());
  }
  double total = 0, slowest = 0;
  int flips = 0;
  for (auto _ : state) {
    for (bool tick : {true, false})
      for (int32_t line : free) {
        const auto start = Clock::now();
        window->TickLine(uint32_t(line), tick);
        window->window->Update();
        const double took = Seconds(start);
        total += took;
        slowest = std::max(slowest, took);
        ++flips;
      }
    state.SetIterationTime(total);
  }
  state.counters["statement_items"] = window->StatementItems()->GetNumItems();
  CloseBankRec(window);
  state.counters["flips"] = flips;
  state.counters["mean_ms"] = flips ? total / flips * 1000 : 0;
  state.counters["slowest_ms"] = slowest * 1000;
  state.counters["peak_MB"] = PeakMegabytes();
}
BENCHMARK(BM_ReconTick)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// The marks SQLite writes for the same ticks: one UPDATE a ticked line, in one transaction.
double TimeTwinMarks(const BankRecBook& book, const std::vector<std::pair<int32_t, int32_t>>& marks,
                     bool stampStatement) {
  sqlite3* db = Twin(book);
  const auto start = Clock::now();
  Exec(db, "BEGIN");
  if (stampStatement) Exec(db, "INSERT INTO bankrecs VALUES(NULL, '1000', 1, 1); INSERT INTO bankrecs VALUES(NULL, "
                               "'1000', 2, 0)");
  sqlite3_stmt* update = nullptr;
  sqlite3_prepare_v2(db, "UPDATE detail SET statement = ? WHERE seq = ?", -1, &update, nullptr);
  for (const auto& [seq, mark] : marks) {
    sqlite3_bind_int(update, 1, mark);
    sqlite3_bind_int(update, 2, seq);
    sqlite3_step(update);
    sqlite3_reset(update);
  }
  sqlite3_finalize(update);
  Exec(db, "COMMIT");
  const double took = Seconds(start);
  sqlite3_close(db);
  return took;
}

// The twin's ticked lines (its detail rows are numbered in the order written, the candidates
// first) with their saved positions.
std::vector<std::pair<int32_t, int32_t>> TwinTicks(const BankRecBook& book) {
  std::vector<std::pair<int32_t, int32_t>> ticks;
  int32_t position = 0;
  for (int32_t n = 0; n < book.candidates; ++n)
    if (SavedTick(n)) ticks.emplace_back(n + 1, -++position);
  return ticks;
}

// Save for later with the saved ticks taken again in the opposite order, so that every
// ticked line's position changes and is written.
void BM_ReconSaveForLater(benchmark::State& state) {
  BankRecBook& book = Book();
  if (!book.made) return state.SkipWithError("the document could not be made");
  tReconPB block = BenchBlock(book);
  double ours = 0, theirs = 0;
  int32_t written = 0;
  for (auto _ : state) {
    MarkSavedTicks(book);
    CBankRec5* window = OpenBankRec(block);
    if (!window) return state.SkipWithError("the window did not open");
    std::vector<int32_t> order;
    for (int32_t n = window->StatementItems()->GetNumItems(); n >= 1; --n)
      order.push_back(static_cast<CBankRecItem*>(window->StatementItems()->NthItem(n))->recordNumber);
    window->StartOver();
    for (int32_t line : order) window->TickLine(uint32_t(line), true);
    written = int32_t(order.size());
    const auto start = Clock::now();
    const bool saved = window->SaveForLater();
    ours = Seconds(start);
    state.SetIterationTime(ours);
    if (!saved) return state.SkipWithError("Save for later failed");
    CloseBankRec(window);
    std::vector<std::pair<int32_t, int32_t>> marks = TwinTicks(book);
    for (size_t n = 0; n < marks.size(); ++n) marks[n].second = -int32_t(marks.size() - n);
    theirs = TimeTwinMarks(book, marks, false);
  }
  state.counters["ticks_written"] = written;
  ReportBesideSqlite(state, ours, theirs);
}
BENCHMARK(BM_ReconSaveForLater)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// Finalising the saved ticks: the silent summary that guards it (the summary unprinted),
// the 'reco' event, the BankRecs record stamped and the next made, the final marks. SQLite
// computes the same sums and writes the same marks in one transaction ("vs_sqlite"); the
// marks alone beside SQLite's UPDATEs alone ("marks_vs_sqlite", the summary timed apart).
void BM_ReconFinalise(benchmark::State& state) {
  BankRecBook& book = Book();
  if (!book.made) return state.SkipWithError("the document could not be made");
  double ours = 0, theirs = 0, summary = 0, theirUpdates = 0;
  int32_t stamped = 0;
  int16_t statement = 1;
  for (auto _ : state) {
    MarkSavedTicks(book);
    tReconPB block = BenchBlock(book);
    block.statement = statement++;
    SaveBankRecDetails(block, false);
    CBankRec5* window = OpenBankRec(block);
    if (!window) return state.SkipWithError("the window did not open");
    block.closing = block.opening + window->TickedSum();
    const auto summaryStart = Clock::now();
    window->SilentSummary();
    summary = Seconds(summaryStart);
    // The bench's ledger is never posted: the ledger question is answered Continue.
    platform::HeadlessAlerts::Instance().Reset();
    platform::HeadlessAlerts::Instance().QueueAnswer(1);
    platform::HeadlessAlerts::Instance().QueueAnswer(0);  // Finalise
    stamped = window->TickedSet()->PopCount();
    const auto start = Clock::now();
    window->HitDefault();
    ours = Seconds(start);
    state.SetIterationTime(ours);
    if (!Disposed(window)) {
      CloseBankRec(window);
      return state.SkipWithError("finalising stopped");
    }
    ForgetDisposal(window);
    std::vector<std::pair<int32_t, int32_t>> marks = TwinTicks(book);
    for (auto& mark : marks) mark.second = 1;
    theirUpdates = TimeTwinMarks(book, marks, true);
    sqlite3* db = Twin(book);
    theirs = theirUpdates + TimeSql(db, SummaryQueries(book));
    sqlite3_close(db);
  }
  state.counters["ticks_stamped"] = stamped;
  ReportBesideSqlite(state, ours, theirs);
  state.counters["marks_ms"] = (ours - summary) * 1000;
  state.counters["sqlite_updates_ms"] = theirUpdates * 1000;
  state.counters["marks_vs_sqlite"] = theirUpdates > 0 ? (ours - summary) / theirUpdates : 0;
}
BENCHMARK(BM_ReconFinalise)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
