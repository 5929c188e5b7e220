// New companies made in the real program under Xvfb, with no document open, as a user makes
// them: New in the welcome window, a name typed into the save panel; the set-up assistant
// (Done dim until the year is set). In the United Kingdom run the year starts in April, the
// chart is the United Kingdom's General Business, the company details and a logo chosen in
// the file chooser are given; Done; the opening balances with BANK1 given 1,000.00 and
// BANK3 unticked; in the accounts list an account is added and another changed. In the
// Canadian run Ontario's charts are offered and British Columbia is chosen. Each document is
// saved, the program quit and started again on it, and what it holds is read afterwards.
// Every window is pictured.
#include <gdk/gdk.h>
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/document/document.h"
#include "app/document/globals.h"
#include "app/document/logo.h"
#include "app/document/sessionstate.h"
#include "database/selection.h"
#include "foundation/core/country.h"
#include "foundation/text/pstring.h"
#include "gui/lists/debuglist_program.h"
#include "model/ledgers/accounts.h"
#include "model/ledgers/periods.h"
#include "model/ledgers/taxtable.h"
#include "platform/memory.h"
#include "posting/bookgenerator.h"
#include "receivables/banking/bankrecs.h"
#include "schema/schema.h"
#include "setup/tax/taxreturn.h"

namespace qs_program {
namespace newdoc_program {

using qs_gui::SpinFor;

// Content sizes of the forms, for points within them, and the points used.
constexpr int kAssistantHeight = 400, kYearHeight = 196, kChooserHeight = 480, kCompanyHeight = 470,
              kLogoHeight = 330, kAccountHeight = 456;
constexpr int kYearButtonY = 83, kChartButtonY = 155, kCompanyButtonY = 227, kStepButtonX = 158;
constexpr int kDoneX = 480, kDoneY = 369;
constexpr int kFirstMonthX = 345, kFirstMonthY = 71, kYearMenuX = 345, kYearMenuY = 105, kYearOKX = 400,
              kYearOKY = 167;
constexpr int kCountryX = 250, kCountryY = 23, kProvinceX = 450, kProvinceY = 23, kChartX = 300, kChartY = 57,
              kChooserOKX = 520, kChooserOKY = 451;
// The navigator's Lists menu: Accounts and Periods...
constexpr int kListsTitleX = 183, kListsItemX = 240, kAccountsItemY = 37, kPeriodsItemY = 238;
constexpr int kPreviewX = 290, kPreviewY = 260;
// Entries of the country and province menus.
constexpr int kUnitedKingdom = 3, kCanada = 6, kBritishColumbia = 2, kOntario = 9;
constexpr int kCompanyNameX = 380, kCompanyNameY = 25, kAddress1X = 170, kAddress1Y = 83, kAddress2Y = 109,
              kPostcodeX = 270, kPostcodeY = 189, kLogoButtonX = 80, kLogoButtonY = 439, kCompanyOKX = 595,
              kCompanyOKY = 439;
constexpr int kChooseFileX = 430, kChooseFileY = 211, kLogoOKX = 460, kLogoOKY = 301;
constexpr int kAccountCodeX = 190, kAccountCodeY = 25, kAccountDescriptionX = 360, kAccountDescriptionY = 55,
              kAccountOKX = 545, kAccountOKY = 431;
// The accounts list's New and Modify in its tool bar, below the menu bar.
constexpr int kNewButtonX = 264, kModifyButtonX = 314, kToolbarY = 58, kListX = 500, kListY = 200;
constexpr char kAccountWindow[] = "^\\*?(New Account|Account [^ ]+)$";

class NewDocumentProgram : public DebugListProgram {
 protected:
  void SetUp() override {
    DebugListProgram::SetUp();
    SteadyCaret();
    InstallSessionHooks();
  }

  // The screen point of a point of the window's content, whose height is given.
  static bool ScreenPoint(const std::string& window, int contentHeight, int atX, int atY, int& sx, int& sy) {
    int x = 0, y = 0, width = 0, height = 0;
    if (!WindowGeometry(window, x, y, width, height)) return false;
    sx = x + atX;
    sy = y + (height - contentHeight) + atY;
    return true;
  }
  static void ClickContent(const std::string& window, int contentHeight, int atX, int atY) {
    int sx = 0, sy = 0;
    ASSERT_TRUE(ScreenPoint(window, contentHeight, atX, atY, sx, sy));
    RunProgram({"xdotool", "windowfocus", "--sync", window});
    ClickScreen(sx, sy);
    SpinFor(0.4);
  }
  static void Type(const std::string& text) { RunProgram({"xdotool", "type", "--delay", "60", text}); }
  static void Press(const std::string& key) { RunProgram({"xdotool", "key", key}); }
  // The field at the point given the text in place of what it held.
  static void Fill(const std::string& window, int contentHeight, int atX, int atY, const std::string& text) {
    ClickContent(window, contentHeight, atX, atY);
    Press("ctrl+a");
    Type(text);
  }
  // The pop-up menu at the point opened, pictured, and its entry chosen with the keys from
  // the first (GTK scrolls a long menu to put the shown entry over the button).
  void ChooseEntry(Program& program, const std::string& window, int contentHeight, int atX, int atY, int entry,
                   const char* shot) {
    int sx = 0, sy = 0;
    ASSERT_TRUE(ScreenPoint(window, contentHeight, atX, atY, sx, sy));
    RunProgram({"xdotool", "windowfocus", "--sync", window});
    const std::string menu = ClickForMenu(program, sx, sy);
    ASSERT_FALSE(menu.empty()) << "no menu at " << atX << "," << atY;
    SpinFor(0.5);
    if (shot) ScreenshotOf(shot, 0, 0, 1280, 800);
    std::vector<std::string> keys = {"xdotool", "key", "--delay", "150", "Home"};
    for (int n = 1; n < entry; ++n) keys.push_back("Down");
    keys.push_back("Return");
    RunProgram(keys);
    ASSERT_TRUE(MenuGone(program));
    SpinFor(0.6);
  }
  std::string FindDocument(const std::string& name) const {
    std::error_code ignored;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home_, ignored))
      if (entry.path().filename() == name) return entry.path().string();
    return {};
  }

  // From the welcome window to the assistant: New, the document's name typed.
  std::string NewDocument(Program& program, const std::string& name, const std::string& prefix) {
    std::string welcome = WaitForWindow("^Quillstack$");
    if (welcome.empty()) {
      ADD_FAILURE() << "no welcome window";
      return {};
    }
    Drawn(welcome);
    Shot(welcome, prefix + "-welcome");
    int x = 0, y = 0, width = 0, height = 0;
    if (!WindowGeometry(welcome, x, y, width, height)) return {};
    // The New button: 56 points square, 54 points in and 296 down the 520-point content.
    ClickAt(x + 54 + 28, y + (height - 520) + 296 + 28);
    std::string panel = WaitForWindow("^Create a new document$");
    if (panel.empty()) {
      ADD_FAILURE() << "New asked for no name";
      return {};
    }
    SpinFor(0.5);
    RunProgram({"xdotool", "windowfocus", "--sync", panel});
    Press("ctrl+a");
    Type(home_ + "/" + name + ".quillstack");
    ShotOf(panel, (prefix + "-save-panel").c_str());
    Press("Return");
    std::string assistant = WindowOf(program, "^Set Up " + name);
    if (assistant.empty()) ADD_FAILURE() << "no set-up assistant; the windows shown:\n" << ShownWindow(".*");
    Drawn(assistant);
    return assistant;
  }

  // The financial year: the first month and the year's entry chosen, OK.
  void FinancialYear(Program& program, const std::string& assistant, int month, int yearEntry,
                     const std::string& prefix) {
    ClickContent(assistant, kAssistantHeight, kStepButtonX, kYearButtonY);
    const std::string year = WindowOf(program, "^Financial Year$");
    ASSERT_FALSE(year.empty()) << "no financial year window";
    Drawn(year);
    Shot(year, prefix + "-financial-year");
    ChooseEntry(program, year, kYearHeight, kFirstMonthX, kFirstMonthY, month, (prefix + "-first-month-menu").c_str());
    ChooseEntry(program, year, kYearHeight, kYearMenuX, kYearMenuY, yearEntry, (prefix + "-year-menu").c_str());
    Drawn(year);
    Shot(year, prefix + "-financial-year-chosen");
    ClickContent(year, kYearHeight, kYearOKX, kYearOKY);
    EXPECT_TRUE(Closes(program, "^Financial Year$")) << "OK left the financial year window up";
  }

  // The opening balances: BANK1 given 1,000.00, BANK3 unticked, OK.
  void OpeningBalances(Program& program, const std::string& prefix) {
    const std::string opening = WindowOf(program, "^Opening Bank Balances$");
    ASSERT_FALSE(opening.empty()) << "no opening balances window";
    Drawn(opening);
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(WindowGeometry(opening, x, y, width, height));
    // The rows stand where the form puts them, the buttons at the foot of the window.
    const int top = height - int((4 * 23 + 137) * 1.15);
    Shot(opening, prefix + "-opening-balances-offered");
    ClickAt(x + 432, y + top + 88);
    Press("ctrl+a");
    Type("1000");
    Press("Tab");
    ClickAt(x + 26, y + top + 134);
    SpinFor(0.5);
    Shot(opening, prefix + "-opening-balances");
    ClickAt(x + 530, y + height - 26);
    EXPECT_TRUE(Closes(program, "^Opening Bank Balances$")) << "OK left the opening balances up";
  }

  // Done in the assistant, the opening balances given: the new document's navigator.
  std::string Done(Program& program, const std::string& assistant, const std::string& name,
                   const std::string& prefix) {
    Drawn(assistant);
    Shot(assistant, prefix + "-assistant-done");
    ClickContent(assistant, kAssistantHeight, kDoneX, kDoneY);
    OpeningBalances(program, prefix);
    const std::string navigator = WindowOf(program, "^" + name);
    if (navigator.empty()) return {};
    CloseMessagesOfTheDay(program);
    Drawn(navigator);
    Shot(navigator, prefix + "-navigator");
    return navigator;
  }

  // The program started on the document again, pictured, and quit.
  void Relaunch(const std::string& path, const std::string& name, const std::string& prefix) {
    auto again = Start({path});
    const std::string navigator = WindowOf(*again, "^" + name, 90);
    ASSERT_FALSE(navigator.empty()) << "the document did not open again";
    CloseMessagesOfTheDay(*again);
    Drawn(navigator);
    Shot(navigator, prefix + "-reopened");
    const std::string periods = ChooseFromMenu(navigator, kListsTitleX, kListsItemX, kPeriodsItemY, "^Financial Year$");
    ASSERT_FALSE(periods.empty()) << "no periods window after the relaunch";
    Drawn(periods);
    Shot(periods, prefix + "-reopened-periods");
    Key(periods, "Escape");
    EXPECT_TRUE(Closes(*again, "^Financial Year$"));
    Quit(again);
  }

  static int Count(const char* code) {
    CSelection* selection = CSelection::New(kAccountFile, "");
    Str255 p;
    StdToP(code, p);
    selection->Search(kSearchNew, CAccount::kCode, kRelEqual, p);
    const int32_t n = selection->RecordsInSelection();
    selection->Dispose();
    return n;
  }
  static std::string Description(const char* code) {
    CSelection* selection = CSelection::New(kAccountFile, "");
    Str255 p;
    StdToP(code, p);
    selection->Search(kSearchNew, CAccount::kCode, kRelEqual, p);
    std::string text;
    if (selection->RecordsInSelection() == 1) {
      auto* account = new CAccount;
      account->IRecord(selection);
      selection->FirstRecord();
      account->Read();
      account->RDescription(p);
      text = PToStd(p);
      account->Dispose();
    }
    selection->Dispose();
    return text;
  }
  static std::string GlobalText(tGlobalText field) {
    Str255 text;
    gGlobals.Text(7, field, text);
    return PToStd(text);
  }
  static bool TaxCode(const char* code) {
    Str255 p;
    StdToP(code, p);
    return gTaxTab != nullptr && gTaxTab->Exists(p);
  }
  static std::string PeriodName(int16_t period) {
    Str255 name;
    gPeriods.GetPerName(period, name);
    return PToStd(name);
  }
};

TEST_F(NewDocumentProgram, AUnitedKingdomCompanyIsSetUpThroughTheAssistantAndKept) {
  const std::string logo = home_ + "/harbour-logo.png";
  ASSERT_TRUE(WritePlainPNG(logo, 300, 150, 0x1f7a4dff));
  auto program = Start();
  const std::string assistant = NewDocument(*program, "Harbour", "newdoc-uk");
  ASSERT_FALSE(assistant.empty());
  Shot(assistant, "newdoc-uk-assistant");
  // Done is dim: Return does nothing yet.
  Key(assistant, "Return");
  SpinFor(0.5);
  EXPECT_FALSE(ShownWindow("^Set Up Harbour").empty()) << "Done was not dim";

  // The year starts in April; the sixth year offered.
  FinancialYear(*program, assistant, 4, 6, "newdoc-uk");

  // The chart: the United Kingdom's General Business.
  ClickContent(assistant, kAssistantHeight, kStepButtonX, kChartButtonY);
  const std::string chooser = WindowOf(*program, "^Chart of Accounts$");
  ASSERT_FALSE(chooser.empty()) << "no chart chooser";
  Drawn(chooser);
  Shot(chooser, "newdoc-uk-chooser-as-offered");
  ChooseEntry(*program, chooser, kChooserHeight, kCountryX, kCountryY, kUnitedKingdom, "newdoc-uk-country-menu");
  Drawn(chooser);
  Shot(chooser, "newdoc-uk-chooser-general-business");
  // The preview's tax control accounts, near its end, speak of VAT.
  {
    int sx = 0, sy = 0;
    ASSERT_TRUE(ScreenPoint(chooser, kChooserHeight, kPreviewX, kPreviewY, sx, sy));
    RunProgram({"xdotool", "mousemove", "--sync", std::to_string(sx), std::to_string(sy)});
    RunProgram({"xdotool", "click", "--repeat", "40", "--delay", "40", "5"});
    Drawn(chooser);
    Shot(chooser, "newdoc-uk-chooser-preview-vat");
  }
  ClickContent(chooser, kChooserHeight, kChooserOKX, kChooserOKY);
  EXPECT_TRUE(Closes(*program, "^Chart of Accounts$")) << "OK left the chooser up";

  // The company details, and the logo from a file.
  ClickContent(assistant, kAssistantHeight, kStepButtonX, kCompanyButtonY);
  const std::string company = WindowOf(*program, "^Company Details$");
  ASSERT_FALSE(company.empty()) << "no company details window";
  Drawn(company);
  Fill(company, kCompanyHeight, kCompanyNameX, kCompanyNameY, "Harbour Trading Ltd");
  Fill(company, kCompanyHeight, kAddress1X, kAddress1Y, "12 Quay Street");
  Fill(company, kCompanyHeight, kAddress1X, kAddress2Y, "Bristol");
  Fill(company, kCompanyHeight, kPostcodeX, kPostcodeY, "BS1 4DJ");
  SpinFor(0.4);
  Shot(company, "newdoc-uk-company-details");
  ClickContent(company, kCompanyHeight, kLogoButtonX, kLogoButtonY);
  const std::string logoWindow = WindowOf(*program, "^Company Logo$", 20);
  ASSERT_FALSE(logoWindow.empty()) << "Logo... opened no window";
  Drawn(logoWindow);
  Shot(logoWindow, "newdoc-uk-logo-empty");
  ClickContent(logoWindow, kLogoHeight, kChooseFileX, kChooseFileY);
  const std::string fileChooser = WaitForWindow("^Choose an image file$");
  ASSERT_FALSE(fileChooser.empty()) << "no file chooser";
  SpinFor(1.0);
  RunProgram({"xdotool", "windowfocus", "--sync", fileChooser});
  Press("ctrl+l");
  SpinFor(0.5);
  Type(logo);
  SpinFor(0.8);
  ShotOf(fileChooser, "newdoc-uk-logo-file-chooser");
  Press("Return");
  EXPECT_TRUE(SpinUntil([&] { return ShownWindow("^Choose an image file$").empty(); }, kLoadedSeconds));
  Drawn(logoWindow);
  Shot(logoWindow, "newdoc-uk-logo-chosen");
  ClickContent(logoWindow, kLogoHeight, kLogoOKX, kLogoOKY);
  EXPECT_TRUE(Closes(*program, "^Company Logo$")) << "OK left the logo window up";
  ClickContent(company, kCompanyHeight, kCompanyOKX, kCompanyOKY);
  EXPECT_TRUE(Closes(*program, "^Company Details$")) << "OK left the company details up";

  const std::string navigator = Done(*program, assistant, "Harbour", "newdoc-uk");
  ASSERT_FALSE(navigator.empty()) << "no navigator for the new document";

  // The accounts list: an account added, another changed, each in the account window.
  const std::string accounts =
      ChooseFromMenu(navigator, kListsTitleX, kListsItemX, kAccountsItemY, "^Accounts$", "newdoc-uk-lists-menu");
  ASSERT_FALSE(accounts.empty()) << "the accounts list did not open";
  SpinFor(0.8);
  Shot(accounts, "newdoc-uk-accounts");
  ClickIn(accounts, kNewButtonX, kToolbarY);
  std::string window = WindowOf(*program, kAccountWindow, 30);
  ASSERT_FALSE(window.empty()) << "New opened no account window";
  Drawn(window);
  Fill(window, kAccountHeight, kAccountCodeX, kAccountCodeY, "4950");
  Fill(window, kAccountHeight, kAccountDescriptionX, kAccountDescriptionY, "Sundry Income");
  SpinFor(0.4);
  Shot(window, "newdoc-uk-account-new");
  ClickContent(window, kAccountHeight, kAccountOKX, kAccountOKY);
  ASSERT_TRUE(Gone(*program, kAccountWindow)) << "OK left the new account's window up";
  // A click in the list gives it the keyboard; the code typed finds the account.
  RunProgram({"xdotool", "windowactivate", "--sync", accounts});
  ClickIn(accounts, kListX, kListY);
  Type("1150");
  SpinFor(1.0);
  ClickIn(accounts, kModifyButtonX, kToolbarY);
  window = WindowOf(*program, kAccountWindow, 30);
  ASSERT_FALSE(window.empty()) << "Modify opened no account window";
  Drawn(window);
  Fill(window, kAccountHeight, kAccountDescriptionX, kAccountDescriptionY, "Prepaid Expenses");
  SpinFor(0.4);
  Shot(window, "newdoc-uk-account-changed");
  ClickContent(window, kAccountHeight, kAccountOKX, kAccountOKY);
  ASSERT_TRUE(Gone(*program, kAccountWindow)) << "OK left the changed account's window up";
  SpinFor(0.8);
  Shot(accounts, "newdoc-uk-accounts-after");

  // Saved, quit, started again on the document.
  Key(navigator, "ctrl+s");
  SpinFor(1.0);
  Quit(program);
  const std::string path = FindDocument("Harbour.quillstack");
  ASSERT_FALSE(path.empty()) << "the document was not kept";
  Relaunch(path, "Harbour", "newdoc-uk");

  ASSERT_EQ(OpenDocumentFile(path), noErr);
  EXPECT_EQ(gGlobals.Byte(4, 0), 1) << "not marked as set up";
  EXPECT_EQ(PeriodName(1), "Apr");
  EXPECT_EQ(PeriodName(12), "Mar");
  // The year begins in April of the year before this one (the sixth entry); the period
  // open before it, ending the day before, holds the opening balances.
  EXPECT_EQ(gPeriods.REndDate(gPeriods.FirstOpen()), MakeDate(0, 4, int16_t(YearOf(CurrentDate()) - 1)));
  EXPECT_EQ(Count("BANK1"), 1);
  EXPECT_EQ(Count("BANK3"), 0) << "the unticked bank stayed";
  EXPECT_EQ(Description("4950"), "Sundry Income");
  EXPECT_EQ(Description("1150"), "Prepaid Expenses");
  tReconPB block;
  StdToP("BANK1", block.account);
  LoadBankRecDetails(block);
  EXPECT_NEAR(block.closing, 1000, 0.005) << "the opening balance was not reconciled";
  EXPECT_NEAR(qs_test::LedgerBalance("BANK1-", gPeriods.CurrentPeriod()), 1000, 0.005)
      << "the opening balance was not posted";
  EXPECT_EQ(GlobalText(gtext::kName), "Harbour Trading Ltd");
  EXPECT_EQ(GlobalText(gtext::kAddr1), "12 Quay Street");
  ASSERT_NE(gDocCountrySettings, nullptr);
  EXPECT_EQ(gDocCountrySettings->letter, 'G');
  for (const char* code : {"V", "VR", "E", "EU", "Z", "A"}) EXPECT_TRUE(TaxCode(code)) << code;
  OSType kind = 0;
  Handle stored = LoadLogo(&kind);
  EXPECT_NE(stored, nullptr) << "the chosen logo was not kept";
  EXPECT_EQ(kind, kLogoRasterType);
  DisposeHandle(stored);
  EXPECT_EQ(CloseOpenDocument(), noErr);
}

TEST_F(NewDocumentProgram, ACanadianCompanyInBritishColumbiaTakesTwoTiersAndAMonthlyReturn) {
  auto program = Start();
  const std::string assistant = NewDocument(*program, "Cedar", "newdoc-ca");
  ASSERT_FALSE(assistant.empty());
  FinancialYear(*program, assistant, 1, 6, "newdoc-ca");

  ClickContent(assistant, kAssistantHeight, kStepButtonX, kChartButtonY);
  const std::string chooser = WindowOf(*program, "^Chart of Accounts$");
  ASSERT_FALSE(chooser.empty()) << "no chart chooser";
  Drawn(chooser);
  ChooseEntry(*program, chooser, kChooserHeight, kCountryX, kCountryY, kCanada, "newdoc-ca-country-menu");
  Drawn(chooser);
  // Ontario first: its charts are the harmonised tax's.
  ChooseEntry(*program, chooser, kChooserHeight, kProvinceX, kProvinceY, kOntario, "newdoc-ca-province-menu");
  Drawn(chooser);
  Shot(chooser, "newdoc-ca-chooser-ontario");
  {
    int sx = 0, sy = 0;
    ASSERT_TRUE(ScreenPoint(chooser, kChooserHeight, kChartX, kChartY, sx, sy));
    RunProgram({"xdotool", "windowfocus", "--sync", chooser});
    const std::string menu = ClickForMenu(*program, sx, sy);
    ASSERT_FALSE(menu.empty()) << "no chart menu";
    SpinFor(0.5);
    ScreenshotOf("newdoc-ca-ontario-chart-menu", 0, 0, 1280, 800);
    int mx = 0, my = 0, mw = 0, mh = 0;
    ASSERT_TRUE(WindowGeometry(menu, mx, my, mw, mh));
    // Minimal, the line and the seven templates.
    EXPECT_GT(mh, 7 * 18) << "Ontario is offered too few charts";
    Press("Escape");
    ASSERT_TRUE(MenuGone(*program));
  }
  ChooseEntry(*program, chooser, kChooserHeight, kProvinceX, kProvinceY, kBritishColumbia, nullptr);
  Drawn(chooser);
  Shot(chooser, "newdoc-ca-chooser-british-columbia");
  ClickContent(chooser, kChooserHeight, kChooserOKX, kChooserOKY);
  EXPECT_TRUE(Closes(*program, "^Chart of Accounts$")) << "OK left the chooser up";
  const std::string navigator = Done(*program, assistant, "Cedar", "newdoc-ca");
  ASSERT_FALSE(navigator.empty()) << "no navigator for the new document";
  Key(navigator, "ctrl+s");
  SpinFor(1.0);
  Quit(program);
  const std::string path = FindDocument("Cedar.quillstack");
  ASSERT_FALSE(path.empty()) << "the document was not kept";
  Relaunch(path, "Cedar", "newdoc-ca");

  ASSERT_EQ(OpenDocumentFile(path), noErr);
  EXPECT_EQ(gGlobals.Byte(4, 0), 1) << "not marked as set up";
  ASSERT_NE(gDocCountrySettings, nullptr);
  EXPECT_EQ(gDocCountrySettings->letter, 'C');
  EXPECT_EQ(PToStd(gDocCountrySettings->subLocale).substr(0, 2), "BC");
  EXPECT_TRUE(gDocCountrySettings->twoTierTax) << "British Columbia's two tiers were not kept";
  EXPECT_EQ(int(ReadGSTCycle().months), 1) << "the return's cycle is not monthly";
  for (const char* code : {"T", "G", "P", "E", "Z"}) EXPECT_TRUE(TaxCode(code)) << code;
  EXPECT_EQ(CloseOpenDocument(), noErr);
}

}  // namespace newdoc_program
}  // namespace qs_program
