// The entry window's Apply Rule with the rules the program installs: a payment typed with a
// description that a rule matches takes the rule's lines; a skip rule beeps and changes
// nothing.
#include <gtest/gtest.h>

#include <string>

#include "foundation/text/pstring.h"
#include "framework/forms/tooltip.h"
#include "model/business/servicerecords.h"
#include "model/transactions/detail.h"
#include "model/records/subfile.h"
#include "platform/alert.h"
#include "posting/addrecord.h"
#include "receivables/autosplit.h"
#include "receivables/receivables.h"
#include "receivables/splitwindows.h"
#include "support/fieldlengths.h"
#include "transactions/entry/trnentryhooks.h"
#include "transactions/entry/trnform_open_fixture.h"
#include "transactions/transactions.h"

namespace qs_test {
namespace {

constexpr int32_t kApplyRuleCommand = 3077;

class AutoSplitEntryTest : public TrnFormOpenTest {
 protected:
  void SetUp() override {
    TrnFormOpenTest::SetUp();
    savedHooks = gTrnEntryHooks;
    savedType = CTransaction::defaultNewType;
    InstallTransactionEntry();
    InstallReceivablesHooks();
    ForgetAutoSplitCaches();
  }
  void TearDown() override {
    Close();
    ForgetAutoSplitCaches();
    gTrnEntryHooks = savedHooks;
    CTransaction::defaultNewType = savedType;
    TrnFormOpenTest::TearDown();
  }
  static void AddRule(const char* match, int32_t flags, double percent) {
    AddRecord<CSplit>(kAutoSplitFile, [&](CSplit& rule) {
      Str255 text;
      StdToP(match, text);
      rule.WSplitMatch(text);
      rule.SetFlags(-1, flags);
      rule.WSplitPercent(percent);
      StdToP("6000", text);
      rule.WSplitAcct1(text);
      StdToP("6100", text);
      rule.WSplitAcct2(text);
    });
  }
  std::string Line(int32_t n, double* gross) {
    auto* line = dynamic_cast<CDetail*>(form->details->NthRecord(n));
    if (!line) return "-";
    Str255 code;
    line->RAccount(code);
    *gross = line->RGross();
    return PToStd(code).substr(0, 4);
  }

  TrnEntryHooks savedHooks;
  uint16_t savedType = 0;
};

TEST_F(AutoSplitEntryTest, ApplyRuleSplitsTheAmountByTheMatchingRule) {
  AddRule("POWER", 0, 60);
  AddRule("DONATION", CSplit::kSkip, 100);
  ASSERT_NE(OpenNew("CP"), nullptr);
  form->SetFloat(trnitem::kGross, 300);
  form->SetFieldString(trnitem::kDescription, "Power bill");
  form->DoCommand(kApplyRuleCommand);
  ASSERT_GE(form->details->GetNumItems(), 2);
  double gross = 0;
  EXPECT_EQ(Line(1, &gross), "6000");
  EXPECT_DOUBLE_EQ(gross, 180);
  EXPECT_EQ(Line(2, &gross), "6100");
  EXPECT_DOUBLE_EQ(gross, 120);

  // A rule that skips its lines is found but not applied: a beep, the lines as they were.
  form->SetFieldString(trnitem::kDescription, "Donation");
  const int beeps = platform::HeadlessAlerts::Instance().BeepCount();
  form->DoCommand(kApplyRuleCommand);
  EXPECT_EQ(platform::HeadlessAlerts::Instance().BeepCount(), beeps + 1);
  EXPECT_EQ(Line(1, &gross), "6000");
  EXPECT_DOUBLE_EQ(gross, 180);

  form->SetFieldString(trnitem::kDescription, "Groceries");
  form->DoCommand(kApplyRuleCommand);
  EXPECT_EQ(gToolTipText, "No matching auto-allocation rule was found.");
}

// A rule prepared from a statement line and handed to the rule window: the window shows it,
// says when it may be accepted, and OK writes it with the fields the window does not show.
TEST_F(AutoSplitEntryTest, TheRuleWindowTakesAHandedOverRuleAndWritesItWhole) {
  auto* prepared = new CSplit;
  prepared->IRecord(nullptr);
  prepared->New();
  Str255 text;
  StdToP("FROM LINE", text);
  prepared->WSplitMatch(text);
  prepared->SetFlags(-1, CSplit::kContains | CSplit::kReceiveFromName);
  prepared->WSplitPercent(33.333);
  StdToP("6000", text);
  prepared->WSplitAcct1(text);
  StdToP("ACME", text);
  prepared->WNameCode(text);
  prepared->WPriority(7);
  CSplitForm::HandOverRule(*prepared);
  prepared->Dispose();

  auto* window = new CSplitForm;
  ASSERT_TRUE(window->IForm(CSplitForm::kForm, nullptr, nullptr));
  EXPECT_EQ(window->GetFieldString(CSplitForm::kMatchItem), "FROM LINE");
  qs_test::ExpectBoundLengthsFollowTheSchema(*window,
                                             {{CSplitForm::kMatchItem, kAutoSplitFile, "MatchFunction"},
                                              {CSplitForm::kAccount1Item, kAutoSplitFile, "SplitAcct1"},
                                              {CSplitForm::kAccount2Item, kAutoSplitFile, "SplitAcct2"}},
                                             "split rule");
  EXPECT_EQ(window->SelectedMenuItem(CSplitForm::kModeItem), CSplitForm::kContains);
  EXPECT_NEAR(window->GetFloat(CSplitForm::kPercentItem), 33.333, 1e-9);
  // A third leaves a rest, which needs its account.
  EXPECT_FALSE(window->valid);
  window->SetFieldString(CSplitForm::kAccount2Item, "6100");
  window->ItemHit(CSplitForm::kAccount2Item);
  EXPECT_TRUE(window->valid);
  // Skipping disables the shares and the accounts.
  window->SetCheck(CSplitForm::kSkipItem, true);
  window->ItemHit(CSplitForm::kSkipItem);
  EXPECT_FALSE(window->GetPane(CSplitForm::kPercentItem)->IsEnabled());
  EXPECT_FALSE(window->GetPane(CSplitForm::kAccount1Item)->IsEnabled());
  window->SetCheck(CSplitForm::kSkipItem, false);
  window->ItemHit(CSplitForm::kSkipItem);
  window->ItemHit(CSplitForm::kOKItem);

  CSelection* rules = CSelection::New(kAutoSplitFile, "");
  rules->AllRecords();
  ASSERT_EQ(rules->RecordsInSelection(), 1);
  auto* rule = new CSplit;
  rule->IRecord(rules);
  rules->FirstRecord();
  rule->Read();
  rule->RSplitMatch(text);
  EXPECT_EQ(PToStd(text), "FROM LINE");
  EXPECT_EQ(rule->RFlags(), CSplit::kContains | CSplit::kReceiveFromName);
  EXPECT_NEAR(rule->RSplitPercent(), 33.333, 1e-9);  // not cut to the cent
  rule->RSplitAcct2(text);
  EXPECT_EQ(PToStd(text), "6100");
  rule->RNameCode(text);
  EXPECT_EQ(PToStd(text), "ACME");
  EXPECT_EQ(rule->RPriority(), 7);
  rule->Dispose();
  rules->Dispose();
}

}  // namespace
}  // namespace qs_test
