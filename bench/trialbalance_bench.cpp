// The trial-balance benchmark program, timed as a whole process beside ledger and hledger
// reading the same books (tools/trialbalance-compare runs all three and compares them).
//
//   bench_trialbalance_bench books <folder> <transactions> [seed]
//       writes <folder>/books.qsd, a document of that many unposted transactions of 3 to 5
//       lines in the twelve open periods of one financial year, and <folder>/books.journal,
//       the same transactions as a ledger journal (account names are the ledgers' Concat).
//   bench_trialbalance_bench post <document>
//       opens the document with its session journal, posts every unposted transaction, prints the
//       trial balance (one line per ledger with a non-zero balance: the amount, two spaces,
//       the Concat; then "total" and the sum) and closes the document.
//   bench_trialbalance_bench repost <document>
//       the same with every open period's balances rebuilt from the posted transactions
//       (RepostAll) in place of posting.
//   bench_trialbalance_bench temppost <document>
//       the same with the unposted transactions posted into temporary ledgers for reports
//       (TemporaryPostAll): the trial balance as if posted, nothing of it written.
//   bench_trialbalance_bench movements <document>
//       opens a posted document and prints the ledger movements listing of every ledger
//       over the open periods (PrintLedger), its lines as tab-separated text, then the trial
//       balance: beside ledger's register of the same books.
//
// Exits 0 when done and the total is within 0.005 of 0, 1 when the document could not be
// made, opened, posted or closed or the total is not zero, 2 for bad arguments.
#include <unistd.h>

#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "app/document/document.h"
#include "app/document/globals.h"
#include "app/document/sessionstate.h"
#include "database/fssearch.h"
#include "database/selection.h"
#include "database/session.h"
#include "foundation/core/alerts.h"
#include "foundation/core/dates.h"
#include "foundation/text/pstring.h"
#include "lists/reports/device/report.h"
#include "model/ledgers/ledger.h"
#include "model/ledgers/periodops.h"
#include "model/ledgers/periods.h"
#include "model/records/recordqueries.h"
#include "model/transactions/transaction.h"
#include "model/transactions/transactiontypes.h"
#include "setup/tax/ledgerlisting.h"
#include "posting/bookgenerator.h"
#include "posting/engine/posting.h"
#include "posting/engine/repost.h"
#include "posting/engine/unposted.h"
#include "schema/schema.h"

namespace {

constexpr double kZero = 0.005;
constexpr int16_t kPeriodsInYear = 12;

// The chart: balance-sheet accounts, then profit-and-loss ones rolling into 3100.
struct ChartAccount {
  const char* code;
  const char* type;
  const char* system;
};
constexpr ChartAccount kChart[] = {
    {"1000", "CA", "BK"}, {"1100", "CA", "AR"}, {"2100", "CL", "AP"}, {"3000", "EQ", "PL"},
    {"3100", "EQ", ""},   {"4000", "SA", ""},   {"4100", "SA", ""},   {"4500", "IN", ""},
    {"5000", "CS", ""},   {"5100", "CS", ""},   {"6000", "EX", ""},   {"6100", "EX", ""},
    {"6200", "EX", ""},   {"6300", "EX", ""},   {"6400", "EX", ""},
};
constexpr const char* kSpreadAccounts[] = {"4000", "4100", "4500", "5000", "5100",
                                           "6000", "6100", "6200", "6300", "6400"};
constexpr int32_t kNames = 50;

uint16_t Code(const char* two) { return two[0] ? uint16_t((uint8_t(two[0]) << 8) | uint8_t(two[1])) : 0; }

std::string Amount(int64_t cents) {
  char text[32];
  const int64_t magnitude = cents < 0 ? -cents : cents;
  std::snprintf(text, sizeof text, "%s%" PRId64 ".%02" PRId64, cents < 0 ? "-" : "", magnitude / 100,
                magnitude % 100);
  return text;
}

// The journal's date of a period: its last day.
std::string JournalDate(tPeriod p) {
  const tDate end = gPeriods.REndDate(p);
  char text[16];
  std::snprintf(text, sizeof text, "%04d/%02d/%02d", int(YearOf(end)), int(MonthOf(end)), int(DayOf(end)));
  return text;
}

void Prepare() {
  ischema(gSchema8);
  InstallSessionHooks();
  InstallPostingHooks();
}

int MakeBooks(const std::string& folder, int32_t count, uint32_t seed) {
  const std::string document = folder + "/books.qsd";
  // The books are written without a session journal: nothing of them is worth replaying.
  gGlobals.app.useSessionFile = false;
  if (CreateDocumentFile(document) != noErr) {
    std::fprintf(stderr, "cannot make %s\n", document.c_str());
    return 1;
  }
  // One financial year: the current period is the year's first, so open the rest of it.
  while (CPeriods::PMonthOf(gPeriods.CurrentPeriod()) != 1)
    if (!OpenPeriod(kOpenQuietly)) return 1;
  for (int16_t n = 1; n < kPeriodsInYear; ++n)
    if (!OpenPeriod(kOpenQuietly)) return 1;
  gPeriods.Data()->OpenCount = kPeriodsInYear;
  CSession::WriteGlobals(kPeriodsArea);
  std::vector<tPeriod> periods;
  std::vector<std::string> dates;
  for (tPeriod p = gPeriods.FirstOpen();; p = gPeriods.Offset(p, 1)) {
    periods.push_back(p);
    dates.push_back(JournalDate(p));
    if (p >= gPeriods.CurrentPeriod()) break;
  }

  for (const ChartAccount& account : kChart) {
    const bool pl = IsProfitAndLossType(Code(account.type));
    qs_test::AddAccount(account.code, Code(account.type), Code(account.system), pl ? "3100" : "", nullptr);
  }
  for (int32_t n = 0; n < kNames; ++n) {
    qs_test::AddName("D" + std::to_string(n), 2, 0);
    qs_test::AddName("C" + std::to_string(n), 0, 2);
  }

  FILE* journal = std::fopen((folder + "/books.journal").c_str(), "w");
  if (!journal) return 1;
  std::fprintf(journal, "; %d generated transactions, seed %u\n", int(count), unsigned(seed));
  std::mt19937 random(seed);
  const char* types[] = {"DI", "CI", "CR", "CP", "JN"};
  for (int32_t t = 0; t < count; ++t) {
    const std::string type = types[t % 5];
    const size_t which = random() % periods.size();
    const tPeriod period = periods[which];
    // The balancing line first, then 2 to 4 spread over the profit-and-loss accounts.
    const int32_t spread = 2 + int32_t(random() % 3);
    const bool creditSpread = type == "DI" || type == "CR";
    std::vector<std::pair<std::string, int64_t>> amounts;  // Concat, debit minus credit in cents
    int64_t total = 0;
    for (int32_t l = 0; l < spread; ++l) {
      const int64_t cents = 1 + int64_t(random() % 100000);
      total += cents;
      amounts.emplace_back(std::string(kSpreadAccounts[random() % std::size(kSpreadAccounts)]) + "-",
                           creditSpread ? -cents : cents);
    }
    std::string name, contra;
    const std::string number = std::to_string(random() % kNames);
    if (type == "DI") name = "D" + number, contra = "1100";
    if (type == "CI") name = "C" + number, contra = "2100";
    if (type == "CR") name = "D" + number, contra = "1000";
    if (type == "CP") name = "C" + number, contra = "1000";
    if (type == "JN") contra = "3100";
    amounts.insert(amounts.begin(), {contra + "-", creditSpread ? total : -total});

    std::vector<qs_test::BookLine> lines;
    const std::string ourRef = "B" + std::to_string(t + 1);
    std::fprintf(journal, "\n%s %s\n", dates[which].c_str(), ourRef.c_str());
    for (const auto& [key, cents] : amounts) {
      qs_test::BookLine line{key, period, 0, 0};
      (cents > 0 ? line.debit : line.credit) = double(cents > 0 ? cents : -cents) / 100;
      lines.push_back(line);
      std::fprintf(journal, "    %s  %s\n", key.c_str(), Amount(cents).c_str());
    }
    qs_test::AddTransaction(ourRef, type, period, name, type == "JN" ? "" : contra, double(total) / 100, lines);
  }
  const bool written = std::fclose(journal) == 0;
  if (!written || CloseOpenDocument() != noErr) {
    std::fprintf(stderr, "cannot write the books in %s\n", folder.c_str());
    return 1;
  }
  return 0;
}

// The ledgers' balances in the current period, which holds the year's total when every
// transaction is in the open year.
double PrintTrialBalance() {
  const tPeriod current = gPeriods.CurrentPeriod();
  CSelection* selection = CSelection::New(kLedgerFile, "");
  selection->AllRecords();
  auto* ledger = new CLedger;
  ledger->IRecord(selection);
  double total = 0;
  for (selection->FirstRecord(); !selection->EndSelection(); selection->NextRecord()) {
    ledger->Read();
    const double balance = ledger->RBalance(current);
    if (std::fabs(balance) < kZero) continue;
    Str255 concat;
    ledger->RConcat(concat);
    std::printf("%.2f  %s\n", balance, PToStd(concat).c_str());
    total += balance;
  }
  ledger->Dispose();
  selection->Dispose();
  std::printf("total  %.2f\n", std::fabs(total) < kZero ? 0.0 : total);
  return total;
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Posts every unposted transaction, as the user's list of them selects them all.
bool PostUnposted() {
  CSelection* selection = CSelection::New(kTransactionFile, "");
  selection->AllRecords();
  Str255 unposted;
  CopyCtoPstr("U", unposted, 255);
  selection->Search(kSearchNarrow, kTransStatus, kRelEqual, unposted);
  const bool posted = PostTransactions(selection, 0, -1);
  selection->Dispose();
  for (const PostingReport& message : LastPostingMessages())
    std::fprintf(stderr, "posting: %s\n", message.text.c_str());
  return posted;
}

// The unposted transactions into temporary ledgers, through which the ledgers answer until
// the table is forgotten.
bool TemporaryPostUnposted() {
  uint8_t include = 1;
  return TemporaryPostAll(&include, false, nullptr, false) && include;
}

// The listing's lines written out as they come, as a register is, not kept.
class StdoutReport : public CReport {
 public:
  void Emit(RepLine line) override {
    const std::string text = line.Text();
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    ++lines;
  }
  int64_t lines = 0;
};

// Every ledger's movements over the open periods.
bool PrintMovements() {
  StdoutReport report;
  tTransRepArg arg;
  arg.firstPeriod = int16_t(gPeriods.FirstOpen());
  arg.lastPeriod = int16_t(gPeriods.CurrentPeriod());
  const bool done = PrintLedger(&report, arg, nullptr);
  std::fputs("end of movements\n", stdout);  // the trial balance follows
  std::fprintf(stderr, "movements: %" PRId64 " lines\n", report.lines);
  return done;
}

// Opens the document with its session journal, does the work, prints the trial balance and
// closes the document; the phases' times go to the standard error.
int RunOnDocument(const std::string& document, const char* work, bool (*action)()) {
  gGlobals.app.useSessionFile = true;
  // A batch run, as the program's own run without windows: no progress window is drawn and
  // the document does not join the recent files.
  gNoGUI = true;
  auto start = std::chrono::steady_clock::now();
  if (OpenDocumentFile(document) != noErr) {
    std::fprintf(stderr, "cannot open %s\n", document.c_str());
    return 1;
  }
  const double opening = SecondsSince(start);
  start = std::chrono::steady_clock::now();
  const bool done = action();
  const double working = SecondsSince(start);
  start = std::chrono::steady_clock::now();
  const double total = PrintTrialBalance();
  const double balancing = SecondsSince(start);
  ForgetUnpostedTable();
  start = std::chrono::steady_clock::now();
  if (CloseOpenDocument() != noErr) {
    std::fprintf(stderr, "cannot close %s\n", document.c_str());
    return 1;
  }
  std::fprintf(stderr, "phases: open %.3f s, %s %.3f s, trial balance %.3f s, close %.3f s\n", opening, work,
               working, balancing, SecondsSince(start));
  if (!done) std::fprintf(stderr, "%s did not finish\n", work);
  return done && std::fabs(total) < kZero ? 0 : 1;
}

// Ends at once once the document is closed, as a batch program: what the libraries keep for
// the process's life (font caches, the record pools) is not worth freeing one by one.
[[noreturn]] void Finish(int status) {
  std::fflush(stdout);
  std::fflush(stderr);
  _exit(status);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string action = argc > 1 ? argv[1] : "";
  if (action == "books" && (argc == 4 || argc == 5)) {
    const long count = std::strtol(argv[3], nullptr, 10);
    const unsigned long seed = argc == 5 ? std::strtoul(argv[4], nullptr, 10) : 1;
    if (count < 1 || count > 100000000 || !std::filesystem::is_directory(argv[2])) return 2;
    Prepare();
    Finish(MakeBooks(argv[2], int32_t(count), uint32_t(seed)));
  }
  if (action == "post" && argc == 3) {
    Prepare();
    Finish(RunOnDocument(argv[2], "post", PostUnposted));
  }
  if (action == "repost" && argc == 3) {
    Prepare();
    Finish(RunOnDocument(argv[2], "repost", [] { return RepostAll(nullptr); }));
  }
  if (action == "temppost" && argc == 3) {
    Prepare();
    Finish(RunOnDocument(argv[2], "temporary post", TemporaryPostUnposted));
  }
  if (action == "movements" && argc == 3) {
    Prepare();
    Finish(RunOnDocument(argv[2], "movements", PrintMovements));
  }
  std::fprintf(stderr,
               "usage: %s books <folder> <transactions> [seed]\n"
               "       %s post|repost|temppost|movements <document>\n",
               argv[0], argv[0]);
  return 2;
}
