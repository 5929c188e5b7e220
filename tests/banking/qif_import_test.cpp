// What the statement readers stand on and share: the format-1 record scanner, the import
// log and its counting rule, the limit of errors, the Stop button, a scripted import's
// control block; and the rules' other outcomes as the reader applies them (a name's
// invoices, a matched invoice) and the tax worked out on the lines it makes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "banking/import/textscanner.h"
#include "banking/statementreader_fixture.h"
#include "database/session.h"
#include "framework/forms/progress.h"
#include "model/ledgers/taxrate.h"
#include "model/ledgers/taxtable.h"
#include "model/transactions/transaction.h"
#include "platform/alert.h"
#include "posting/receiptbook.h"

namespace qs_test {
namespace {

// A reader that keeps the detail lines of every transaction it completes.
class RecordingQIF : public CImportQIF {
 public:
  // Copies the lines before handing on to the base class, so the test sees them as they stand on
  // entry, whatever the base then does with details.
  int32_t Validate() override {
    seen.push_back(details);
    return CImportQIF::Validate();
  }
  // Static because the test never holds the reader: makeReader hands it out inside Read, so what
  // it saw has to be asked of the class afterwards.
  static std::vector<std::vector<tStatementDetail>> seen;
};
std::vector<std::vector<tStatementDetail>> RecordingQIF::seen;

class QIFImportTest : public StatementReaderTest {
 protected:
  void SetUp() override {
    StatementReaderTest::SetUp();
    // The vector outlives a test, so lines kept by an earlier one would shift the indexes read
    // later.
    RecordingQIF::seen.clear();
  }
  StatementRead ReadQIF(const std::string& body) {
    return Read("!Type:Bank\n" + body, StatementKind::kQIF);
  }
  // Adds an invoice under its own session transaction, which ends on return, before any statement
  // is read. The record number returned is what a reader's list of allocated invoices is compared
  // with.
  static uint32_t AddInvoice(const std::string& ourRef, const std::string& name, double gross) {
    StSessionTransaction operation(25);
    return AddRecord<CTransaction>(kTransactionFile, [&](CTransaction& trans) {
      Str255 text;
      StdToP("DII", text);
      trans.WType(text);
      StdToP(ourRef, text);
      trans.WOurRef(text);
      StdToP(name, text);
      trans.SetText(kTransNameCode, text);
      StdToP("P", text);
      trans.WStatus(text);
      trans.WGross(gross);
    });
  }
  static void AddTaxCode(const std::string& code, double percent) {
    {
      // The inner block ends this session transaction before the tax table is read again below.
      StSessionTransaction operation(25);
      AddRecord<CTaxRate>(kTaxRateFile, [&](CTaxRate& rate) {
        Str255 text;
        StdToP(code, text);
        rate.WCode(text);
        rate.WRate1(percent);
        rate.WRate2(percent);
        rate.WType(kTaxValueAdded);
      });
    }
    // The rate was written straight to its file, so a table already in memory has to be read again
    // to know it; with no table there is nothing to refresh.
    if (gTaxTab) gTaxTab->ReadTaxRates();
  }
};

TEST_F(QIFImportTest, TheScannerReadsOneRecordALine) {
  // The literal is in pieces because a hex escape takes every hex digit that follows it: joined to
  // "first", the last byte of the mark would swallow the f.
  const std::string text =
      "\xEF\xBB\xBF"
      "first\tsecond\x1D"
      "third\r\nctrl\x01\x0B"
      "x\rlast\n\r\n";
  Handle bytes = nullptr;
  ASSERT_EQ(PtrToHand(text.data(), &bytes, Size(text.size())), noErr);
  auto* file = new CMemTextFile;
  file->IMemTextFile(bytes);
  auto* scanner = new CTextScanner;
  scanner->ITextScanner(file);
  std::vector<std::vector<std::string>> records;
  while (!scanner->EndOfFile()) {
    scanner->ReadNextRecord();
    // An ASSERT, because a scanner that stopped on an error might not reach the end of the file
    // and the loop would not finish.
    ASSERT_EQ(scanner->Status(), 0);
    std::vector<std::string> fields;
    // Fields count from 1. FieldView shows the group separator and the CR as they are held, where
    // GetField below converts or stops at them.
    for (int16_t n = 1; n <= scanner->NumFields(); ++n) fields.emplace_back(scanner->FieldView(n));
    records.push_back(fields);
  }
  // The byte-order mark is dropped; CR LF, CR and LF end lines; a line end with only a CR
  // LF after it is the end of the file; controls are blanks, a vertical tab a CR.
  const std::vector<std::vector<std::string>> expected = {
      {"first", "second\x1Dthird"}, {"ctrl \rx"}, {"last"}};
  EXPECT_EQ(records, expected);
  // The last record stays in the scanner after the end of the file, so its field can still be
  // asked for.
  Str255 field;
  scanner->GetField(1, field, false);
  EXPECT_EQ(PToStd(field), "last");
  scanner->Reset();
  scanner->ReadNextRecord();
  scanner->GetField(2, field, false);
  EXPECT_EQ(PToStd(field), "second/third") << "a group separator reads as /";
  scanner->ReadNextRecord();
  scanner->GetField(1, field, false);
  EXPECT_EQ(PToStd(field), "ctrl ") << "a CR ends the field without keepBreaks";
  // The scanner goes before the file it was set up over.
  scanner->Dispose();
  file->Dispose();
}

TEST_F(QIFImportTest, TheLogCountsErrorsButNotTimesOrWarnings) {
  PinnedLocale pin("en_US");
  const StatementRead read = ReadQIF("D01/05/2024\nTbad\n^\nD01/06/2024\nT1\n^\n");
  EXPECT_FALSE(read.ok);
  EXPECT_EQ(read.errors, 1) << read.LogText();
  ASSERT_EQ(read.log.size(), 2u);
  EXPECT_EQ(read.log[0].line, 3);
  // The escapes are curly quotation marks in UTF-8. The literal breaks before "bad" because b, a
  // and d are hex digits and would run into the escape.
  EXPECT_EQ(read.log[0].text,
            "Line 3: The amount \xE2\x80\x9C"
            "bad\xE2\x80\x9D cannot be read.");
  EXPECT_TRUE(read.log[1].text.starts_with("\rFinish import: ")) << "logged, not counted";
  EXPECT_EQ(read.lines.size(), 1u) << "the sound transaction is read all the same";
}

TEST_F(QIFImportTest, MoreThanAHundredErrorsEndTheImport) {
  PinnedLocale pin("en_US");
  std::string body;
  // Each round gives one amount that does not read. The import ends at the first count over 100,
  // so 101 errors are logged, the other 49 are not reached, and neither is the sound transaction
  // added after them.
  for (int n = 0; n < 150; ++n) body += "D01/05/2024\nTx\n^\n";
  body += "D01/06/2024\nT1\n^\n";
  platform::HeadlessAlerts::Instance().Reset();
  const StatementRead read = ReadQIF(body);
  EXPECT_FALSE(read.ok);
  EXPECT_EQ(read.errors, 101);
  EXPECT_TRUE(read.lines.empty());
  // An ASSERT, since back() on an empty list is undefined.
  ASSERT_FALSE(platform::HeadlessAlerts::Instance().Shown().empty());
  EXPECT_NE(platform::HeadlessAlerts::Instance().Shown().back().messageText.find("too many errors"),
            std::string::npos);
  EXPECT_NE(read.LogText().find("Interrupted: "), std::string::npos);
  // Cleared so that the check for no alert below covers the scripted import alone.
  platform::HeadlessAlerts::Instance().Reset();
  // A scripted import: no alert, the block says so, and its log has the errors.
  std::vector<std::string> scripted;
  tImportControlBlock control;
  control.errorLog = &scripted;
  // The block is found through the fixture's pointer. It points at a local of this test, so it is
  // set back to null straight after the read.
  block = &control;
  const StatementRead again = ReadQIF(body);
  block = nullptr;
  EXPECT_FALSE(again.ok);
  EXPECT_EQ(control.tooManyErrors, 1);
  EXPECT_TRUE(platform::HeadlessAlerts::Instance().Shown().empty());
  EXPECT_EQ(scripted.size(), 101u);
}

TEST_F(QIFImportTest, StoppingTheProgressWindowCountsAnError) {
  PinnedLocale pin("en_US");
  CProgress* outer = ProgressOpen(kImportingProgressMessage, 100, false);
  if (!outer) GTEST_SKIP() << "no progress window here";
  // Set on a window opened before the read, so the reader meets the stop from its start. It stays
  // set for both kinds.
  outer->stopped = 1;
  // Each statement holds one sound transaction, so the single error counted can only come from the
  // stop.
  for (StatementKind kind : {StatementKind::kQIF, StatementKind::kOFX}) {
    const StatementRead read =
        Read(kind == StatementKind::kQIF
                 ? std::string("!Type:Bank\nD01/05/2024\nT1\n^\n")
                 : std::string("<OFX><BANKTRANLIST><STMTTRN><DTPOSTED>20240105<TRNAMT>1"
                               "</STMTTRN></BANKTRANLIST></OFX>"),
             kind);
    EXPECT_FALSE(read.ok);
    EXPECT_EQ(read.errors, 1);
    EXPECT_TRUE(read.lines.empty());
  }
  ProgressClose();
}

TEST_F(QIFImportTest, RulesNamingACustomerOrMatchingAnInvoiceAllocateTheLine) {
  PinnedLocale pin("en_US");
  const uint32_t invoice = AddInvoice("INV101", "SMITH", 250);
  AddInvoice("INV102", "JONES", 80);
  AddRecord<CSplit>(kAutoSplitFile, [](CSplit& rule) {
    Str255 text;
    StdToP("Smith Ltd", text);
    rule.WSplitMatch(text);
    rule.SetFlags(-1, CSplit::kContains | CSplit::kReceiveFromName);
    StdToP("SMITH", text);
    rule.WNameCode(text);
    rule.WPriority(5);
  });
  // This rule has the lower priority number and names no customer: the name has to come from the
  // invoice it finds.
  AddRecord<CSplit>(kAutoSplitFile, [](CSplit& rule) {
    Str255 text;
    StdToP("#Auto-match with outstanding invoice", text);
    rule.WSplitMatch(text);
    rule.SetFlags(-1, CSplit::kMatchInvoice);
    rule.WPriority(1);
  });
  // The rules were written straight to their file, so rules cached earlier must be dropped before
  // the reader looks for them.
  ForgetAutoSplitCaches();
  // The first payee contains "Smith Ltd", and its 250 is the gross of INV101. The second has no
  // payee: its memo holds the reference INV102 and its 80 is that invoice's gross, which gives
  // JONES.
  const StatementRead read =
      ReadQIF("D01/05/2024\nT250\nPSmith Ltd\n^\nD01/06/2024\nT80\nMpaying INV102\n^\n");
  ASSERT_TRUE(read.ok) << read.LogText();
  ASSERT_EQ(read.lines.size(), 2u);
  EXPECT_EQ(PToStd(read.lines[0].name), "SMITH");
  EXPECT_TRUE(read.lines[0].autoAllocated);
  EXPECT_EQ(PToStd(read.lines[0].account), "") << "an allocated line has no account";
  EXPECT_EQ(PToStd(read.lines[1].name), "JONES") << "the matched invoice's name";
  EXPECT_EQ(read.invoices[0], std::vector<int32_t>{int32_t(invoice)});
  EXPECT_EQ(read.invoices[1].size(), 1u);
}

TEST_F(QIFImportTest, TaxIsWorkedOutOnTheLinesMade) {
  PinnedLocale pin("en_US");
  // Both codes are in the table before the accounts name them.
  AddTaxCode("T15", 15);
  AddTaxCode("NEG", -100);
  SetAccountFields("6200", "", "T15");
  SetAccountFields("4000", "", "NEG");
  // The cast gives both arms of the conditional one type, to which CImportQBO also converts;
  // without it the two pointer types would not agree.
  makeReader = [](StatementKind kind) {
    return kind == StatementKind::kQIF ? static_cast<CImportQIF*>(new RecordingQIF)
                                       : new CImportQBO;
  };
  // The amounts include tax: 115 at 15 % is 100 net and 15 tax. For the second, 100 % plus the
  // rate of -100 % is 0, which cannot be divided by, so the whole 50 stays on the line.
  const StatementRead read = ReadQIF("D01/05/2024\nT-115\n^\nD01/06/2024\nT50\n^\n");
  ASSERT_TRUE(read.ok) << read.LogText();
  ASSERT_EQ(RecordingQIF::seen.size(), 2u);
  ASSERT_EQ(RecordingQIF::seen[0].size(), 1u);
  const tStatementDetail& taxed = RecordingQIF::seen[0][0];
  EXPECT_EQ(taxed.taxCode, "T15");
  EXPECT_DOUBLE_EQ(taxed.tax, 15);
  EXPECT_DOUBLE_EQ(taxed.debit, 100);
  // A rate of -100 % or below gives no tax (it was a division by zero), with a warning
  // that is not counted.
  const tStatementDetail& refused = RecordingQIF::seen[1][0];
  EXPECT_EQ(refused.taxCode, "NEG");
  EXPECT_DOUBLE_EQ(refused.tax, 0);
  EXPECT_DOUBLE_EQ(refused.debit, 50);
  EXPECT_EQ(read.errors, 0);
  EXPECT_NE(read.LogText().find("Warning - the tax rate of \xE2\x80\x9CNEG\xE2\x80\x9D"),
            std::string::npos)
      << read.LogText();
}

}  // namespace
}  // namespace qs_test
