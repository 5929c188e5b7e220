// The chart templates as a new company gets them: each one imported whole into a new
// document of every country it serves (Canada province by province, as the province picks
// the tax column), its accounts those the locale keeps, every account's tax code one the
// locale's default codes make, and those codes' control accounts in the chart.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <map>
#include <set>
#include <sstream>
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
#include "model/ledgers/taxrate.h"
#include "model/ledgers/taxtable.h"
#include "platform/memory.h"
#include "posting/oracles.h"
#include "schema/schema.h"
#include "setup/accounttypes.h"
#include "setup/charts/acdimport.h"
#include "setup/charts/builtincharts.h"
#include "support/tempfolder.h"

namespace {

const char* const kTemplateNames[] = {"Farming",     "General Business",      "Hospitality",
                                      "Non-Profit",  "Professional Services", "Retail",
                                      "Trades and Construction"};

// Every country of the country menu; Canada once for each province, since the province
// decides between the GST/PST, HST and Quebec columns, and the codes differ among the
// provinces one column serves.
struct TemplateLocale {
  int country;
  const char* province;
};
constexpr TemplateLocale kTemplateLocales[] = {
    {0, ""},    {1, ""},    {2, ""},    {3, ""},    {4, ""},    {5, ""},    {7, ""},    {12, ""},
    {13, ""},   {16, ""},   {9, "AB"},  {9, "BC"},  {9, "MB"},  {9, "SK"},  {9, "YT"},  {9, "NT"},
    {9, "NU"},  {9, "NB"},  {9, "NL"},  {9, "NS"},  {9, "ON"},  {9, "PE"},  {9, "QC"},
};

std::vector<std::string> SplitChartText(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::stringstream in(text);
  for (std::string part; std::getline(in, part, separator);) parts.push_back(part);
  return parts;
}

struct ChartHandleDisposer {
  void operator()(char** text) const { DisposeHandle(text); }
};
using OwnedChartText = std::unique_ptr<char*, ChartHandleDisposer>;

std::string HandleText(Handle text) {
  return std::string(*text, size_t(GetHandleSize(text)));
}

// One account line of a template as the locale sees it.
struct TemplateAccount {
  std::string code, type, pandl, taxCode;
  bool header = false;
};

// The account lines a locale keeps (its tax column not "-"), read from the text as the
// chooser hands it to the importer.
std::vector<TemplateAccount> LocaleAccounts(const std::string& text, char locale) {
  std::vector<TemplateAccount> kept;
  const int column = 7 + ChartTaxColumn(locale);
  const std::vector<std::string> lines = SplitChartText(text, '\r');
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line.empty() || line[0] == '/' || line[0] == '#' || line[0] == '>') continue;
    const std::vector<std::string> columns = SplitChartText(line, '\t');
    if (columns.size() <= size_t(column)) {
      ADD_FAILURE() << "short line " << i + 1 << ": " << line;
      continue;
    }
    if (columns[size_t(column)] == "-") continue;
    // The importer reads codes upper-cased: "GST" may have become "Tax".
    std::string code = columns[0];
    std::transform(code.begin(), code.end(), code.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    kept.push_back({code, columns[2], columns[6], columns[size_t(column)], columns[7] == "1"});
  }
  return kept;
}

struct ImportedAccount {
  uint16_t type = 0, system = 0;
  std::string pandl, taxCode;
  int16_t flags = 0;
};

std::map<std::string, ImportedAccount> ImportedAccounts() {
  std::map<std::string, ImportedAccount> found;
  CSelection* accounts = CSelection::New(kAccountFile, "imported chart");
  accounts->AllRecords();
  auto* account = new CAccount;
  account->IRecord(accounts);
  for (int32_t i = 0; i < accounts->RecordsInSelection(); ++i) {
    accounts->SeekToIndex(i);
    account->Read();
    Str255 code, pandl, tax;
    account->RCode(code);
    account->RPandL(pandl);
    account->RGstType(tax);
    found[PToStd(code)] = {account->RType(), account->RSystem(), PToStd(pandl), PToStd(tax),
                           account->GetShort(CAccount::kFlags)};
  }
  account->Dispose();
  accounts->Dispose();
  return found;
}

uint16_t TwoLetters(const char* code) {
  return uint16_t((uint8_t(code[0]) << 8) | uint8_t(code[1]));
}

// New documents made as the program makes them, each with its country's minimal chart.
class ChartTemplates : public qs_test::AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    ASSERT_TRUE(folder.Made());
    ischema(gSchema8);
    InstallSessionHooks();
    InstallChartHooks();
    gGlobals.app.useSessionFile = true;
  }
  void TearDown() override {
    if (DocumentIsOpenHere()) CloseOpenDocument();
    gNewDocumentHooks.createDefaultAccounts = nullptr;
    gCountryCode = 0;
    AppTest::TearDown();
  }

  // A new document of the country, with the province chosen as the chart chooser sets it.
  void NewCompany(const TemplateLocale& where, const std::string& name) {
    gCountryCode = tCountryLocalisation(where.country);
    ASSERT_EQ(CreateDocumentFile(folder.Path(name)), noErr);
    gGlobals.SetText(6, gtext::kSublocale, PStr(where.province));
    gGlobals.SectionsToModel();
    Localise();
    ASSERT_NE(gTaxTab, nullptr);
  }

  static Str255& PStr(const std::string& text) {
    static Str255 p;
    StdToP(text, p);
    return p;
  }

  // The template's text as the chooser's preview hands it over: the locale's tax name in
  // place of "GST", except in Quebec, whose charts name both taxes themselves.
  static OwnedChartText ChosenText(const std::string& name, char locale) {
    OwnedChartText text(ChartTemplateText(name));
    if (text && locale != 'q') ConvertGSTToLocaleTaxName(text.get());
    return text;
  }

  // The chart chosen as the chooser replaces it: against an empty tax table, since the
  // codes the empty document was made with are of the country before the choice.
  static bool ChooseChart(Handle text, std::vector<tACDImportError>* errors = nullptr) {
    gTaxTab->DisposeItems();
    return ReplaceChartOfAccounts(text, true, errors);
  }

  // The tax table emptied and its defaults made for the document's locale, as the new
  // document road does after the set-up.
  static void MakeTaxDefaults() {
    gTaxTab->DisposeItems();
    gTaxTab->CreateDefaults();
  }

  static std::string Received(const char* code) { return ControlOf(code, false); }
  static std::string Paid(const char* code) { return ControlOf(code, true); }
  static std::string ControlOf(const char* code, bool paid) {
    const CTaxRate* rate = gTaxTab->GetTaxRateRec(PStr(code));
    if (rate == nullptr) return "no code " + std::string(code);
    Str255 account;
    paid ? rate->RAccountEx(account) : rate->RAccountIn(account);
    return PToStd(account);
  }

  struct Case {
    TemplateLocale where;
    const char* code;
    const char* received;
    const char* paid;  // null: a sales tax, nothing paid to claim back
  };
  // General Business chosen in a new document of each case's locale, the tax defaults
  // made: the case's code posts to its accounts.
  template <size_t N>
  void ExpectControlAccounts(const Case (&cases)[N]) {
    int documents = 0;
    for (const Case& c : cases) {
      const char letter = char(CountryCodefromNumber(c.where.country));
      SCOPED_TRACE(std::string(1, letter) + c.where.province + " " + c.code);
      NewCompany(c.where, "Codes" + std::to_string(++documents) + ".qsd");
      if (HasFatalFailure()) return;
      OwnedChartText text = ChosenText("General Business", GetProvincialCOATLocale(letter, c.where.province));
      ASSERT_TRUE(text);
      ASSERT_TRUE(ChooseChart(text.get()));
      MakeTaxDefaults();
      EXPECT_EQ(Received(c.code), c.received);
      if (c.paid) EXPECT_EQ(Paid(c.code), c.paid);
      ASSERT_EQ(CloseOpenDocument(), noErr);
    }
  }

  qs_test::TempFolder folder{"chart-templates"};
};

TEST_F(ChartTemplates, TheChartMenuOffersTheSevenTemplatesAndGeneralFindsGeneralBusiness) {
  const std::vector<std::string> names = ChartTemplateNames();
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()),
            std::set<std::string>(std::begin(kTemplateNames), std::end(kTemplateNames)));
  auto general = std::find_if(names.begin(), names.end(),
                              [](const std::string& name) { return name.rfind("General", 0) == 0; });
  ASSERT_NE(general, names.end());
  EXPECT_EQ(*general, "General Business");
  for (const std::string& name : names) {
    OwnedChartText text(ChartTemplateText(name));
    ASSERT_TRUE(text) << name;
    const std::string body = HandleText(text.get());
    // The chooser looks for the locale letter among characters 2 to 14: exactly the letters.
    EXPECT_EQ(body.substr(0, 15), "!ANXGSUCcEVFqM\r") << name;
  }
}

// The whole road of one locale at a time: every template replaces the chart of the same
// new document in turn, so each import also replaces the one before it.
TEST_F(ChartTemplates, EveryTemplateImportsWholeForEveryLocaleItServes) {
  int documents = 0;
  for (const TemplateLocale& where : kTemplateLocales) {
    const char letter = char(CountryCodefromNumber(where.country));
    const char locale = GetProvincialCOATLocale(letter, where.province);
    const std::string place = std::string(1, letter) + "-" + where.province;
    NewCompany(where, "Company" + std::to_string(++documents) + ".qsd");
    if (HasFatalFailure()) return;
    for (const char* name : kTemplateNames) {
      SCOPED_TRACE(std::string(name) + " in " + place);
      OwnedChartText text = ChosenText(name, locale);
      ASSERT_TRUE(text);
      const std::vector<TemplateAccount> wanted = LocaleAccounts(HandleText(text.get()), locale);
      std::vector<tACDImportError> errors;
      const bool imported = ChooseChart(text.get(), &errors);
      std::string said;
      for (const tACDImportError& error : errors) said += error.text + "\n";
      ASSERT_TRUE(imported) << said;
      EXPECT_GE(wanted.size(), 60u);
      EXPECT_LE(wanted.size(), 150u);

      const std::map<std::string, ImportedAccount> made = ImportedAccounts();
      EXPECT_EQ(made.size(), wanted.size());
      MakeTaxDefaults();
      for (const TemplateAccount& line : wanted) {
        auto found = made.find(line.code);
        if (found == made.end()) {
          ADD_FAILURE() << line.code << " not made";
          continue;
        }
        const ImportedAccount& account = found->second;
        EXPECT_EQ(account.taxCode, line.taxCode) << line.code;
        EXPECT_TRUE(gTaxTab->Exists(PStr(account.taxCode))) << line.code << " " << account.taxCode;
        EXPECT_EQ((account.flags & kFlagHeader) != 0, line.header) << line.code;
        if (!IsBalanceSheetType(account.type)) {
          auto pl = made.find(account.pandl);
          EXPECT_TRUE(pl != made.end() && pl->second.system == TwoLetters("PL"))
              << line.code << " closes to " << account.pandl;
        }
      }
      // Every default code posts to accounts of the chart.
      for (int32_t i = 1; i <= gTaxTab->GetNumItems(); ++i) {
        Str255 code, in, ex;
        CTaxRate* rate = gTaxTab->NthRate(i);
        rate->RCode(code);
        for (ConstStringPtr account : {rate->RAccountIn(in), rate->RAccountEx(ex)})
          EXPECT_TRUE(account[0] == 0 || made.count(PToStd(account)) == 1)
              << PToStd(code) << " names " << PToStd(account);
      }
      auto unbanked = made.find("UNBANK");
      ASSERT_NE(unbanked, made.end());
      EXPECT_EQ(unbanked->second.flags & (kFlagNotReconciled | kFlagUnbanked),
                kFlagNotReconciled | kFlagUnbanked);
      EXPECT_EQ(qs_test::Joined(qs_test::BookFaults()), "");
    }
    ASSERT_EQ(CloseOpenDocument(), noErr);
  }
}

// The codes of each locale reach the right control accounts: the locale's tax name in the
// codes of its control accounts, Quebec's QST its own paid and received accounts.
TEST_F(ChartTemplates, EachLocalesCodesPostToItsControlAccounts) {
  const Case cases[] = {
      {{9, "AB"}, "G", "GSTREC", "GSTPAID"}, {{9, "ON"}, "H", "HSTREC", "HSTPAID"},
      {{9, "QC"}, "G", "GSTREC", "GSTPAID"}, {{9, "QC"}, "Q", "QSTREC", "QSTPAID"},
      {{2, ""}, "V", "VATREC", "VATPAID"},   {{3, ""}, "STA", "TAXREC", nullptr},
      {{0, ""}, "G", "GSTREC", "GSTPAID"},   {{1, ""}, "C", "GSTREC", "GSTPAID"},
  };
  ExpectControlAccounts(cases);
}

// In the provinces with a provincial sales tax the chart names PSTREC as the second tax's
// received account: the PST code posts there and the GST codes to the first received
// account. Off while the chart's "t" setting is stored in another slot of the globals
// than the one the tax table reads its PST account from.
TEST_F(ChartTemplates, DISABLED_ProvincialSalesTaxPostsToItsOwnReceivedAccount) {
  const Case cases[] = {
      {{9, "BC"}, "G", "TAXREC", "TAXPAID"}, {{9, "BC"}, "P", "PSTREC", nullptr},
      {{9, "SK"}, "G", "TAXREC", "TAXPAID"}, {{9, "SK"}, "P", "PSTREC", nullptr},
      {{9, "AB"}, "G", "GSTREC", "GSTPAID"},
  };
  ExpectControlAccounts(cases);
}

}  // namespace
