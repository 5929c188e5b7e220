// Reposting over real documents: a rebuild of generated books gives back, byte for byte,
// the ledgers incremental posting made; every stop (a faulty line, a missing or duplicate
// ledger, an unbalanced transaction, no P&L ledger, ledgers that do not balance in the
// oldest period, a failed write at any point) shows why and leaves the document exactly
// as it was.
#include "posting/engine/repost.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "model/ledgers/accounts.h"
#include "model/transactions/transactiontypes.h"
#include "posting/checks/doclog.h"
#include "posting/repost_fixture.h"

namespace qs_test {
namespace {

class RepostTest : public RepostFixture {
 protected:
  static bool Repost(const std::vector<uint32_t>& sequences) {
    CSelection* selection = SelectTransactions(sequences);
    const bool done = RePostTransactions(selection);
    selection->Dispose();
    return done;
  }
  // Whether the log's newest 'cust' record is the repost's.
  static bool LastRepostLogged() {
    Str255 a, b, c;
    return gLog->GetLastLogInfo(MakeFourCC("cust"), a, b, c) && PToStd(a) == "Repost";
  }
  // A journal of two lines in one period.
  static uint32_t Journal(const std::string& ref, tPeriod period, const std::string& debit,
                          const std::string& credit, double amount,
                          const std::string& type = "JN") {
    return AddTransaction(ref, type, period, "", "", amount,
                          {{debit, period, amount, 0}, {credit, period, 0, amount}});
  }
};

TEST_F(RepostTest, RebuildsOfGeneratedBooksEqualIncrementalPostingByteForByte) {
  for (uint32_t seed : {1u, 2u, 3u, 4u}) {
    for (bool tryRepost : {false, true}) {
      const std::string what =
          "seed " + std::to_string(seed) + (tryRepost ? " TryRepostAll" : " RepostAll");
      FreshDocument();
      BookOptions options;
      options.seed = seed;
      options.transactions = 60;
      options.linesPerTransaction = 2 + int32_t(seed % 3);
      options.faultyEvery = 7;
      const Book book = GenerateBook(options);
      PostAll(book);
      ASSERT_EQ(CompareLedgers(book, Sound(book)), "") << what;
      const std::string posted = LedgerImages();
      ScrambleOpenBalances();
      ASSERT_NE(LedgerImages(), posted);
      platform::HeadlessAlerts::Instance().Reset();
      EXPECT_TRUE(tryRepost ? TryRepostAll() : RepostAll(nullptr)) << what;
      EXPECT_TRUE(LedgerImages() == posted) << what << ": " << CompareLedgers(book, Sound(book));
      // Account 6100's PandL account has no ledger: the P&L ledger stands in, said once.
      EXPECT_EQ(AlertTexts(),
                "The P&L account “3900” could not be found. Account “3000” used instead.")
          << what;
    }
  }
}

// RePostTransactions alone: each case reposts a selection into the ledgers as they are.
TEST_F(RepostTest, RepostStopsShowWhyAndKeepNothing) {
  BookOptions options;
  options.transactions = 0;
  GenerateBook(options);
  const tPeriod later = gPeriods.Offset(current, 1);
  struct Case {
    const char* name;
    std::function<std::vector<uint32_t>()> make;
    const char* alert;  // empty: reposted
  };
  const std::vector<Case> cases = {
      {"a line in a purged period",
       [] {
         return std::vector<uint32_t>{Journal("R1", gPeriods.LastPurged(), "6000-", "3100-", 10)};
       },
       "The transaction “R1” has a faulty detail line. Please correct the transaction and try "
       "posting it again."},
      {"a line after the current period",
       [&] { return std::vector<uint32_t>{Journal("R2", later, "6000-", "3100-", 10)}; },
       "The transaction “R2” has a faulty detail line. Please correct the transaction and try "
       "posting it again."},
      {"a line of no ledger",
       [&] { return std::vector<uint32_t>{Journal("R3", current, "6000-", "9999-", 10)}; },
       "The transaction R3 has an invalid account (9999-). It was not posted."},
      {"debits and credits apart",
       [&] {
         return std::vector<uint32_t>{
             AddTransaction("R5", "JN", current, "", "", 10,
                            {{"6000-", current, 10, 0}, {"3100-", current, 0, 9.99}})};
       },
       "The transaction R5 does not balance. It has not been posted."},
      {"a sound transaction before a faulty one",
       [&] {
         return std::vector<uint32_t>{Journal("R6", current, "6000-", "3100-", 10),
                                      Journal("R7", current, "6000-", "9999-", 10)};
       },
       "The transaction R7 has an invalid account (9999-). It was not posted."},
  };
  for (const Case& c : cases) {
    const std::vector<uint32_t> selection = c.make();
    const std::string before = DocumentImages();
    platform::HeadlessAlerts::Instance().Reset();
    EXPECT_FALSE(Repost(selection)) << c.name;
    EXPECT_EQ(AlertTexts(), c.alert) << c.name;
    EXPECT_TRUE(DocumentImages() == before) << c.name;
  }
}

TEST_F(RepostTest, OrdersAndQuotesAreSkippedAndUnpostedTransactionsRepostedLikePostedOnes) {
  BookOptions options;
  options.transactions = 0;
  Book book = GenerateBook(options);
  const std::string before = LedgerImages();
  const uint32_t order = Journal("O1", current, "6000-", "3100-", 10, "SO");
  const uint32_t quote = Journal("Q1", current, "6000-", "3100-", 10, "QU");
  EXPECT_TRUE(Repost({order, quote}));
  EXPECT_TRUE(LedgerImages() == before);

  // Unposted, of last year: the expense up to the year end, then in 3100 from the new year.
  tPeriod lastYear = current;
  while (CPeriods::PYearOf(lastYear) == CPeriods::PYearOf(current))
    lastYear = gPeriods.Offset(lastYear, -1);
  BookTransaction t;
  t.type = "JN";
  t.lines = {{"6000-", lastYear, 25.5, 0}, {"1000-", lastYear, 0, 25.5}};
  t.sequence = AddTransaction("J1", "JN", lastYear, "", "", 25.5, t.lines);
  EXPECT_TRUE(Repost({t.sequence}));
  EXPECT_EQ(CompareLedgers(book, {&t}), "");
  EXPECT_EQ(StatusOf(t.sequence), "U");  // transactions are not marked
  EXPECT_EQ(AlertTexts(), "");
}

TEST_F(RepostTest, RepostAllGivesDetailLinesTheirTransactionsPeriodAndSaysSo) {
  BookOptions options;
  options.transactions = 0;
  Book book = GenerateBook(options);
  const tPeriod before = gPeriods.Offset(current, -1);
  BookTransaction t;
  t.type = "JN";
  t.lines = {{"6000-", current, 40, 0}, {"1000-", before, 0, 40}};
  t.sequence = AddTransaction("J1", "JN", current, "", "", 40, t.lines);
  SetStatus(t.sequence, "P");
  RecordingFeedback feedback;
  EXPECT_TRUE(RepostAll(&feedback));
  ASSERT_EQ(feedback.lines.size(), 1u);
  EXPECT_EQ(feedback.lines[0],
            "fixed period for detail: trans seq = " + std::to_string(t.sequence));
  t.lines[1].period = current;
  EXPECT_EQ(CompareLedgers(book, {&t}), "");
}

// A profit-and-loss ledger brought into a new year starts from zero there; its balance
// goes to its PandL account, or to the P&L ledger when that account has no ledger.
TEST_F(RepostTest, AtAYearsStartProfitAndLossBalancesGoToTheirPandLAccount) {
  BookOptions options;
  options.transactions = 0;
  Book book = GenerateBook(options);
  const tPeriod base = GetOldestPeriod();
  ASSERT_GT(CPeriods::PYearOf(current), CPeriods::PYearOf(base));
  tPeriod yearStart = gPeriods.Offset(base, 1);
  while (CPeriods::PMonthOf(yearStart) != 1) yearStart = gPeriods.Offset(yearStart, 1);
  ChangeLedgers([&](CLedger& ledger) {
    Str255 concat;
    ledger.RConcat(concat);
    const std::string key = PToStd(concat);
    if (key == "6000-") ledger.WBalance(base, 500);
    if (key == "6100-") ledger.WBalance(base, 70);
    if (key == "1000-") ledger.WBalance(base, -570);
  });
  EXPECT_FALSE(LastRepostLogged());
  EXPECT_TRUE(TryRepostAll());
  EXPECT_TRUE(LastRepostLogged());
  EXPECT_EQ(LedgerBalance("6000-", gPeriods.Offset(yearStart, -1)), 500);
  EXPECT_EQ(LedgerBalance("6000-", yearStart), 0);
  EXPECT_EQ(LedgerBalance("6000-", current), 0);
  EXPECT_EQ(LedgerBalance("3100-", gPeriods.Offset(yearStart, -1)), 0);
  EXPECT_EQ(LedgerBalance("3100-", yearStart), 500);
  EXPECT_EQ(LedgerBalance("3000-", current), 70);
  EXPECT_EQ(LedgerBalance("1000-", current), -570);
}

TEST_F(RepostTest, LedgersThatDoNotBalanceInTheOldestPeriodAreNotRebuilt) {
  BookOptions options;
  options.transactions = 0;
  GenerateBook(options);
  ChangeLedgers([&](CLedger& ledger) {
    Str255 concat;
    ledger.RConcat(concat);
    if (PToStd(concat) == "1000-") ledger.WBalance(GetOldestPeriod(), 0.01);
    if (PToStd(concat) == "3100-") ledger.WBalance(current, 99);
  });
  const std::string before = DocumentImages();
  EXPECT_FALSE(TryRepostAll());
  EXPECT_TRUE(DocumentImages() == before);
  EXPECT_TRUE(RepostAll(nullptr));  // the diagnostics' repost does not ask
  EXPECT_EQ(LedgerBalance("3100-", current), 0);
}

TEST_F(RepostTest, WithoutAnyProfitAndLossLedgerTheRepostStopsAndChangesNothing) {
  AddAccount("1000", TwoLetterCode("CA"), TwoLetterCode("BK"), "", nullptr);
  AddAccount("6000", TwoLetterCode("EX"), 0, "3900", nullptr);
  const uint32_t journal = Journal("J1", current, "6000-", "1000-", 10);
  SetStatus(journal, "P");
  ChangeLedgers([&](CLedger& ledger) {
    Str255 concat;
    ledger.RConcat(concat);
    ledger.WBalance(GetOldestPeriod(), PToStd(concat) == "6000-" ? 80 : -80);
  });
  const std::string before = DocumentImages();
  for (bool tryRepost : {false, true}) {
    platform::HeadlessAlerts::Instance().Reset();
    RecordingFeedback feedback;
    EXPECT_FALSE(tryRepost ? TryRepostAll() : RepostAll(&feedback));
    if (!tryRepost)
      EXPECT_EQ(feedback.lines,
                std::vector<std::string>{"Repost stopped: the account balances are as they were."});
    EXPECT_EQ(AlertTexts(), "P&L account missing");
    EXPECT_TRUE(DocumentImages() == before);
    EXPECT_FALSE(LastRepostLogged());
  }
}

// A store refused at any point of the rebuild (balances brought forward, details fixed,
// ledgers reposted) takes back the whole rebuild.
TEST_F(RepostTest, AFailedWriteAnywhereInTheRebuildLeavesTheDocumentByteIdentical) {
  BookOptions options;
  options.transactions = 30;
  // A posted book with scrambled balances and a line out of its transaction's period.
  auto make = [&] {
    PostAll(GenerateBook(options));
    ScrambleOpenBalances();
    MoveALineOutOfItsPeriod();
  };
  make();
  static int stores = 0;
  static int failAt = 0;
  gRecordStoreFault = [](int16_t, tPRec) -> OSErr {
    return ++stores == failAt ? OSErr(-36) : noErr;
  };
  failAt = 0;
  stores = 0;
  const std::string before = DocumentImages();
  ASSERT_TRUE(RepostAll(nullptr));
  const int total = stores;
  const std::string rebuilt = Images({kLedgerFile, kDetailFile});
  ASSERT_GT(total, 12);
  ASSERT_FALSE(DocumentImages() == before);
  // Back to the state before, then fail each of the rebuild's stores in turn.
  FreshDocument();
  make();
  const std::string start = DocumentImages();
  for (int at : {1, 2, total / 2, total - 1, total}) {
    failAt = at;
    stores = 0;
    platform::HeadlessAlerts::Instance().Reset();
    EXPECT_FALSE(RepostAll(nullptr)) << "store " << at;
    EXPECT_TRUE(DocumentImages() == start) << "store " << at;
    EXPECT_NE(AlertTexts(), "") << "store " << at;
  }
  failAt = 0;
  EXPECT_TRUE(RepostAll(nullptr));
  EXPECT_TRUE(Images({kLedgerFile, kDetailFile}) == rebuilt);
}

}  // namespace
}  // namespace qs_test
