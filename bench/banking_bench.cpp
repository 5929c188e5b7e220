// Banking and clearing bank statements at size:
//
//   - BankReceipts over 10^4 posted receipts held in a "Receipts-for Banking" account: one
//     journal written and posted and every receipt marked banked, beside SQLite making the
//     same writes (a journal row, its lines, an update of each receipt) in one transaction
//     ("vs_sqlite"; the aim is at most 3);
//   - ClearBankRecs from the first of ten finalised statements of an account whose 10^6
//     detail lines are reconciled on them, beside SQLite clearing the same rows through an
//     index and deleting the later statements in one transaction ("vs_sqlite"; at most 3).
//
// Reported too: the peak resident memory. Each measure makes its document afresh in the data
// folder (QS_BANKING_BENCH_DATA, default ./banking-bench-data); QS_BANKING_BENCH_RECEIPTS
// and QS_BANKING_BENCH_LINES change the sizes.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/document/document.h"
#include "app/document/globals.h"
#include "app/document/sessionstate.h"
#include "database/selection.h"
#include "database/session.h"
#include "foundation/text/pstring.h"
#include "model/business/bankrec.h"
#include "model/ledgers/accounts.h"
#include "model/ledgers/periods.h"
#include "model/records/recordqueries.h"
#include "model/records/subfile.h"
#include "model/transactions/detail.h"
#include "model/transactions/systemlines.h"
#include "model/transactions/transaction.h"
#include "model/transactions/transactiontypes.h"
#include "peakmemory.h"
#include "posting/bookgenerator.h"
#include "posting/engine/posting.h"
#include "receivables/banking/bankingjournal.h"
#include "receivables/banking/bankrecs.h"
#include "schema/schema.h"
#include "twin_support.h"

namespace {

using Clock = std::chrono::steady_clock;
using bench_twin::Exec;
using bench_twin::Seconds;

// Unset, non-numeric, zero and negative values all give the fallback, so a size is at least 1 as
// long as the fallback is.
int32_t Size(const char* variable, int32_t fallback) {
  const char* text = std::getenv(variable);
  return text && std::atoi(text) > 0 ? std::atoi(text) : fallback;
}

// The result of mkdir is not looked at, because the folder usually exists from an earlier run.
// Only the last part of the path is created, so its parent must be there already.
std::string DataFolder() {
  const char* folder = std::getenv("QS_BANKING_BENCH_DATA");
  const std::string path = folder ? folder : "banking-bench-data";
  mkdir(path.c_str(), 0700);
  return path;
}

// A fresh document with the generated chart and the holding account 1090.
bool FreshBook(const std::string& name) {
  // The schema and the hooks belong to the process, not to a document, so they are installed on
  // the first call and kept for the later ones.
  static bool schema = false;
  if (!schema) {
    ischema(gSchema8);
    InstallSessionHooks();
    InstallPostingHooks();
    schema = true;
  }
  gGlobals.app.useSessionFile = false;
  const std::string path = DataFolder() + "/" + name;
  // A document left by an earlier run is removed first, so each measure starts from the same
  // content; removing a missing file is no error.
  std::filesystem::remove(path);
  if (CreateDocumentFile(path) != noErr) return false;
  qs_test::BookOptions options;
  options.transactions = 2;
  qs_test::GenerateBook(options);
  qs_test::AddAccount("1090", TwoLetterCode("CA"), TwoLetterCode("BK"), "", nullptr);
  // Covers the account update below and ends when the function returns.
  StSessionTransaction flag(25);
  Str255 code;
  StdToP("1090", code);
  Records().UpdateAccount(code, [](CAccount& account) { account.SetFlags(2, true); });
  return true;
}

// Writes one transaction with `lines` lines of 1.00 on the account, each reconciled on the
// statement its index picks; the record number.
int32_t WriteWithLines(const char* type, const std::string& contra, int32_t lines,
                       const std::vector<uint32_t>& statements, double gross) {
  // With no statements this writes a two-line receipt and ignores `lines`; with statements it
  // writes `lines` journal lines on the contra account alone. The caller holds the session
  // transaction, so many calls can share one.
  const tPeriod period = gPeriods.CurrentPeriod();
  CSelection* selection = CSelection::New(kTransactionFile, "");
  CSelection* detailSelection = CSelection::New(kDetailFile, "");
  auto* trans = new CTransaction;
  auto* details = new CSubFile;
  trans->IRecord(selection);
  details->ISubFile(detailSelection, kDetailFile);
  trans->New();
  Str255 text;
  StdToP(type, text);
  trans->WType(text);
  StdToP(contra, text);
  trans->WContra(text);
  trans->WPeriod(int16_t(period));
  trans->WTransDate(gPeriods.ClampedCurrentDate());
  trans->WGross(gross);
  // A Pascal string whose length byte is 0, that is, empty text.
  static const unsigned char kNone[] = {0};
  Str255 income, bank;
  StdToP("4000-", income);
  StdToP(contra + "-", bank);
  if (statements.empty()) {
    // The receipt balances: a gross of 37 credits 37 to 4000 and debits 37 to the contra account.
    AddSimpleLine(*details, income, 0, gross, 0, gross, kNone, TwoLetterCode("CR"), int16_t(period));
    AddSimpleLine(*details, bank, gross, 0, 0, gross, kNone, TwoLetterCode("CR"), int16_t(period));
  } else {
    // Even lines debit 1 and odd lines credit 1, so an even count nets to zero, in keeping with
    // the gross of 0 passed for these journals.
    for (int32_t n = 0; n < lines; ++n) {
      CDetail* line = AddSimpleLine(*details, bank, n % 2 ? 0 : 1, n % 2 ? 1 : 0, 0, 1, kNone, TwoLetterCode("JN"),
                                    int16_t(period));
      line->WReconSeq(int32_t(statements[size_t(n) % statements.size()]));
    }
  }
  WriteTransactionAndDetails(*trans, *details);
  // Taken while the selection still exists, since it is disposed of just below.
  const int32_t slot = selection->RecordNumber();
  details->DisposeAll();
  detailSelection->Dispose();
  trans->Dispose();
  selection->Dispose();
  return slot;
}

void BM_BankReceipts(benchmark::State& state) {
  const int32_t receipts = Size("QS_BANKING_BENCH_RECEIPTS", 10000);
  double ours = 0, theirs = 0;
  bool banked = false;
  for (auto _ : state) {
    if (!FreshBook("Banking.quillstack")) return state.SkipWithError("the document could not be made");
    std::vector<int32_t> slots;
    {
      // One session transaction spans all the receipts, and its block closes before posting
      // begins. The amounts cycle from 1 to 100, so 10,000 receipts total 505,000.
      StSessionTransaction adding(25);
      for (int32_t n = 0; n < receipts; ++n) slots.push_back(WriteWithLines("CR", "1090", 2, {}, 1 + n % 100));
    }
    // Posting is preparation and stays outside the clock: the measure is of banking receipts
    // already posted. The selection takes in every transaction, the two generated ones included.
    CSelection* all = CSelection::New(kTransactionFile, "");
    all->AllRecords();
    PostTransactions(all, 0, -1);
    all->Dispose();
    const BankingPlan plan{"1090", "1000", "", "", 0, 0, gPeriods.ClampedCurrentDate(), gPeriods.CurrentPeriod(),
                           "B1", "Banking"};
    // The clock covers BankReceipts alone; closing the document comes after the time is taken.
    const auto start = Clock::now();
    banked = BankReceipts(plan, slots).result == BankingResult::kBanked;
    ours = Seconds(start);
    state.SetIterationTime(ours);
    CloseOpenDocument();

    sqlite3* db = nullptr;
    sqlite3_open((DataFolder() + "/banking.sqlite").c_str(), &db);
    // The synchronous setting has to precede BEGIN, as SQLite does not change it inside a
    // transaction. Dropping the tables clears what an earlier run left in the file.
    Exec(db, "PRAGMA synchronous=FULL; DROP TABLE IF EXISTS trans; DROP TABLE IF EXISTS detail;"
             "CREATE TABLE trans(seq INTEGER PRIMARY KEY, type TEXT, contra TEXT, gross REAL, status TEXT, "
             "bankjnseq INTEGER, flags INTEGER);"
             "CREATE TABLE detail(seq INTEGER PRIMARY KEY, parent INTEGER, account TEXT, debit REAL, credit REAL);"
             "BEGIN");
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO trans VALUES(?, 'CR', '1090', ?, 'P', 0, 0)", -1, &insert, nullptr);
    for (int32_t n = 1; n <= receipts; ++n) {
      sqlite3_bind_int(insert, 1, n);
      sqlite3_bind_double(insert, 2, 1 + n % 100);
      sqlite3_step(insert);
      // A statement must be reset before new values can be bound to it for the next row.
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    Exec(db, "COMMIT");
    const auto twin = Clock::now();
    // The journal takes the number after the last receipt, 10,001 for 10,000. Its sum must be read
    // before the updates below, because they move each receipt's contra from 1090 to 1000 and
    // would leave nothing to add up. The two lines find the journal by its type, the only 'JN' row
    // in the table.
    Exec(db, "BEGIN; INSERT INTO trans VALUES(" + std::to_string(receipts + 1) +
                 ", 'JN', '', (SELECT sum(gross) FROM trans WHERE contra = '1090'), 'P', 0, 4096);"
                 "INSERT INTO detail VALUES(NULL, " + std::to_string(receipts + 1) +
                 ", '1090-', 0, (SELECT gross FROM trans WHERE type = 'JN'));"
                 "INSERT INTO detail VALUES(NULL, " + std::to_string(receipts + 1) +
                 ", '1000-', (SELECT gross FROM trans WHERE type = 'JN'), 0);");
    sqlite3_stmt* update = nullptr;
    sqlite3_prepare_v2(db, "UPDATE trans SET contra = '1000', bankjnseq = ? WHERE seq = ?", -1, &update, nullptr);
    for (int32_t n = 1; n <= receipts; ++n) {
      sqlite3_bind_int(update, 1, receipts + 1);
      sqlite3_bind_int(update, 2, n);
      sqlite3_step(update);
      sqlite3_reset(update);
    }
    sqlite3_finalize(update);
    // The commit falls inside the timed part, so SQLite's time includes making the changes
    // durable.
    Exec(db, "COMMIT");
    theirs = Seconds(twin);
    sqlite3_close(db);
  }
  state.counters["receipts"] = receipts;
  state.counters["banked"] = banked;
  state.counters["ms"] = ours * 1000;
  state.counters["sqlite_ms"] = theirs * 1000;
  // A zero time for SQLite reports a ratio of 0 instead of dividing by it.
  state.counters["vs_sqlite"] = theirs > 0 ? ours / theirs : 0;
  state.counters["peak_MB"] = PeakMegabytes();
}
// Manual time makes the library report what SetIterationTime was given, leaving out the building
// of the document and the SQLite half.
BENCHMARK(BM_BankReceipts)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ClearBankRecs(benchmark::State& state) {
  const int32_t lines = Size("QS_BANKING_BENCH_LINES", 1000000);
  constexpr int16_t kStatements = 10;
  constexpr int32_t kLinesPerTransaction = 1000;
  double ours = 0, theirs = 0;
  for (auto _ : state) {
    if (!FreshBook("BankRecs.quillstack")) return state.SkipWithError("the document could not be made");
    std::vector<uint32_t> statements;
    for (int16_t n = 1; n <= kStatements; ++n) {
      tReconPB block;
      StdToP("1000", block.account);
      block.statement = n;
      block.date = gPeriods.ClampedCurrentDate();
      // The returned numbers are kept in statement order; they are what the detail lines are
      // marked with and what the clearing starts from.
      statements.push_back(SaveBankRecDetails(block, true));
    }
    // Each batch is one journal in its own session transaction, and the last takes the remainder:
    // 2,500 lines make journals of 1,000, 1,000 and 500.
    for (int32_t made = 0; made < lines; made += kLinesPerTransaction) {
      StSessionTransaction adding(25);
      WriteWithLines("JN", "1000", std::min(kLinesPerTransaction, lines - made), statements, 0);
    }
    tReconPB block;
    StdToP("1000", block.account);
    // Starting from the first statement puts the lines of all ten within the clearing, the largest
    // case for this document.
    block.oldStatement = int32_t(statements.front());
    const auto start = Clock::now();
    ClearBankRecs(block);
    ours = Seconds(start);
    state.SetIterationTime(ours);
    CloseOpenDocument();

    sqlite3* db = nullptr;
    sqlite3_open((DataFolder() + "/bankrecs.sqlite").c_str(), &db);
    Exec(db, "PRAGMA synchronous=FULL; DROP TABLE IF EXISTS detail; DROP TABLE IF EXISTS bankrecs;"
             "CREATE TABLE detail(seq INTEGER PRIMARY KEY, account TEXT, statement INTEGER);"
             "CREATE TABLE bankrecs(seq INTEGER PRIMARY KEY, account TEXT, statement INTEGER, reconciled INTEGER);"
             "CREATE INDEX detail_statement ON detail(statement); BEGIN");
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO detail VALUES(NULL, '1000-', ?)", -1, &insert, nullptr);
    for (int32_t n = 0; n < lines; ++n) {
      // Lines are spread over statements 1 to 10 in turn, as in the document, and these numbers
      // match the seq of the bankrecs rows below.
      sqlite3_bind_int(insert, 1, 1 + n % kStatements);
      sqlite3_step(insert);
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    // One row more than there are statements with lines: row 11 has no detail lines and is only
    // deleted.
    for (int n = 1; n <= kStatements + 1; ++n)
      Exec(db, "INSERT INTO bankrecs VALUES(" + std::to_string(n) + ", '1000', " + std::to_string(n) + ", 1)");
    Exec(db, "COMMIT");
    const auto twin = Clock::now();
    // The lines are cleared before the later statements are deleted, because the subquery finds
    // them through the bankrecs rows; in the other order the lines of statements 2 to 10 would
    // keep their marks. Row 1 survives with reconciled set to 0, rows 2 to 11 go, and every line
    // ends with statement 0.
    Exec(db, "BEGIN; UPDATE bankrecs SET reconciled = 0 WHERE seq = 1;"
             "UPDATE detail SET statement = 0 WHERE statement >= 1 AND statement IN "
             "(SELECT seq FROM bankrecs WHERE account = '1000' AND seq >= 1);"
             "DELETE FROM bankrecs WHERE account = '1000' AND seq > 1; COMMIT");
    theirs = Seconds(twin);
    sqlite3_close(db);
  }
  state.counters["lines"] = lines;
  state.counters["ms"] = ours * 1000;
  state.counters["sqlite_ms"] = theirs * 1000;
  state.counters["vs_sqlite"] = theirs > 0 ? ours / theirs : 0;
  state.counters["peak_MB"] = PeakMegabytes();
}
// A single pass, since each one builds the whole document again; the counters hold the figures of
// the last pass.
BENCHMARK(BM_ClearBankRecs)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
