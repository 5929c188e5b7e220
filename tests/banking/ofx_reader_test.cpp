// The OFX, QFX and QBO statement reader over the hand-written fixtures (SGML one element a
// line, on one line, with values after line breaks, entities and Windows-1252, XML indented
// and on one line, Intuit's sign-on, a credit card statement), the reader's edge cases
// beside the cases its checks of a bank's file added, and rules and matches as it reads.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "banking/statement/commit.h"
#include "banking/statementreader_fixture.h"
#include "database/selection.h"
#include "database/session.h"
#include "model/transactions/detail.h"
#include "model/transactions/transaction.h"
#include "parser/expression_support.h"
#include "posting/bookgenerator.h"
#include "posting/oracles.h"

namespace qs_test {
namespace {

constexpr const char* kHeader =
    "OFXHEADER:100\r\nDATA:OFXSGML\r\nVERSION:102\r\nSECURITY:NONE\r\nENCODING:USASCII\r\nCHARSET:"
    "1252\r\n"
    "COMPRESSION:NONE\r\nOLDFILEUID:NONE\r\nNEWFILEUID:NONE\r\n\r\n";

// A statement of the transactions given, in the SGML form.
std::string Statement(const std::string& transactions) {
  return std::string(kHeader) +
         "<OFX><BANKMSGSRSV1><STMTTRNRS><STMTRS><CURDEF>USD<BANKACCTFROM><ACCTID>1</BANKACCTFROM>"
         "<BANKTRANLIST><DTSTART>20240101<DTEND>20240131\r\n" +
         transactions + "</BANKTRANLIST></STMTRS></STMTTRNRS></BANKMSGSRSV1></OFX>\r\n";
}

std::string Trn(const std::string& inside) {
  return "<STMTTRN>\r\n" + inside + "</STMTTRN>\r\n";
}

class OFXReaderTest : public StatementReaderTest {
 protected:
  StatementRead ReadOFX(const std::string& bytes) { return Read(bytes, StatementKind::kOFX); }
};

TEST_F(OFXReaderTest, FixturesGiveTheirLines) {
  ExpectFixtureLines({"sgml-102.ofx", "sgml-102-oneline.ofx", "sgml-102-breaks.ofx",
                      "sgml-102-entities.ofx", "xml-211.ofx", "xml-211-oneline.ofx", "intuit.qfx",
                      "intuit.qbo", "ccard.ofx"});
}

TEST_F(OFXReaderTest, EdgeCasesAndTheirMends) {
  struct Case {
    const char* what;
    std::string transactions;
    std::vector<std::string> rows;
    int32_t errorLine =
        0;  // the header's ten lines, the statement's, then the transaction's; 0: success
  } cases[] = {
      {"a name with \"&amp;\" and its closing tag",
       Trn("<DTPOSTED>20240102<TRNAMT>-1<NAME>Smith &amp; Sons</NAME>\r\n"),
       {"2024-01-02\t-1.00\t1.00\tSmith & Sons\t\t"}},
      {"a value after CR LF and tabs",
       Trn("<DTPOSTED>\r\n\t\t20240102\r\n<TRNAMT>\r\n\t-1\r\n<NAME>\r\n\tX\r\n"),
       {"2024-01-02\t-1.00\t1.00\tX\t\t"}},
      {"and after a bare line feed (was lost)",
       Trn("<DTPOSTED>\n20240102\n<TRNAMT>\n-1\n<NAME>\nX\n"),
       {"2024-01-02\t-1.00\t1.00\tX\t\t"}},
      {"14 digits and a time zone: the first 8",
       Trn("<DTPOSTED>20240102235959[-8:PST]<TRNAMT>1\r\n"),
       {"2024-01-02\t1.00\t1.00\t\t\t"}},
      {"a cheque number keeps its first 11",
       Trn("<DTPOSTED>20240102<TRNAMT>1<CHECKNUM>ABCDEFGHIJKLMNO\r\n"),
       {"2024-01-02\t1.00\t1.00\t\t\tABCDEFGHIJK"}},
      {"quotes and numeric references decode",
       Trn("<DTPOSTED>20240102<TRNAMT>1<MEMO>&quot;A&quot; &#x41;&#66; &apos;x&apos; "
           "&#0;&bogus;\r\n"),
       {"2024-01-02\t1.00\t1.00\t\t\"A\" AB 'x'  &bogus;\t"}},
      {"a comma decimal mark",
       Trn("<DTPOSTED>20240102<TRNAMT>-12,5\r\n"),
       {"2024-01-02\t-12.50\t12.50\t\t\t"}},
      {"a leaf end tag on another leaf's line",
       Trn("<DTPOSTED>20240102</DTPOSTED><TRNAMT>2</TRNAMT>\r\n"),
       {"2024-01-02\t2.00\t2.00\t\t\t"}},
      {"a \"<\" that opens no tag is text",
       Trn("<DTPOSTED>20240102<TRNAMT>2<NAME>a < b\r\n"),
       {"2024-01-02\t2.00\t2.00\ta < b\t\t"}},
      // What a bank's file can no longer slip through.
      {"no TRNAMT (was dropped)", Trn("<DTPOSTED>20240102<NAME>X\r\n"), {}, 12},
      {"no DTPOSTED (was dated 0)", Trn("<TRNAMT>1<NAME>X\r\n"), {}, 12},
      {"a date shorter than 8 characters", Trn("<DTPOSTED>202401\r\n<TRNAMT>1\r\n"), {}, 13},
      {"month 13", Trn("<DTPOSTED>20241301\r\n<TRNAMT>1\r\n"), {}, 13},
      {"an amount that does not read", Trn("<DTPOSTED>20240102\r\n<TRNAMT>1.234,56\r\n"), {}, 14},
      {"a transaction the list's end closes (was dropped)",
       "<STMTTRN><DTPOSTED>20240102<TRNAMT>1\r\n",
       {},
       12},
      {"an amount too large", Trn("<DTPOSTED>20240102\r\n<TRNAMT>-1000000000000\r\n"), {}, 14},
  };
  PinnedLocale pin("en_US");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const StatementRead read = ReadOFX(Statement(c.transactions));
    EXPECT_EQ(read.ok, c.errorLine == 0) << read.LogText();
    EXPECT_EQ(read.ErrorLine(), c.errorLine) << read.LogText();
    EXPECT_EQ(Rows(read), c.rows);
  }
}

TEST_F(OFXReaderTest, WhatIsNotAStatementAndWhatIsCut) {
  PinnedLocale pin("en_US");
  // Not OFX at all: no lines and no error.
  StatementRead read = ReadOFX("Dear customer,\r\nyour statement follows.\r\n");
  EXPECT_TRUE(read.ok);
  EXPECT_TRUE(read.lines.empty());
  // SGML ending before </OFX>: an error; the lines made stay.
  std::string whole =
      Statement(Trn("<DTPOSTED>20240102<TRNAMT>1\r\n") + Trn("<DTPOSTED>20240103<TRNAMT>2\r\n"));
  read = ReadOFX(whole.substr(0, whole.find("</BANKTRANLIST>")));
  EXPECT_FALSE(read.ok);
  EXPECT_EQ(read.lines.size(), 2u);
  EXPECT_NE(read.LogText().find("before </OFX>"), std::string::npos) << read.LogText();
  // XML: an error and a document type declaration are refused, naming their lines.
  read = ReadOFX(
      "<?xml version=\"1.0\"?>\n<OFX>\n<BANKTRANLIST>\n<STMTTRN><TRNAMT>1</STMTTRN>\n</OFX>\n");
  EXPECT_FALSE(read.ok);
  EXPECT_EQ(read.ErrorLine(), 4) << read.LogText();
  read =
      ReadOFX("<?xml version=\"1.0\"?>\n<!DOCTYPE OFX [<!ENTITY a \"aaaa\">]>\n<OFX>&a;</OFX>\n");
  EXPECT_FALSE(read.ok);
  EXPECT_EQ(read.ErrorLine(), 2) << read.LogText();
  EXPECT_NE(read.LogText().find("document type declaration"), std::string::npos) << read.LogText();
  // XML in Windows-1252 as its declaration says.
  read = ReadOFX(
      "<?xml version=\"1.0\" "
      "encoding=\"windows-1252\"?>\n<OFX><BANKTRANLIST><STMTTRN><DTPOSTED>20240102</DTPOSTED>"
      "<TRNAMT>-3.10</TRNAMT><NAME>Caf\xE9 \x80</NAME></STMTTRN></BANKTRANLIST></OFX>\n");
  ASSERT_TRUE(read.ok) << read.LogText();
  ASSERT_EQ(read.lines.size(), 1u);
  EXPECT_EQ(PToStd(read.lines[0].payee), "Caf\xC3\xA9 \xE2\x82\xAC");
  // SGML without CHARSET whose text is not UTF-8: Windows-1252 all the same.
  read = ReadOFX(
      "<OFX><BANKTRANLIST><STMTTRN><DTPOSTED>20240102<TRNAMT>1<NAME>Ren\xE9</STMTTRN></"
      "BANKTRANLIST></OFX>");
  ASSERT_EQ(read.lines.size(), 1u);
  EXPECT_EQ(PToStd(read.lines[0].payee), "Ren\xC3\xA9");
}

TEST_F(OFXReaderTest, DateRangeRulesAndMatches) {
  PinnedLocale pin("en_US");
  // Outside the window's range: dropped, nothing counted.
  dateFrom = MakeDate(2, 1, 2024);
  dateTo = MakeDate(3, 1, 2024);
  StatementRead read = ReadOFX(Statement(Trn("<DTPOSTED>20240101<TRNAMT>1\r\n") +
                                         Trn("<DTPOSTED>20240102<TRNAMT>2\r\n") +
                                         Trn("<DTPOSTED>20240104<TRNAMT>3\r\n")));
  EXPECT_TRUE(read.ok) << read.LogText();
  EXPECT_EQ(Rows(read), std::vector<std::string>{"2024-01-02\t2.00\t2.00\t\t\t"});
  dateFrom = dateTo = 0;

  // A skip rule drops the transaction: no line at all.
  AddRule("Transfer", CSplit::kContains | CSplit::kSkip, "6200", 100);
  AddRule("Fixed", CSplit::kContains | CSplit::kFixedFirst, "6200", 500, "4000");
  read = ReadOFX(Statement(Trn("<DTPOSTED>20240102<TRNAMT>-9<NAME>Transfer out\r\n") +
                           Trn("<DTPOSTED>20240102<TRNAMT>-120<NAME>Fixed fee\r\n")));
  ASSERT_TRUE(read.ok) << read.LogText();
  ASSERT_EQ(read.lines.size(), 2u);
  // A fixed first amount over the line's: the whole, then a continuation of 0.
  EXPECT_DOUBLE_EQ(read.lines[0].lineAmount, 120);
  EXPECT_EQ(read.lines[1].splitIndex, 1);
  EXPECT_DOUBLE_EQ(read.lines[1].lineAmount, 0);
  EXPECT_EQ(PToStd(read.lines[1].account), "4000");

  // A match by reference and amount with one line on the bank: one skipped line that
  // takes the bank line and the reconcile box while the bank line is unreconciled.
  settings.matchExisting = true;
  {
    StSessionTransaction operation(25);
    const tPeriod period = gPeriods.CurrentPeriod();
    AddTransaction("5001", "CP", period, "", "1000", 75,
                   {{"1000-", period, 0, 75}, {"6200-", period, 75, 0}});
  }
  read = ReadOFX(Statement(Trn("<DTPOSTED>20240102<TRNAMT>-75<CHECKNUM>5001\r\n") +
                           Trn("<DTPOSTED>20240102<TRNAMT>-75\r\n")));
  ASSERT_TRUE(read.ok) << read.LogText();
  ASSERT_EQ(read.lines.size(), 2u);
  EXPECT_TRUE(read.lines[0].skip);
  EXPECT_TRUE(read.lines[0].reconcile);
  EXPECT_TRUE(read.lines[0].HasExistingBankLine());
  EXPECT_FALSE(read.lines[1].skip) << "no reference matches nothing";
}

// The same bank transactions written before, by an earlier QIF's Import and by hand (its
// own reference number, the payee as the user typed it), then in a bank's OFX that gives
// no cheque numbers: every line matches one of them, each existing transaction once, and
// the Import writes nothing but the reconcile marks.
TEST_F(OFXReaderTest, LinesWithoutReferencesMatchTransactionsImportedEarlierOrTypedByHand) {
  PinnedLocale pin("en_US");
  // Two days of the current period, as QIF and OFX write them.
  const tDate second = gPeriods.REndDate(gPeriods.CurrentPeriod()) - 86400, first = second - 86400;
  auto qifDate = [](tDate d) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d/%02d/%04d", MonthOf(d), DayOf(d), YearOf(d));
    return std::string(text);
  };
  auto ofxDate = [](tDate d) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d%02d%02d", YearOf(d), MonthOf(d), DayOf(d));
    return std::string(text);
  };
  const std::string q1 = qifDate(first), q2 = qifDate(second), o1 = ofxDate(first), o2 = ofxDate(second),
                    o3 = ofxDate(second + 86400);
  {
    CList* lines = new CList;
    lines->IList();
    Handle text = nullptr;
    const std::string qif = "!Type:Bank\nD" + q1 + "\nT-45.00\nPPort Power\n^\nD" + q1 +
                            "\nT-45.00\nPPort Power\n^\nD" + q2 + "\nT250.00\nPCora's Cafe\n^\n";
    ASSERT_EQ(PtrToHand(qif.data(), &text, Size(qif.size())), noErr);
    auto* file = new CMemTextFile;
    file->IMemTextFile(text);
    tStatementReadOptions options;
    options.settings = settings;
    ASSERT_TRUE(RunStatementReader(NewStatementReader(true), file, options, lines).ok);
    file->Dispose();
    StatementCommitSettings commit;
    commit.bankAccount = "1000";
    commit.defaultReceiptAccount = "4000";
    commit.defaultPaymentAccount = "6200";
    StatementCommitOutcome outcome;
    ASSERT_EQ(CommitTransactions(lines, commit, &outcome), 0) << outcome.shown;
    lines->DisposeAll();
  }
  {
    const tPeriod period = gPeriods.FindPeriod(second, true);
    ASSERT_NE(AddTransactionOn(second, "  PORT  power ", "000123", "CP", "1000", 80,
                               {{"1000-", period, 0, 80}, {"6200-", period, 80, 0}}),
              0u);
  }
  settings.matchExisting = true;
  const std::string ofx = Statement(Trn("<TRNTYPE>DEBIT<DTPOSTED>" + o1 + "<TRNAMT>-45.00<FITID>A1<NAME>Port Power\r\n") +
                                    Trn("<TRNTYPE>DEBIT<DTPOSTED>" + o1 + "<TRNAMT>-45.00<FITID>A2<NAME>Port Power\r\n") +
                                    Trn("<TRNTYPE>CREDIT<DTPOSTED>" + o2 + "<TRNAMT>250.00<FITID>A3<NAME>Cora's Cafe\r\n") +
                                    Trn("<TRNTYPE>DEBIT<DTPOSTED>" + o2 + "<TRNAMT>-80.00<CHECKNUM>77<NAME>Port Power\r\n") +
                                    // Another day, amount, direction or payee: no match.
                                    Trn("<DTPOSTED>" + o1 + "<TRNAMT>-45.00<NAME>Port Power\r\n") +
                                    Trn("<DTPOSTED>" + o3 + "<TRNAMT>250.00<NAME>Cora's Cafe\r\n") +
                                    Trn("<DTPOSTED>" + o2 + "<TRNAMT>-250.00<NAME>Cora's Cafe\r\n") +
                                    Trn("<DTPOSTED>" + o2 + "<TRNAMT>250.01<NAME>Cora's Cafe\r\n") +
                                    Trn("<DTPOSTED>" + o2 + "<TRNAMT>250.00<NAME>Cora\r\n"));
  StatementRead read = ReadOFX(ofx);
  ASSERT_TRUE(read.ok) << read.LogText();
  ASSERT_EQ(read.lines.size(), 9u);
  std::set<int32_t> bankLines;
  for (size_t n = 0; n < read.lines.size(); ++n) {
    SCOPED_TRACE(n);
    const bool matches = n < 4;
    EXPECT_EQ(bool(read.lines[n].skip), matches);
    EXPECT_EQ(bool(read.lines[n].matched), matches);
    EXPECT_TRUE(read.lines[n].reconcile);
    EXPECT_EQ(read.lines[n].HasExistingBankLine(), matches);
    if (matches) bankLines.insert(read.lines[n].existingBankLine);
  }
  EXPECT_EQ(bankLines.size(), 4u) << "each existing transaction taken by one line";

  // Imported, the matched lines write nothing and mark their bank lines reconciled.
  int32_t before = 0;
  Walk<CTransaction>(kTransactionFile, [&](CTransaction&, CSelection&) { ++before; });
  CList* lines = new CList;
  lines->IList();
  for (size_t n = 0; n < 4; ++n) {
    auto* line = new CStatementLine(read.lines[n]);
    lines->Append(line);
  }
  StatementCommitSettings commit;
  commit.bankAccount = "1000";
  commit.defaultReceiptAccount = "4000";
  commit.defaultPaymentAccount = "6200";
  ASSERT_EQ(CommitTransactions(lines, commit), 0);
  lines->DisposeAll();
  int32_t after = 0, marked = 0;
  Walk<CTransaction>(kTransactionFile, [&](CTransaction&, CSelection&) { ++after; });
  Walk<CDetail>(kDetailFile, [&](CDetail& line, CSelection& at) {
    if (bankLines.contains(at.RecordNumber()) && line.RReconSeq() == -1) ++marked;
  });
  EXPECT_EQ(after, before) << "no duplicates";
  EXPECT_EQ(marked, 4);
}

}  // namespace
}  // namespace qs_test
