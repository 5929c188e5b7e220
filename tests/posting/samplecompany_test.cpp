// The sample company the program carries, made from its built-in resource and opened through
// the open road as the welcome window's Sample button does: its books are posted by the
// build, so its ledgers hold exactly its posted lines, every diagnostic check passes on it,
// and its account codes are codes the account code check takes.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>

#include "app/document/document.h"
#include "app/document/sessionstate.h"
#include "app/resources/builtinresources.h"
#include "app/shell/appresources.h"
#include "app/shell/smallhelpers.h"
#include "database/fsselection.h"
#include "database/selection.h"
#include "foundation/files/filespec.h"
#include "foundation/text/pstring.h"
#include "model/business/names.h"
#include "model/ledgers/accounts.h"
#include "model/transactions/detail.h"
#include "model/ledgers/ledger.h"
#include "model/ledgers/periods.h"
#include "model/records/recordqueries.h"
#include "model/transactions/refnumbers.h"
#include "model/transactions/transactiontypes.h"
#include "model/transactions/transaction.h"
#include "posting/checks/fscheck.h"
#include "posting/checks/ledgercheck.h"
#include "posting/oracles.h"
#include "posting/checks/transactioncheck.h"
#include "schema/schema.h"
#include "support/tempfolder.h"
#include "app/sample_company.h"

namespace qs_test {
namespace {

std::string Text(const unsigned char* p) { return PToStd(p); }

class SampleBooks : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.Made());
    ischema(gSchema8);
    InstallSessionHooks();
    ASSERT_TRUE(OpenSampleCompany(folder.Path("Dova Widgets.quillstack")));
  }
  void TearDown() override {
    if (DocumentIsOpenHere()) CloseOpenDocument();
    InstallAppResources(nullptr, 0);
  }

  TempFolder folder{"samplebooks"};
};

TEST_F(SampleBooks, HoldsTransactionsOfEveryCommonKindMostlyPosted) {
  std::map<std::string, int> kinds;
  int posted = 0, unposted = 0, foreign = 0;
  Walk<CTransaction>(kTransactionFile, [&](CTransaction& t, CSelection&) {
    Str255 type, currency;
    t.RType(type);
    t.RCurrency(currency);
    ++kinds[Text(type).substr(0, 2)];
    (t.IsPosted() ? posted : unposted) += 1;
    foreign += currency[0] != 0;
  });
  EXPECT_EQ(foreign, 1) << "one invoice in a foreign currency";
  for (const char* kind : {"DI", "CI", "CR", "CP", "JN", "QU", "SO"}) EXPECT_GT(kinds[kind], 0) << kind;
  EXPECT_GE(posted + unposted, 30);
  EXPECT_GT(posted, 2 * unposted);
  EXPECT_GE(unposted, 3) << "a few are left for people to post themselves";
  // The capital, less the bills paid, plus what customers paid: posted by the build.
  double bank = 0, taxReceived = 0;
  Walk<CLedger>(kLedgerFile, [&](CLedger& ledger, CSelection&) {
    Str255 concat;
    ledger.RConcat(concat);
    if (Text(concat) == "1000-") bank = ledger.RBalance(gPeriods.CurrentPeriod());
    if (Text(concat) == "2100-") taxReceived = -ledger.RBalance(gPeriods.CurrentPeriod());
  });
  EXPECT_NEAR(bank, 8984.70, 0.005);
  EXPECT_GT(taxReceived, 0) << "sales carry tax at the company's rate";
}

// Each series continues after the company's own numbers and in their style, as a real
// company's would: the next two numbers handed out of each, the cheque series of the first
// bank account included, none of them taken already.
TEST_F(SampleBooks, ItsSeriesContinueAfterItsOwnNumbers) {
  struct Series {
    uint16_t code;
    const char* bank;
    const char* next;
    const char* after;
  };
  const Series series[] = {
      {kDI, "", "1012", "1013"},          {kCR, "", "306", "307"},   {kRT, "", "401", "402"},
      {kCI, "", "508", "509"},            {kPO, "", "510", "511"},   {kJN, "", "JN000003", "JN000004"},
      {kCP, "1000", "206", "207"},        {kCQ, "1000", "100001", "100002"},
  };
  std::set<std::string> refs;
  Walk<CTransaction>(kTransactionFile, [&](CTransaction& t, CSelection&) {
    Str255 ref;
    refs.insert(Text(t.ROurRef(ref)));
  });
  for (const Series& s : series) {
    Str255 bank, next, after;
    StdToP(s.bank, bank);
    ASSERT_TRUE(NumberService::GetNextReferenceNumberAndIncrement(s.code, next, bank)) << s.next;
    ASSERT_TRUE(NumberService::GetNextReferenceNumberAndIncrement(s.code, after, bank)) << s.next;
    EXPECT_EQ(Text(next), s.next);
    EXPECT_EQ(Text(after), s.after);
    EXPECT_EQ(refs.count(s.next), 0u) << s.next << " is taken";
  }
}

// Every name that buys or sells on account holds the control account of its currency that
// its invoices, receipts and payments are booked to, as the names window stores it; the US
// dollar customer is in US dollars.
TEST_F(SampleBooks, ItsNamesHoldTheirControlAccountsAndCurrency) {
  int onAccount = 0;
  Walk<CName>(kNameFile, [&](CName& name, CSelection&) {
    Str255 code, currency, receivables, payables;
    name.RCode(code);
    name.RCurrency(currency);
    name.RAccRec(receivables);
    name.RAccPay(payables);
    const struct {
      bool onAccount;
      uint16_t system;
      const unsigned char* account;
    } roles[] = {{name.RCustType() == 2, TwoLetterCode("AR"), receivables},
                 {name.RSuppType() == 2, TwoLetterCode("AP"), payables}};
    for (const auto& role : roles) {
      if (!role.onAccount) continue;
      ++onAccount;
      bool good = false;
      Records().ReadAccount(role.account, [&](CAccount& control) {
        Str255 own;
        control.RCurrency(own);
        good = control.RSystem() == role.system && MatchPStrings(own, currency) == 0;
      });
      EXPECT_TRUE(good) << Text(code) << "'s control account \"" << Text(role.account) << "\"";
    }
    if (Text(code) == "HARB") EXPECT_EQ(Text(currency), "USD");
  });
  EXPECT_EQ(onAccount, 7);
}

// Every ledger's movement in each open period is the sum of its posted lines there, added up
// here from the detail lines alone; the books have no year end among their postings.
TEST_F(SampleBooks, EveryLedgerHoldsTheSumOfItsPostedLines) {
  std::set<uint32_t> postedSeqs;
  Walk<CTransaction>(kTransactionFile, [&](CTransaction& t, CSelection& s) {
    if (t.IsPosted()) postedSeqs.insert(s.SequenceNumber());
  });
  std::map<std::string, std::map<tPeriod, double>> sums;
  int lines = 0;
  Walk<CDetail>(kDetailFile, [&](CDetail& line, CSelection&) {
    if (!postedSeqs.count(uint32_t(line.GetLong(CDetail::kParentSeq)))) return;
    Str255 key;
    line.RConcatKey(key);
    sums[Text(key)][tPeriod(line.RPeriod())] += line.RDebit() - line.RCredit();
    ++lines;
  });
  ASSERT_GT(lines, 60);
  const tPeriod current = gPeriods.CurrentPeriod();
  std::set<std::string> ledgers;
  Walk<CLedger>(kLedgerFile, [&](CLedger& ledger, CSelection&) {
    Str255 concat;
    ledger.RConcat(concat);
    ledgers.insert(Text(concat));
    const auto& mine = sums[Text(concat)];
    double total = 0;
    for (tPeriod p = gPeriods.FirstOpen(); p <= current; p = gPeriods.Offset(p, 1)) {
      const auto at = mine.find(p);
      const double sum = at == mine.end() ? 0 : at->second;
      total += sum;
      EXPECT_NEAR(ledger.RActual(p), sum, 0.005) << Text(concat) << " in period " << p;
    }
    EXPECT_NEAR(ledger.RBalance(current), total, 0.005) << Text(concat);
  });
  for (const auto& [key, unused] : sums) EXPECT_TRUE(ledgers.count(key)) << "a posted line to no ledger: " << key;
}

TEST_F(SampleBooks, TheLedgerTransactionBlockAndIndexChecksFindNothing) {
  RecordingFeedback ledgersCheck, transactionsCheck, blocksCheck, indexesCheck;
  EXPECT_TRUE(DoLedgerIntegrity(&ledgersCheck)) << ledgersCheck.All();
  EXPECT_EQ(ledgersCheck.All(), "Ledgers OK") << "nothing repaired either";
  EXPECT_TRUE(DoTransactionIntegrity(&transactionsCheck)) << transactionsCheck.All();
  EXPECT_EQ(transactionsCheck.balanceErrors, 0);
  DoBlockIntegrity(&blocksCheck);
  EXPECT_TRUE(blocksCheck.Last().rfind("Blocks OK", 0) == 0) << blocksCheck.All();
  ASSERT_NE(gIFS, nullptr);
  DoIndexIntegrity(&indexesCheck, gIFS);
  EXPECT_TRUE(indexesCheck.Last().rfind("Indexes OK", 0) == 0) << indexesCheck.All();
  EXPECT_TRUE(BookFaults().empty()) << Joined(BookFaults());
}

// As the account code check reads a typed code: a "-" appended when there is none, the
// account part found in the accounts, and exactly one ledger of the whole text, whose
// account code is the code typed.
TEST_F(SampleBooks, EveryAccountCodePassesTheAccountCodeCheck) {
  std::map<std::string, int> ledgersByConcat;
  std::map<std::string, std::string> accountOfConcat;
  Walk<CLedger>(kLedgerFile, [&](CLedger& ledger, CSelection&) {
    Str255 concat, code;
    ledger.RConcat(concat);
    ledger.RAccCode(code);
    ++ledgersByConcat[Text(concat)];
    accountOfConcat[Text(concat)] = Text(code);
  });
  int accounts = 0;
  std::map<std::string, std::string> systems;
  Walk<CAccount>(kAccountFile, [&](CAccount& account, CSelection&) {
    Str255 code, typed, part;
    account.RCode(code);
    const std::string text = Text(code);
    const uint16_t system = account.RSystem();
    if (system != 0 && system != TwoLetterCode("  ")) systems[text] = {char(system >> 8), char(system & 0xFF)};
    StdToP(text.find('-') == std::string::npos ? text + "-" : text, typed);
    ExtractAccount(typed, part);
    EXPECT_EQ(Text(part), text) << "the account part of " << text;
    EXPECT_EQ(ledgersByConcat[Text(typed)], 1) << text;
    EXPECT_EQ(accountOfConcat[Text(typed)], text);
    Str255 tax;
    account.GetText(CAccount::kTaxCode, tax);
    EXPECT_FALSE(Text(tax).empty()) << text << " carries a tax code";
    ++accounts;
  });
  EXPECT_GE(accounts, 12);
  const std::map<std::string, std::string> expected = {{"1000", "BK"}, {"1010", "BK"}, {"1100", "AR"},
                                                       {"1110", "AR"}, {"1300", "GP"}, {"2000", "AP"},
                                                       {"2100", "GR"}, {"3700", "PL"}};
  EXPECT_EQ(systems, expected);
}

}  // namespace
}  // namespace qs_test
