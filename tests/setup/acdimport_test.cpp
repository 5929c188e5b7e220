// The chart importer's import pass over a United Kingdom document that has its minimal
// chart and its default tax codes: the rules each account line must pass (one file, every
// error on its line), what a passing line writes, the directives, the extended format of
// the templates by locale, and a replacement that meets an error leaving the chart as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/document/document.h"
#include "app/document/globals.h"
#include "app/document/sessionstate.h"
#include "app/shell_fixture.h"
#include "database/fssearch.h"
#include "database/selection.h"
#include "database/session.h"
#include "database/structure_check.h"
#include "foundation/core/country.h"
#include "foundation/files/textfile.h"
#include "foundation/text/pstring.h"
#include "model/ledgers/accounts.h"
#include "model/ledgers/ledger.h"
#include "model/ledgers/taxtable.h"
#include "platform/memory.h"
#include "posting/oracles.h"
#include "schema/schema.h"
#include "setup/charts/acdimport.h"
#include "setup/charts/builtincharts.h"
#include "setup/charts_fixture.h"
#include "support/fixtures.h"
#include "support/tempfolder.h"

namespace acdimport_test {

std::string CRLines(const std::vector<std::string>& lines, const char* end = "\r") {
  std::string text;
  for (const std::string& line : lines) text += line + end;
  return text;
}

Handle TextHandle(const std::string& text) {
  Handle h = nullptr;
  PtrToHand(text.data(), &h, Size(text.size()));
  return h;
}

class ChartImport : public qs_test::ChartsDocumentTest {
 protected:
  void SetUp() override {
    ChartsDocumentTest::SetUp();
    MakeDocument(kCountryUK, "Import.qsd");
  }

  // The import pass over the text as one operation; the errors as "line:message".
  std::vector<std::string> Import(const std::string& text, bool builtIn = false,
                                  uint32_t changes = CACDImport::kDefaultChanges, bool* succeeded = nullptr,
                                  std::vector<std::string>* texts = nullptr) {
    auto* file = new CMemTextFile;
    file->IMemTextFile(TextHandle(text));
    CACDImport importer;
    importer.IACDImport(nullptr, &changes);
    importer.SetBuiltInChartMode(builtIn);
    bool ok = false;
    {
      StSessionTransaction operation(6);
      ok = importer.Import(file, false);
    }
    file->Dispose();
    if (succeeded) *succeeded = ok;
    std::vector<std::string> found;
    for (const tACDImportError& e : importer.Errors()) {
      found.push_back(std::to_string(e.line) + ":" + std::to_string(e.message));
      if (texts) texts->push_back(e.text);
    }
    return found;
  }

  static int32_t Matching(int16_t table, int16_t field, const std::string& pattern) {
    CSelection* selection = CSelection::New(table, "import test count");
    Str255 p;
    StdToP(pattern, p);
    selection->Search(kSearchNew | kSearchScanFlag, field, kRelEqual, p);
    const int32_t n = selection->RecordsInSelection();
    selection->Dispose();
    return n;
  }
  static std::string LedgerCategory(const std::string& concat) {
    CSelection* selection = CSelection::New(kLedgerFile, "import test ledger");
    selection->AllRecords();
    auto* ledger = new CLedger;
    ledger->IRecord(selection);
    std::string category = "(none)";
    for (selection->FirstRecord(); !selection->EndSelection(); selection->NextRecord()) {
      ledger->Read();
      Str255 text;
      ledger->RConcat(text);
      if (PToStd(text) != concat) continue;
      ledger->RCategory(text);
      category = PToStd(text);
    }
    ledger->Dispose();
    selection->Dispose();
    return category;
  }

};

TEST_F(ChartImport, EachRuleCountsItsErrorOnItsLineAndTheLineWritesNothing) {
  struct Case {
    std::string line;
    std::vector<int> messages;  // in the order counted; none: the line is written
  };
  const std::vector<Case> cases = {
      {"/a comment", {}},
      {"4000\tSales\tIN\t\tV\t\tPL", {}},
      {"4010\tSales\tIN\t\tV\t\t", {23}},                // a P&L account is required
      {"4020\tSales\tIN\t\tV\t\tBANK1", {20}},           // and must be the PL account
      {"4030\tOdd\tXX\t\tV\t\t", {19}},                   // no such type
      {"ACCREC\tDebtors\tCA\t\t*\t\t", {46}},             // a system account stays one
      {"4040\tSales\tIN\t\tQQ\t\tPL", {24}},              // no such tax code
      {"BANK9\tVisa\tBK\t\tVR\t\t", {24}},                // a bank's code is one character or "*..."
      {"BANK8\tBank\tBK\t\t*\t\t", {}},
      {"BANK7\tBank\tBK\tREG\t*\t\t", {35, 7}},           // no departments on a system account
      {"5000-~~X\tThing\tEX\t\tV\t\tPL", {5}},
      {"ABCDEFGH\tLong\tEX\t\tV\t\tPL", {15}},            // an account code of 8 characters
      {"5100-ABCDEF\tLong\tEX\tREG\tV\t\tPL", {15}},      // a department of 6
      {"5200\tGrouped\tEX\tREG\tV\t\tPL", {7}},           // a new group needs the line's department
      {"5300-NORTH\tSales, North\tEX\tREG\tV\t\tPL", {}}, // ... and makes the group
      {"5300-SOUTH\tSales, South\tEX\tREG\tV\t\tPL", {}}, // the account is there: nothing more
      {"5400-EAST\tSales\tEX\t\tV\t\tPL", {3}},           // a department but no group
      {"5500\tNo type", {19, 24}},                        // empty type, empty tax code
      {"5600\tLong tax\tEX\t\tVVVVVV\t\tPL", {15}},       // a column too long: one error, no rules
      {"5700\tCategorised\tEX\t\tV\tNEWCAT\tPL", {}},
      {"5800\tA wide description that is longer than the sixty-three characters of the field", {19, 24}},
  };
  std::vector<std::string> lines, expected;
  for (size_t n = 0; n < cases.size(); ++n) {
    lines.push_back(cases[n].line);
    for (int message : cases[n].messages) expected.push_back(std::to_string(n + 1) + ":" + std::to_string(message));
  }
  bool ok = true;
  EXPECT_EQ(Import(CRLines(lines), false, CACDImport::kDefaultChanges, &ok), expected);
  EXPECT_FALSE(ok);
  for (const char* written : {"4000", "BANK8", "5300", "5700"}) EXPECT_TRUE(Find(written).found) << written;
  for (const char* refused : {"4010", "4020", "4030", "4040", "BANK9", "BANK7", "5000", "ABCDEFG", "5100", "5200", "5400", "5500", "5600", "5800"})
    EXPECT_FALSE(Find(refused).found) << refused;
  EXPECT_EQ(Find("ACCREC").type, "CA");
  EXPECT_EQ(Find("ACCREC").description, "Accounts Receivable");
  EXPECT_EQ(Find("4000").tax, "V");
  EXPECT_EQ(Find("4000").pandl, "PL");
  EXPECT_EQ(Find("BANK8").pandl, "");
  // A department's line names the account before its comma; the group is made.
  EXPECT_EQ(Find("5300").description, "Sales");
  EXPECT_EQ(Find("5300").group, "REG");
  EXPECT_EQ(Matching(kGeneralFile, CGeneral::kCode, "SREG"), 1);
  EXPECT_EQ(Matching(kGeneralFile, CGeneral::kCode, "CNEWCAT"), 1);
  EXPECT_EQ(Find("5700").category, "NEWCAT");
  EXPECT_EQ(qs_test::Joined(qs_test::BookFaults()), "");
}

TEST_F(ChartImport, TypesDescriptionsAndCodesAreReadAsTheFormatSays) {
  EXPECT_EQ(Import(CRLines({"visa\tVisa Card\tBK\t\t*\t\t", "CARLN\tcar loan\tbk\t\t*\t\t", "BOTH\tLoan on a card\tBK\t\t*\t\t",
                            "AP2\tCreditors\tAP\t\t*\t\t", "AR2\tDebtors\tAR\t\t*\t\t", "GP2\tPaid\tGP\t\t*\t\t",
                            "GR2\tReceived\tGR\t\t*\t\t", "SALES 1\tSales, all of them\tsa\t\tv\t\tpl",
                            "COGS\tCost\tCS\t\tV\t\tPL", "FIX\tPlant\tFA\t\tV\t\tPL"},
                           "\n")),
            std::vector<std::string>{});
  const std::map<std::string, std::string> types = {{"VISA", "CL BK"},  {"CARLN", "TL BK"}, {"BOTH", "TL BK"},
                                                    {"AP2", "CL AP"},   {"AR2", "CA AR"},   {"GP2", "CA GP"},
                                                    {"GR2", "CL GR"},   {"SALES_1", "SA   "}, {"COGS", "CS   "},
                                                    {"FIX", "FA   "}};
  for (const auto& [code, type] : types) {
    const StoredAccount a = Find(code);
    EXPECT_TRUE(a.found) << code;
    EXPECT_EQ(a.type + " " + a.system, type) << code;
  }
  // Line feeds alone end lines; the description keeps its case and comma without a department.
  EXPECT_EQ(Find("VISA").description, "Visa Card");
  EXPECT_EQ(Find("SALES_1").description, "Sales, all of them");
  EXPECT_EQ(Find("SALES_1").tax, "V");
  EXPECT_EQ(Find("FIX").pandl, "");  // a balance-sheet account closes to nothing
}

// A file whose lines end in carriage returns, some with line feeds after them, reads line
// by line, no code starting with a line feed. A line of 1,998 bytes and its end is read (its
// description cut to the field); one byte more is "Record too long." and ends the run there,
// the lines before it written and none after.
TEST_F(ChartImport, MixedLineEndsReadAsLinesAndALineTooLongEndsTheRun) {
  bool ok = false;
  EXPECT_EQ(Import("6100\tRent\tEX\t\tV\t\tPL\r\n6110\tRates\tEX\t\tV\t\tPL\r"
                   "6120\tPower\tEX\t\tV\t\tPL\r\n6130\tWater\tEX\t\tV\t\tPL\r\n",
                   false, CACDImport::kDefaultChanges, &ok),
            std::vector<std::string>{});
  EXPECT_TRUE(ok);
  for (const char* code : {"6100", "6110", "6120", "6130"}) {
    EXPECT_TRUE(Find(code).found) << code;
    EXPECT_EQ(Find(code).pandl, "PL") << code;
  }
  EXPECT_EQ(Matching(kAccountFile, CAccount::kCode, "\n@"), 0);

  const std::string head = "6200\t", tail = "\tEX\t\tV\t\tPL";
  const std::string longest = head + std::string(1998 - head.size() - tail.size(), 'd') + tail;
  ASSERT_EQ(longest.size(), 1998u);
  const std::string tooLong = "6210\t" + std::string(1998 - head.size() - tail.size() + 1, 'd') + tail;
  std::vector<std::string> texts;
  EXPECT_EQ(Import(CRLines({"6190\tPhone\tEX\t\tV\t\tPL", longest, tooLong, "6220\tPost\tEX\t\tV\t\tPL"}), false,
                   CACDImport::kDefaultChanges, &ok, &texts),
            std::vector<std::string>{"3:14"});
  EXPECT_FALSE(ok);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0], "Line 3: Record too long.");
  EXPECT_TRUE(Find("6190").found);
  EXPECT_TRUE(Find("6200").found);
  EXPECT_EQ(Find("6200").description, std::string(63, 'd'));
  EXPECT_FALSE(Find("6210").found);
  EXPECT_FALSE(Find("6220").found) << "the run went on after the line too long";
}

TEST_F(ChartImport, DirectivesSetBankingControlAccountsAndDescriptionsOnly) {
  Import(CRLines({"DEP1\tDeposits\tBK\t\t*\t\t", "6000\tCat\tEX\t\tV\tMOTOR\tPL"}));
  EXPECT_EQ(Import(CRLines({">U\tDEP1\t\t\t", ">U\tSETUP\t\t\t", ">C\tMOTOR\tMotor vehicles", ">C\tNOPE\tNothing",
                            ">P\tNORTH\tNorth", ">g\tvatpaid\t\t\t", ">t\tDEP1", ">f\tBANK1", ">Q\tBANK2", ">q\tBANK3",
                            ">Z\tBANK1", ">h\tBANK1"})),
            std::vector<std::string>{});
  EXPECT_EQ(Find("DEP1").flags & 3, 3);
  EXPECT_EQ(Find("SETUP").flags & 3, 0);  // not a bank account
  EXPECT_EQ(Matching(kGeneralFile, CGeneral::kCode, "CNOPE"), 0);
  EXPECT_EQ(Matching(kDepartmentFile, CDepartment::kCode, "NORTH"), 0);
  CSelection* generals = CSelection::New(kGeneralFile, "import test motor");
  generals->Search(kSearchNew, CGeneral::kCode, kRelEqual, "\x06" "CMOTOR");
  ASSERT_EQ(generals->RecordsInSelection(), 1);
  generals->FirstRecord();
  Str255 description;
  generals->FetchField(CGeneral::kDescription, description, sizeof description);
  EXPECT_EQ(PToStd(description), "Motor vehicles");
  generals->Dispose();
  EXPECT_EQ(Setting(268), "VATPAID");
  EXPECT_EQ(Setting(1312), "DEP1");
  EXPECT_EQ(Setting(1358), "BANK1");
  EXPECT_EQ(Setting(334), "BANK1");
  EXPECT_EQ(Setting(282), "BANK2");
  EXPECT_EQ(Setting(296), "BANK3");
  // The navigator's panel is no account setting.
  EXPECT_NE(Setting(1386), "BANK1");
}

TEST_F(ChartImport, UpdatingAnAccountCarriesItsNewCategoryToItsLedgers) {
  Import(CRLines({"6000\tMotor\tEX\t\tV\tOLD\tPL"}));
  EXPECT_EQ(LedgerCategory("6000-"), "OLD");
  const uint32_t changes = CACDImport::kDefaultChanges | CACDImport::kUpdateAccounts;
  EXPECT_EQ(Import(CRLines({"6000\tMotor vehicles\tEX\t\tE\tNEW\tPL"}), false, changes), std::vector<std::string>{});
  EXPECT_EQ(Find("6000").description, "Motor vehicles");
  EXPECT_EQ(Find("6000").tax, "E");
  EXPECT_EQ(LedgerCategory("6000-"), "NEW");
  // Without the update flag an existing account is left alone.
  EXPECT_EQ(Import(CRLines({"6000\tChanged\tEX\t\tV\tNEW\tPL"})), std::vector<std::string>{});
  EXPECT_EQ(Find("6000").description, "Motor vehicles");
}

TEST_F(ChartImport, TemplatesTakeTheTaxCodeOfTheDocumentsLocaleAndLeaveOutItsDashes) {
  // Columns 9 to 21: A N X G S U C c E V F q M, each locale's code one the document's
  // table knows.
  const std::string text = CRLines({
      "!AGCcq",
      "# Income",
      "4000\tSales\tIN\t\t*\t\tPL\t1\tZ\tE\tZ\tV\tZ\tZ\tZ\tEU\tZ\tZ\tZ\tA\tZ",
      "4100\tGST Exports\tIN\t\t*\t\tPL\t0\tF\t-\tZ\tZ\t-\t-\t-\t-\tZ\tZ\tZ\t-\t-",
      ">g\tVATHOLD\t\t\t",
  });
  // The United Kingdom reads column 4.
  EXPECT_EQ(Import(text, true), std::vector<std::string>{});
  EXPECT_EQ(Find("4000").tax, "V");
  EXPECT_EQ(Find("4000").flags & 0x8000, 0x8000);  // a header account
  EXPECT_EQ(Find("4100").tax, "Z");
  EXPECT_EQ(Find("4100").flags & 0x8000, 0);
  EXPECT_EQ(Find("4100").description, "GST Exports");  // the importer takes the text as given
  // New Zealand reads column 2, where the export is left out.
  gGlobals.SetByte(5, 27, 'N');
  EXPECT_EQ(Import(CRLines({"!N", "4200\tSales\tIN\t\t*\t\tPL\t\tZ\tE\tZ\tV\tZ\tZ\tZ\tEU\tZ\tZ\tZ\tA\tZ",
                            "4300\tExports\tIN\t\t*\t\tPL\t\tF\t-\tZ\tZ\t-\t-\t-\t-\tZ\tZ\tZ\t-\t-"}),
                   true),
            std::vector<std::string>{});
  EXPECT_TRUE(Find("4200").found);
  EXPECT_FALSE(Find("4300").found);
  // Ontario's HST column (8), Quebec's (12), the province's first two letters deciding.
  gGlobals.SetByte(5, 27, 'C');
  gGlobals.SetText(6, gtext::kSublocale, "ON");
  Import(CRLines({"!c", "4400\tSales\tIN\t\t*\t\tPL\t\tZ\tE\tZ\tV\tZ\tZ\tZ\tEU\tZ\tZ\tZ\tA\tZ"}), true);
  EXPECT_EQ(Find("4400").tax, "EU");
  gGlobals.SetText(6, gtext::kSublocale, "QC");
  Import(CRLines({"!q", "4500\tSales\tIN\t\t*\t\tPL\t\tZ\tE\tZ\tV\tZ\tZ\tZ\tEU\tZ\tZ\tZ\tA\tZ"}), true);
  EXPECT_EQ(Find("4500").tax, "A");
}

TEST_F(ChartImport, TheSampleTemplateImportsWholeForEveryLocaleItServes) {
  std::string text = qs_test::ReadFixture("charts/templates/Sample Trades.txt");
  ASSERT_FALSE(text.empty());
  for (char& c : text)
    if (c == '\n') c = '\r';
  const std::string letters = text.substr(1, text.find('\r') - 1);
  ASSERT_FALSE(letters.empty());
  for (char locale : letters) {
    SCOPED_TRACE(std::string("locale ") + locale);
    gGlobals.SetByte(5, 27, uint8_t(locale == 'c' || locale == 'q' ? 'C' : locale));
    gGlobals.SetText(6, gtext::kSublocale, locale == 'c' ? "ON" : locale == 'q' ? "QC" : "");
    gGlobals.SectionsToModel();
    // Against an empty tax table, as the chart chooser imports.
    gTaxTab->DisposeItems();
    Handle h = TextHandle(text);
    std::vector<tACDImportError> errors;
    EXPECT_TRUE(ReplaceChartOfAccounts(h, true, &errors));
    DisposeHandle(h);
    for (const tACDImportError& e : errors) ADD_FAILURE() << e.text;
    EXPECT_TRUE(Find("PL").found);
    EXPECT_TRUE(Find("SETUP").found);
    EXPECT_EQ(Find("UNBANK").flags & 3, 3);
    EXPECT_EQ(qs_test::Joined(qs_test::BookFaults()), "");
  }
}

TEST_F(ChartImport, AReplacementThatMeetsAnErrorLeavesTheChartAsItWas) {
  Import(CRLines({"6000\tMotor\tEX\tFLEET\tV\tCARS\tPL", "6000-VAN\tMotor, vans\tEX\tFLEET\tV\tCARS\tPL"}));
  const std::vector<int16_t> tables = {kAccountFile, kLedgerFile, kGeneralFile, kDepartmentFile, kLinkFile};
  const std::string before = qs_test::TablesDigest(tables);
  const std::string settingBefore = Setting(268);
  std::vector<std::string> lines = {"/a new chart", "PL\tProfit and Loss\tPL\t\t*\t\t", "BANK\tBank\tBK\t\t*\t\t",
                                    ">g\tBANK", "4000\tSales\tIN\t\tV\t\tPL", "5000\tCosts\tEX\t\tV\t\tPL",
                                    "5100\tBroken\tEX\t\tV\t\tNOWHERE", "5200\tMore\tEX\t\tV\t\tPL"};
  Handle h = TextHandle(CRLines(lines));
  std::vector<tACDImportError> errors;
  EXPECT_FALSE(ReplaceChartOfAccounts(h, false, &errors));
  DisposeHandle(h);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].line, 7);
  EXPECT_EQ(errors[0].text, "Line 7: \xe2\x80\x9cNOWHERE\xe2\x80\x9d is not a P&L account.");
  // Every record back as it was, in its own place.
  EXPECT_TRUE(qs_test::TablesDigest(tables) == before);
  EXPECT_EQ(qs_test::Describe(qs_test::CheckStructure(*gIFS)), "");
  EXPECT_EQ(Setting(268), settingBefore);
  EXPECT_TRUE(Find("6000").found);
  EXPECT_FALSE(Find("BANK").found);
  // The same text mended replaces the chart whole: no department, group or category is left.
  lines[6] = "5100\tMended\tEX\t\tV\t\tPL";
  h = TextHandle(CRLines(lines));
  EXPECT_TRUE(ReplaceChartOfAccounts(h, false, &errors));
  DisposeHandle(h);
  EXPECT_FALSE(Find("6000").found);
  EXPECT_TRUE(Find("5100").found);
  EXPECT_EQ(Setting(268), "BANK");
  for (int16_t table : {kDepartmentFile, kLinkFile}) EXPECT_EQ(Matching(table, 4, "@"), 0) << table;
  EXPECT_EQ(Matching(kGeneralFile, CGeneral::kCode, "S@") + Matching(kGeneralFile, CGeneral::kCode, "C@"), 0);
  EXPECT_EQ(qs_test::Joined(qs_test::BookFaults()), "");
}

}  // namespace acdimport_test
