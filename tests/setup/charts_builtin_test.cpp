// The built-in charts of accounts: the four minimal texts against a transcription of their
// definition, the key table, the locale letter of charts, and the minimal chart every new
// document gets from its country through the program's own new-document road.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/document/document.h"
#include "app/document/globals.h"
#include "app/document/newdocument.h"
#include "app/document/sessionstate.h"
#include "app/shell_fixture.h"
#include "database/selection.h"
#include "foundation/core/country.h"
#include "foundation/text/pstring.h"
#include "model/ledgers/accounts.h"
#include "platform/memory.h"
#include "posting/oracles.h"
#include "schema/schema.h"
#include "setup/charts/acdimport.h"
#include "setup/charts/builtincharts.h"
#include "setup/charts_fixture.h"

namespace charts_builtin_test {

// The minimal texts as their definition gives them, line by line.
std::string MinimalText(const std::string& word, const std::vector<std::string>& controls,
                        const std::string& setupTax, const std::vector<std::string>& settings) {
  // Fields are separated by tabs: code, description, type, group, tax code, category and P&L
  // account. The word fills only the heading of the tax section; the accounts under it come from
  // the caller, because their names do not always follow the word.
  std::vector<std::string> lines = {
      "/These are the required system control accounts",
      "/Use this set of accounts if you plan to add all your own accounts from scratch. You can modify",
      "/the codes of these ones if you wish",
      "/",
      "#Shareholder's Funds",
      "PL\tProfit and Loss\tPL\t\t*\t\t",
      "#",
      "#Accounts Payable Control",
      "ACCPAY\tAccounts Payable\tAP\t\t*\t\t",
      "#",
      "#Accounts Receivable Control",
      "ACCREC\tAccounts Receivable\tAR\t\t*\t\t",
      "#",
      "#Cash on Hand",
      "BANK1\tMain Bank Acct\tBK\t\t*\t\t",
      "BANK2\tOther Bank Acct\tBK\t\t*\t\t",
      "BANK3\tYet Another Bank Acct\tBK\t\t*\t\t",
      "UNBANK\tUnbanked\tBK\t\t*\t\t",
      "#",
      "#" + word + " Control"};
  // The order of the parts matters, since the finished text is compared whole with the built-in
  // one. The settings come last, after the accounts they name.
  lines.insert(lines.end(), controls.begin(), controls.end());
  lines.insert(lines.end(), {"#", "#Setup", "SETUP\tSetup\tCA\t\t" + setupTax + "\t\t"});
  lines.insert(lines.end(), settings.begin(), settings.end());
  std::string text;
  // Every line ends in a carriage return, the last one included.
  for (const std::string& line : lines) text += line + "\r";
  return text;
}

// SETUP carries the tax code G here, the bank UNBANK is named by the >U directive, and >g names
// the holding account.
const std::string kGST = MinimalText("GST",
                                     {"GSTPAID\tGST Paid\tGP\t\t*\t\t", "GSTREC\tGST Received\tGR\t\t*\t\t",
                                      "GSTHOLD\tGST Holding\tCL\t\t*\t\t"},
                                     "G", {">U\tUNBANK\t\t\t", ">g\tGSTHOLD\t\t\t"});
const std::string kVAT = MinimalText("VAT",
                                     {"VATPAID\tVAT Paid\tGP\t\t*\t\t", "VATREC\tVAT Received\tGR\t\t*\t\t",
                                      "VATHOLD\tVAT Holding\tCL\t\t*\t\t"},
                                     "V", {">U\tUNBANK\t\t\t", ">g\tVATHOLD\t\t\t"});
// With no tax code of its own for SETUP, this text gives it "*", the same as the control accounts.
const std::string kTAX = MinimalText("TAX",
                                     {"TAXPAID\tTAX Paid\tGP\t\t*\t\t", "TAXREC\tTAX Received\tGR\t\t*\t\t",
                                      "TAXHOLD\tTAX Holding\tCL\t\t*\t\t"},
                                     "*", {">U\tUNBANK\t\t\t", ">g\tTAXHOLD\t\t\t"});
// The two-tier text breaks the naming pattern: the heading and the paid and received accounts say
// TAX, but the holding account is GSTHOLD. It also has a second received account, PSTREC, named by
// a >t directive that the other three texts lack.
const std::string kTwoTier = MinimalText("TAX",
                                         {"TAXPAID\tTAX Paid\tGP\t\t*\t\t", "TAXREC\tTAX Received\tGR\t\t*\t\t",
                                          "GSTHOLD\tGST Holding\tCL\t\t*\t\t", "PSTREC\tPST Received\tGR\t\t*\t\t"},
                                         "*", {">U\tUNBANK\t\t\t", ">g\tGSTHOLD\t\t\t", ">t\tPSTREC\t\t\t"});

// Takes over the handle: the bytes are copied out first and the handle is then disposed, so the
// caller must not use it again. It must not be null, which is why the tests assert that before
// calling.
std::string HandleText(Handle h) {
  std::string text(*h, size_t(GetHandleSize(h)));
  DisposeHandle(h);
  return text;
}

TEST(BuiltInCharts, EveryKeyHoldsItsMinimalTextAndNoOtherKeyHoldsOne) {
  // Eleven keys share the four texts. A key is 128 plus a country's number, so 130 belongs to
  // country 2.
  const std::map<uint16_t, const std::string*> keys = {
      {128, &kGST}, {129, &kGST}, {135, &kGST}, {130, &kVAT}, {133, &kVAT}, {140, &kVAT},
      {141, &kVAT}, {144, &kVAT}, {131, &kTAX}, {145, &kTAX}, {137, &kTwoTier}};
  for (const auto& [key, text] : keys) {
    Handle h = GetDCOAHandle(key);
    ASSERT_NE(h, nullptr) << key;
    EXPECT_EQ(HandleText(h), *text) << key;
  }
  // These keys include the gaps between the valid ones and the values just outside them. 0 and 1
  // show that a country's number without the 128 added finds nothing.
  for (uint16_t key : {0, 1, 127, 132, 134, 136, 138, 139, 142, 143, 146, 256})
    EXPECT_EQ(GetDCOAHandle(key), nullptr) << key;
  // Each call hands out a copy of its own.
  Handle a = GetDCOAHandle(128), b = GetDCOAHandle(128);
  // The blocks' addresses are compared while both handles are alive; once one was disposed, its
  // address could be handed out again.
  ASSERT_NE(*a, *b);
  DisposeHandle(a);
  DisposeHandle(b);
}

TEST(BuiltInCharts, EveryCompiledTemplateIsFoundByItsNameAndServesItsLetters) {
  const std::vector<std::string> names = ChartTemplateNames();
  // With no templates compiled in, the list is empty and the loop checks nothing; the two lookups
  // after it still run.
  for (const std::string& name : names) {
    Handle h = ChartTemplateText(name);
    ASSERT_NE(h, nullptr) << name;
    const std::string text = HandleText(h);
    // The extended format: "!" and the letters of the countries served, lines ended by CR.
    ASSERT_GT(text.size(), 2u) << name;
    EXPECT_EQ(text[0], '!') << name;
    EXPECT_EQ(text.find('\n'), std::string::npos) << name;
    EXPECT_EQ(text.back(), '\r') << name;
  }
  // The minimal charts are reached by key alone, so asking for one by name gives null.
  EXPECT_EQ(ChartTemplateText("Minimal"), nullptr);
  EXPECT_EQ(ChartTemplateText(""), nullptr);
}

TEST(BuiltInCharts, TheLocaleLetterOfChartsFollowsCanadasProvince) {
  struct Case {
    char country;
    const char* province;
    char locale;
  };
  // "ONT" gives 'c' because only the first two letters count, while "O" is too short to match and
  // stays 'C'. The province matters only when the country is 'C': 'N' with "ON" stays 'N', and a
  // letter already turned into 'c' is not turned again by "QC".
  const Case cases[] = {{'C', "ON", 'c'}, {'C', "NB", 'c'}, {'C', "NL", 'c'}, {'C', "NS", 'c'}, {'C', "PE", 'c'},
                        {'C', "QC", 'q'}, {'C', "BC", 'C'}, {'C', "AB", 'C'}, {'C', "", 'C'},   {'C', "ONT", 'c'},
                        {'C', "O", 'C'},  {'N', "ON", 'N'}, {'G', "", 'G'},   {'c', "QC", 'c'}, {'U', "QC", 'U'}};
  for (const Case& c : cases)
    EXPECT_EQ(GetProvincialCOATLocale(c.country, c.province), c.locale) << c.country << " " << c.province;
  // The tax code column of each locale; every letter not listed reads column 2.
  const std::map<char, int16_t> columns = {{'A', 1},  {'N', 2},  {'X', 3},  {'G', 4}, {'S', 5},
                                           {'U', 6},  {'C', 7},  {'c', 8},  {'E', 9}, {'V', 10},
                                           {'F', 11}, {'q', 12}, {'M', 13}, {'Z', 2}, {'R', 2}};
  // Columns count from 1 among the tax columns of a template line, which start at its ninth field;
  // 'G' with column 4 therefore reads the twelfth field. 'Z' and 'R' stand for the letters not
  // listed.
  for (const auto& [letter, column] : columns) EXPECT_EQ(ChartTaxColumn(letter), column) << letter;
}

class BuiltInChartsDocument : public qs_test::ChartsDocumentTest {
 protected:
  // Counts the records of a whole table, whatever they hold, so leftovers from a replaced chart
  // show up in it.
  static int32_t Count(int16_t table) {
    CSelection* selection = CSelection::New(table, "chart test count");
    selection->AllRecords();
    const int32_t n = selection->RecordsInSelection();
    selection->Dispose();
    return n;
  }
};

TEST_F(BuiltInChartsDocument, EveryCountrysNewDocumentGetsItsMinimalChart) {
  for (int country = 0; country < kCountryCount; ++country) {
    SCOPED_TRACE("country " + std::to_string(country));
    MakeDocument(tCountryLocalisation(country), "Books " + std::to_string(country) + ".qsd");
    const uint16_t key = MinimalChartKey(country);
    // The order of the tests matters: 145 must be caught as TAX before the test for 140 and above
    // would call it VAT. So 144 gives VAT, 145 gives TAX and 135 falls through to GST.
    const char* word = key == 137 || key == 131 || key == 145 ? "TAX" : key == 130 || key == 133 || key >= 140 ? "VAT" : "GST";
    const std::string w = word;
    // A country without a tax table falls back to key 128, the GST text, whatever its number.
    EXPECT_EQ(key, CountryHasTaxTable(country) ? 128 + country : 128);
    const auto accounts = Accounts();
    // Each value is the account's type, a space and its two-character system code. SETUP has a
    // blank system code, hence the three spaces after CA.
    std::map<std::string, std::string> expected = {{"PL", "SF PL"},     {"ACCPAY", "CL AP"}, {"ACCREC", "CA AR"},
                                                   {"BANK1", "CA BK"},  {"BANK2", "CA BK"},  {"BANK3", "CA BK"},
                                                   {"UNBANK", "CA BK"}, {"SETUP", "CA   "}};
    // Only the two-tier chart has a holding account that does not begin with its word.
    const std::string holding = key == 137 ? "GSTHOLD" : w + "HOLD";
    expected[w + "PAID"] = "CA GP";
    expected[w + "REC"] = "CL GR";
    expected[holding] = "CL   ";
    if (key == 137) expected["PSTREC"] = "CL GR";
    std::map<std::string, std::string> got;
    for (const auto& [code, a] : accounts) got[code] = a.type + " " + a.system;
    EXPECT_EQ(got, expected);
    // One ledger each, no department, no general code.
    EXPECT_EQ(Count(kLedgerFile), int32_t(expected.size()));
    EXPECT_EQ(accounts.at("SETUP").tax, w == "GST" ? "G" : w == "VAT" && key != 131 ? "V" : "*");
    EXPECT_EQ(accounts.at("BANK1").tax, "*");
    // The >U directive sets both low flag bits on UNBANK. BANK1 has the same type but no
    // directive, so it shows that the bits do not come from the type.
    EXPECT_EQ(accounts.at("UNBANK").flags & 3, 3);
    EXPECT_EQ(accounts.at("BANK1").flags & 3, 0);
    // Setting 268 is the one written by >g and 1312 the one written by >t, so 1312 is empty for
    // every chart but the two-tier one.
    EXPECT_EQ(Setting(268), holding);
    EXPECT_EQ(Setting(1312), key == 137 ? "PSTREC" : "");
    EXPECT_EQ(qs_test::Joined(qs_test::BookFaults()), "");
    // The document is closed before the next turn of the loop makes another.
    ASSERT_EQ(CloseOpenDocument(), noErr);
  }
}

TEST_F(BuiltInChartsDocument, ReplacingTheChartAgainKeepsOneMinimalChartAndDropsTheOldCodes) {
  MakeDocument(kCountryUK, "Again.qsd");
  const auto first = Accounts();
  std::vector<tACDImportError> errors;
  // The document already has its minimal chart from MakeDocument, so this call has to replace it.
  // Had the old accounts or ledgers stayed beside the new ones, the counts below would exceed the
  // first.
  ASSERT_TRUE(CreateDefaultAccounts(&errors));
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(Accounts().size(), first.size());
  EXPECT_EQ(Count(kLedgerFile), int32_t(first.size()));
  EXPECT_EQ(qs_test::Joined(qs_test::BookFaults()), "");
}

// Without a session journal: the minimal chart is made again in place of the one there,
// kept through a save and reopening, and a replacement that meets an error is still taken
// back whole (the before-images do not need the journal). No journal file is written.
TEST_F(BuiltInChartsDocument, TheMinimalChartIsMadeAndTakenBackWithoutAJournal) {
  // The journal is switched off before the document is made, so that no part of its life has one.
  gGlobals.app.useSessionFile = false;
  MakeDocument(kCountryUK, "Unjournalled.qsd");
  const auto first = Accounts();
  // An empty chart would let the size comparisons below pass without proving anything.
  ASSERT_FALSE(first.empty());
  std::vector<tACDImportError> errors;
  ASSERT_TRUE(CreateDefaultAccounts(&errors));
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(Accounts().size(), first.size());
  EXPECT_EQ(Count(kLedgerFile), int32_t(first.size()));
  const std::vector<int16_t> tables = {kAccountFile, kLedgerFile, kGeneralFile, kDepartmentFile};
  // The digest is taken after the successful replacement, so it describes the chart that the
  // refused one has to give back.
  const std::string before = qs_test::TablesDigest(tables);
  Handle bad = nullptr;
  // The heading line is harmless; the ODD line is refused because there is no account type ZZ.
  const std::string text = "#Cash\rODD\tOdd\tZZ\t\t\t\t\r";
  PtrToHand(text.data(), &bad, Size(text.size()));
  EXPECT_FALSE(ReplaceChartOfAccounts(bad, false, &errors));
  DisposeHandle(bad);
  EXPECT_EQ(qs_test::TablesDigest(tables), before) << "the refused chart was not taken back";
  ASSERT_EQ(SaveOpenDocument(), noErr);
  ASSERT_EQ(CloseOpenDocument(), noErr);
  // The folder is searched after the save and the close, so a journal written by either would be
  // found too.
  for (const auto& entry : std::filesystem::directory_iterator(folder.Path("")))
    EXPECT_NE(entry.path().extension(), ".sess") << entry.path();
  // Reopening shows that the chart was saved whole.
  ASSERT_EQ(OpenDocumentFile(folder.Path("Unjournalled.qsd")), noErr);
  EXPECT_EQ(Accounts().size(), first.size());
  EXPECT_EQ(qs_test::Joined(qs_test::BookFaults()), "");
}

}  // namespace charts_builtin_test
