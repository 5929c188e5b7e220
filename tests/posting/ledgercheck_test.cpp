// The ledger check over a real document: a sound posted book passes; each fault of the
// chart, the general ledger and the name balances is reported with its line (and only
// that); forcing balances writes only with the fix option and keeps what it forced when
// the check is stopped; a feedback-less run reports to the log.
#include <gtest/gtest.h>

#include <functional>

#include "integrity_fixture.h"
#include "model/business/product.h"
#include "posting/checks/doclog.h"
#include "posting/checks/ledgercheck.h"

namespace qs_test {
namespace {

// The tests build a book known to be sound, damage it directly in the stored records, then run the
// check and compare the lines it reported. Anything reported beyond the sound verdict therefore
// comes from the damage.
class LedgerCheckTest : public IntegrityFixture {
 protected:
  // A few posted sales, purchases and a receipt with an overpayment.
  void PostSoundBook() {
    // D0 and C0 are posted three periods back, so the book spans more than the current period.
    const tPeriod earlier = gPeriods.Offset(current, -3);
    std::vector<uint32_t> all = {Sale("D0", 100, earlier), Sale("D1", 250.5), Purchase("C0", 80, earlier),
                                 Purchase("C1", 19.99)};
    ASSERT_TRUE(Post(all));
    // The 30 received from D1 goes to its overpayment, not to an invoice. D1 therefore keeps
    // 250.50 receivable but has a balance of 220.50, and the two debtors together stand at 320.50
    // against receivables of 350.50. The payment has to be added before the receipt is posted.
    const uint32_t receipt = Receipt("D1", 30);
    AddPayment(OverpaymentInvoiceID(NameSequence("D1")), int32_t(receipt), 30);
    ASSERT_TRUE(Post({receipt}));
    // Makes sure that the book is sound by the fixture's own reckoning before a test breaks it.
    ASSERT_EQ(Joined(BookFaults()), "");
  }

  RecordingFeedback Check(bool fix = false) {
    RecordingFeedback feedback;
    feedback.fixBalances = fix;
    // A value other than zero, so that a test expecting 0 proves that the check resets the
    // counter.
    feedback.balanceErrors = 7;
    lastResult = DoLedgerIntegrity(&feedback);
    return feedback;
  }

  // Every record of the tables the check may write, as stored.
  static std::string Digest() {
    // The log is among the tables, so a repair entry shows up as a change just as a forced balance
    // does.
    return TablesDigest({kLedgerFile, kNameFile, kAccountFile, kLogFile, kTransactionFile});
  }

  // The texts of the document log's 'cust' entries, oldest first.
  static std::vector<std::string> RepairEntries() {
    std::vector<std::string> entries;
    CSelection* selection = CSelection::New(kLogFile, "");
    selection->AllRecords();
    auto* entry = new CLogEntry;
    entry->IRecord(selection);
    for (selection->FirstRecord(); !selection->EndSelection(); selection->NextRecord()) {
      entry->Read();
      Str255 text;
      entry->Fetch(logfield::kInfo1, text);
      // Other kinds of log entry are skipped, so tests can compare the repairs alone.
      if (entry->REvent() == MakeFourCC("cust")) entries.push_back(PToStd(text));
    }
    entry->Dispose();
    selection->Dispose();
    return entries;
  }

  // The verdict of the latest Check(). Tests that call DoLedgerIntegrity themselves leave it as it
  // was.
  bool lastResult = false;
};

TEST_F(LedgerCheckTest, ASoundBookIsOkAndTheCountersAreReset) {
  PostSoundBook();
  RecordingFeedback feedback = Check();
  EXPECT_TRUE(lastResult);
  ASSERT_FALSE(feedback.lines.empty());
  EXPECT_EQ(feedback.lines.back(), "Ledgers OK") << feedback.All();
  // Without verbose, a sound book yields the verdict and nothing else.
  EXPECT_EQ(feedback.lines.size(), 1u) << feedback.All();
  EXPECT_EQ(feedback.balanceErrors, 0);
  EXPECT_FALSE(feedback.deltaTypesFound);
  EXPECT_GT(feedback.maxSteps, 0);
  // Progress may stop short of the announced number of steps but must not run past it.
  EXPECT_LE(feedback.highest, feedback.maxSteps);

  // A new recording is needed so that lines from the quiet run cannot satisfy the checks below.
  // The check is called directly because Check() makes a feedback of its own without verbose.
  feedback = RecordingFeedback();
  feedback.verbose = true;
  EXPECT_TRUE(DoLedgerIntegrity(&feedback));
  for (const char* heading : {"Checking chart of accounts structure", "Checking GL balance", "Checking debtor balances",
                              "Checking creditor balances", "Checking currency deltas"})
    EXPECT_TRUE(feedback.Has(heading)) << heading;
}

// Each case breaks the sound book in one way: the lines the check must write (each
// exactly once) and whether the verdict still passes.
TEST_F(LedgerCheckTest, EachFaultHasItsLine) {
  // The verdict line is left out of lines, as the loop adds it according to ok. A case that gives
  // neither ok nor balanceErrors expects a failed verdict with no error counted.
  struct Case {
    const char* name;
    std::function<void(LedgerCheckTest&)> breakIt;
    std::vector<std::string> lines;
    bool ok = false;
    int32_t balanceErrors = 0;
  };
  // The debtor figures start from D0 at 100 and D1 at 220.50. Adding 10 to D0 makes the names sum
  // to 330.50 while receivables stay at 350.50 and the ledger at 320.50. The apparent balance is
  // the receivable less overpayments, for D1 250.50 - 30 = 220.50. A wrong name thus gives two
  // lines, its own and the total's.
  const std::vector<Case> cases = {
      {"a plain account's only ledger has a department",
       [](LedgerCheckTest&) {
         AddAccount("7000", TwoLetterCode("CA"), 0, "", nullptr);
         ChangeLedger("7000-", [](CLedger& l) { l.WDept(P("X")); });
       },
       {"Invalid Dept: X\r"}},
      {"a plain account with two ledgers",
       [](LedgerCheckTest&) { AddLedger("1000", "Y", TwoLetterCode("CA"), TwoLetterCode("BK")); },
       {"Extra/Missing ledger: 1000-@\r"}},
      {"a foreign-currency account without its delta ledger",
       [](LedgerCheckTest&) { ChangeLedger("1200-~~DEL", [](CLedger& l) { l.WCode(P("1299")); }); },
       {"Extra/Missing currency delta ledger: 1200-@\r", "Extra/Missing currency delta ledger: 1200-~~DEL\r"}},
      {"a delta ledger with a system type",
       [](LedgerCheckTest&) { ChangeLedger("1200-~~DEL", [](CLedger& l) { l.WSystem(TwoLetterCode("BK")); }); },
       {"Delta account system type for 1200-~~DEL is not blank\r"}},
      {"a departmentalised account short of a ledger",
       [](LedgerCheckTest&) {
         // Set G holds departments A, B and C. The account is put on that set and given ledgers
         // for A and B, so C is the one reported with 0 found.
         for (const char* d : {"A", "B", "C"})
           AddRecord<CDeptSetLink>(kLinkFile, [&](CDeptSetLink& link) {
             link.WDept(P(d));
             link.WSet(P("G"));
           });
         AddAccount("7100", TwoLetterCode("CA"), 0, "", nullptr);
         Change<CAccount>(kAccountFile, CAccount::kCode, "7100", [](CAccount& a) { a.WSet(P("G")); });
         ChangeLedger("7100-", [](CLedger& l) { l.WDept(P("A")); });
         AddLedger("7100", "B", TwoLetterCode("CA"), 0);
       },
       {"Ledger mismatch: 7100-C (0 found)\r"}},
      {"a ledger whose type, system and category differ from its account's",
       [](LedgerCheckTest&) {
         // Three fields of one ledger are changed, and each must get its own line.
         ChangeLedger("3100-", [](CLedger& l) {
           l.WType(TwoLetterCode("CA"));
           l.WSystem(TwoLetterCode("BK"));
           l.WCategory(P("Z"));
         });
       },
       {"Mismatched ledger type for 3100-\r", "Mismatched ledger system type for 3100-\r",
        "Mismatched Category for 3100-\r"}},
      {"an expense account closing into an account that is not the P&L account",
       [](LedgerCheckTest&) { AddAccount("6500", TwoLetterCode("EX"), 0, "3100", nullptr); },
       {"Bad PL: 6500\r"}},
      {"a general ledger out of balance in several periods",
       [](LedgerCheckTest& t) {
         ChangeLedger("3100-", [&](CLedger& l) {
           // Debits 5 in three periods with no matching credit. The fault is still reported in one
           // line and counted once, not once per period.
           for (tPeriod p = gPeriods.Offset(t.current, -2); p <= t.current; p = gPeriods.Offset(p, 1))
             (void)l.Debit(p, 5);
         });
       },
       {"GL is out of balance (!)"},
       false,
       1},
      {"a debtor's balance that its invoices do not explain",
       [](LedgerCheckTest&) { ChangeName("D0", [](CName& n) { n.WDCurrent(n.RDCurrent() + 10); }); },
       {"Debtor: D0 bal = 110.00; OPs = 0.00; receivable = 100.00; apparent bal = 100.00",
        "Debtors: Sum Names = 330.50; OPs = 30.00; Receivables = 350.50; AccRec = 320.50"}},
      {"an overpayment that the name's balance does not show",
       [](LedgerCheckTest&) { ChangeName("D1", [](CName& n) { n.WDCurrent(n.RDCurrent() + 30); }); },
       {"Debtor: D1 bal = 250.50; OPs = 30.00; receivable = 250.50; apparent bal = 220.50",
        "Debtors: Sum Names = 350.50; OPs = 30.00; Receivables = 350.50; AccRec = 320.50"}},
      {"a name that is no debtor with a balance",
       [](LedgerCheckTest&) { ChangeName("X0", [](CName& n) { n.WDCurrent(5); }); },
       {"Debtor: X0 bal = 5.00; OPs = 0.00; receivable = 0.00; apparent bal = 0.00",
        "Debtors: Sum Names = 325.50; OPs = 30.00; Receivables = 350.50; AccRec = 320.50"}},
      {"a creditor's balance that its invoices do not explain",
       [](LedgerCheckTest&) { ChangeName("C1", [](CName& n) { n.WCCurrent(0); }); },
       {"Creditor: C1 bal = 0.00; payable = 19.99 (1 trans)",
        "Creditors: Sum Names = 80.00; Payables = 99.99; AccPay = 99.99"}},
      {"a stocked product with an inexactly zero stock on hand",
       [](LedgerCheckTest&) {
         AddRecord<CProduct>(kProductFile, [](CProduct& p) {
           p.WCode(P("TINY"));
           p.SetFlags(CProduct::kStocked, CProduct::kStocked);
           // Close to zero but not equal to it. This is reported without failing the check, so the
           // verdict remains "Ledgers OK".
           p.SetDouble(CProduct::kStockOnHand, 0.000000001);
         });
       },
       {"Product TINY has inexactly zero SOH"},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs a new document, or the faults of earlier cases would be reported again.
    Fresh();
    PostSoundBook();
    c.breakIt(*this);
    RecordingFeedback feedback = Check();
    std::vector<std::string> expected = c.lines;
    expected.push_back(c.ok ? "Ledgers OK" : "Problems found in ledgers. Please call technical support.");
    // Comparing the joined lines fixes their order as well, and lets no extra line through.
    EXPECT_EQ(Joined(feedback.lines), Joined(expected));
    EXPECT_EQ(lastResult, c.ok);
    EXPECT_EQ(feedback.balanceErrors, c.balanceErrors);
  }
}

TEST_F(LedgerCheckTest, AMissingPLAccountIsRepairedFirst) {
  PostSoundBook();
  // The system code is taken from both the account and its ledger, so neither still marks 3000 as
  // the P&L account.
  Change<CAccount>(kAccountFile, CAccount::kCode, "3000", [](CAccount& a) { a.WSystem(0); });
  ChangeLedger("3000-", [](CLedger& l) { l.WSystem(0); });
  // The fix option is off, yet this repair is made and the verdict still passes. The second run
  // reports nothing to repair, which shows that the first one stored its work.
  RecordingFeedback feedback = Check();
  EXPECT_EQ(feedback.All(), "Repaired missing P&L account | Ledgers OK");
  feedback = Check();
  EXPECT_EQ(feedback.All(), "Ledgers OK");
}

TEST_F(LedgerCheckTest, WithoutTheFixOptionNothingIsWritten) {
  PostSoundBook();
  ChangeName("D0", [](CName& n) { n.WDCurrent(1); });
  ChangeName("C0", [](CName& n) { n.WCCurrent(1); });
  // Taken after the damage, so that any difference later can come only from the check.
  const std::string before = Digest();
  RecordingFeedback feedback = Check();
  EXPECT_FALSE(feedback.Has("forcing balance..."));
  EXPECT_EQ(Digest(), before);
  EXPECT_TRUE(RepairEntries().empty());
}

TEST_F(LedgerCheckTest, TheFixOptionForcesNameBalancesToTheirInvoices) {
  PostSoundBook();
  ChangeName("D0", [](CName& n) { n.WDCurrent(1); });
  // D3 has no posted invoices in this book, so its balance has to be forced back to nothing, here
  // from a figure in an aged balance and not the current one.
  ChangeName("D3", [](CName& n) { n.WDBal60(-4); });
  ChangeName("C0", [](CName& n) { n.WCCurrent(1); });
  RecordingFeedback feedback = Check(true);
  EXPECT_EQ(feedback.Count("forcing balance..."), 3) << feedback.All();
  EXPECT_EQ(Joined(NameBalanceFaults()), "");
  // Three names are forced but the log gets one entry for the debtors and one for the creditors,
  // not one per name.
  EXPECT_EQ(Joined(RepairEntries()), "Fix AR | Fix AP");
  // Run without the fix option, so a pass means that the balances were stored right and not forced
  // once more.
  feedback = Check();
  EXPECT_EQ(feedback.All(), "Ledgers OK");
  // Kept after the document is saved, closed and opened again.
  ASSERT_EQ(SaveOpenDocument(), noErr);
  CloseOpenDocument();
  ASSERT_EQ(::OpenDocumentFile(DocumentPath()), noErr);
  EXPECT_EQ(Joined(NameBalanceFaults()), "");
}

TEST_F(LedgerCheckTest, AStopEndsTheCheckWithoutAVerdictAndKeepsWhatWasForced) {
  // Kept as a function because the same damage is done twice, once for the probe and once for the
  // run that is stopped.
  auto breakNames = [] {
    ChangeName("D0", [](CName& n) { n.WDCurrent(1); });
    ChangeName("D3", [](CName& n) { n.WDCurrent(1); });
  };
  PostSoundBook();
  breakNames();
  // Where D0 is met; the stop question after it comes once D0 was forced.
  RecordingFeedback probe = Check();
  // Counts the stop questions asked before D0 is reported. The second run has the same book and
  // the same damage, so stopping at that number halts it at the same place.
  const int32_t stopAt = probe.AskedBefore("Debtor: D0");
  ASSERT_GE(stopAt, 0) << probe.All();
  Fresh();
  PostSoundBook();
  breakNames();
  RecordingFeedback feedback;
  // The probe ran without fixing. Here the balance of D0 is forced before the stop is noticed,
  // while D3, which comes later, is not reached.
  feedback.fixBalances = true;
  feedback.stopAt = stopAt;
  EXPECT_FALSE(DoLedgerIntegrity(&feedback));
  EXPECT_EQ(feedback.lines.back(), "### Diagnostic cancelled ###") << feedback.All();
  EXPECT_FALSE(feedback.Has("Ledgers OK"));
  EXPECT_EQ(feedback.Count("forcing balance..."), 1) << feedback.All();
  const std::string faults = Joined(NameBalanceFaults());
  // What was forced before the stop is kept, and the log entry for it is written as well, although
  // the check gives no verdict.
  EXPECT_EQ(faults.find("debtor D0"), std::string::npos) << faults;
  EXPECT_NE(faults.find("debtor D3"), std::string::npos) << faults;
  EXPECT_EQ(Joined(RepairEntries()), "Fix AR");
}

TEST_F(LedgerCheckTest, WithoutAFeedbackItReportsToTheLog) {
  PostSoundBook();
  ChangeName("X0", [](CName& n) { n.WDCurrent(5); });
  EXPECT_FALSE(DoLedgerIntegrity(nullptr));
  // With no feedback there is no fix option to ask for, so the wrong balance of X0 must still be
  // there afterwards.
  EXPECT_EQ(Joined(NameBalanceFaults()).find("X0") != std::string::npos, true);
}

}  // namespace
}  // namespace qs_test
