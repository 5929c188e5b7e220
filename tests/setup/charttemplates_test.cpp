// The chart templates as a new company gets them through the chart chooser: each one
// imported whole for every country it serves (Canada province by province, as the province
// picks the tax column), the accounts made exactly the preview's account rows, every
// account's tax code one the locale's default codes make, and those codes' control
// accounts in the chart.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/document/createdocument.h"
#include "app/document/docpreferences.h"
#include "app/document/document.h"
#include "app/document/globals.h"
#include "foundation/core/country.h"
#include "foundation/text/pstring.h"
#include "framework/forms/form.h"
#include "framework/forms/xpopup.h"
#include "framework/views/window.h"
#include "model/ledgers/taxrate.h"
#include "model/ledgers/taxtable.h"
#include "platform/alert.h"
#include "platform/memory.h"
#include "posting/oracles.h"
#include "setup/accounttypes.h"
#include "setup/assistant/chartpreview.h"
#include "setup/assistant/chooser.h"
#include "setup/charts/acdimport.h"
#include "setup/charts/builtincharts.h"
#include "setup/charts_fixture.h"

namespace {

// In the chart menu's order: the general chart first, then by trade.
const char* const kTemplateNames[] = {"General Business", "Retail",   "Professional Services",
                                      "Trades and Construction", "Hospitality", "Farming",
                                      "Non-Profit"};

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

std::vector<std::string> SplitChartLine(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::stringstream in(text);
  for (std::string part; std::getline(in, part, separator);) parts.push_back(part);
  return parts;
}

std::string UpperChartCode(std::string code) {
  std::transform(code.begin(), code.end(), code.begin(), [](unsigned char c) { return char(std::toupper(c)); });
  return code;
}

// An account row of the preview, as the importer will read it for the locale.
struct PreviewAccount {
  std::string taxCode, type;
  bool header = false;
  bool operator==(const PreviewAccount&) const = default;
};

Str255& ChartPStr(const std::string& text) {
  static Str255 p;
  StdToP(text, p);
  return p;
}

// New documents made as the program makes them, set up through the chart chooser.
class ChartTemplates : public qs_test::ChartsDocumentTest {
 protected:
  void TearDown() override {
    CloseChooser();
    CAccountsSetup::lastChart = "General@";
    gCreateDocumentHooks = CreateDocumentHooks();
    ChartsDocumentTest::TearDown();
    Localise();
  }

  // A new company made where the program stands (New Zealand), left as the new-document
  // road leaves it for the set-up: not yet accepted, its tax table empty.
  void NewCompany(const std::string& name) {
    MakeDocument(0, name);
    if (HasFatalFailure()) return;
    Localise();
    gGlobals.SetByte(4, 0, 0);
    ASSERT_NE(gTaxTab, nullptr);
    gTaxTab->DisposeItems();
  }

  CAccountsSetup* OpenChooser() {
    chooser = new CAccountsSetup;
    DetectDisposal(chooser);
    if (!chooser->IForm(CAccountsSetup::kForm, nullptr, nullptr)) {
      ForgetDisposal(chooser);
      chooser = nullptr;
      return nullptr;
    }
    chooser->window->Show();
    return chooser;
  }
  void CloseChooser() {
    if (chooser && !Disposed(chooser)) chooser->CancelForm();
    if (chooser && !Disposed(chooser)) chooser->Dispose();
    if (chooser) ForgetDisposal(chooser);
    chooser = nullptr;
  }
  void ChooseEntry(int16_t item, int16_t entry) {
    chooser->SelectMenuItem(item, entry);
    chooser->ItemHit(item);
  }
  void Choose(int16_t item, const std::string& entry) {
    auto* popup = dynamic_cast<CPopup*>(chooser->GetPane(item));
    ASSERT_NE(popup, nullptr);
    const int16_t at = popup->FindItem(ChartPStr(entry));
    ASSERT_GT(at, 0) << entry;
    ChooseEntry(item, at);
  }
  // The country (by its number), the province and the chart chosen in the open chooser.
  void ChooseChart(const TemplateLocale& where, const std::string& chart) {
    ChooseEntry(CAccountsSetup::kCountry, Locale_To_Menu(char(CountryCodefromNumber(where.country))));
    if (where.province[0] != 0) Choose(CAccountsSetup::kProvince, where.province);
    Choose(CAccountsSetup::kChart, chart);
  }
  // OK in the chooser; false, with the alert's text as a failure, when it stays open.
  bool Accept() {
    chooser->HitDefault();
    const bool accepted = Disposed(chooser);
    if (!accepted) {
      const auto& alerts = platform::HeadlessAlerts::Instance().Shown();
      ADD_FAILURE() << (alerts.empty() ? "not accepted" : alerts.back().informativeText);
    }
    CloseChooser();
    return accepted;
  }

  // The preview's account rows by code, read for the document's locale as the importer
  // reads the text: the locale's tax column, codes upper-cased.
  std::map<std::string, PreviewAccount> PreviewAccounts() {
    const int column = 7 + ChartTaxColumn(GetProvincialCOATLocale(gDocCountrySettings->letter,
                                                                  PToStd(gDocCountrySettings->subLocale)));
    std::map<std::string, PreviewAccount> rows;
    CAccSetupPreviewList* preview = chooser->Preview();
    for (int32_t row = 0; row < preview->rows; ++row) {
      const std::string line = preview->Line(row);
      if (line.empty() || line[0] == '/' || line[0] == '#') continue;
      const std::vector<std::string> columns = SplitChartLine(line, '\t');
      if (columns.size() <= size_t(column)) {
        ADD_FAILURE() << "short row " << row << ": " << line;
        continue;
      }
      rows[UpperChartCode(columns[0])] = {columns[size_t(column)], columns[2], columns[7] == "1"};
    }
    return rows;
  }

  // The tax table emptied and its defaults made for the chosen locale, as the new-document
  // road does once the set-up is accepted.
  static void MakeTaxDefaults() {
    gTaxTab->DisposeItems();
    gTaxTab->CreateDefaults();
  }

  struct Case {
    TemplateLocale where;
    const char* code;
    const char* received;
    const char* paid;  // null: a sales tax, nothing paid to claim back
  };
  // General Business chosen in a new company for each case's locale, the tax defaults
  // made: the case's code posts to its accounts.
  template <size_t N>
  void ExpectControlAccounts(const Case (&cases)[N]) {
    int documents = 0;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(c.where.country) + c.where.province + " " + c.code);
      NewCompany("Codes" + std::to_string(++documents) + ".qsd");
      if (HasFatalFailure()) return;
      ASSERT_NE(OpenChooser(), nullptr);
      ChooseChart(c.where, "General Business");
      ASSERT_TRUE(Accept());
      MakeTaxDefaults();
      // The provincial tax settings name accounts the company has, or none.
      const std::map<std::string, StoredAccount> accounts = Accounts();
      for (uint16_t offset : {uint16_t(1312), uint16_t(1358)})
        if (!Setting(offset).empty()) EXPECT_EQ(accounts.count(Setting(offset)), 1u) << offset;
      const CTaxRate* rate = gTaxTab->GetTaxRateRec(ChartPStr(c.code));
      ASSERT_NE(rate, nullptr);
      Str255 in, ex;
      EXPECT_EQ(PToStd(rate->RAccountIn(in)), c.received);
      if (c.paid) EXPECT_EQ(PToStd(rate->RAccountEx(ex)), c.paid);
      ASSERT_EQ(CloseOpenDocument(), noErr);
    }
  }

  CAccountsSetup* chooser = nullptr;
};

TEST_F(ChartTemplates, TheChartMenuOffersTheSevenTemplatesAndGeneralFindsGeneralBusiness) {
  const std::vector<std::string> names = ChartTemplateNames();
  EXPECT_EQ(names, std::vector<std::string>(std::begin(kTemplateNames), std::end(kTemplateNames)));
  auto general = std::find_if(names.begin(), names.end(),
                              [](const std::string& name) { return name.rfind("General", 0) == 0; });
  ASSERT_NE(general, names.end());
  EXPECT_EQ(*general, "General Business");
  for (const std::string& name : names) {
    Handle text = ChartTemplateText(name);
    ASSERT_NE(text, nullptr) << name;
    // The chooser looks for the locale letter among characters 2 to 14: exactly the letters.
    EXPECT_EQ(std::string(*text, std::min<size_t>(15, size_t(GetHandleSize(text)))), "!ANXGSUCcEVFqM\r") << name;
    DisposeHandle(text);
  }
}

// One new company a locale; every template is chosen in it in turn, so each choice also
// replaces the chart the one before made.
TEST_F(ChartTemplates, EveryTemplateImportsWholeForEveryLocaleItServes) {
  int documents = 0;
  for (const TemplateLocale& where : kTemplateLocales) {
    const std::string place = std::to_string(where.country) + " " + where.province;
    NewCompany("Company" + std::to_string(++documents) + ".qsd");
    if (HasFatalFailure()) return;
    for (const char* name : kTemplateNames) {
      SCOPED_TRACE(std::string(name) + " in " + place);
      ASSERT_NE(OpenChooser(), nullptr);
      ChooseChart(where, name);
      const std::map<std::string, PreviewAccount> shown = PreviewAccounts();
      ASSERT_TRUE(Accept());
      EXPECT_GE(shown.size(), 60u);
      EXPECT_LE(shown.size(), 150u);

      const std::map<std::string, StoredAccount> made = Accounts();
      std::map<std::string, PreviewAccount> got;
      for (const auto& [code, account] : made) {
        auto row = shown.find(code);
        got[code] = {account.tax, row != shown.end() ? row->second.type : "?", (account.flags & kFlagHeader) != 0};
      }
      EXPECT_EQ(got, shown);
      MakeTaxDefaults();
      for (const auto& [code, account] : made) {
        EXPECT_TRUE(gTaxTab->Exists(ChartPStr(account.tax))) << code << " " << account.tax;
        if (std::set<std::string>{"IN", "SA", "EX", "CS"}.count(account.type)) {
          auto pl = made.find(account.pandl);
          EXPECT_TRUE(pl != made.end() && pl->second.system == "PL") << code << " closes to " << account.pandl;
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
      gTaxTab->DisposeItems();  // still being set up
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
// account.
TEST_F(ChartTemplates, ProvincialSalesTaxPostsToItsOwnReceivedAccount) {
  const Case cases[] = {
      {{9, "BC"}, "G", "TAXREC", "TAXPAID"}, {{9, "BC"}, "P", "PSTREC", nullptr},
      {{9, "SK"}, "G", "TAXREC", "TAXPAID"}, {{9, "SK"}, "P", "PSTREC", nullptr},
      {{9, "AB"}, "G", "GSTREC", "GSTPAID"},
  };
  ExpectControlAccounts(cases);
}

// File > New as the user takes it, through the program's own road: the set-up's chooser
// picks a country, its province and a template; the saved company has exactly the
// accounts the preview showed, and every tax code they name is one the road made.
TEST_F(ChartTemplates, FileNewGivesTheAccountsThePreviewShowed) {
  struct RoadCase {
    TemplateLocale where;
    const char* chart;
  };
  const RoadCase cases[] = {
      {{2, ""}, "General Business"}, {{9, "ON"}, "Retail"},       {{9, "QC"}, "Hospitality"},
      {{9, "BC"}, "Trades and Construction"}, {{3, ""}, "Farming"}, {{1, ""}, "Professional Services"},
      {{12, ""}, "Non-Profit"},
  };
  int documents = 0;
  for (const RoadCase& c : cases) {
    SCOPED_TRACE(std::string(c.chart) + " in " + std::to_string(c.where.country) + " " + c.where.province);
    gCountryCode = 0;
    Localise();
    std::map<std::string, PreviewAccount> shown;
    gCreateDocumentHooks.runSetup = [&](const std::string&) {
      if (OpenChooser() == nullptr) return false;
      ChooseChart(c.where, c.chart);
      shown = PreviewAccounts();
      return Accept();
    };
    ASSERT_EQ(CreateDocumentInteractively(folder.Path("Road" + std::to_string(++documents) + ".qsd")), noErr);
    EXPECT_GE(shown.size(), 60u);
    std::map<std::string, std::string> made, wanted;
    for (const auto& [code, account] : Accounts()) made[code] = account.tax;
    for (const auto& [code, row] : shown) wanted[code] = row.taxCode;
    EXPECT_EQ(made, wanted);
    for (const auto& [code, tax] : made) EXPECT_TRUE(gTaxTab->Exists(ChartPStr(tax))) << code << " " << tax;
    EXPECT_EQ(qs_test::Joined(qs_test::BookFaults()), "");
    ASSERT_EQ(CloseOpenDocument(), noErr);
  }
}

}  // namespace
