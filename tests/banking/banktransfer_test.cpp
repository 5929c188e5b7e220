// The bank payment file dialog headless: its set-up by country (formats offered, the user
// ID's limit, label and hint, the New Zealand size), the custom formats a folder walk
// lists, our account conformed on leaving the field, and the choices remembered.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/document/globals.h"
#include "banking/bankingsettings.h"
#include "banking/banktransfer_fixture.h"
#include "banking/paymentfiles/paymentfiles.h"
#include "foundation/files/filespec.h"
#include "foundation/files/foldertraversal.h"
#include "foundation/files/magicfolders.h"
#include "framework/forms/formtemplate.h"
#include "framework/forms/formtemplatelayout.h"
#include "framework/forms/xedittext.h"
#include "framework/forms/xpopup.h"
#include "framework/views/window.h"

namespace qs_test {
namespace {

// Menu items count from 1, so titles[0] is item 1. A pane that is no popup gives an empty list,
// which fails the caller's comparison without a crash.
std::vector<std::string> MenuOf(CForm* form, int16_t item) {
  std::vector<std::string> titles;
  auto* popup = dynamic_cast<CPopup*>(form->GetPane(item));
  if (!popup) return titles;
  for (int16_t n = 1; n <= popup->MenuItemCount(); ++n) titles.push_back(popup->MenuItemText(n));
  return titles;
}

// Taken from the program's own table in its order, so the tests check where the built-in formats
// stand in the menu and need not spell out which they are.
std::vector<std::string> BuiltInNames(int country) {
  std::vector<std::string> names;
  for (const tPayFileFormat& format : PaymentFileFormats())
    if (PaymentFileFormatAvailable(format, country)) names.push_back(format.name);
  return names;
}

// A recording custom report: answers a fixed text and keeps what it was run with.
struct RecordingReport {
  // Runs and paymentCounts grow together, one entry for each run of the report.
  std::vector<tPaymentFileReport> runs;
  std::vector<int32_t> paymentCounts;
  // Looked up at each run and not at Install, so a test may change it either side. No value stands
  // for a report that wrote nothing.
  std::optional<std::string> answer = std::string("custom file\r\n");
  void Install() {
    // The lambda holds this object's address; the fixture keeps the recorder as a member and the
    // base TearDown empties the hooks before it goes.
    gPaymentFileHooks.runTextReport = [this](const tPaymentFileReport& report) {
      runs.push_back(report);
      // Counted while the report runs, so later checks need not follow the payments pointer kept
      // in runs; -1 marks a run given no payments.
      paymentCounts.push_back(report.payments ? report.payments->RecordsInSelection() : -1);
      return answer;
    };
  }
};

// Points both script folders into the test's own folder, so the dialog's menu depends on the
// reports a test makes and not on what the machine has installed.
class BankTransferWindowTest : public BankTransferTest {
 protected:
  void SetUp() override {
    BankTransferTest::SetUp();
    // Both specs are saved before either is changed, and TearDown restores them before the base
    // fixture ends.
    savedUser.Specify(&gUserScriptsFolderSpec);
    savedStandard.Specify(&gStandardScriptsFolderSpec);
    gUserScriptsFolderSpec.Specify(folder.MakeFolder("User Scripts").c_str());
    gStandardScriptsFolderSpec.Specify(folder.MakeFolder("Standard Scripts").c_str());
  }
  void TearDown() override {
    gUserScriptsFolderSpec.Specify(&savedUser);
    gStandardScriptsFolderSpec.Specify(&savedStandard);
    BankTransferTest::TearDown();
  }
  // The text hardly matters to these tests, since the recording hook answers instead of the file.
  // The path is returned so that a test can remove the report again.
  std::string Script(const std::string& where, const std::string& name, const std::string& text = "report") {
    return folder.MakeFile(where + "/" + name, text);
  }
  CFileSpec savedUser, savedStandard;
  // Does nothing until a test calls Install; the test of a country without formats relies on that
  // for its first half.
  RecordingReport report;
};

TEST_F(BankTransferWindowTest, EachCountryGetsItsFormatsUserIDAndHints) {
  const uint32_t p = Payment("P1", "C0", 10);
  // Limit and hint are compared outside New Zealand only, so its 0 and empty texts are fillers. An
  // empty idHint means the hint is not compared, as for Australia.
  struct Case {
    tCountryLocalisation country;
    bool userIDShown;
    size_t limit;
    std::string hint, idHint;
  } cases[] = {
      {kCountryNewZealand, false, 0, "", ""},
      {kCountryAustralia, true, 6, "(specify as 000-000-000000000 including hyphens)", ""},
      {kCountryCanada, true, 10, "(5 digit branch transit number followed by 11 digit account number)",
       "Your online banking ID number assigned by your bank"},
      {17, true, 10, "(5 digit branch transit number followed by 11 digit account number)",
       "Your online banking ID number assigned by your bank"},
      {kCountryNepal, true, 31, "(specify as 000-0000000-000 including hyphens)",
       "Online banking ID number assigned by your bank (if any)"},
  };
  report.Install();
  for (const Case& c : cases) {
    // Set before the dialog opens, because its fields, size and formats follow the country at that
    // time.
    gCountryCode = c.country;
    // Every country but the two of the built-in formats lists a custom one only.
    const std::string own =
        Script("User Scripts", std::string(1, CountryCodefromNumber(c.country)) + ".Bank.Own Format.crep");
    Block({p});
    ASSERT_NE(Open(), nullptr) << int(c.country);
    // Custom reports come first in the menu and the built-in formats follow in table order.
    std::vector<std::string> expected = {"Own Format"};
    for (const std::string& name : BuiltInNames(c.country)) expected.push_back(name);
    EXPECT_EQ(MenuOf(window, CBankTransfer::kFormat), expected) << int(c.country);
    EXPECT_EQ(window->GetPane(CBankTransfer::kUserID)->IsVisible(), c.userIDShown) << int(c.country);
    EXPECT_EQ(window->GetPane(CBankTransfer::kUserIDHint)->IsVisible(), c.userIDShown) << int(c.country);
    LongRect frame, content;
    window->GetPane(CBankTransfer::kFrame)->GetFrame(frame);
    window->window->GetFrame(content);
    // The window's frame is its content and a line round it.
    if (c.country == kCountryNewZealand) {
      // In New Zealand the window shrinks to the frame pane, so the two may differ by the line
      // alone, one on each side: 2 in all. Elsewhere the window is wider than that pane.
      EXPECT_LE(content.right - content.left - (frame.right - frame.left), 2);
      EXPECT_LE(content.bottom - content.top - (frame.bottom - frame.top), 2);
    } else {
      EXPECT_GT(content.right - content.left, frame.right - frame.left) << int(c.country);
      auto* id = dynamic_cast<CXEditText*>(window->GetPane(CBankTransfer::kUserID));
      ASSERT_NE(id, nullptr);
      EXPECT_EQ(id->LengthLimit(), c.limit) << int(c.country);
      EXPECT_EQ(window->GetFieldString(CBankTransfer::kAccountHint), c.hint) << int(c.country);
      if (!c.idHint.empty())
        EXPECT_EQ(window->GetFieldString(CBankTransfer::kUserIDHint), c.idHint) << int(c.country);
    }
    // The window is closed before the next row changes the country under it.
    Close();
    std::filesystem::remove(own);
  }
}

// The first half runs with no report hook and no script: the form refuses to open and one alert
// gives the reason. The second half adds both and gets a dialog.
TEST_F(BankTransferWindowTest, NoFormatForTheCountryIsAlert236AndNoDialog) {
  gCountryCode = kCountryUK;
  Block({Payment("P1", "C0", 10)});
  EXPECT_EQ(Open(), nullptr);
  ASSERT_EQ(AlertTexts().size(), 1u);
  EXPECT_NE(AlertTexts()[0].find("no installed plugins for this facility"), std::string::npos) << AlertTexts()[0];
  // With the report engine there a United Kingdom document lists its own reports.
  platform::HeadlessAlerts::Instance().Reset();
  report.Install();
  // G is the letter for the United Kingdom, as N is for New Zealand, and the part between the
  // prefix and .crep becomes the menu title. The result is the sole item, as no built-in format
  // serves this country.
  Script("Standard Scripts", "G.Bank.BACS.crep");
  Block({Payment("P2", "C1", 10)});
  ASSERT_NE(Open(), nullptr);
  EXPECT_EQ(MenuOf(window, CBankTransfer::kFormat), std::vector<std::string>{"BACS"});
}

// Eight files are made over the two folders. Three are left out for their country, extension or
// prefix, and five titles remain: N.Bank.X.crep, for one, is listed as X.
TEST_F(BankTransferWindowTest, TheFolderWalkListsTheCountrysReportsUnderTheirFormatNames) {
  Script("User Scripts", "N.Bank.Westpac Own.crep");
  Script("User Scripts", "n.bank.Lower Case.crep");   // the prefix ignores case
  Script("User Scripts", "A.Bank.Aussie.crep");        // another country's
  Script("User Scripts", "N.Bank.Not a report.txt");   // no report
  Script("User Scripts", "N.Bankrupt.crep");           // not the prefix
  Script("User Scripts", "N.Bank.X.crep");             // the shortest name
  Script("User Scripts", "N.Bank.Pay;Day (2).crep");   // one item whatever its name holds
  Script("Standard Scripts", "N.Bank.ANZ Direct.crep");
  report.Install();
  Block({Payment("P1", "C0", 10)});
  ASSERT_NE(Open(), nullptr);
  std::vector<std::string> titles = MenuOf(window, CBankTransfer::kFormat);
  // The built-in formats follow the reports.
  const std::vector<std::string> builtIn = BuiltInNames(kCountryNewZealand);
  // Checked first, because stepping back from the end by more than the menu holds would be
  // undefined.
  ASSERT_GE(titles.size(), builtIn.size());
  EXPECT_EQ(std::vector<std::string>(titles.end() - long(builtIn.size()), titles.end()), builtIn);
  titles.resize(titles.size() - builtIn.size());
  // Sorted because the order in which a folder walk meets its files is not part of what is tested.
  std::sort(titles.begin(), titles.end());
  EXPECT_EQ(titles, (std::vector<std::string>{"ANZ Direct", "Lower Case", "Pay;Day (2)", "Westpac Own", "X"}));
}

// The title in the menu cannot show whether the report or a built-in format of the same name is
// behind it. The recorded run and the recorder's fixed text in the saved file do.
TEST_F(BankTransferWindowTest, ACustomReportOfABuiltInNameWinsAndIsRunWithTheBatchVariables) {
  report.Install();
  Script("Standard Scripts", "N.Bank.ANZ Direct.crep");
  const uint32_t a = Payment("P1", "C0", 10), b = Payment("P2", "C1", 20);
  Block({a, b}, "B77");
  ASSERT_NE(Open(), nullptr);
  const std::vector<std::string> menu = MenuOf(window, CBankTransfer::kFormat);
  ASSERT_FALSE(menu.empty());
  EXPECT_EQ(menu[0], "ANZ Direct");
  // Item 1 is the title just checked as menu[0].
  window->SelectMenuItem(CBankTransfer::kFormat, 1);
  window->SetFieldString(CBankTransfer::kOurAccount, "01-0202-0303030-004");
  window->SetFieldString(CBankTransfer::kOurName, "Our Co");
  Export("anz.txt");
  // gtest builds the message only on failure, when the window still exists. After a good export
  // the dialog is gone and must not be asked for its refusal.
  ASSERT_FALSE(IsOpen()) << window->Refusal();
  ASSERT_EQ(report.runs.size(), 1u);
  EXPECT_EQ(report.runs[0].account, "01-0202-0303030-004");
  EXPECT_EQ(report.runs[0].batch, "B77");
  EXPECT_EQ(report.runs[0].ourName, "Our Co");
  EXPECT_EQ(report.runs[0].date, today);
  // Both payments go to the report in a single run.
  EXPECT_EQ(report.paymentCounts[0], 2);
  EXPECT_NE(report.runs[0].reportPath.find("N.Bank.ANZ Direct.crep"), std::string::npos);
  EXPECT_EQ(Slurp(SavedPath("anz.txt")), "custom file\r\n");
  // The save panel: in the document's folder, no default name.
  ASSERT_EQ(platform::HeadlessPanels::Instance().Shown().size(), 1u);
  EXPECT_EQ(platform::HeadlessPanels::Instance().Shown()[0].asShown.message, "Please name the transfer file");
  // The panel's state as first shown: the field is empty although the queued answer was anz.txt.
  EXPECT_EQ(platform::HeadlessPanels::Instance().Shown()[0].asShown.nameField, "");
  EXPECT_EQ(platform::HeadlessPanels::Instance().Shown()[0].asShown.startFolder, folder.Root());
  EXPECT_EQ(MarksOf(a).analysis, "B77");
  EXPECT_EQ(MarksOf(b).line, "06-0101-0654321-123");
}

// No value from the report differs from an empty file: nothing is saved, no payment is marked and
// the user keeps the dialog to choose again.
TEST_F(BankTransferWindowTest, AReportThatWritesNothingLeavesNoFileAndTheDialogOpen) {
  report.answer = std::nullopt;
  report.Install();
  Script("User Scripts", "N.Bank.Empty.crep");
  const uint32_t a = Payment("P1", "C0", 10);
  Block({a}, "B1");
  ASSERT_NE(Open(), nullptr);
  // Taken after the dialog opens, so the comparison covers the export alone.
  const std::string before = Digest();
  Export("empty.txt");
  EXPECT_TRUE(IsOpen());
  EXPECT_FALSE(std::filesystem::exists(SavedPath("empty.txt")));
  EXPECT_TRUE(Digest() == before) << "the tables changed";
}

// Four filled parts are padded with zeros to 2, 4, 7 and 3 digits, so 1-2-3-4 becomes
// 01-0002-0000003-004. Any other shape is left as typed.
TEST_F(BankTransferWindowTest, OurAccountIsConformedOnLeavingTheField) {
  Block({Payment("P1", "C0", 10)});
  report.Install();
  Script("User Scripts", "N.Bank.Any.crep");
  ASSERT_NE(Open(), nullptr);
  struct Case {
    std::string typed, shown;
  } cases[] = {
      {"12-3456-7890123-01", "12-3456-7890123-001"},  // two-digit suffix widened
      {"1-2-3-4", "01-0002-0000003-004"},
      {"12-3456-7890123", "12-3456-7890123"},  // three parts: left as typed
      {"12-3456--01", "12-3456--01"},          // an empty part: left as typed
  };
  for (const Case& c : cases) {
    window->SetFieldString(CBankTransfer::kOurAccount, c.typed);
    // Setting the text does not conform it; leaving the field does. Leaving succeeds for the
    // incomplete numbers too, so the user is not held in the field.
    EXPECT_TRUE(window->ExitTextField(CBankTransfer::kOurAccount));
    EXPECT_EQ(window->GetFieldString(CBankTransfer::kOurAccount), c.shown) << c.typed;
  }
}

TEST_F(BankTransferWindowTest, TheDialogStartsFromTheBankAccountTheCompanyAndTheBlock) {
  // Checks where each starting value comes from, first with no number on the bank account and then
  // with one.
  Block({Payment("P1", "C0", 10)}, "RUN5");
  report.Install();
  Script("User Scripts", "N.Bank.Any.crep");
  {
    // The braces end this transaction before SetBankAccountNumber opens its own.
    StSessionTransaction name(25);
    gGlobals.SetText(7, gtext::kName, "Generated Company With A Long Name Indeed");
  }
  SetBankAccountNumber("1000", "");
  // The list's texts: the count in words, its verb and the total.
  SetAlertParams("one", " has", "$10.00");
  ASSERT_NE(Open(), nullptr);
  EXPECT_EQ(window->GetFieldString(CBankTransfer::kTitle), "Export one payment totalling $10.00 to a payment file");
  // No number on the bank account: the country's template; no remembered name: the
  // company's, cut to the field.
  EXPECT_EQ(window->GetFieldString(CBankTransfer::kOurAccount), "00-0000-0000000-000");
  // The field keeps 26 characters, so the name ends as "Generated Company With A L".
  EXPECT_EQ(window->GetFieldString(CBankTransfer::kOurName), std::string("Generated Company With A Long Name Indeed").substr(0, 26));
  EXPECT_EQ(window->GetFieldString(CBankTransfer::kBatch), "RUN5");
  EXPECT_EQ(tDate(window->GetDate(CBankTransfer::kDate)), today);
  // The date is open to change because the block does not come from a payment run; the batch's
  // name, RUN5, has no bearing on it.
  EXPECT_TRUE(window->GetPane(CBankTransfer::kDate)->IsEnabled());
  Close();
  // Stored while no dialog is open, so the next one picks the number up as it starts.
  SetBankAccountNumber("1000", "03-0104-0011223-000");
  Block({Payment("P2", "C0", 10)});
  ASSERT_NE(Open(), nullptr);
  EXPECT_EQ(window->GetFieldString(CBankTransfer::kOurAccount), "03-0104-0011223-000");
}

// Exports once with every choice changed, reads the stored settings, then reopens the dialog to
// see them come back.
TEST_F(BankTransferWindowTest, ChoicesAreRememberedAndOurAccountStoredInTheBankAccount) {
  report.Install();
  Script("User Scripts", "A.Bank.First.crep");
  Script("User Scripts", "A.Bank.Second.crep");
  gCountryCode = kCountryAustralia;
  // The number has the shape of the Australian hint, 000-000-000000000. The two empty texts clear
  // the reference and account name of C0.
  SetCreditors({{"C0", "062-000-012345678", "", ""}});
  SetBankAccountNumber("1000", "062-000-000000001");
  const uint32_t a = Payment("P1", "C0", 10);
  Block({a}, "B2");
  ASSERT_NE(Open(), nullptr);
  const std::vector<std::string> menu = MenuOf(window, CBankTransfer::kFormat);
  // The position found counts from 0 and menu items from 1. The second report is chosen so that a
  // remembered item differs from the first in the menu.
  const int16_t second = int16_t(std::find(menu.begin(), menu.end(), "Second") - menu.begin() + 1);
  window->SelectMenuItem(CBankTransfer::kFormat, second);
  window->SetFieldString(CBankTransfer::kOurName, "Remembered Pty");
  // Six digits fill the Australian limit exactly.
  window->SetFieldString(CBankTransfer::kUserID, "123456");
  window->SetFieldString(CBankTransfer::kOurAccount, "063-111-000000999");
  Export("first.aba");
  ASSERT_FALSE(IsOpen()) << window->Refusal();
  // The number typed in the dialog has replaced the one set on the account above.
  EXPECT_EQ(BankAccountNumber("1000"), "063-111-000000999");
  EXPECT_EQ(BankingUserID(kCountryAustralia), "123456");
  EXPECT_EQ(BankingUserID(kCountryNewZealand), "");  // the online-banking ID is another place
  EXPECT_EQ(BankingOurName(), "Remembered Pty");
  // The format is remembered by its place in the menu, not by its title.
  EXPECT_EQ(BankingPaymentFormatItem(), second);
  // Reopened, the dialog shows them.
  Block({a});
  ASSERT_NE(Open(), nullptr);
  EXPECT_EQ(window->SelectedMenuItem(CBankTransfer::kFormat), second);
  EXPECT_EQ(window->GetFieldString(CBankTransfer::kOurName), "Remembered Pty");
  EXPECT_EQ(window->GetFieldString(CBankTransfer::kUserID), "123456");
  EXPECT_EQ(window->GetFieldString(CBankTransfer::kOurAccount), "063-111-000000999");
  Close();
  // Elsewhere the online-banking ID, 31 characters.
  gCountryCode = kCountryNepal;
  Script("User Scripts", "X.Bank.Nepal.crep");
  // The number follows Nepal's hint, 000-0000000-000.
  SetCreditors({{"C0", "123-4567890-123", "", ""}});
  Block({a});
  ASSERT_NE(Open(), nullptr);
  // Empty although Australia's ID was saved a moment ago: the two are kept apart.
  EXPECT_EQ(window->GetFieldString(CBankTransfer::kUserID), "");
  window->SetFieldString(CBankTransfer::kUserID, std::string(31, '7'));
  Export("nepal.txt");
  ASSERT_FALSE(IsOpen()) << window->Refusal();
  EXPECT_EQ(BankingUserID(kCountryNepal), std::string(31, '7'));
  // Saving the second ID has not overwritten the first.
  EXPECT_EQ(BankingUserID(kCountryAustralia), "123456");
}

// Measures the window as built, after the country's set-up has hidden panes or changed its size.
// The template is read once and serves both countries.
TEST_F(BankTransferWindowTest, TheBuiltDialogPassesTheLayoutCheckAtBothSizes) {
  const BuiltInFormTemplate* entry = FindFormTemplateIn(kBuiltInFormTemplates, CBankTransfer::kForm);
  ASSERT_NE(entry, nullptr);
  FormTemplate formTemplate{};
  ASSERT_TRUE(ReadFormTemplate(entry->bytes, entry->length, &formTemplate));
  report.Install();
  for (tCountryLocalisation country : {kCountryNewZealand, kCountryAustralia}) {
    gCountryCode = country;
    Script("User Scripts", std::string(1, CountryCodefromNumber(country)) + ".Bank.Any.crep");
    // The country's number in the reference gives each pass a payment of its own.
    Block({Payment("P" + std::to_string(country), "C0", 10)});
    ASSERT_NE(Open(), nullptr);
    const FormLayout layout = BuiltFormLayout(*window, formTemplate);
    // The width proves that the set-up took effect: 520 with the user ID hidden, 760 with it
    // shown.
    EXPECT_EQ(layout.width, country == kCountryNewZealand ? 520 : 760) << int(country);
    // The check returns its complaints as sentences; comparing with an empty list prints them when
    // it fails.
    EXPECT_EQ(CheckFormLayout(layout), std::vector<std::string>{}) << int(country);
    Close();
  }
}

// Needs no book or window, hence no fixture: it lays out the stored template alone, before any
// country's changes. An error here lies in the template itself, not in the dialog's set-up.
TEST(BankTransferTemplate, TheFormPassesTheLayoutCheck) {
  const BuiltInFormTemplate* entry = FindFormTemplateIn(kBuiltInFormTemplates, CBankTransfer::kForm);
  ASSERT_NE(entry, nullptr);
  FormTemplate formTemplate{};
  ASSERT_TRUE(ReadFormTemplate(entry->bytes, entry->length, &formTemplate));
  EXPECT_EQ(CheckFormLayout(TemplateLayout(formTemplate)), std::vector<std::string>{});
}

}  // namespace
}  // namespace qs_test
