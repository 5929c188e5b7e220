// The code checks over the sample company with a few records of their own: a field typed
// into and left, the choice list each check opens (looked at and acted on as a user would),
// and what the field and the check's answer are afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/document/docpreferences.h"
#include "foundation/core/alerts.h"
#include "framework/forms/rform.h"
#include "lists/checks/checks_fixture.h"
#include "lists/choice/chooserecs.h"
#include "model/business/names.h"

namespace codechecks_test {

using qs_test::ChecksFixture;
using qs_test::ListSeen;

// A name form that makes the record proposed to it, as the names subsystem's will.
class MadeNameForm : public CRForm {
 public:
  bool IForm(int16_t, CObject* data, CBureaucrat* caller) override { return CRForm::IForm(12888, data, caller); }
  void After() override {
    record->NewKeepingImage();
    record->Stash(CName::kCode, gNewestName);
    record->SetShort(CName::kKind, CName::kClone);
    record->Write();
    CSelection* made = CSelection::New(kNameFile, "made");
    Str255 code;
    StdToP(PToStd(gNewestName), code);
    made->Search(kSearchNew, CName::kCode, kRelEqual, static_cast<unsigned char*>(code));
    gLastSlot = made->RecordsInSelection() == 1 ? made->SlotFromIndex(0) : -1;
    made->Dispose();
    CRForm::After();
  }
};

using CodeChecks = ChecksFixture;

TEST_F(CodeChecks, AnEmptyAccountFieldIsAcceptedWhenClickedOutAndListsEveryAccountWhenTabbedOut) {
  Type("");
  EXPECT_TRUE(CheckAccount(field, 0, 1, kNoToolbarTab));
  EXPECT_TRUE(lists.empty());

  gTabbed = true;
  WhenList([](CChooseRecs* list) { Choose(list, "6000"); });
  EXPECT_TRUE(CheckAccount(field, 0, 1, kNoToolbarTab));
  EXPECT_FALSE(gTabbed);
  ASSERT_EQ(lists.size(), 1u);
  EXPECT_EQ(lists[0].form, CEscapeList::kForm);  // documents of type 4 have no chooser
  // Every account but the hidden one, none highlighted, so nothing to accept yet.
  CSelection* all = CSelection::New(kAccountFile, "all");
  all->AllRecords();
  EXPECT_EQ(lists[0].codes.size(), size_t(all->RecordsInSelection() - 1));
  all->Dispose();
  EXPECT_EQ(std::count(lists[0].codes.begin(), lists[0].codes.end(), "~9000"), 0);
  EXPECT_TRUE(lists[0].highlighted.empty());
  EXPECT_FALSE(lists[0].acceptEnabled);
  EXPECT_FALSE(lists[0].toolbar);
  EXPECT_EQ(Text(), "6000");
}

TEST_F(CodeChecks, AccountCodesFillAtOnceOrOpenTheListWithTheirPrefixHighlighted) {
  struct Case {
    const char* typed;
    bool listOpens;
    const char* highlighted;  // in the list, when it opens
    const char* filled;
  } cases[] = {
      {"4000", false, "", "4000"},    // a code typed in full
      {"420@", false, "", "4200"},    // a wildcard that one account answers
      {"~9000", false, "", "~9000"},  // typed exactly, a hidden code is still the code
      {"42", true, "4200", "4200"},   // no such code: every account, the first starting so highlighted
      {"4@", true, "4000", "4000"},   // several answer: the list of them
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    lists.clear();
    Type(c.typed);
    if (c.listOpens) WhenList([](CChooseRecs* list) { list->HitDefault(); });
    EXPECT_TRUE(CheckAccount(field, 0, 1, kNoToolbarTab));
    ASSERT_EQ(lists.size(), c.listOpens ? 1u : 0u);
    if (c.listOpens) EXPECT_EQ(lists[0].highlighted, std::vector<std::string>{c.highlighted});
    EXPECT_EQ(Text(), c.filled);
  }
  EXPECT_TRUE(loop.steps.empty());
}

TEST_F(CodeChecks, TheWildcardNarrowsTheListAndACancelledListFailsTheCheckKeepingTheText) {
  Type("4@");
  WhenList(Cancel);
  EXPECT_FALSE(CheckAccount(field, 0, 1, kNoToolbarTab));
  ASSERT_EQ(lists.size(), 1u);
  EXPECT_EQ(lists[0].codes, (std::vector<std::string>{"4000", "4100", "4200"})) << "only the codes starting so";
  EXPECT_EQ(Text(), "4");
  EXPECT_TRUE(field->IsChanged());
}

TEST_F(CodeChecks, AHeaderAccountIsNeverTakenChoosingOneReturnsToTheList) {
  Type("1500");
  WhenList([](CChooseRecs* list) { Choose(list, "1500"); });
  WhenList([](CChooseRecs* list) { Choose(list, "1200"); });
  EXPECT_TRUE(CheckAccount(field, 0, 1, kNoToolbarTab));
  ASSERT_EQ(lists.size(), 2u);
  EXPECT_EQ(Text(), "1200");
}

TEST_F(CodeChecks, AnAccountWithADepartmentGroupCannotBeTakenWhereALedgerIsRequiredWithoutTheChooser) {
  gTabbed = true;
  Type("");
  bool acceptOnGroup = true, acceptOnPlain = false;
  WhenList([&](CChooseRecs* list) {
    Highlight(list, "1510");
    acceptOnGroup = list->GetPane(CChooseRecs::kAcceptItem, 0)->IsEnabled();
    Highlight(list, "1200");
    acceptOnPlain = list->GetPane(CChooseRecs::kAcceptItem, 0)->IsEnabled();
    list->HitDefault();
  });
  EXPECT_TRUE(CheckAccount(field, 1, 0, kNoToolbarTab));
  EXPECT_FALSE(acceptOnGroup);
  EXPECT_TRUE(acceptOnPlain);
  EXPECT_EQ(Text(), "1200");
}

TEST_F(CodeChecks, TypedAccountChecksOfferOnlyAccountsOfTheWantedType) {
  const int16_t ca = int16_t('C' << 8 | 'A');
  Type("1000");  // the bank: a system account, not a current asset
  WhenList([](CChooseRecs* list) { Choose(list, "1200"); });
  Str255 fullName = {};
  short type = 0;
  EXPECT_TRUE(CheckTypeAccount(field, ca, fullName, 0, kNoToolbarTab, &type, nullptr));
  ASSERT_EQ(lists.size(), 1u);
  EXPECT_EQ(lists[0].codes, (std::vector<std::string>{"1200", "1500", "1510"}));
  EXPECT_EQ(Text(), "1200");
  EXPECT_EQ(type, ca);
  EXPECT_FALSE(PToStd(fullName).empty());

  // Any non-system account, or any but a bank too.
  lists.clear();
  Type("1000");
  WhenList(Cancel);
  EXPECT_FALSE(CheckTypeAccount(field, kAnyAccountType, nullptr, 0, kNoToolbarTab, nullptr, nullptr));
  Type("1000");
  EXPECT_TRUE(CheckTypeAccount(field, kAnyOrBankAccountType, nullptr, 0, kNoToolbarTab, nullptr, nullptr));
  ASSERT_EQ(lists.size(), 1u);
  EXPECT_EQ(std::count(lists[0].codes.begin(), lists[0].codes.end(), "1000"), 0);
  EXPECT_EQ(Text(), "1000");
}

TEST_F(CodeChecks, AListNeverOpensUnderAnotherModalWindowTheFieldIsGivenUpInstead) {
  auto* front = new CForm;
  ASSERT_TRUE(front->IForm(12888, nullptr, nullptr));
  gModal = true;
  Type("42");
  EXPECT_TRUE(CheckAccount(field, 0, 1, kNoToolbarTab));
  EXPECT_TRUE(lists.empty());
  EXPECT_EQ(Text(), "");
  EXPECT_FALSE(field->IsChanged());
  Type("Q");
  EXPECT_TRUE(CheckTaxCode(field, 1, 1, 1));
  EXPECT_TRUE(lists.empty()) << "the tax rates listed under another modal window";
  gModal = false;
  front->Dispose();
}

// A field left while an alert is up opens no list over it: the check fails on the text typed.
TEST_F(CodeChecks, NoListOpensWhileAnAlertIsUpAndTheCheckFailsKeepingTheText) {
  // The list awaited: it comes only once the alert is answered.
  WhenList([](CChooseRecs* list) { Choose(list, "E"); });
  ++gAlertIsUp;
  Type("Q");
  EXPECT_FALSE(CheckTaxCode(field, 1, 1, 1));
  EXPECT_EQ(Text(), "Q");
  Type("42");
  EXPECT_FALSE(CheckAccount(field, 0, 1, kNoToolbarTab));
  EXPECT_EQ(Text(), "42");
  --gAlertIsUp;
  EXPECT_TRUE(lists.empty()) << "a list opened over the alert";
  Type("Q");
  EXPECT_TRUE(CheckTaxCode(field, 1, 1, 1));
  EXPECT_EQ(lists.size(), 1u);
  EXPECT_EQ(Text(), "E");
}

// The window of the field is asked to close while its list is up (a script, the window
// manager): it stays, since the check goes on in it once a row is chosen; afterwards it
// closes as ever.
TEST_F(CodeChecks, TheFieldsWindowStaysWhileItsListIsUpAndClosesAfterwards) {
  Type("42");
  bool closed = true;
  WhenList([&](CChooseRecs* list) {
    closed = harness->Close(false);
    Choose(list, "4200");
  });
  DetectDisposal(harness);
  EXPECT_TRUE(CheckAccount(field, 0, 1, kNoToolbarTab));
  EXPECT_FALSE(closed);
  ASSERT_FALSE(Disposed(harness));
  EXPECT_EQ(Text(), "4200");
  EXPECT_TRUE(harness->Close(false));
  EXPECT_TRUE(Disposed(harness));
  harness = nullptr;
}

TEST_F(CodeChecks, NamesOfTheWrongTypeAskToChangeAndEachAnswerDoesWhatItSays) {
  auto& alerts = platform::HeadlessAlerts::Instance();
  Str255 name = {};
  // Show Choices: every supplier.
  Type("ACME");
  alerts.QueueAnswer(2);
  WhenList([](CChooseRecs* list) { Choose(list, "BOLT"); });
  EXPECT_TRUE(CheckName(field, name, 0, 2, 1, nullptr, 0, kNoToolbarTab, nullptr));
  ASSERT_EQ(alerts.Shown().size(), 1u);
  EXPECT_EQ(alerts.Shown()[0].messageText, "ACME is a debtor and I was expecting a creditor.");
  ASSERT_EQ(lists.size(), 1u);
  EXPECT_EQ(lists[0].codes, (std::vector<std::string>{"BOLT", "GEAR", "LAND", "POWR"}));
  EXPECT_EQ(Text(), "BOLT");
  EXPECT_EQ(PToStd(name), "Bolt & Nut Supplies");

  // Try Again: the check fails, the name unchanged.
  Type("ACME");
  alerts.QueueAnswer(1);
  EXPECT_FALSE(CheckName(field, name, 0, 2, 1, nullptr, 0, kNoToolbarTab, nullptr));
  EXPECT_EQ(Text(), "ACME");

  // Change It: ACME is a creditor as well from now on, and is taken.
  Type("ACME");
  alerts.QueueAnswer(0);
  EXPECT_TRUE(CheckName(field, name, 0, 2, 1, nullptr, 0, kNoToolbarTab, nullptr));
  EXPECT_EQ(Text(), "ACME");
  CSelection* acme = CSelection::New(kNameFile, "acme");
  Str255 code;
  StdToP("ACME", code);
  acme->Search(kSearchNew, CName::kCode, kRelEqual, static_cast<unsigned char*>(code));
  ASSERT_EQ(acme->RecordsInSelection(), 1);
  auto* record = new CName;
  record->IRecord(acme);
  acme->SeekToIndex(0);
  record->Read();
  EXPECT_EQ(record->RCustType(), 2);
  EXPECT_EQ(record->RSuppType(), 2);
  record->Dispose();
  acme->Dispose();

  // Without the right to add or change names nobody asks.
  const size_t asked = alerts.Shown().size();
  Type("CORA");
  WhenList(Cancel);
  EXPECT_FALSE(CheckName(field, name, 0, 2, 0, nullptr, 0, kNoToolbarTab, nullptr));
  EXPECT_EQ(alerts.Shown().size(), asked);
}

TEST_F(CodeChecks, ASundryMasterChosenMakesANewNameThroughTheNameForm) {
  ASSERT_TRUE(RegisterClassMaker(4, [] { return static_cast<CObject*>(new MadeNameForm); }));
  Type("SUND");
  loop.steps.push_back([] {
    auto* form = dynamic_cast<MadeNameForm*>(ModalStackForm(0));
    ASSERT_NE(form, nullptr) << "the name form did not open";
    EXPECT_TRUE(gOTFName);
    form->changed = 1;  // the user filled it in
    form->CForm::HitDefault();
  });
  EXPECT_TRUE(CheckName(field, nullptr, 2, 0, 1, nullptr, 0, kNoToolbarTab, nullptr));
  EXPECT_TRUE(loop.steps.empty()) << "the name form did not run";
  const std::string clone = Text();
  EXPECT_NE(clone, "SUND");
  EXPECT_EQ(clone.rfind("SUND", 0), 0u) << clone << " is not derived from the master's code";
  EXPECT_FALSE(gOTFName);
  // The clone is an ordinary name of the books now.
  Type(clone);
  EXPECT_TRUE(CheckName(field, nullptr, 2, 0, 0, nullptr, 0, kNoToolbarTab, nullptr));
  EXPECT_TRUE(lists.empty());
}

TEST_F(CodeChecks, AHeadOfficeWithoutBranchesIsTakenUnderSundryPatterns) {
  Type("SOLO.");
  EXPECT_TRUE(CheckName(field, nullptr, -2, 0, 0, nullptr, 0, kNoToolbarTab, nullptr));
  EXPECT_EQ(Text(), "SOLO.");
  EXPECT_TRUE(lists.empty());
}

TEST_F(CodeChecks, NameTypesAreNamedWithTheirJoiner) {
  struct Case {
    short cust, supp;
    const char* joiner;
    const char* named;
  } cases[] = {
      {2, 0, " and ", "debtor"},           {1, 0, " and ", "customer"},       {0, 2, " or ", "creditor"},
      {0, 1, " or ", "supplier"},          {2, 1, " and ", "debtor and supplier"},
      {1, 2, " or ", "customer or creditor"}, {0, 0, " and ", "<other>"},
  };
  for (const Case& c : cases) {
    Str255 joiner, out;
    StdToP(c.joiner, joiner);
    GetNameTypeStr(c.cust, c.supp, joiner, out);
    EXPECT_EQ(PToStd(out), c.named) << c.cust << "/" << c.supp;
  }
}

TEST_F(CodeChecks, ACompletedJobAsksAndTheJobListNeverShowsCompletedJobs) {
  auto& alerts = platform::HeadlessAlerts::Instance();
  Type("J2");
  alerts.QueueAnswer(0);  // Use Job
  EXPECT_TRUE(CheckJob(field, 0, kNoToolbarTab));
  EXPECT_EQ(Text(), "J2");
  ASSERT_EQ(alerts.Shown().size(), 1u);
  EXPECT_EQ(alerts.Shown()[0].messageText, "Job is marked as Completed. Do you really want to use it?");

  Type("J2");
  alerts.QueueAnswer(1);  // Don't Use Job
  WhenList([](CChooseRecs* list) { Choose(list, "J1"); });
  EXPECT_TRUE(CheckJob(field, 0, kNoToolbarTab));
  ASSERT_EQ(lists.size(), 1u);
  EXPECT_EQ(lists[0].codes, std::vector<std::string>{"J1"});
  EXPECT_EQ(Text(), "J1");
}

TEST_F(CodeChecks, TaxCodesQuickAcceptWhatTheTableKnowsAndOtherwiseTakeTheStoredCode) {
  Type("g");
  EXPECT_TRUE(CheckTaxCode(field, 1, 1, 1));
  EXPECT_EQ(Text(), "g") << "quick acceptance fills nothing";
  EXPECT_TRUE(CheckTaxCode(field, 1, 1, 0));
  EXPECT_EQ(Text(), "g") << "the same code but for letter case is left as typed";
  Type("Z@");
  EXPECT_TRUE(CheckTaxCode(field, 1, 1, 0));
  EXPECT_EQ(Text(), "Z");
  EXPECT_TRUE(lists.empty());
  // An unknown code lists every rate, without a toolbar's saved filters narrowing them.
  Type("Q");
  WhenList([](CChooseRecs* list) { Choose(list, "E"); });
  EXPECT_TRUE(CheckTaxCode(field, 1, 1, 0));
  ASSERT_EQ(lists.size(), 1u);
  EXPECT_GE(lists[0].codes.size(), 3u);
  EXPECT_EQ(Text(), "E");
}

TEST_F(CodeChecks, ProductsOfferNewOnlyWhenTheirFormCanBeMade) {
  for (bool maker : {false, true}) {
    SCOPED_TRACE(maker);
    if (maker) ASSERT_TRUE(RegisterClassMaker(9, [] { return static_cast<CObject*>(new MadeNameForm); }));
    lists.clear();
    Type("ZZ");
    WhenList(Cancel);
    EXPECT_FALSE(CheckProduct(field, 1, 0, kNoToolbarTab));
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(lists[0].newShown, maker);
    EXPECT_EQ(lists[0].codes.size(), 4u);
  }
}

TEST_F(CodeChecks, TheSecurityFilterHasAStarForEachLevelBelowFive) {
  struct Case {
    int16_t level;
    const char* filter;
  } cases[] = {{0, "s=*****"}, {2, "s=***"}, {4, "s=*"}, {5, "s="}, {9, "s="}};
  for (const Case& c : cases) {
    SetLoggedInUserSecurityLevel(c.level);
    EXPECT_STREQ(GetUserSecFilterStr(), c.filter) << c.level;
  }
  SetLoggedInUserSecurityLevel(5);
  EXPECT_FALSE(CheckDept(nullptr, nullptr, 0));
}

TEST_F(CodeChecks, ThePreferencesWorkInProgressAccountMustBeACurrentAsset) {
  InstallCodeChecks();
  auto* prefs = new CXPreferences;
  ASSERT_TRUE(prefs->IForm(CXPreferences::kForm, nullptr, nullptr));
  auto* wip = dynamic_cast<CXEditText*>(prefs->GetPane(165, kItemEditText));
  ASSERT_NE(wip, nullptr);
  auto type = [&](const char* text) {
    Str255 value;
    StdToP(text, value);
    wip->SetTextString(value);
  };
  type("1200");
  EXPECT_TRUE(prefs->ExitTextField(165));
  EXPECT_TRUE(lists.empty());
  type("1000");  // the bank
  WhenList([](CChooseRecs* list) { Choose(list, "1200"); });
  EXPECT_TRUE(prefs->ExitTextField(165));
  ASSERT_EQ(lists.size(), 1u);
  EXPECT_EQ(lists[0].codes, (std::vector<std::string>{"1200", "1500", "1510"}));
  type("6000");
  WhenList(Cancel);
  EXPECT_FALSE(prefs->ExitTextField(165)) << "the focus stays in the field";
  prefs->Dispose();
  gDocPrefsAccountHooks = {};
}

}  // namespace codechecks_test
