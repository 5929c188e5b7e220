// Merging accounts and names over a real document with a posted book: where the balances,
// lines and references go, what is refused before anything is written, and that a failed
// write at any point leaves the document byte for byte as it was. After every merge the
// book's oracles hold, both integrity checks pass and a full repost changes no ledger.
#include <gtest/gtest.h>
#include <signal.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "framework/forms/formtemplate.h"
#include "framework/forms/formtemplatelayout.h"
#include "model/ledgers/accounts.h"
#include "model/transactions/detail.h"
#include "model/business/jobs.h"
#include "model/ledgers/ledger.h"
#include "model/business/names.h"
#include "model/transactions/payments.h"
#include "model/business/product.h"
#include "model/records/sticky.h"
#include "model/transactions/transaction.h"
#include "posting/addrecord.h"
#include "posting/checks/ledgercheck.h"
#include "posting/checks/transactioncheck.h"
#include "posting/codes/mergewindows.h"
#include "posting/codes/updateledgers.h"
#include "posting/engine/repost.h"
#include "posting/repost_fixture.h"
#include "structure_check.h"
#include "support/processes.h"

namespace qs_test {
namespace {

// Runs account and name merges against a small posted book and compares the document before and
// after. The fixture rebuilds the chart, Ledgers and LinesByAccount show where amounts and lines
// went, and Faults judges whether the book is still consistent. Refused or failed merges are
// checked through Document, a digest taken just before the call and again after it. Later tests
// ask the merge window for its verdict on typed targets, kill a helper program in mid-merge and
// reopen its file, and check the layout of the merge form.
const uint16_t IN = TwoLetterCode("IN"), CA = TwoLetterCode("CA"), SF = TwoLetterCode("SF"),
               EX = TwoLetterCode("EX");

// Converts into one of four static buffers used in rotation, so a result stays valid until the
// fourth call after it. One expression may therefore hold up to four results at once; a fifth
// would overwrite the first. Don't keep the pointer beyond the statement that uses it.
StringPtr P(const std::string& text) {
  static Str255 buffers[4];
  static int next = 0;
  StringPtr out = buffers[next++ & 3];
  StdToP(text, out);
  return out;
}

// Fixture for the merge tests. The static helpers work on whichever document is open, so they
// serve equally after FreshDocument has replaced it or the crash test has reopened it.
class MergeAccountsTest : public RepostFixture {
 protected:
  // The base set-up comes first because MakeChart adds records to the document. A failed ASSERT in
  // here makes gtest skip the test body, so no test starts from a faulty book.
  void SetUp() override {
    RepostFixture::SetUp();
    MakeChart();
  }

  // Bank 1000, receivable controls 1100 and 1150, P&L 3000; incomes 4000 and 4100 in group
  // G (departments A and B), plain incomes 4200 and 4300, expense 6000; debtors DOVA and
  // ACMELTD on 1100; and a posted book across three periods.
  void MakeChart() {
    // Both departments are linked to set G, the same set that Grouped writes into its accounts;
    // that is what makes 4000 and 4100 departmentalised.
    for (const char* dept : {"A", "B"}) {
      AddRecord<CDepartment>(kDepartmentFile, [&](CDepartment& d) { d.SetText(CDepartment::kCode, P(dept)); });
      AddRecord<CDeptSetLink>(kLinkFile, [&](CDeptSetLink& link) {
        link.WDept(P(dept));
        link.WSet(P("G"));
      });
    }
    Plain("1000", CA, "BK");
    Plain("1100", CA, "AR");
    Plain("1150", CA, "AR");
    Plain("3000", SF, "PL");
    Grouped("4000", IN);
    Grouped("4100", IN);
    Plain("4200", IN, "");
    Plain("4300", IN, "");
    Plain("6000", EX, "");
    for (const char* code : {"DOVA", "ACMELTD"}) {
      AddName(code, 2, 0);
      ChangeName(code, [](CName& n) { n.WAccRec(P("1100")); });
    }
    // p1 is two periods before the current one and p2 is one before it. Spreading the amounts over
    // periods lets a merge that adds into the wrong period show up in the slot comparison.
    const tPeriod p1 = gPeriods.Offset(current, -2), p2 = gPeriods.Offset(current, -1);
    // The line counts expected by the tests come from here. For example 4200 has two lines (J6 and
    // INV1) and 4300 has one (J5), while 4000 and 4100 have one line in each of departments A and
    // B.
    std::vector<uint32_t> made = {
        Journal("J1", p1, "1000-", "4100-A", 100), Journal("J2", p2, "1000-", "4100-B", 50),
        Journal("J3", p1, "1000-", "4000-A", 30), Journal("J4", current, "1000-", "4000-B", 20),
        Journal("J5", p2, "1000-", "4300-", 70), Journal("J6", p1, "1000-", "4200-", 15),
        Journal("J7", current, "6000-", "1000-", 12),
        AddTransaction("INV1", "DI", p2, "DOVA", "1100", 110,
                       {{"1100-", p2, 110, 0, {}, {}, {}, 0, true}, {"4200-", p2, 0, 110}}),
    };
    CSelection* selection = SelectTransactions(made);
    PostTransactions(selection, 0, -1);
    selection->Dispose();
    // The book must be consistent before a merge is tried, or a fault found afterwards could not
    // be laid to the merge.
    ASSERT_EQ(Faults(), "");
  }

  // Posts one amount twice in the same period, as a debit on the first account and a credit on the
  // second, so the entry balances. Accounts are full keys: "4100-A" names a department and "1000-"
  // has none.
  uint32_t Journal(const std::string& ref, tPeriod period, const std::string& debit, const std::string& credit,
                   double amount) {
    return AddTransaction(ref, "JN", period, "", "", amount, {{debit, period, amount, 0}, {credit, period, 0, amount}});
  }
  // An empty system string gives system type 0, an ordinary account with no special role.
  static void Plain(const std::string& code, uint16_t type, const char* system) {
    AddAccount(code, type, system[0] ? Str2Type(P(system)) : 0, "3000", nullptr);
  }
  // Writes the account and then one ledger for each department, with the account's type repeated
  // in each. For 4000 this gives the ledgers 4000-A and 4000-B. The list of departments must match
  // the ones MakeChart links to G.
  static void Grouped(const std::string& code, uint16_t type) {
    AddRecord<CAccount>(kAccountFile, [&](CAccount& a) {
      a.WCode(P(code));
      a.WType(type);
      a.WSet(P("G"));
      a.WPandL(P("3000"));
    });
    for (const char* dept : {"A", "B"})
      AddRecord<CLedger>(kLedgerFile, [&](CLedger& l) {
        l.WCode(P(code));
        l.WDept(P(dept));
        l.WType(type);
      });
  }
  // Updates a name inside its own session transaction, which ends when the function returns, so
  // the change is finished before the caller goes on.
  static void ChangeName(const std::string& code, const std::function<void(CName&)>& change) {
    StSessionTransaction operation(25);
    Records().UpdateName(P(code), change);
  }

  // What is wrong with the book now; empty when nothing is.
  static std::string Faults() {
    // The checks run before the repost, so a repost that put the ledgers right could not hide what
    // was wrong. Since a full repost is part of it, this is no read-only query: take any digest
    // meant for comparison before calling it.
    std::string faults = Joined(BookFaults());
    RecordingFeedback ledgers, transactions;
    if (!DoLedgerIntegrity(&ledgers)) faults += " ledger check: " + ledgers.All();
    if (!DoTransactionIntegrity(&transactions)) faults += " transaction check: " + transactions.All();
    // If the repost recomputes the same balances from the lines, the two snapshots agree; a
    // difference means the ledgers and the lines had drifted apart.
    const LedgerSnapshot before = SnapshotLedgers();
    if (!RepostAll(nullptr)) faults += " repost refused";
    const std::string moved = CompareSnapshots(before, SnapshotLedgers());
    if (!moved.empty()) faults += " repost moved: " + moved;
    return faults;
  }

  // Maps a full key such as "4000-A" to that ledger's row of balances, one value to a slot.
  static std::map<std::string, std::vector<double>> Ledgers() { return SnapshotLedgers(); }
  // The Account of every line, in line order.
  static std::map<std::string, int> LinesByAccount() {
    // Counts lines by full key, department included. A key without lines is missing from the map
    // rather than zero, so callers must look before using at().
    std::map<std::string, int> count;
    Walk<CDetail>(kDetailFile, [&](CDetail& line, CSelection&) {
      Str255 account;
      line.RConcatKey(account);
      ++count[PToStd(account)];
    });
    return count;
  }
  // Searches by walking all the accounts. The result is or-ed in, so a record after the match
  // cannot reset it.
  static bool AccountExists(const std::string& code) {
    bool found = false;
    Walk<CAccount>(kAccountFile, [&](CAccount& a, CSelection&) {
      Str255 c;
      a.RCode(c);
      found = found || PToStd(c) == code;
    });
    return found;
  }
  // The result has the length of a: extra slots in b are ignored, and slots b lacks keep the value
  // from a.
  static std::vector<double> Sum(const std::vector<double>& a, const std::vector<double>& b) {
    std::vector<double> sum(a);
    for (size_t i = 0; i < sum.size() && i < b.size(); ++i) sum[i] += b[i];
    return sum;
  }
  // Digest of the tables in which these tests look for traces of a merge. The log is among them,
  // so a refused merge that still logged something would be noticed. A table not listed here could
  // change unseen.
  static std::string Document() {
    return TablesDigest({kAccountFile, kLedgerFile, kDetailFile, kTransactionFile, kNameFile, kProductFile, kJobFile,
                         kStickiesFile, kLogFile, kAutoSplitFile, kOffLedgerFile});
  }
};

// Each case names the source ledgers that should end up in each target ledger, and the target
// itself is listed among them because its own balance must survive.
TEST_F(MergeAccountsTest, BalancesLinesAndReferencesFollowTheLedgersTheyWentInto) {
  struct Case {
    const char* from;
    const char* to;
    // Target ledger: the source ledgers added into it.
    std::map<std::string, std::vector<std::string>> sums;
    // Lines expected on each key afterwards (only those named).
    std::map<std::string, int> lines;
  };
  // Worked through for 4100 into 4000-A: 4000-A starts with one line (J3) and gains those of
  // 4100-A (J1) and 4100-B (J2), making three, while 4000-B keeps its single line. With no
  // department named on the target, A goes to A and B to B, giving two lines each.
  const std::vector<Case> cases = {
      {"4300", "4200", {{"4200-", {"4200-", "4300-"}}}, {{"4200-", 3}}},
      {"4100", "4000", {{"4000-A", {"4000-A", "4100-A"}}, {"4000-B", {"4000-B", "4100-B"}}},
       {{"4000-A", 2}, {"4000-B", 2}}},
      {"4100", "4000-A", {{"4000-A", {"4000-A", "4100-A", "4100-B"}}, {"4000-B", {"4000-B"}}},
       {{"4000-A", 3}, {"4000-B", 1}}},
      // A departmentalised account into a plain one: both departments into its one ledger.
      {"4100", "4200", {{"4200-", {"4200-", "4100-A", "4100-B"}}}, {{"4200-", 4}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " into " + c.to);
    // A merge removes its source account, and three of the cases start from 4100, so the document
    // and chart are built anew for each case.
    FreshDocument();
    MakeChart();
    const auto before = Ledgers();
    std::string why;
    ASSERT_TRUE(MergeAccountAway(P(c.from), P(c.to), &why)) << why;
    const auto after = Ledgers();
    // The expected row is the slot-by-slot sum of the balances before the merge. For 4300 into
    // 4200, the 70 from J5 must join the 15 and 110 already in 4200, each in its own period.
    for (const auto& [target, sources] : c.sums) {
      std::vector<double> want(before.at(target).size(), 0.0);
      for (const std::string& source : sources) want = Sum(want, before.at(source));
      ASSERT_TRUE(after.count(target));
      for (size_t slot = 0; slot < want.size(); ++slot)
        EXPECT_NEAR(after.at(target)[slot], want[slot], 0.005) << target << " slot " << slot;
    }
    EXPECT_FALSE(AccountExists(c.from));
    const auto lines = LinesByAccount();
    // Codes here are four characters, so the first five characters of a key are the code and its
    // hyphen. Comparing them finds leftovers in any department of the source, and the same test is
    // applied to the ledgers below.
    for (const auto& [key, count] : lines) EXPECT_NE(key.substr(0, 5), std::string(c.from) + "-") << key;
    // A key that is missing from the map counts as no lines.
    for (const auto& [key, count] : c.lines) EXPECT_EQ(lines.count(key) ? lines.at(key) : 0, count) << key;
    for (const auto& [key, slots] : after) EXPECT_NE(key.substr(0, 5), std::string(c.from) + "-") << key;
    EXPECT_EQ(Faults(), "");
  }
}

// Both controls have the system type AR, which a merge requires to match. Names and transactions
// hold the control's code themselves, so moving the ledger alone would leave DOVA, ACMELTD and
// INV1 pointing at an account that is gone.
TEST_F(MergeAccountsTest, AReceivableControlCarriesItsNamesAndContras) {
  std::string why;
  ASSERT_TRUE(MergeAccountAway(P("1100"), P("1150"), &why)) << why;
  for (const char* code : {"DOVA", "ACMELTD"}) {
    Str255 account = {0};
    Records().ReadName(P(code), [&](CName& n) { n.RAccRec(account); });
    EXPECT_EQ(PToStd(account), "1150") << code;
  }
  Walk<CTransaction>(kTransactionFile, [&](CTransaction& t, CSelection&) {
    Str255 contra;
    t.RContra(contra);
    EXPECT_NE(PToStd(contra), "1100");
  });
  EXPECT_EQ(Faults(), "");
}

TEST_F(MergeAccountsTest, ReferencesOfProductsJobsAndNotesMoveToTheTarget) {
  // The product and the job name different departments of 4100. Only the account part should
  // change: 4100-B becomes 4000-B and 4100-A becomes 4000-A.
  AddRecord<CProduct>(kProductFile, [](CProduct& p) {
    p.SetText(CProduct::kCode, P("WIDGET"));
    p.WSalesAcct(P("4100-B"));
    p.WCOGSAcct(P("6000"));
  });
  AddRecord<CJob>(kJobFile, [](CJob& j) {
    j.SetText(CJob::kCode, P("J1"));
    j.WWIPAccount(P("4100-A"));
  });
  // A note refers to its owner by file number and sequence number, not by code. The sequence
  // number of 4100 has to be read now, because its record is gone after the merge.
  uint32_t accountSeq = 0;
  Walk<CAccount>(kAccountFile, [&](CAccount& a, CSelection& s) {
    Str255 c;
    a.RCode(c);
    if (PToStd(c) == "4100") accountSeq = s.SequenceNumber();
  });
  AddRecord<CSticky>(kStickiesFile, [&](CSticky& note) {
    note.SetShort(CSticky::kFileNumField, kAccountFile);
    note.SetLong(CSticky::kOwnerSeqField, int32_t(accountSeq));
  });
  std::string why;
  ASSERT_TRUE(MergeAccountAway(P("4100"), P("4000"), &why)) << why;
  Walk<CProduct>(kProductFile, [](CProduct& p, CSelection&) {
    Str255 code;
    p.RSalesAcct(code);
    EXPECT_EQ(PToStd(code), "4000-B");
  });
  Walk<CJob>(kJobFile, [](CJob& j, CSelection&) {
    Str255 code;
    j.GetText(CJob::kWIPAccount, code);
    EXPECT_EQ(PToStd(code), "4000-A");
  });
  // The note must now carry the sequence number of 4000. Both values start at 0, but the owner was
  // set to that of 4100, so a note left alone would not match.
  uint32_t targetSeq = 0, owner = 0;
  Walk<CAccount>(kAccountFile, [&](CAccount& a, CSelection& s) {
    Str255 c;
    a.RCode(c);
    if (PToStd(c) == "4000") targetSeq = s.SequenceNumber();
  });
  Walk<CSticky>(kStickiesFile, [&](CSticky& note, CSelection&) { owner = uint32_t(note.GetLong(CSticky::kOwnerSeqField)); });
  EXPECT_EQ(owner, targetSeq);
}

// Each refusal is found before the first write: nothing changes and the caller is told.
TEST_F(MergeAccountsTest, RefusalsLeaveTheDocumentAsItWas) {
  struct Case {
    const char* name;
    const char* from;
    const char* to;
    // Runs before the digest is taken, so what it changes itself is not mistaken for a write by
    // the merge.
    std::function<void()> prepare;
  };
  const std::vector<Case> cases = {
      {"missing target", "4300", "9999", [] {}},
      {"missing source", "9998", "4200", [] {}},
      {"into itself", "4300", "4300", [] {}},
      {"another type", "4300", "6000", [] {}},
      {"another system type", "1100", "1000", [] {}},
      {"plain into departments unnamed", "4300", "4000", [] {}},
      {"department the target lacks", "4100", "4000-C", [] {}},
      {"sum past the largest balance", "4300", "4200",
       [] {
         // Puts -6e11 in the current period of both ledgers, so their sum would be -1.2e12. The
         // cases share one document and this change stays in it, which does no harm as long as
         // this case is last.
         ChangeLedgers([](CLedger& l) {
           Str255 c;
           l.RConcat(c);
           if (PToStd(c) == "4300-" || PToStd(c) == "4200-") l.WBalance(gPeriods.CurrentPeriod(), -6e11);
         });
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.prepare();
    const std::string digest = Document();
    std::string why;
    EXPECT_FALSE(MergeAccountAway(P(c.from), P(c.to), &why));
    EXPECT_FALSE(why.empty());
    EXPECT_EQ(Document(), digest);
  }
}

// A store that fails at the n-th write of the merge, for each n until one completes.
TEST_F(MergeAccountsTest, AFailedWriteAnywhereTakesTheWholeMergeBack) {
  // Static so that the fault hook below can use it without capturing anything.
  static int storesLeft = 0;
  // Both rounds use the same document. The accounts round ends with a completed merge, and the
  // names round then starts from that book.
  for (bool names : {false, true}) {
    SCOPED_TRACE(names ? "names" : "accounts");
    int n = 0;
    for (;; ++n) {
      // Ends the test if no attempt ever completes, instead of looping for ever.
      ASSERT_LT(n, 500);
      const std::string digest = Document();
      storesLeft = n;
      // With n = 0 the first store fails; with n = 2 two succeed and the third fails. The counter
      // then goes below zero, so later stores fail as well for as long as the hook is set.
      gRecordStoreFault = [](int16_t, tPRec) { return storesLeft-- > 0 ? OSErr(noErr) : OSErr(ioErr); };
      std::string why;
      const bool merged =
          names ? MergeNameAway(P("DOVA"), P("ACMELTD"), &why) : MergeAccountAway(P("4100"), P("4000"), &why);
      // Cleared before anything else is looked at, so that a fault meant for the merge cannot
      // reach the checks or the next round.
      gRecordStoreFault = nullptr;
      if (merged) break;
      EXPECT_FALSE(why.empty()) << n;
      ASSERT_EQ(Document(), digest) << "fault at write " << n << ": " << why;
    }
    // The loop stops at the first n that the merge's stores do not exceed. More than 2 means that
    // faults at the first, second and third store were all tried and taken back.
    EXPECT_GT(n, 2);
    EXPECT_EQ(Faults(), "");
  }
}

TEST_F(MergeAccountsTest, MergingNamesAddsBalancesAndRenamesTheirTransactions) {
  // Different amounts in different balances show whether each is added to its own counterpart: the
  // 90-day balance should become 1 + 5 = 6. The 7 and the 3 have no counterpart set on ACMELTD and
  // should arrive unchanged.
  ChangeName("DOVA", [](CName& n) {
    n.WDBal90(5);
    n.WDBal30(7);
    n.WCCurrent(3);
  });
  ChangeName("ACMELTD", [](CName& n) { n.WDBal90(1); });
  // The current balances are read rather than assumed, since posting INV1 to DOVA has already had
  // its say in them.
  double before90 = 0, beforeCurrent = 0;
  Records().ReadName(P("ACMELTD"), [&](CName& n) { before90 = n.RDBal90(), beforeCurrent = n.RDCurrent(); });
  double doraCurrent = 0;
  Records().ReadName(P("DOVA"), [&](CName& n) { doraCurrent = n.RDCurrent(); });
  std::string why;
  ASSERT_TRUE(MergeNameAway(P("DOVA"), P("ACMELTD"), &why)) << why;
  EXPECT_FALSE(Records().NameCodeExists(P("DOVA")));
  Records().ReadName(P("ACMELTD"), [&](CName& n) {
    EXPECT_NEAR(n.RDBal90(), before90 + 5, 0.001);
    EXPECT_NEAR(n.RDBal30(), 7, 0.001);
    EXPECT_NEAR(n.RDCurrent(), beforeCurrent + doraCurrent, 0.001);
    EXPECT_NEAR(n.RCCurrent(), 3, 0.001);
  });
  EXPECT_FALSE(Records().TransactionNamesCode(P("DOVA")));
}

TEST_F(MergeAccountsTest, ANameHoldingAnOverpaymentIsNotMerged) {
  // The overpayment's invoice ID is derived from the sequence number of the name, not from its
  // code, so the record must be found first.
  uint32_t dova = 0;
  Walk<CName>(kNameFile, [&](CName& n, CSelection& s) {
    Str255 c;
    n.RCode(c);
    if (PToStd(c) == "DOVA") dova = s.SequenceNumber();
  });
  {
    // The inner block ends the session transaction before the digest is taken, so the link already
    // belongs to the state that must stay unchanged.
    StSessionTransaction operation(25);
    tPaymentLink link;
    link.invoice = OverpaymentInvoiceID(dova);
    link.cash = 1;
    link.amount = 25;
    AddPaymentLink(link);
  }
  const std::string digest = Document();
  std::string why;
  EXPECT_FALSE(MergeNameAway(P("DOVA"), P("ACMELTD"), &why));
  // The reason is checked too; a refusal on other grounds would not show that the overpayment was
  // noticed.
  EXPECT_NE(why.find("overpayment"), std::string::npos) << why;
  EXPECT_EQ(Document(), digest);
}

}  // namespace
}  // namespace qs_test

namespace qs_test {
namespace {

// The merge-accounts window's verdict on each typed target, in the order its checks run.
TEST_F(MergeAccountsTest, TheWindowExplainsWhyATypedTargetCannotTakeTheMerge) {
  // Adds three income accounts that can each be typed but not merged into: a header, one in
  // another department group and one with another security level.
  AddRecord<CAccount>(kAccountFile, [](CAccount& a) {
    a.WCode(P("4400"));
    a.WType(IN);
    a.SetFlags(int16_t(0x8000), true);
    a.WSet(P("H"));  // a header of another group: the header message comes first
  });
  AddRecord<CAccount>(kAccountFile, [](CAccount& a) {
    a.WCode(P("4500"));
    a.WType(IN);
    a.WSet(P("H"));
  });
  AddRecord<CAccount>(kAccountFile, [](CAccount& a) {
    a.WCode(P("4600"));
    a.WType(IN);
    a.SetShort(CAccount::kSecurityLevel, 3);
  });
  struct Case {
    const char* source;
    const char* typed;
    bool valid;
    const char* message;
  };
  // A refusal may come with an empty message, as when nothing is typed or when 4300 is aimed at
  // 4000 without a department. Adding a department settles it: 4000-A is accepted. For 4400 two
  // reasons apply, and the expected text fixes which is reported.
  const std::vector<Case> cases = {
      {"4300", "", false, ""},
      {"4300", "9999", false, "Account code does not exist.\n"},
      {"4300", "1000", false, "Account code does not exist.\n"},  // exists, but another type
      {"4300", "4@", false, "Account code does not exist.\n"},
      {"4100", "4000-C", false, "Department code does not exist.\n"},
      {"4100", "4400", false, "Cannot merge header accounts.\n"},
      {"4100", "4500", false, "Department groups don't match.\n"},
      {"4300", "4000", false, ""},  // a plain account needs a department named
      {"4300", "4200-A", false, "Merge department not found.\n"},
      {"4300", "4600", false, "Security levels do not match.\n"},
      {"4300", "4200", true, ""},
      {"4300", "4000-A", true, ""},
      {"4100", "4000", true, ""},
      {"4100", "4000-B", true, ""},
      {"4100", "4200", true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.source) + " into '" + c.typed + "'");
    CSelection* accounts = CSelection::New(kAccountFile, "");
    // The source is read through this selection, which is therefore disposed of after the record.
    accounts->Search(kSearchNew, CAccount::kCode, kRelEqual, P(c.source));
    auto* source = new CAccount;
    source->IRecord(accounts);
    accounts->FirstRecord();
    source->Read();
    // Stands in for the window's list of targets: the income accounts without the source. That is
    // why 1000, though it exists, is reported as not existing.
    CSelection* candidates = CSelection::New(kAccountFile, "");
    candidates->Search(kSearchNew, CAccount::kType, kRelEqual, int(IN));
    candidates->RemoveFromSelection(accounts->RecordNumber());
    const int32_t offered = candidates->RecordsInSelection();
    // Starts with a text no case expects, so an empty message passes only if the call really
    // cleared it.
    std::string message = "unset";
    EXPECT_EQ(MergeAccountTargetValid(candidates, source, c.typed, &message), c.valid);
    EXPECT_EQ(message, c.message);
    EXPECT_EQ(candidates->RecordsInSelection(), offered);  // a copy is narrowed, not these
    candidates->Dispose();
    source->Dispose();
    accounts->Dispose();
  }
}

}  // namespace
}  // namespace qs_test

namespace qs_test {
namespace {

// A program merging an account of a thousand more transactions, or two names, is killed at
// record stores from the first to past the last: reopening gives the book as it was before
// the merge or as it is after it, the deletion of the merged record included.
TEST_F(MergeAccountsTest, AfterAKillAnywhereTheMergeIsWholeOrNotThere) {
  std::vector<uint32_t> more;
  // Even numbers go to 4100-B and odd ones to 4100-A, with amounts running from 1 to 7. The
  // thousand extra lines on 4100 make the account merge long enough for kills deep inside it.
  for (int i = 0; i < 1000; ++i)
    more.push_back(Journal("M" + std::to_string(i), current, "1000-", i % 2 ? "4100-A" : "4100-B", 1 + i % 7));
  CSelection* selection = SelectTransactions(more);
  PostTransactions(selection, 0, -1);
  selection->Dispose();
  ASSERT_EQ(Joined(BookFaults()), "");
  ASSERT_EQ(SaveOpenDocument(), noErr);
  // Saved and closed before copying, so the copy is a complete file from which each run can start
  // again.
  ASSERT_EQ(CloseOpenDocument(), noErr);
  const std::string pristine = folder.Path("pristine.qsd");
  std::filesystem::copy_file(DocumentPath(), pristine);
  // The log is left out: reopening after a crash logs the restore.
  auto digest = [&] {
    return TablesDigest({kAccountFile, kLedgerFile, kDetailFile, kTransactionFile, kNameFile, kStickiesFile});
  };
  // Removes session files left by an earlier run, puts the pristine document back and starts the
  // helper on it. Without the clearing, a session left by a killed run would sit beside a document
  // it does not belong to. Returns the wait status, to be read with the WIF macros.
  auto run = [&](const std::vector<std::string>& words, const std::string& point) {
    for (const auto& entry : std::filesystem::directory_iterator(folder.Root()))
      if (entry.path().extension() == ".sess") std::filesystem::remove(entry.path());
    std::filesystem::copy_file(pristine, DocumentPath(), std::filesystem::copy_options::overwrite_existing);
    std::vector<std::string> argv = {QS_MERGECRASH_HELPER, DocumentPath()};
    argv.insert(argv.end(), words.begin(), words.end());
    argv.push_back(point);
    return RunToEnd(argv);
  };
  ASSERT_EQ(::OpenDocumentFile(DocumentPath()), noErr);
  const std::string before = digest();
  ASSERT_EQ(CloseOpenDocument(), noErr);
  for (const std::vector<std::string>& words :
       {std::vector<std::string>{"accounts", "4100", "4000"}, std::vector<std::string>{"names", "DOVA", "ACMELTD"}}) {
    SCOPED_TRACE(words[0]);
    // An uninterrupted run provides the finished state with which the killed runs are compared.
    const int done = run(words, "none");
    ASSERT_TRUE(WIFEXITED(done) && WEXITSTATUS(done) == 0);
    ASSERT_EQ(::OpenDocumentFile(DocumentPath()), noErr);
    const std::string after = digest();
    // If both states were equal, accepting either of them below would prove nothing.
    ASSERT_NE(after, before);
    EXPECT_EQ(Faults(), "");
    ASSERT_EQ(CloseOpenDocument(), noErr);
    int killedBefore = 0, killedAfter = 0;
    // The points are close together at the start and then spread out. Where the merge makes fewer
    // stores than n, the helper finishes normally, which is accepted as well.
    for (int n : {1, 2, 3, 5, 8, 13, 40, 200, 700, 1100, 1500, 2000, 2600, 4000}) {
      const std::string point = "store:" + std::to_string(n);
      const int status = run(words, point);
      // Only a SIGKILL or a clean exit counts; a crash by another signal or an error code fails
      // the test.
      const bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
      ASSERT_TRUE(killed || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) << point;
      // Opening the document is what brings it back after the kill, so the digest has to be taken
      // after this and not from the bare file.
      ASSERT_EQ(::OpenDocumentFile(DocumentPath()), noErr) << point;
      const std::string found = digest();
      EXPECT_TRUE(found == before || found == after) << point;
      if (killed) ++(found == before ? killedBefore : killedAfter);
      EXPECT_EQ(Joined(BookFaults()), "") << point;
      EXPECT_EQ(Describe(CheckStructure(*gIFS)), "") << point;
      ASSERT_EQ(CloseOpenDocument(), noErr) << point;
    }
    // At least three kills must have led back to the old book; otherwise the points could all have
    // fallen after the merge and tested no recovery.
    EXPECT_GE(killedBefore, 3);
  }
}

}  // namespace
}  // namespace qs_test

namespace qs_test {
namespace {

// Needs no document, so it is a plain TEST. The template is looked up by the form's number,
// decoded and laid out; an empty list from the check means it found nothing to report.
TEST(MergeTemplate, TheMergeFormPassesTheLayoutCheck) {
  const BuiltInFormTemplate* entry = FindFormTemplateIn(kBuiltInFormTemplates, CMergeForm::kForm);
  ASSERT_NE(entry, nullptr);
  FormTemplate formTemplate{};
  ASSERT_TRUE(ReadFormTemplate(entry->bytes, entry->length, &formTemplate));
  EXPECT_EQ(CheckFormLayout(TemplateLayout(formTemplate)), std::vector<std::string>{});
}

}  // namespace
}  // namespace qs_test
