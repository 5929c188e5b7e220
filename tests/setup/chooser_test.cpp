// The chart chooser and its preview over a new document being set up (a real document with
// its country's minimal chart): the rows a chart text makes for each locale, the row texts,
// the drawing, the charts each country and province offer, the two-tier switch, and that
// the chart is replaced only while setting up and whole or not at all.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/document/globals.h"
#include "foundation/core/country.h"
#include "foundation/text/pstring.h"
#include "framework/forms/formmakers.h"
#include "framework/forms/formtemplate.h"
#include "framework/forms/formtemplatelayout.h"
#include "framework/forms/xpopup.h"
#include "framework/views/window.h"
#include "model/ledgers/accounts.h"
#include "model/ledgers/taxtable.h"
#include "platform/alert.h"
#include "platform/memory.h"
#include "posting/oracles.h"
#include "posting/posting_fixture.h"
#include "setup/assistant/chartpreview.h"
#include "setup/assistant/chooser.h"
#include "setup/charts/acdimport.h"
#include "setup/charts/builtincharts.h"
#include "setup/tax/taxreturn.h"

namespace qs_test {
namespace {

// Drives the chart chooser form without a user: a test opens it, chooses menu entries by their
// text or puts a chart text straight into the preview, presses OK, and compares rows, settings or
// table digests. The document counts as still being set up unless a test calls SettingUp(false).
// The helpers share one chooser pointer, and since OK can dispose of the form, disposal is tracked
// from its creation. CloseChooser must come before another OpenChooser, which overwrites the
// pointer.
Handle ChooserTextHandle(const std::string& text) {
  Handle h = nullptr;
  EXPECT_EQ(PtrToHand(text.data(), &h, Size(text.size())), noErr);
  return h;
}

// An account line of an extended template: the seven columns, the header mark, then the
// thirteen locale tax codes, each "T" but those given.
std::string ExtendedLine(const std::string& code, const std::string& description, bool header,
                         const std::vector<std::pair<int, std::string>>& codes) {
  // Counting from 0, the header mark is field 7, so tax column 1 is field 8 and column 13 is field
  // 20. The mark's field is written even when empty, or the tax codes would shift by one.
  std::string line = code + "\t" + description + "\tEX\t\tT\t\t\t" + (header ? "1" : "");
  for (int column = 1; column <= 13; ++column) {
    std::string tax = "T";
    // The last pair given for a column wins, and a pair outside 1 to 13 matches nothing and is
    // ignored.
    for (const auto& [at, given] : codes)
      if (at == column) tax = given;
    line += "\t" + tax;
  }
  return line + "\r";
}

class ChartChooserTest : public PostingFixture {
 protected:
  void SetUp() override {
    PostingFixture::SetUp();
    InstallFormItemMakers();
    // The alert list is shared by the whole process, so it is emptied for a test to read only its
    // own alerts.
    platform::HeadlessAlerts::Instance().Reset();
    gCountryCode = 0;
    ASSERT_NE(gDocCountrySettings, nullptr);
    // Each test starts in New Zealand with no province; a zero length byte empties the Pascal
    // string. Localise follows the two fields, and the default accounts are made for that locale.
    gDocCountrySettings->letter = 'N';
    gDocCountrySettings->subLocale[0] = 0;
    Localise();
    ASSERT_TRUE(CreateDefaultAccounts());
    SettingUp(true);
    // As the new-document road leaves the table while the set-up runs.
    gTaxTab->DisposeItems();
    // The last chart chosen is static and would otherwise carry over from one test to the next.
    CAccountsSetup::lastChart = "General@";
  }
  void TearDown() override {
    // The form goes first, while the document it works on is still there.
    CloseChooser();
    platform::HeadlessAlerts::Instance().Reset();
    gCountryCode = 0;
    PostingFixture::TearDown();
  }

  // The stored byte is the reverse of the argument: 0 while setting up, 1 once the company is set
  // up.
  static void SettingUp(bool on) { gGlobals.SetByte(4, 0, on ? 0 : 1); }

  CAccountsSetup* OpenChooser() {
    chooser = new CAccountsSetup;
    DetectDisposal(chooser);
    if (!chooser->IForm(CAccountsSetup::kForm, nullptr, nullptr)) {
      // A form that could not be built is no longer tracked and the pointer is nulled, so
      // CloseChooser then does nothing.
      ForgetDisposal(chooser);
      chooser = nullptr;
      return nullptr;
    }
    chooser->window->Show();
    return chooser;
  }
  void CloseChooser() {
    // Cancelling may already dispose of the form, so disposal is tested again before Dispose is
    // called directly. The null checks allow a call when no form was opened or it was closed
    // before.
    if (chooser && !Disposed(chooser)) chooser->CancelForm();
    if (chooser && !Disposed(chooser)) chooser->Dispose();
    if (chooser) ForgetDisposal(chooser);
    chooser = nullptr;
  }
  // True when OK closed the form, false when it stayed open, as after an import error. After true
  // the pointer is stale and fit only for CloseChooser.
  bool Accept() {
    chooser->DoCommand(kItemMessage | CAccountsSetup::kOK);
    return Disposed(chooser);
  }
  void Choose(int16_t item, const std::string& entry) {
    auto* popup = dynamic_cast<CPopup*>(chooser->GetPane(item));
    // A failed assertion here leaves only this helper; the calling test runs on.
    ASSERT_NE(popup, nullptr);
    Str255 p;
    StdToP(entry, p);
    const int16_t at = popup->FindItem(p);
    ASSERT_GT(at, 0) << entry;
    // The entry is selected first, because ItemHit is told only which item was hit and reads the
    // choice from the menu.
    chooser->SelectMenuItem(item, at);
    chooser->ItemHit(item);
  }
  std::vector<std::string> ChartEntries() {
    auto* popup = dynamic_cast<CPopup*>(chooser->GetPane(CAccountsSetup::kChart));
    std::vector<std::string> names;
    // Templates start at the third entry. A menu with fewer than three entries, or no popup at
    // all, gives an empty list.
    for (int16_t n = 3; popup && n <= popup->PCountMItems(); ++n) {
      Str255 name;
      popup->PGetItem(n, name);
      names.push_back(PToStd(name));
    }
    return names;
  }
  std::vector<std::string> Rows() {
    std::vector<std::string> rows;
    CAccSetupPreviewList* preview = chooser->Preview();
    for (int32_t row = 0; row < preview->rows; ++row) rows.push_back(preview->GetText(row));
    return rows;
  }
  static int32_t AccountCount() {
    CSelection* all = CSelection::New(kAccountFile, "");
    all->AllRecords();
    const int32_t n = all->RecordsInSelection();
    all->Dispose();
    return n;
  }

  // Null when no form is open; after a successful Accept it still holds the disposed form's
  // address until CloseChooser.
  CAccountsSetup* chooser = nullptr;
};

// A carriage return ends a line and does not start another, so the second case's last two returns
// end the setting line and then one empty row. Its five lines thus make four rows, as the setting
// line has none of its own.
TEST_F(ChartChooserTest, PlainTextRowsAndTheirTexts) {
  ASSERT_NE(OpenChooser(), nullptr);
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> rows;
  };
  // A setting line joins the row before it; GetText cuts an account before its second tab.
  const std::vector<Case> cases = {
      {"empty", "", {}},
      {"comment, heading, account, setting, empty line",
       "/Note\r#Cash\rBANK1\tMain Bank\tBK\t\t*\t\t\r>U\tBANK1\t\t\t\t\t\r\r",
       {"/Note", "#Cash", "BANK1\tMain Bank", ""}},
      {"no final carriage return", "SETUP\tSetup\tCA", {"SETUP\tSetup"}},
      {"a code alone keeps no tab", "X\t", {"X"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // One preview serves all the cases, so each SetText must also clear the rows before it: the
    // third case expects one row after the second's four.
    chooser->Preview()->SetText(ChooserTextHandle(c.text));
    EXPECT_EQ(Rows(), c.rows);
  }
  // A line longer than 255 bytes is cut there.
  chooser->Preview()->SetText(ChooserTextHandle("/" + std::string(400, 'x')));
  // The text has 401 bytes; what remains is the slash and 254 of the letters, the most a Pascal
  // string holds.
  EXPECT_EQ(chooser->Preview()->GetText(0).size(), 255u);
}

// A "-" in the locale's column leaves the account out: 200 is missing for the United Kingdom
// (column 4), while 300 appears only there. GST in comments and descriptions becomes the locale's
// tax name, so "GST Paid" reads "HST Paid" in Ontario but stays as it is in Quebec. The "!" line
// and the ">" line make no rows.
TEST_F(ChartChooserTest, ExtendedTextRowsFollowTheLocaleColumn) {
  ASSERT_NE(OpenChooser(), nullptr);
  // Column 2 serves New Zealand, 4 the United Kingdom, 8 the HST provinces, 12 Quebec.
  const std::string text = "!NGcq\r/GST accounts\r" + ExtendedLine("100", "Sales", false, {}) +
                           ExtendedLine("200", "GST Paid", false, {{4, "-"}}) +
                           ExtendedLine("300", "Only here", true, {{2, "-"}, {8, "-"}, {12, "-"}}) +
                           ">g\t200\t\r";
  struct Case {
    char letter;
    const char* province;
    std::vector<std::string> rows;
  };
  const std::vector<Case> cases = {
      {'N', "", {"/GST accounts", "100\tSales", "200\tGST Paid"}},
      {'G', "", {"/VAT accounts", "100\tSales", "300\tOnly here"}},
      {'C', "ON", {"/HST accounts", "100\tSales", "200\tHST Paid"}},
      {'C', "QC", {"/GST accounts", "100\tSales", "200\tGST Paid"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, c.letter) + c.province);
    gDocCountrySettings->letter = c.letter;
    StdToP(c.province, gDocCountrySettings->subLocale);
    // The locale must be settled before SetText, since the rows depend on it; the text is
    // therefore set anew for each case.
    Localise();
    chooser->Preview()->SetText(ChooserTextHandle(text));
    EXPECT_TRUE(chooser->Preview()->Extended());
    EXPECT_EQ(Rows(), c.rows);
  }
}

// In New Zealand all the tax codes are "T", so no account drops out: two headings, one comment and
// four accounts make the seven rows. The picture itself is not compared; the test asks only that
// it can be written.
TEST_F(ChartChooserTest, ThePreviewDrawsHeadingsCommentsAndHeaderAccounts) {
  ASSERT_NE(OpenChooser(), nullptr);
  const std::string text = "!N\r#Income\r/Money the business earns\r" +
                           ExtendedLine("4000", "Sales", true, {}) + ExtendedLine("4010", "Sales - Retail", false, {}) +
                           ExtendedLine("4020", "Sales - Online", false, {}) + "#Expenses\r" +
                           ExtendedLine("6000", "Rent", false, {});
  chooser->Preview()->SetText(ChooserTextHandle(text));
  ASSERT_EQ(chooser->Preview()->rows, 7);
  EXPECT_TRUE(chooser->window->GetNativeWindow()->WritePNG(std::string(QS_TEST_OUTPUT_DIR) + "/chart-preview.png"));
}

TEST_F(ChartChooserTest, TheChartMenuOffersTheTemplatesOfTheLocale) {
  struct Case {
    std::string text;
    char locale;
    bool serves;
  };
  // The text must begin with "!", and the letter must match in case and stand among characters 2
  // to 14. In the last two cases N is character 15 and is not found, while M is character 14 and
  // is.
  const std::vector<Case> cases = {{"!NAG", 'N', true}, {"!NAG", 'G', true}, {"!NAG", 'c', false},
                                   {"!Cc", 'c', true},  {"!Cc", 'q', false}, {"N", 'N', false},
                                   {"!ABCDEFGHIJKLMN", 'N', false}, {"!ABCDEFGHIJKLM", 'M', true}};
  for (const Case& c : cases) EXPECT_EQ(TemplateServesLocale(c.text, c.locale), c.serves) << c.text << c.locale;

  ASSERT_NE(OpenChooser(), nullptr);
  struct Country {
    const char* country;
    const char* province;
    char locale;
  };
  // The chooser stays open through all four, so the chart menu has to be refilled at each choice.
  // Canada's letter depends on the province: c for Ontario, q for Quebec, C for Alberta.
  for (const Country& c : std::vector<Country>{{"New Zealand", nullptr, 'N'},
                                                {"Canada", "ON", 'c'},
                                                {"Canada", "QC", 'q'},
                                                {"Canada", "AB", 'C'}}) {
    SCOPED_TRACE(std::string(c.country) + (c.province ? c.province : ""));
    Choose(CAccountsSetup::kCountry, c.country);
    if (c.province) Choose(CAccountsSetup::kProvince, c.province);
    EXPECT_EQ(chooser->GetPane(CAccountsSetup::kProvince)->IsVisible(), c.province != nullptr);
    // Every template that serves the locale, and no other.
    std::vector<std::string> wanted;
    // The wanted names keep the order of ChartTemplateNames, so the comparison checks the menu's
    // order as well as its contents.
    for (const std::string& name : ChartTemplateNames()) {
      Handle t = ChartTemplateText(name);
      if (TemplateServesLocale(std::string(reinterpret_cast<const char*>(*t), size_t(GetHandleSize(t))), c.locale))
        wanted.push_back(name);
      // Each call hands over a handle that the caller has to release.
      DisposeHandle(t);
    }
    EXPECT_EQ(ChartEntries(), wanted);
  }
}

// The provinces expected to have two tiers go to a one-month cycle; the others end with the three
// months they started with.
TEST_F(ChartChooserTest, CanadianProvincesSetTheTwoTierSwitchAndCycle) {
  struct Case {
    const char* province;
    bool twoTier;
    int8_t months;
  };
  for (const Case& c : std::vector<Case>{{"BC", true, 1}, {"AB", false, 3}, {"QC", true, 1}, {"ON", false, 3}}) {
    SCOPED_TRACE(c.province);
    tGSTCycle cycle = ReadGSTCycle();
    cycle.months = 3;
    WriteGSTCycle(cycle);
    // The switch starts at the opposite of what is expected, so a chooser that left it alone would
    // fail.
    gDocCountrySettings->twoTierTax = !c.twoTier;
    ASSERT_NE(OpenChooser(), nullptr);
    Choose(CAccountsSetup::kCountry, "Canada");
    Choose(CAccountsSetup::kProvince, c.province);
    // Entry 1 lies before the templates, so the test does not depend on which of them the province
    // offers.
    chooser->SelectMenuItem(CAccountsSetup::kChart, 1);
    chooser->ItemHit(CAccountsSetup::kChart);
    ASSERT_TRUE(Accept());
    EXPECT_EQ(gDocCountrySettings->letter, 'C');
    EXPECT_EQ(PToStd(gDocCountrySettings->subLocale), c.province);
    EXPECT_EQ(gDocCountrySettings->twoTierTax, c.twoTier);
    EXPECT_EQ(ReadGSTCycle().months, c.months);
    // OK has disposed of the form, but its tracking has to end before the next round opens
    // another.
    CloseChooser();
  }
}

TEST_F(ChartChooserTest, ViewingOnACompanyAlreadySetUpChangesNothing) {
  const std::vector<int16_t> tables = {kAccountFile, kLedgerFile, kDepartmentFile, kGeneralFile, kTaxRateFile};
  // Set before the form opens, because the form hides its country menu and Cancel button for a
  // company already set up.
  SettingUp(false);
  const std::string before = TablesDigest(tables);
  ASSERT_NE(OpenChooser(), nullptr);
  EXPECT_FALSE(chooser->SettingUp());
  EXPECT_FALSE(chooser->GetPane(CAccountsSetup::kCountry)->IsVisible());
  EXPECT_FALSE(chooser->GetPane(CAccountsSetup::kCancel)->IsVisible());
  // With a template chosen, OK would replace the chart of a company still being set up, which
  // makes the unchanged digest a stronger proof. The menu may hold no template, hence the check.
  if (chooser->GetPopup(CAccountsSetup::kChart)->MenuItemCount() >= 3) {
    chooser->SelectMenuItem(CAccountsSetup::kChart, 3);
    chooser->ItemHit(CAccountsSetup::kChart);
  }
  ASSERT_TRUE(Accept());
  EXPECT_EQ(TablesDigest(tables), before);
  EXPECT_EQ(gDocCountrySettings->letter, 'N');
  EXPECT_EQ(gCountryCode, 0);
}

TEST_F(ChartChooserTest, AnImportErrorKeepsTheOldChartAndTheWindowOpen) {
  const std::vector<int16_t> tables = {kAccountFile, kLedgerFile, kDepartmentFile, kGeneralFile};
  const std::string before = TablesDigest(tables);
  ASSERT_NE(OpenChooser(), nullptr);
  // An account of an unknown type on its second line.
  chooser->Preview()->SetText(ChooserTextHandle("#Cash\rODD\tOdd\tZZ\t\t\t\t\r"));
  EXPECT_FALSE(Accept());
  EXPECT_EQ(TablesDigest(tables), before);
  const auto& shown = platform::HeadlessAlerts::Instance().Shown();
  ASSERT_FALSE(shown.empty());
  EXPECT_NE(shown.back().informativeText.find("Line 2"), std::string::npos) << shown.back().informativeText;
}

TEST_F(ChartChooserTest, ChoosingAChartReplacesTheMinimalOne) {
  ASSERT_NE(OpenChooser(), nullptr);
  Choose(CAccountsSetup::kCountry, "United Kingdom");
  // Asked for after the country is chosen, since the country decides which templates are in the
  // menu.
  const auto templates = ChartEntries();
  if (templates.empty()) GTEST_SKIP() << "no templates compiled in";
  Choose(CAccountsSetup::kChart, templates.front());
  // Counted before Accept, while the preview still exists. Setting lines have no rows, so each row
  // left after comments, headings and empty ones stands for one account. An equal count afterwards
  // shows that no account of the minimal chart was left beside the new ones.
  int32_t accountRows = 0;
  for (const std::string& row : Rows())
    if (!row.empty() && row[0] != '/' && row[0] != '#') ++accountRows;
  ASSERT_TRUE(Accept()) << (platform::HeadlessAlerts::Instance().Shown().empty()
                                ? std::string()
                                : platform::HeadlessAlerts::Instance().Shown().back().informativeText);
  EXPECT_EQ(AccountCount(), accountRows);
  EXPECT_EQ(gDocCountrySettings->letter, 'G');
  EXPECT_EQ(Joined(BookFaults()), "");
}

// Sets the built form against the template it was read from. The faults are gathered into one
// string so that a failure lists them all.
TEST_F(ChartChooserTest, TheFormPassesTheLayoutCheckAsBuilt) {
  ASSERT_NE(OpenChooser(), nullptr);
  const BuiltInFormTemplate* entry = FindFormTemplateIn(kBuiltInFormTemplates, CAccountsSetup::kForm);
  ASSERT_NE(entry, nullptr);
  FormTemplate formTemplate{};
  ASSERT_TRUE(ReadFormTemplate(entry->bytes, entry->length, &formTemplate));
  std::string faults;
  for (const std::string& fault : CheckFormLayout(BuiltFormLayout(*chooser, formTemplate))) faults += fault + "\n";
  EXPECT_EQ(faults, "");
  EXPECT_TRUE(chooser->window->GetNativeWindow()->WritePNG(std::string(QS_TEST_OUTPUT_DIR) + "/chart-chooser.png"));
}

}  // namespace
}  // namespace qs_test
