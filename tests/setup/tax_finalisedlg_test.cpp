// The dialog after a tax return over the sample company: what it shows for a Quebec
// document, one with the "WET" code and neither; that the journal needs holding accounts
// that exist as ledgers; and what an accepted run answers and remembers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/document/globals.h"
#include "foundation/core/country.h"
#include "framework/forms/xedittext.h"
#include "lists/checks/checks_fixture.h"
#include "model/ledgers/taxtable.h"
#include "posting/addrecord.h"
#include "posting/bookgenerator.h"
#include "setup/tax/finalisedlg.h"
#include "setup/tax/taxreturn.h"
#include "transactions/list/transsettings.h"

namespace qs_test {
namespace {

// Each test queues a step in loop.steps and then calls RunFinaliseGSTDialog, which does not return
// until the step, running while the form is up, sends it Go or Cancel. The step works the form
// through the static helpers and copies what it sees into the test's locals, which are checked
// once the dialog has closed. An assertion that fails inside a step leaves only that step, not the
// test. The country settings, the holding accounts and the journal choice are all global state
// that outlives a single dialog, so they are set before a run and read back after it.
class FinaliseDialogTest : public ChecksFixture {
 protected:
  void SetUp() override {
    ChecksFixture::SetUp();
    ASSERT_NE(gDocCountrySettings, nullptr);
    saved = *gDocCountrySettings;
    InstallFinaliseGSTDialog();
  }
  void TearDown() override {
    *gDocCountrySettings = saved;
    // The hooks are global too, so they are emptied to keep one test's set-up from reaching the
    // next.
    gTaxReturnHooks = {};
    ChecksFixture::TearDown();
  }
  // Takes the top entry of the modal stack. The cast gives null when another kind of form is
  // there, so steps check the result before using it.
  static CFinaliseGSTForm* Window() { return dynamic_cast<CFinaliseGSTForm*>(ModalStackForm(stateTOS - 1)); }
  static bool Enabled(CForm* form, int16_t item) { return form->GetPane(item)->IsEnabled(); }
  static bool Visible(CForm* form, int16_t item) { return form->GetPane(item)->IsVisible(); }
  static std::string Title(CForm* form, int16_t item) {
    Str255 text;
    form->GetTextString(item, text, 255);
    return PToStd(text);
  }
  // Sets the control's state first and then reports the hit, so the form reacts to the new state.
  // A radio button is always turned on, but a check box is flipped: clicking one that is already
  // set clears it.
  static void Click(CForm* form, int16_t item) {
    if (form->KindOf(item) == kItemRadioButton)
      form->SetRadio(item);
    else
      form->SetCheck(item, !form->IsSet(item));
    form->ItemHit(item);
  }
  // Text set from code is marked as changed, then the field is hit and left as a user would do it.
  // The result is whether the field let itself be left.
  static bool TypeCode(CForm* form, int16_t item, const std::string& code) {
    form->SetFieldString(item, code);
    if (auto* field = dynamic_cast<CXEditText*>(form->GetPane(item))) field->SetChanged(true);
    form->ItemHit(item);
    return form->ExitTextField(item);
  }
  // Reads the document's globals rather than the form, so it shows what was kept after the dialog
  // closed.
  static std::string Setting(uint16_t offset) {
    Str255 text;
    gGlobals.Text(6, tGlobalText{offset, 14}, text);
    return PToStd(text);
  }

  // A copy by value, since the tests overwrite the letter, province and two-tier flag in place.
  tCountrySettings saved;
};

TEST_F(FinaliseDialogTest, TheSecondHoldingAccountIsAskedForInQuebecAndWithTheWETCode) {
  struct Case {
    const char* what;
    char letter;
    const char* province;
    bool twoTier;
    bool wetCode;
    bool secondShown;
    std::string secondLabel;
    bool secondEnabled;  // with the journal asked for
  };
  // Being shown and being enabled are separate: Quebec without two tiers shows the second account
  // but keeps it dim even with the journal ticked.
  const std::vector<Case> cases = {
      {"neither", 'N', "", false, false, false, "", false},
      {"WET code outside Australia", 'N', "", false, true, false, "", false},
      {"Quebec", 'C', "QC", false, false, true, "and QST holding account:", false},
      {"Quebec, two tiers", 'C', "QC", true, false, true, "and QST holding account:", true},
      {"Australia with WET", 'A', "", false, true, true, "and WET holding account:", true},
  };
  bool wetAdded = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gDocCountrySettings->letter = c.letter;
    StdToP(c.province, gDocCountrySettings->subLocale);
    gDocCountrySettings->twoTierTax = c.twoTier;
    // The code is added once and stays for the later cases, so "neither" must come first. Both
    // Quebec cases therefore run with WET in the table and must still show the QST label.
    if (c.wetCode && !wetAdded) {
      AddTaxCode("WET", 29, "2100", "1300");
      ASSERT_TRUE(gTaxTab->ReadTaxRates());
      wetAdded = true;
    }
    // enabledAtStart begins as true so that a step that stops early fails the check that it is
    // false.
    bool shown = false, noteShown = false, enabledAtStart = true, enabledWithJournal = false;
    std::string label, go;
    loop.steps.push_back([&] {
      CFinaliseGSTForm* form = Window();
      ASSERT_NE(form, nullptr);
      EXPECT_EQ(form->GetStation(1), CFinaliseGSTForm::kDontFinalise);
      go = Title(form, CFinaliseGSTForm::kGo);
      EXPECT_FALSE(Enabled(form, CFinaliseGSTForm::kJournal));
      shown = Visible(form, CFinaliseGSTForm::kSecond) && Visible(form, CFinaliseGSTForm::kSecondLabel);
      noteShown = Visible(form, CFinaliseGSTForm::kJournalNote);
      // A hidden label's text is ignored, so those cases compare with an empty string.
      label = shown ? Title(form, CFinaliseGSTForm::kSecondLabel) : "";
      enabledAtStart = Enabled(form, CFinaliseGSTForm::kSecond);
      Click(form, CFinaliseGSTForm::kFinalise);
      EXPECT_EQ(Title(form, CFinaliseGSTForm::kGo), "Finalise");
      // Set outright instead of clicked: choosing Finalise may already have ticked the box from
      // the remembered choice, and a click would then clear it.
      form->SetCheck(CFinaliseGSTForm::kJournal, true);
      form->ItemHit(CFinaliseGSTForm::kJournal);
      enabledWithJournal = Enabled(form, CFinaliseGSTForm::kSecond);
      form->DoCommand(kItemMessage | CFinaliseGSTForm::kCancel);
    });
    tFinaliseAnswer answer;
    EXPECT_FALSE(RunFinaliseGSTDialog(answer));
    // An empty queue shows that the step was really taken, so the values below come from the form.
    ASSERT_TRUE(loop.steps.empty());
    EXPECT_EQ(go, "Don't Finalise");
    EXPECT_EQ(shown, c.secondShown);
    // The note and the second account exclude each other: exactly one of them is visible in each
    // case.
    EXPECT_EQ(noteShown, !c.secondShown);
    EXPECT_EQ(label, c.secondLabel);
    EXPECT_FALSE(enabledAtStart);
    EXPECT_EQ(enabledWithJournal, c.secondEnabled);
  }
}

TEST_F(FinaliseDialogTest, TheJournalNeedsHoldingAccountsThatExistAsLedgers) {
  struct Case {
    const char* holding;
    bool valid;
  };
  // A plain account is its ledger "code-"; a department that is no ledger, or no account,
  // keeps the button dim.
  const std::vector<Case> cases = {{"3000", true}, {"3000-", true}, {"", false}, {"9999", false},
                                   {"3000-ZZ", false}};
  for (const Case& c : cases) EXPECT_EQ(HoldingAccountExists(c.holding), c.valid) << c.holding;

  // Two tiers in Quebec enable the second account, which is what makes Go stay dim when only the
  // first is filled in.
  gDocCountrySettings->letter = 'C';
  StdToP("QC", gDocCountrySettings->subLocale);
  gDocCountrySettings->twoTierTax = true;
  std::vector<bool> goEnabled;
  std::string holdingName;
  loop.steps.push_back([&] {
    CFinaliseGSTForm* form = Window();
    ASSERT_NE(form, nullptr);
    goEnabled.push_back(Enabled(form, CFinaliseGSTForm::kGo));  // not finalising: valid
    Click(form, CFinaliseGSTForm::kFinalise);
    form->SetCheck(CFinaliseGSTForm::kJournal, true);
    form->ItemHit(CFinaliseGSTForm::kJournal);
    goEnabled.push_back(Enabled(form, CFinaliseGSTForm::kGo));  // no holding accounts yet
    EXPECT_TRUE(TypeCode(form, CFinaliseGSTForm::kHolding, "3000"));
    holdingName = form->GetFieldString(CFinaliseGSTForm::kHoldingName);
    goEnabled.push_back(Enabled(form, CFinaliseGSTForm::kGo));  // the second is missing
    EXPECT_TRUE(TypeCode(form, CFinaliseGSTForm::kSecond, "6300"));
    goEnabled.push_back(Enabled(form, CFinaliseGSTForm::kGo));
    form->DoCommand(kItemMessage | CFinaliseGSTForm::kGo);
  });
  tFinaliseAnswer answer;
  // Starts from false so that finding it true afterwards proves the accepted dialog stored it.
  SetTransOption(tTransSettingId::kTaxFinaliseJournal, false);
  EXPECT_TRUE(RunFinaliseGSTDialog(answer));
  ASSERT_TRUE(loop.steps.empty());
  EXPECT_EQ(goEnabled, (std::vector<bool>{true, false, false, true}));
  EXPECT_NE(holdingName.find("Owner's Capital"), std::string::npos) << holdingName;
  EXPECT_TRUE(answer.finalise);
  EXPECT_TRUE(answer.journal);
  EXPECT_FALSE(answer.printGuide);
  // Remembered for the finalise and the next dialog.
  EXPECT_EQ(Setting(268), "3000");
  EXPECT_EQ(Setting(1358), "6300");
  EXPECT_TRUE(TransOption(tTransSettingId::kTaxFinaliseJournal));

  // The next dialog starts from them: finalising takes the remembered journal choice.
  bool journalTaken = false;
  std::string holdingShown;
  loop.steps.push_back([&] {
    CFinaliseGSTForm* form = Window();
    ASSERT_NE(form, nullptr);
    holdingShown = form->GetFieldString(CFinaliseGSTForm::kHolding);
    Click(form, CFinaliseGSTForm::kFinalise);
    journalTaken = form->IsSet(CFinaliseGSTForm::kJournal);
    // Going back to Don't Finalise after the journal was ticked checks that the tick does not leak
    // into the answer.
    Click(form, CFinaliseGSTForm::kDontFinalise);
    form->DoCommand(kItemMessage | CFinaliseGSTForm::kGo);
  });
  // The answer still holds true for both finalise and journal from the first run, so the false
  // values below must have been written by this one. Accepting returns true even when nothing is
  // to be finalised.
  EXPECT_TRUE(RunFinaliseGSTDialog(answer));
  EXPECT_TRUE(journalTaken);
  EXPECT_EQ(holdingShown, "3000");
  EXPECT_FALSE(answer.finalise) << "the default button of Don't Finalise finalises nothing";
  EXPECT_FALSE(answer.journal);
}

}  // namespace
}  // namespace qs_test
