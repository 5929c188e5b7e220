// The transaction check over a real document: a sound posted book passes; a ledger
// movement, a transaction's structure and a line of no transaction are each reported with
// their lines; the cross-check's half-cent bound; a document with a single open period
// after the base period; a stop.
#include <gtest/gtest.h>

#include <functional>

#include "integrity_fixture.h"
#include "posting/checks/transactioncheck.h"

namespace qs_test {
namespace {

// Runs the transaction check over a small posted book and compares the lines, result and balance
// error count it gives with what each test expects. PostSoundBook posts four documents and
// confirms them faultless. A test may then alter stored ledgers, transactions or lines directly,
// going round posting, so that the records disagree. Check runs the check with a recording
// feedback and keeps the return value in lastResult. The book must be posted before it is altered,
// and altered before Check.
class TransactionCheckTest : public IntegrityFixture {
 protected:
  void PostSoundBook() {
    const tPeriod earlier = gPeriods.Offset(current, -3);
    sale = Sale("D0", 100, earlier);
    receipt = Receipt("D0", 40);
    const std::vector<uint32_t> all = {sale, Purchase("C0", 80, earlier), receipt, Sale("D1", 12.34)};
    ASSERT_TRUE(Post(all));
    // The book must start without faults, or a line reported later could not be put down to the
    // one change a case makes.
    ASSERT_EQ(Joined(TransactionFaults()) + Joined(MovementFaults()), "");
  }
  RecordingFeedback Check() {
    RecordingFeedback feedback;
    // Starts at a wrong count, so a 0 afterwards can only have been written by the check.
    feedback.balanceErrors = 9;
    lastResult = DoTransactionIntegrity(&feedback);
    return feedback;
  }

 public:
  // Public because the cases reach them through a TransactionCheckTest&: a TEST_F body belongs to
  // a derived class, which may not use protected members through a reference to its base.
  uint32_t sale = 0, receipt = 0;
  bool lastResult = false;
};

TEST(MovementAgreement, HalfACentEitherWayAgrees) {
  struct Case {
    double lines, movement;
    bool agrees;
  };
  // The bound itself agrees and anything over it does not, whichever side is larger: a difference
  // of 0.005 passes, 0.0051 fails.
  for (const Case& c : std::vector<Case>{{100.005, 100, true},
                                         {100, 100.005, true},
                                         {100.0051, 100, false},
                                         {100, 100.0051, false},
                                         {-0.005, 0, true},
                                         {0, 0.01, false},
                                         {123456789.12, 123456789.12, true}})
    EXPECT_EQ(MovementAgrees(c.lines, c.movement), c.agrees) << c.lines << " vs " << c.movement;
}

TEST_F(TransactionCheckTest, ASoundBookIsOk) {
  PostSoundBook();
  RecordingFeedback feedback = Check();
  EXPECT_TRUE(lastResult);
  EXPECT_EQ(feedback.All(), "Transactions OK");
  EXPECT_EQ(feedback.balanceErrors, 0);
  // Progress may end below the announced maximum but not above it; the next expectation keeps two
  // zeros from satisfying this one.
  EXPECT_LE(feedback.highest, feedback.maxSteps);
  EXPECT_GT(feedback.maxSteps, 0);
  // A new recording, so the lines of the quiet run don't mix with those of the verbose one.
  feedback = RecordingFeedback();
  feedback.verbose = true;
  EXPECT_TRUE(DoTransactionIntegrity(&feedback));
  EXPECT_EQ(feedback.All(),
            "Cross-checking transactions vs GL | Checking transaction structure... |   details by transaction... | "
            "Transactions OK");
}

// Each case breaks the sound book in one way; the lines the check must write.
TEST_F(TransactionCheckTest, EachFaultHasItsLines) {
  struct Case {
    const char* name;
    std::function<std::vector<std::string>(TransactionCheckTest&)> breakIt;  // answers the lines
    // Counts the "Bad balance" lines alone; structure faults leave it at 0.
    int32_t balanceErrors = 0;
  };
  const std::vector<Case> cases = {
      {"a ledger balance changed in one period",
       [&](TransactionCheckTest& t) -> std::vector<std::string> {
         const tPeriod p = gPeriods.Offset(t.current, -1);
         // No detail line backs this debit. The difference is lines less movement, so this period
         // shows -2.50; the next period's balance is unchanged, so its movement falls by 2.5 and
         // shows 2.50.
         ChangeLedger("3100-", [&](CLedger& l) { (void)l.Debit(p, 2.5); });
         return {"Bad balance for acct: 3100-, diff = -2.50, period " + PeriodText(p),
                 "Bad balance for acct: 3100-, diff = 2.50, period " + PeriodText(t.current)};
       },
       2},
      {"a posted line moved to another period",
       [&](TransactionCheckTest& t) -> std::vector<std::string> {
         uint32_t line = 0;
         // The transaction keeps its period, three before the current one, so only the line
         // disagrees with it. The line's sequence number comes back for the expected text.
         ChangeLine(t.sale, "4000-", [&](CDetail& l) { l.SetShort(CDetail::kPeriod, int16_t(t.current)); }, &line);
         const std::string s = std::to_string(t.sale);
         // Found in the cross-check and, not counted, in the structure.
         return {"detail period does not match transaction: trans seq = " + s,
                 "Detail period mismatch: transaction seq=" + s + " detail seq = " + std::to_string(line)};
       }},
      {"a receipt whose contra line falls short of its gross by a cent",
       [](TransactionCheckTest& t) -> std::vector<std::string> {
         ChangeTransaction(t.receipt, [](CTransaction& tr) { tr.WGross(40.01); });
         return {"Transaction seq=" + std::to_string(t.receipt) + ", gross = 40.01, details = 40.00, contra = 40.00"};
       }},
      {"the same receipt in a foreign currency",
       [](TransactionCheckTest& t) -> std::vector<std::string> {
         ChangeTransaction(t.receipt, [](CTransaction& tr) {
           tr.WGross(40.01);
           // The same cent of difference as in the case before, but with a currency set it must
           // not be reported.
           tr.WCurrency(P("USD"));
         });
         return {};
       }},
      {"a line of no transaction",
       [](TransactionCheckTest&) -> std::vector<std::string> {
         const uint32_t seq = AddRecord<CDetail>(kDetailFile, [](CDetail& l) {
           l.SetLong(CDetail::kParentSeq, 999999);
           l.SetText(CDetail::kAccount, P("1000-"));
           l.WDebit(5);
         });
         return {"Orphaned detail line seq = " + std::to_string(seq) + " for trn seq = 999999"};
       }},
      {"lines of a negative and of a too large transaction number",
       [](TransactionCheckTest&) -> std::vector<std::string> {
         std::vector<std::string> lines;
         // Both numbers must come out signed and unaltered in the report, in the order the lines
         // were added.
         for (int32_t parent : {-5, 0x7FFFFFF0}) {
           const uint32_t seq = AddRecord<CDetail>(kDetailFile, [&](CDetail& l) { l.SetLong(CDetail::kParentSeq, parent); });
           lines.push_back("Orphaned detail line seq = " + std::to_string(seq) + " for trn seq = " + std::to_string(parent));
         }
         return lines;
       }},
      {"a line whose type differs from its transaction's",
       [](TransactionCheckTest& t) -> std::vector<std::string> {
         uint32_t line = 0;
         ChangeLine(t.sale, "4000-", [](CDetail& l) { l.SetTwoLetter(CDetail::kTransactionType, TwoLetterCode("JN")); },
                    &line);
         return {"Bad detail type seq = " + std::to_string(line) + " for trn seq = " + std::to_string(t.sale),
                 "Detail type mismatch: transaction type=" + std::to_string(TwoLetterCode("DI")) +
                     " detail type = " + std::to_string(TwoLetterCode("JN"))};
       }},
      {"an unbalanced posted transaction",
       [](TransactionCheckTest& t) -> std::vector<std::string> {
         // The debit goes from 100 to 101 while ledger and credit stay at 100, so one change shows
         // twice: as a ledger difference of 1.00 and as an unbalanced transaction.
         ChangeLine(t.sale, "1100-", [](CDetail& l) { l.WDebit(l.RDebit() + 1); });
         return {"Bad balance for acct: 1100-, diff = 1.00, period " + PeriodText(gPeriods.Offset(t.current, -3)),
                 "Transaction seq=" + std::to_string(t.sale) + ", debit = 101.00, credit = 100.00"};
       },
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs its own document, or the faults of earlier cases would be reported again.
    Fresh();
    PostSoundBook();
    // The break comes before the check and answers the expected lines itself, as the sequence
    // numbers in them are known only once the records exist.
    std::vector<std::string> expected = c.breakIt(*this);
    const bool ok = expected.empty();
    expected.push_back(ok ? "Transactions OK" : "Problems found in transactions. Please call technical support.");
    RecordingFeedback feedback = Check();
    EXPECT_EQ(Joined(feedback.lines), Joined(expected));
    EXPECT_EQ(lastResult, ok);
    EXPECT_EQ(feedback.balanceErrors, c.balanceErrors);
  }
}

TEST_F(TransactionCheckTest, WithOneOpenPeriodAfterTheBaseOnlyTheStructureIsChecked) {
  OpenPeriods(1);
  // Read again, since opening periods changes which one is current.
  current = gPeriods.CurrentPeriod();
  ASSERT_EQ(GetOldestPeriod(), gPeriods.Offset(current, -1));
  const uint32_t sale = Sale("D0", 10);
  ASSERT_TRUE(Post({sale}));
  // The same change gave two bad balances in the fault cases; here none may appear, while the
  // orphan added next must still be found.
  ChangeLedger("3100-", [&](CLedger& l) { (void)l.Debit(current, 2.5); });
  const uint32_t orphan = AddRecord<CDetail>(kDetailFile, [](CDetail& l) { l.SetLong(CDetail::kParentSeq, 424242); });
  RecordingFeedback feedback = Check();
  EXPECT_EQ(feedback.All(), "Orphaned detail line seq = " + std::to_string(orphan) +
                                " for trn seq = 424242 | Problems found in transactions. Please call technical support.");
  EXPECT_EQ(feedback.balanceErrors, 0);
}

TEST_F(TransactionCheckTest, AStopEndsTheCheckWithoutAVerdict) {
  PostSoundBook();
  RecordingFeedback feedback;
  // Faults also return false, so the recorded text is what tells a stop from a failed check: the
  // cancel line alone, with no verdict.
  feedback.stopAt = 3;
  EXPECT_FALSE(DoTransactionIntegrity(&feedback));
  EXPECT_EQ(feedback.All(), "### Diagnostic cancelled ###");
}

}  // namespace
}  // namespace qs_test
