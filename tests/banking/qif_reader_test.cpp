// The QIF statement reader over real files and generated ones: the hand-written fixtures
// give their lines; the reader's edge cases beside the cases its checks of a bank's file
// added (amounts by the format's own rule, dates, sections, cut files); rules applied as
// the file is read; matching existing transactions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "banking/statementreader_fixture.h"
#include "database/session.h"
#include "parser/expression_support.h"
#include "posting/oracles.h"

namespace qs_test {
namespace {

class QIFReaderTest : public StatementReaderTest {
 protected:
  StatementRead ReadQIF(const std::string& body) {
    return Read("!Type:Bank\n" + body, StatementKind::kQIF);
  }
  static std::string Digest() {
    return TablesDigest(
        {kTransactionFile, kDetailFile, kLedgerFile, kAccountFile, kNameFile, kAutoSplitFile});
  }
};

TEST_F(QIFReaderTest, FixturesGiveTheirLines) {
  ExpectFixtureLines({"us-bank.qif", "european-bank.qif", "ccard.qif", "accounts.qif"});
}

// The reader's own edge cases, and what each check of a bank's file changed.
TEST_F(QIFReaderTest, EdgeCasesAndTheirMends) {
  struct Case {
    const char* what;
    const char* locale;
    std::string body;
    std::vector<std::string> rows;
    int32_t errorLine = 0;  // 0: the read succeeds
    bool swap = false;
  } cases[] = {
      {"newest first stays newest first",
       "en_US",
       "D01/09/2024\nT-3.00\nPc\n^\nD01/08/2024\nT-2.00\nPb\n^\nD01/07/2024\nT-1.00\nPa\n^\n",
       {"2024-01-09\t-3.00\t3.00\tc\t\t", "2024-01-08\t-2.00\t2.00\tb\t\t",
        "2024-01-07\t-1.00\t1.00\ta\t\t"}},
      {"1,234.56 in a comma-decimal document is the QIF's own",
       "de_DE",
       "D05.01.2024\nT1,234.56\n^\n",
       {"2024-01-05\t1234.56\t1234.56\t\t\t"}},
      {"and 1.234,56 the same amount",
       "de_DE",
       "D05.01.2024\nT1.234,56\n^\n",
       {"2024-01-05\t1234.56\t1234.56\t\t\t"}},
      {"one decimal digit", "en_US", "D01/05/2024\nT-7.5\n^\n", {"2024-01-05\t-7.50\t7.50\t\t\t"}},
      // Amounts are made local, then read in the document's separators and rounded to
      // the cent: three digits after a "." are decimals in an English document.
      {"three decimals are decimals",
       "en_US",
       "D01/05/2024\nT-12.500\n^\nD01/05/2024\nT0.005\n^\nD01/05/2024\nT1,234.567\n^\n"
       "D01/05/2024\nT0.125\n^\nD01/05/2024\nT12,345.678\n^\n",
       {"2024-01-05\t-12.50\t12.50\t\t\t", "2024-01-05\t0.01\t0.01\t\t\t", "2024-01-05\t1234.57\t1234.57\t\t\t",
        "2024-01-05\t0.13\t0.13\t\t\t", "2024-01-05\t12345.68\t12345.68\t\t\t"}},
      {"a comma decimal is no English amount (was 7.50)", "en_US", "D01/05/2024\nT-7,5\n^\n", {}, 3},
      {"nor a trailing sign", "en_US", "D01/05/2024\nT10-\n^\n", {}, 3},
      {"two decimals after a \".\" in a comma-decimal document",
       "de_DE",
       "D05.01.2024\nT-12.50\n^\nD05.01.2024\nT1,234,567.89\n^\n",
       {"2024-01-05\t-12.50\t12.50\t\t\t", "2024-01-05\t1234567.89\t1234567.89\t\t\t"}},
      {"where \".\" groups thousands: three digits after it",
       "de_DE",
       "D05.01.2024\nT-12.500\n^\nD05.01.2024\nT0,005\n^\n",
       {"2024-01-05\t-12500.00\t12500.00\t\t\t", "2024-01-05\t0.01\t0.01\t\t\t"}},
      {"a space-grouping document", "fr_FR", "D05/01/2024\nT1,234.56\n^\n", {"2024-01-05\t1234.56\t1234.56\t\t\t"}},
      {"grouping without decimals",
       "en_US",
       "D01/05/2024\nT1,234\n^\n",
       {"2024-01-05\t1234.00\t1234.00\t\t\t"}},
      {"an amount of 0 is a payment of 0",
       "en_US",
       "D01/05/2024\nT0\n^\n",
       {"2024-01-05\t0.00\t0.00\t\t\t"}},
      {"a number over 11 characters keeps its last 11",
       "en_US",
       "D01/05/2024\nT1\nNABCDEFGHIJKLMNO\n^\n",
       {"2024-01-05\t1.00\t1.00\t\t\tEFGHIJKLMNO"}},
      {"the swap switch",
       "en_US",
       "D01/05/2024\nT1\nPthe payee\nMthe memo\n^\n",
       {"2024-01-05\t1.00\t1.00\tthe memo\tthe payee\t"},
       0,
       true},
      {"an investment section passes",
       "en_US",
       "D01/05/2024\nT1\n^\n!Type:Invst\nD01/06/2024\nNBuy\nT500\n^\n!Type:Bank\nD01/07/"
       "2024\nT2\n^\n",
       {"2024-01-05\t1.00\t1.00\t\t\t", "2024-01-07\t2.00\t2.00\t\t\t"}},
      {"a blank inside the date and \"'\" before the year",
       "en_US",
       "D 1/ 5' 4\nT1\n^\n",
       {"2004-01-05\t1.00\t1.00\t\t\t"}},
      {"a four-digit year first",
       "de_DE",
       "D2024-01-05\nT1\n^\n",
       {"2024-01-05\t1.00\t1.00\t\t\t"}},
      {"trailing blanks on the section and the end",
       "en_US",
       "D01/05/2024\nT1\n^   \n",
       {"2024-01-05\t1.00\t1.00\t\t\t"}},
      {"control characters become blanks",
       "en_US",
       "D01/05/2024\nT1\nPa\x01"
       "b\n^\n",
       {"2024-01-05\t1.00\t1.00\ta b\t\t"}},
      {"invalid UTF-8 is Windows-1252",
       "en_US",
       "D01/05/2024\nT1\nPCaf\xE9\n^\n",
       {"2024-01-05\t1.00\t1.00\tCaf\xC3\xA9\t\t"}},
      // What a bank's file can no longer slip through.
      {"text that does not read (was a zero payment)", "en_US", "D01/05/2024\nTtwelve\n^\n", {}, 3},
      {"inf (was the largest amount)", "en_US", "D01/05/2024\nTinf\n^\n", {}, 3},
      {"beyond the largest amount", "en_US", "D01/05/2024\nT1,000,000,000,000.00\n^\n", {}, 3},
      {"two decimal marks", "en_US", "D01/05/2024\nT1.2.3\n^\n", {}, 3},
      {"month 13 (was next January)", "en_US", "D13/05/2024\nT1\n^\n", {}, 2},
      {"31 February", "en_US", "D02/31/2024\nT1\n^\n", {}, 2},
      {"a date that does not read (was 0)", "en_US", "Dsoon\nT1\n^\n", {}, 2},
      {"a transaction with fields but no T (was dropped)", "en_US", "D01/05/2024\nPx\n^\n", {}, 2},
      {"a transaction without a date", "en_US", "T1\nPx\n^\n", {}, 2},
      {"one left open at the end: a cut file (was dropped)",
       "en_US",
       "D01/05/2024\nT1\n^\nD01/06/2024\nT2\n",
       {"2024-01-05\t1.00\t1.00\t\t\t"},
       5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PinnedLocale pin(c.locale);
    settings.swapPayeeAndMemo = c.swap;
    const StatementRead read = ReadQIF(c.body);
    EXPECT_EQ(read.ok, c.errorLine == 0) << read.LogText();
    EXPECT_EQ(read.ErrorLine(), c.errorLine) << read.LogText();
    EXPECT_EQ(Rows(read), c.rows);
  }
}

TEST_F(QIFReaderTest, SectionsAndAccountBlocks) {
  PinnedLocale pin("en_US");
  // No Bank, CCard or Cash section: an error (the file gave nothing, silently).
  StatementRead read = Read("!Type:Invst\nD01/05/2024\nT1\n^\n", StatementKind::kQIF);
  EXPECT_FALSE(read.ok);
  EXPECT_EQ(read.ErrorLine(), 1);
  EXPECT_NE(read.LogText().find("no Bank, CCard or Cash section"), std::string::npos)
      << read.LogText();
  // "!Account" ends a section: the account block's N and T lines are no transaction.
  read =
      Read("!Type:Bank\nD01/05/2024\nT1\n^\n!Account\nNSavings\nTBank\n^\n", StatementKind::kQIF);
  EXPECT_TRUE(read.ok) << read.LogText();
  EXPECT_EQ(read.lines.size(), 1u);
  // Lines before the first section pass; a "!Type:" in any letter case starts one.
  read = Read("Dnot read\n!type:cash\nD01/05/2024\nT-1\n^\n", StatementKind::kQIF);
  EXPECT_TRUE(read.ok) << read.LogText();
  EXPECT_EQ(read.lines.size(), 1u);
  // The built-in sample statement is day first whatever the document's order.
  sampleDateForm = 1;
  read = Read("!Type:Bank\nD25/12/2004\nT1\n^\n", StatementKind::kQIF);
  sampleDateForm = 0;
  ASSERT_EQ(read.lines.size(), 1u) << read.LogText();
  EXPECT_EQ(DateText(read.lines[0].date), "2004-12-25");
  // Tabs inside a line: the line is still one field.
  read = Read("!Type:Bank\nD01/05/2024\nT1\nPa\tb\n^\n", StatementKind::kQIF);
  ASSERT_EQ(read.lines.size(), 1u);
  EXPECT_EQ(PToStd(read.lines[0].payee), "a b");
  // A line that fills the record: the scanner's error, reading ends, the lines made stay.
  read = Read("!Type:Bank\nD01/05/2024\nT1\n^\nP" + std::string(70000, 'x') + "\n",
              StatementKind::kQIF);
  EXPECT_FALSE(read.ok);
  EXPECT_EQ(read.lines.size(), 1u);
  EXPECT_NE(read.LogText().find("Line 5: Record too long."), std::string::npos) << read.LogText();
}

TEST_F(QIFReaderTest, RulesSplitTheTransactionAsItIsRead) {
  PinnedLocale pin("en_US");
  AddRule("Stationery", CSplit::kContains, "6200", 60, "4000");
  AddRule("Fixed", CSplit::kContains | CSplit::kFixedFirst, "6200", 500, "4000");
  AddRule("Ignore me", CSplit::kContains | CSplit::kSkip, "6200", 100);
  const StatementRead read = ReadQIF(
      "D01/05/2024\nT-100.01\nMStationery order\n^\n"
      "D01/06/2024\nT-120\nMFixed fee\n^\n"
      "D01/07/2024\nT-5\nMIgnore me\n^\n");
  ASSERT_TRUE(read.ok) << read.LogText();
  ASSERT_EQ(read.lines.size(), 5u);
  // 60 % and the rest, adding up to the gross exactly.
  EXPECT_EQ(PToStd(read.lines[0].account), "6200");
  EXPECT_DOUBLE_EQ(read.lines[0].lineAmount, 60.01);
  EXPECT_EQ(read.lines[1].splitIndex, 1);
  EXPECT_EQ(PToStd(read.lines[1].account), "4000");
  EXPECT_NEAR(read.lines[0].lineAmount + read.lines[1].lineAmount, 100.01, 1e-9);
  EXPECT_TRUE(read.lines[0].autoAllocated);
  // A fixed first amount over the line's: the whole amount, then a continuation of 0.
  EXPECT_DOUBLE_EQ(read.lines[2].lineAmount, 120);
  EXPECT_EQ(read.lines[3].splitIndex, 1);
  EXPECT_EQ(PToStd(read.lines[3].account), "4000");
  EXPECT_DOUBLE_EQ(read.lines[3].lineAmount, 0);
  // A skip rule: one skipped line, the default account, not auto.
  EXPECT_TRUE(read.lines[4].skip);
  EXPECT_FALSE(read.lines[4].autoAllocated);
  EXPECT_EQ(PToStd(read.lines[4].account), "6200");
}

TEST_F(QIFReaderTest, AFormulaRuleWithSideEffectsChangesNothingAndDoesNotMatch) {
  PinnedLocale pin("en_US");
  AddRule("SetBudget(\"A\", \"4000\", Date(31, 1, 2024), 99) + 1", CSplit::kFormula, "6200", 100);
  const std::string before = Digest();
  const StatementRead read = ReadQIF("D01/05/2024\nT-10\nMAnything\n^\n");
  ASSERT_TRUE(read.ok) << read.LogText();
  ASSERT_EQ(read.lines.size(), 1u);
  EXPECT_FALSE(read.lines[0].autoAllocated) << "the rule matched";
  EXPECT_EQ(Digest(), before);
}

TEST_F(QIFReaderTest, MatchingExistingTransactions) {
  PinnedLocale pin("en_US");
  settings.matchExisting = true;
  // A receipt of 250 with its bank line on 1000, and one whose reference holds "@".
  uint32_t existing = 0;
  {
    StSessionTransaction operation(25);
    const tPeriod period = gPeriods.CurrentPeriod();
    existing = AddTransaction("DEP77", "CR", period, "", "1000", 250,
                              {{"1000-", period, 250, 0}, {"4000-", period, 0, 250}});
  }
  ASSERT_NE(existing, 0u);
  StatementRead read = ReadQIF(
      "D01/05/2024\nT250\nNDEP77\n^\n"   // matches: one skipped line, box ticked
      "D01/05/2024\nT251\nNDEP77\n^\n"   // another amount
      "D01/05/2024\nT250\n^\n"           // no reference: matches nothing (was matched)
      "D01/05/2024\nT250\nNDEP@\n^\n");  // "@" is no wildcard
  ASSERT_TRUE(read.ok) << read.LogText();
  ASSERT_EQ(read.lines.size(), 4u);
  EXPECT_TRUE(read.lines[0].skip);
  EXPECT_TRUE(read.lines[0].reconcile);
  EXPECT_TRUE(read.lines[0].HasExistingBankLine());
  EXPECT_DOUBLE_EQ(read.lines[0].lineAmount, 250);
  for (size_t n = 1; n < 4; ++n) {
    SCOPED_TRACE(n);
    EXPECT_FALSE(read.lines[n].skip);
    EXPECT_TRUE(read.lines[n].reconcile);
    EXPECT_FALSE(read.lines[n].HasExistingBankLine());
  }
  // On another bank the match has no line: nothing is matched.
  settings.bankAccount = "1050";
  read = ReadQIF("D01/05/2024\nT250\nNDEP77\n^\n");
  ASSERT_EQ(read.lines.size(), 1u);
  EXPECT_FALSE(read.lines[0].skip);
}

}  // namespace
}  // namespace qs_test
