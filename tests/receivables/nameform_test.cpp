// The names window opened headless over a real document: its template's layout on every
// tab, the people list made from the two contact blocks and the Contacts children and
// written back, the type boxes a balance or an unpaid invoice holds, the template and code
// refusals, the terms pop-ups both ways, and a new code carried into transactions and
// auto-allocation rules in the one transaction of the save, which a failure takes back whole.
#include <gtest/gtest.h>
#include "support/fieldlengths.h"

#include <filesystem>
#include <string>
#include <vector>

#include "database/tablefile.h"
#include "platform/files.h"
#include "foundation/text/pstring.h"
#include "framework/forms/formtemplate.h"
#include "framework/forms/formtemplatelayout.h"
#include "framework/forms/xedittext.h"
#include "framework/views/window.h"
#include "platform/nativeview.h"
#include "lists/checks/codechecks.h"
#include "model/business/jobs.h"
#include "model/business/names.h"
#include "model/business/servicerecords.h"
#include "model/ledgers/currency.h"
#include "model/records/record.h"
#include "platform/alert.h"
#include "posting/addrecord.h"
#include "posting/bookgenerator.h"
#include "posting/oracles.h"
#include "platform/events.h"
#include "lists/grid/adhoctext.h"
#include "receivables/names/contacteditlist.h"
#include "receivables/names/nameform.h"
#include "transactions/list/transforms_fixture.h"

namespace qs_test {
namespace {

// Opens the names window on stored names or on a new one, works its fields and buttons as a user
// would, and reads the outcome back from the tables. A usual test makes records with Name and
// Child, calls Open, changes the form through Type and Click, saves with OK and compares stored
// values with Field, Children or a Walk. A successful save disposes of the form, which Gone
// detects; a refused one leaves it open. The two counters here serve a store hook that refuses one
// numbered store, to show that a failed save undoes what it wrote.
int gNameStores = 0, gNameFailAt = 0;
constexpr int16_t kMemoTextField = 9;

class NameFormTest : public TransFormsTest {
 protected:
  // The window goes first, while its document is still open; the globals after it outlive a test
  // and would carry a fault hook, a tab or a code into the next.
  void TearDown() override {
    CloseForm();
    gRecordStoreFault = nullptr;
    gNameFormTab = CNameForm::kDetailsTab;
    gNewestName[0] = 0;
    platform::HeadlessAlerts::Instance().Reset();
    TransFormsTest::TearDown();
  }

  // Makes a name whose text is its code, an ordinary customer unless fill changes that; fill runs
  // last and so overrides the defaults. Returns the sequence number, which Child and Children take
  // as the parent.
  static uint32_t Name(const std::string& code, const std::function<void(CName&)>& fill = nullptr) {
    return AddRecord<CName>(kNameFile, [&](CName& name) {
      Str255 text;
      StdToP(code, text);
      name.WCode(text);
      name.WName(text);
      name.WKind(CName::kOrdinary);
      name.WCustType(2);
      if (fill) fill(name);
    });
  }
  static void Child(uint32_t parent, int16_t order, const std::string& contact) {
    AddRecord<CPerson>(kContactsFile, [&](CPerson& person) {
      person.SetLong(CPerson::kParentSeq, int32_t(parent));
      person.SetShort(CPerson::kOrder, order);
      person.SetText(CPerson::kContact, std::string_view(contact));
    });
  }
  // Counts stored contact records, not the people in the two blocks of the name itself: three
  // people give 1.
  static int32_t Children(uint32_t parent) {
    CSelection* people = CSelection::New(kContactsFile, "");
    people->Search(kSearchNew, CPerson::kParentSeq, kRelEqual, int32_t(parent));
    const int32_t count = people->RecordsInSelection();
    people->Dispose();
    return count;
  }
  // Reads from the table and not from the window. An unknown code also gives an empty string, so
  // an empty result does not prove that the name exists.
  static std::string Field(const std::string& code, int16_t field) {
    std::string value;
    Walk<CName>(kNameFile, [&](CName& name, CSelection&) {
      Str255 text;
      name.RCode(text);
      if (PToStd(text) != code) return;
      name.Fetch(field, text);
      value = PToStd(text);
    });
    return value;
  }

  // The window on the name with the code, or on a new name for an empty code.
  CNameForm* Open(const std::string& code) {
    CloseForm();
    CSelection* names = CSelection::New(kNameFile, "names window");
    if (code.empty()) {
      names->ClearSelection();
    } else {
      Str255 text;
      StdToP(code, text);
      names->Search(kSearchNew, CName::kCode, kRelEqual, text);
      names->FirstRecord();
    }
    form = new CNameForm;
    // Watching starts before IForm, and a form that fails to open is forgotten again, so null is
    // the sign of failure for the caller.
    DetectDisposal(form);
    if (!form->IForm(CNameForm::kForm, names, nullptr)) {
      ForgetDisposal(form);
      form = nullptr;
    }
    return form;
  }
  void CloseForm() {
    // A saved form has already disposed of itself; a second Dispose would use a freed object.
    if (form && !Disposed(form)) form->Dispose();
    if (form) ForgetDisposal(form);
    form = nullptr;
  }
  bool Gone() const { return Disposed(form); }
  // Setting the text by program is not typing, so the field is marked changed and the form told of
  // the hit, in that order.
  void Type(int16_t item, const std::string& text) {
    form->SetFieldString(item, text);
    if (auto* field = dynamic_cast<CXEditText*>(form->GetPane(item))) field->SetChanged(true);
    form->ItemHit(item);
  }
  void Click(int16_t box) {
    form->SetCheck(box, !form->IsSet(box));
    form->ItemHit(box);
  }
  void OK() { form->ItemHit(CNameForm::kOK); }
  // Joins message and detail with a bar, so a test can search both or cut at the bar for the
  // message alone.
  static std::vector<std::string> Alerts() {
    std::vector<std::string> texts;
    for (const auto& alert : platform::HeadlessAlerts::Instance().Shown())
      texts.push_back(alert.messageText + "|" + alert.informativeText);
    return texts;
  }

  // Keeps its address after the form disposes of itself, for Gone and CloseForm to ask about; it
  // must not be dereferenced once Gone is true.
  CNameForm* form = nullptr;
};

TEST_F(NameFormTest, TheFieldsTakeTheLengthsTheNameKeeps) {
  ASSERT_NE(Open(""), nullptr);
  // The count returned must reach 30, or a check that compared very few fields would pass.
  EXPECT_GE(qs_test::ExpectEditLengthsFollowTheSchema(*form, CNameForm::kForm, kNameFile, "name"), 30);
}

TEST_F(NameFormTest, TheTemplateLaysOutOnEveryTab) {
  const BuiltInFormTemplate* entry = FindFormTemplateIn(kBuiltInFormTemplates, CNameForm::kForm);
  ASSERT_NE(entry, nullptr);
  FormTemplate formTemplate{};
  ASSERT_TRUE(ReadFormTemplate(entry->bytes, entry->length, &formTemplate));
  EXPECT_EQ(CheckFormLayout(TemplateLayout(formTemplate)), std::vector<std::string>{});
  EXPECT_LE(formTemplate.header.rect.right, 1280);
  EXPECT_LE(formTemplate.header.rect.bottom, 800 - 60);
  Name("LAYOUT");
  ASSERT_NE(Open("LAYOUT"), nullptr);
  std::filesystem::create_directories(QS_TEST_OUTPUT_DIR);
  // The built layout is read after each switch, since showing a tab changes which panes are
  // visible; tabs count from 1.
  for (int16_t tab = 1; tab <= CNameForm::kTabCount; ++tab) {
    form->ShowTab(tab);
    EXPECT_EQ(CheckFormLayout(BuiltFormLayout(*form, formTemplate)), std::vector<std::string>{}) << "tab " << tab;
    const std::string png = std::string(QS_TEST_OUTPUT_DIR) + "/names-19833-tab" + std::to_string(tab) + ".png";
    EXPECT_TRUE(form->window->GetNativeWindow()->WritePNG(png)) << png;
  }
}

TEST_F(NameFormTest, ARememberedTabOutsideOneToSixOpensTheFirst) {
  Name("TABS");
  // 0 and 7 lie just outside the range, -3 well below it, and 4 is a valid tab that must be kept.
  // The value is set before Open, as the window takes its first tab from it.
  for (int16_t remembered : {0, 4, 7, -3}) {
    gNameFormTab = remembered;
    ASSERT_NE(Open("TABS"), nullptr);
    EXPECT_EQ(form->Tab(), remembered == 4 ? 4 : 1) << remembered;
  }
}

TEST_F(NameFormTest, TheSecondBlockAloneComesFirstAndIsSavedIntoTheFirstBlock) {
  Name("SECOND", [](CName& name) {
    Str255 contact;
    StdToP("Second Only", contact);
    name.WContact2(contact);
  });
  ASSERT_NE(Open("SECOND"), nullptr);
  // The empty first block does not count as a person, so the second block's contact is number one
  // and the position typed next belongs to it.
  ASSERT_EQ(form->People()->GetNumItems(), 1);
  EXPECT_EQ(form->GetFieldString(CNameForm::kContact), "Second Only");
  Type(CNameForm::kPosition, "Buyer");
  OK();
  EXPECT_TRUE(Gone());
  EXPECT_EQ(Field("SECOND", CName::kContact), "Second Only");
  EXPECT_EQ(Field("SECOND", CName::kPosition), "Buyer");
  EXPECT_EQ(Field("SECOND", CName::kContact2), "");
}

TEST_F(NameFormTest, PeopleSurviveRepeatedSavesWhateverTheBlocksHold) {
  // Empty blocks and three children: the first two children move into the blocks and
  // exactly three people remain, however often the unchanged name is saved.
  const uint32_t three = Name("THREE");
  // The order field decides who moves up: children 1 and 2 fill the two blocks, child 3 remains a
  // child.
  for (int16_t n = 1; n <= 3; ++n) Child(three, n, "Child " + std::to_string(n));
  // A second round catches a save that copies children into the blocks without removing them,
  // which would open with more than three people.
  for (int round = 0; round < 2; ++round) {
    ASSERT_NE(Open("THREE"), nullptr);
    ASSERT_EQ(form->People()->GetNumItems(), 3) << "round " << round;
    Type(CNameForm::kName, "Three People");  // a change, so that the save runs
    OK();
    ASSERT_TRUE(Gone());
  }
  EXPECT_EQ(Field("THREE", CName::kContact), "Child 1");
  EXPECT_EQ(Field("THREE", CName::kContact2), "Child 2");
  EXPECT_EQ(Children(three), 1);
  // A block holding only a memo is a person, and stays one.
  Name("MEMOONLY", [](CName& name) { name.SetText(CName::kMemo, std::string_view("Call after 5")); });
  ASSERT_NE(Open("MEMOONLY"), nullptr);
  EXPECT_EQ(form->People()->GetNumItems(), 1);
  Type(CNameForm::kName, "Memo Only");
  OK();
  EXPECT_EQ(Field("MEMOONLY", CName::kMemo), "Call after 5");
}

TEST_F(NameFormTest, AddedPeopleBeyondTheSecondBecomeChildrenAndAnEmptyOneGoesUnasked) {
  const uint32_t sequence = Name("ADDS");
  ASSERT_NE(Open("ADDS"), nullptr);
  // AddPerson makes the new person current, so each contact typed lands on the person just added.
  for (const char* contact : {"Ann", "Bob", "Cy"}) {
    form->AddPerson();
    Type(CNameForm::kContact, contact);
  }
  form->AddPerson();  // empty: deleted without a question
  form->DeletePerson();
  EXPECT_TRUE(platform::HeadlessAlerts::Instance().Shown().empty());
  EXPECT_EQ(form->People()->GetNumItems(), 3);
  OK();
  ASSERT_TRUE(Gone());
  EXPECT_EQ(Field("ADDS", CName::kContact), "Ann");
  EXPECT_EQ(Field("ADDS", CName::kContact2), "Bob");
  EXPECT_EQ(Children(sequence), 1);
}

TEST_F(NameFormTest, BalancesAndUnpaidInvoicesHoldTheSidesAndTheCurrency) {
  Name("CLEAR");
  Name("CENT", [](CName& name) { name.WDBal60(0.01); });
  Name("DII", [](CName& name) { name.WSuppType(2); });
  Name("CREDIT", [](CName& name) {
    name.WCustType(0);
    name.WSuppType(2);
    name.WCCurrent(-5);
  });
  // No balance is set on this name by hand; the unpaid invoice is what holds its debtor side.
  Make("DII", [](CTransaction* t) { t->SetText(kTransNameCode, std::string_view("DII")); });
  // True means that the side may be removed, or the currency changed. CREDIT owes nothing as a
  // debtor, so that side is free, while its -5 holds the other two.
  struct Row {
    const char* code;
    bool debtorSide, creditorSide, currency;
  };
  for (const Row& row : {Row{"CLEAR", true, true, true}, Row{"CENT", false, true, false},
                         Row{"DII", false, true, false}, Row{"CREDIT", true, false, false}}) {
    bool checked = false;
    Walk<CName>(kNameFile, [&](CName& name, CSelection&) {
      Str255 code;
      name.RCode(code);
      if (PToStd(code) != row.code) return;
      // Shows that the name was found; without it a missing name would skip the comparisons
      // unnoticed.
      checked = true;
      EXPECT_EQ(CanRemoveName(name, 'D'), row.debtorSide) << row.code;
      EXPECT_EQ(CanRemoveName(name, 'C'), row.creditorSide) << row.code;
      EXPECT_EQ(CanChangeCurrency(name), row.currency) << row.code;
    });
    EXPECT_TRUE(checked) << row.code;
  }
  // In the window: Debtor and Customer stay ticked and fixed, Other is out of reach.
  ASSERT_NE(Open("DII"), nullptr);
  EXPECT_TRUE(form->IsSet(CNameForm::kDebtor));
  EXPECT_FALSE(form->GetPane(CNameForm::kDebtor)->IsEnabled());
  EXPECT_FALSE(form->GetPane(CNameForm::kCustomer)->IsEnabled());
  EXPECT_FALSE(form->GetPane(CNameForm::kOther)->IsEnabled());
  EXPECT_TRUE(form->GetPane(CNameForm::kCreditor)->IsEnabled());
  ASSERT_NE(Open("CLEAR"), nullptr);
  EXPECT_TRUE(form->GetPane(CNameForm::kDebtor)->IsEnabled());
  EXPECT_TRUE(form->GetPane(CNameForm::kOther)->IsEnabled());
  // Ticking Other clears both, as a name cannot be Other and a debtor together.
  Click(CNameForm::kOther);
  EXPECT_FALSE(form->IsSet(CNameForm::kDebtor));
  EXPECT_FALSE(form->IsSet(CNameForm::kCustomer));
}

TEST_F(NameFormTest, TheTemplateBoxAndTheCodeRefusals) {
  Name("TAKEN");
  Name("HEAD.");
  struct Row {
    const char* typed;
    bool ticked;
    const char* code;
    const char* alert;
  };
  // AB12 loses its digits and becomes the template AB. 123 would have nothing left without digits
  // and so is refused like an empty code, and the box springs back.
  for (const Row& row : {Row{"AB12", true, "AB", ""}, Row{"123", false, "123", "Bad template code"},
                         Row{"", false, "", "Bad template code"}}) {
    platform::HeadlessAlerts::Instance().Reset();
    ASSERT_NE(Open(""), nullptr);
    Type(CNameForm::kCode, row.typed);
    Click(CNameForm::kTemplate);
    EXPECT_EQ(form->IsSet(CNameForm::kTemplate), row.ticked) << row.typed;
    EXPECT_EQ(form->GetFieldString(CNameForm::kCode), row.code) << row.typed;
    const auto alerts = Alerts();
    // Cuts the alert at the bar Alerts put in, leaving the message; no alert compares as an empty
    // text.
    EXPECT_EQ(alerts.empty() ? "" : alerts.front().substr(0, alerts.front().find('|')), row.alert) << row.typed;
  }
  // Leaving the code field on a code another name has keeps the focus there.
  ASSERT_NE(Open(""), nullptr);
  platform::HeadlessAlerts::Instance().Reset();
  Type(CNameForm::kCode, "TAKEN");
  EXPECT_FALSE(form->ExitTextField(CNameForm::kCode));
  ASSERT_EQ(Alerts().size(), 1u);
  EXPECT_NE(Alerts()[0].find("The code \u201cTAKEN\u201d is already used."), std::string::npos);
  EXPECT_FALSE(form->GetPane(CNameForm::kOK)->IsEnabled());
  // Head office and branch tips inform and let the code stand.
  struct Tip {
    const char* code;
    const char* tip;
  };
  for (const Tip& tip :
       {Tip{"NEW.", "'NEW.' will be considered a Head Office code. Branch codes should begin with 'NEW.'."},
        Tip{"HEAD.B1", "'HEAD.B1' will be considered a branch office of 'HEAD.'. If this"},
        Tip{"NONE.B1", "'NONE.B1' will be considered a branch office of 'NONE.', but NONE. does not exist."}}) {
    // Emptied so that a tip from the previous code cannot satisfy this comparison.
    gNameFormLastTip.clear();
    Type(CNameForm::kCode, tip.code);
    EXPECT_TRUE(form->ExitTextField(CNameForm::kCode)) << tip.code;
    // Compares as many characters as the expected text has, which lets it give just the start of a
    // longer tip.
    EXPECT_EQ(gNameFormLastTip.substr(0, std::string(tip.tip).size()), tip.tip) << tip.code;
  }
}

// A new name shows the base currency and the first control accounts of that currency on
// its terms tab and is stored with them: a debtor saved with no receivables account could
// not be posted to. An existing name keeps the accounts it has.
TEST_F(NameFormTest, ANewNameTakesTheBaseCurrencyAndItsControlAccounts) {
  const uint16_t AR = TwoLetterCode("AR"), AP = TwoLetterCode("AP");
  // The receivables accounts go in with the higher code first, so expecting 1100 below tells code
  // order apart from order of entry.
  AddAccount("1150", TwoLetterCode("CA"), AR, "", nullptr);
  AddAccount("1100", TwoLetterCode("CA"), AR, "", nullptr);
  AddAccount("2100", TwoLetterCode("CL"), AP, "", nullptr);
  AddAccount("2150", TwoLetterCode("CL"), AP, "", nullptr);
  StdToP("NEWCO", gNewestName);
  gOTFName = true;
  // The customer type sits in the high byte and the supplier type in the low one: 2 * 256 + 2 asks
  // for both, 2 * 256 + 0 in a later test for a debtor alone.
  gNewNameTypes = 2 * 256 + 2;
  ASSERT_NE(Open(""), nullptr);
  gOTFName = false;
  gNewNameTypes = 0;
  EXPECT_EQ(form->SelectedMenuItem(CNameForm::kCurrency), 1);
  EXPECT_FALSE(form->SelectedMenuItemStr(CNameForm::kCurrency).empty()) << "a blank currency pop-up";
  form->SelectTab(CNameForm::kTabs, CNameForm::kTermsTab);
  form->ItemHit(CNameForm::kTabs);
  // The currency pop-up can be used just when several currencies are enabled, so the expectation
  // follows that setting.
  EXPECT_EQ(form->GetPane(CNameForm::kCurrency)->IsEnabled(), MultiCurrencyEnabled());
  EXPECT_EQ(form->SelectedMenuItemStr(CNameForm::kRecAccount), "1100");
  EXPECT_EQ(form->SelectedMenuItemStr(CNameForm::kPayAccount), "2100");
  OK();
  ASSERT_TRUE(Gone()) << testing::PrintToString(Alerts());
  EXPECT_EQ(Field("NEWCO", CName::kRecAccount), "1100");
  EXPECT_EQ(Field("NEWCO", CName::kPayAccount), "2100");
  // The base currency is stored as an empty code, though the pop-up shows a text for it.
  EXPECT_EQ(Field("NEWCO", CName::kCurrency), "");

  // Both accounts differ from the defaults 1100 and 2100, so a window that reset them would be
  // noticed.
  Name("KEPT", [](CName& name) {
    Str255 code;
    StdToP("1150", code);
    name.WAccRec(code);
    name.WSuppType(2);
    StdToP("2150", code);
    name.WAccPay(code);
  });
  ASSERT_NE(Open("KEPT"), nullptr);
  EXPECT_EQ(form->SelectedMenuItemStr(CNameForm::kRecAccount), "1150");
  EXPECT_EQ(form->SelectedMenuItemStr(CNameForm::kPayAccount), "2150");
}

TEST_F(NameFormTest, TheTermsPopUpsBothWays) {
  Name("TERMS", [](CName& name) {
    // The sign picks the menu item and the field shows the size: -15 is the 15th day of the month,
    // item 1, and 30 is 30 days following, item 2. The prompt terms have one more item, with 0 as
    // item 1, -10 as item 2 and 10 as item 3.
    name.WDebtorTerms(-15);
    name.WSuppType(2);
    name.WCreditorTerms(30);
    name.WPromptReceiptTerms(-10);
    name.WPromptPaymentTerms(10);
  });
  ASSERT_NE(Open("TERMS"), nullptr);
  EXPECT_EQ(form->SelectedMenuItem(CNameForm::kDebtorTermsMenu), 1);
  EXPECT_EQ(form->GetLong(CNameForm::kDebtorTerms), 15);
  EXPECT_EQ(form->GetFieldString(CNameForm::kDebtorTermsText), "th day of month");
  EXPECT_EQ(form->SelectedMenuItem(CNameForm::kCreditorTermsMenu), 2);
  EXPECT_EQ(form->GetFieldString(CNameForm::kCreditorTermsText), "days following");
  EXPECT_EQ(form->SelectedMenuItem(CNameForm::kCustPromptMenu), 2);
  EXPECT_EQ(form->GetLong(CNameForm::kCustPromptTerms), 10);
  EXPECT_EQ(form->SelectedMenuItem(CNameForm::kSuppPromptMenu), 3);
  // Back the other way: debtor terms 20 days following, no prompt receipt terms.
  form->SelectMenuItem(CNameForm::kDebtorTermsMenu, 2);
  // Selecting by program does not tell the form; the hit does, and lets it apply the new kind of
  // terms before the number is typed.
  form->ItemHit(CNameForm::kDebtorTermsMenu);
  Type(CNameForm::kDebtorTerms, "20");
  form->SelectMenuItem(CNameForm::kCustPromptMenu, 1);
  form->ItemHit(CNameForm::kCustPromptMenu);
  EXPECT_FALSE(form->GetPane(CNameForm::kCustPromptTerms)->IsEnabled());
  OK();
  ASSERT_TRUE(Gone());
  // Start values differ from those expected, so a walk that finds nothing fails.
  int16_t debtor = 0, prompt = 99, creditor = 0, suppPrompt = 0;
  Walk<CName>(kNameFile, [&](CName& name, CSelection&) {
    debtor = name.RDebtorTerms();
    prompt = name.RPromptReceiptTerms();
    creditor = name.RCreditorTerms();
    suppPrompt = name.RPromptPaymentTerms();
  });
  EXPECT_EQ(debtor, 20);
  EXPECT_EQ(prompt, 0);
  EXPECT_EQ(creditor, 30);
  EXPECT_EQ(suppPrompt, 10);
}

TEST_F(NameFormTest, AnEmptyNewNameClosesQuietly) {
  ASSERT_NE(Open(""), nullptr);
  form->Close(false);
  EXPECT_TRUE(Gone());
  EXPECT_TRUE(platform::HeadlessAlerts::Instance().Shown().empty());
}

TEST_F(NameFormTest, ANewCodeReachesTransactionsAndRulesInOneTransaction) {
  Name("OLD");
  for (int n = 0; n < 5; ++n) Make("DI", [](CTransaction* t) { t->SetText(kTransNameCode, std::string_view("OLD")); });
  AddRecord<CSplit>(kAutoSplitFile, [](CSplit& rule) { rule.SetText(13, std::string_view("OLD")); });
  // The digest spans the tables a save may write, with contacts and memos included though this
  // name has none.
  const std::vector<int16_t> tables = {kNameFile, kTransactionFile, kAutoSplitFile, kContactsFile, kMemoFile};
  const std::string before = TablesDigest(tables);
  // A store refused at each record of the save in turn: nothing changes, the window stays.
  for (gNameFailAt = 1; gNameFailAt <= 8; gNameFailAt += 3) {
    ASSERT_NE(Open("OLD"), nullptr);
    Type(CNameForm::kCode, "NEW");
    // The loop tries stores 1, 4 and 7. One name, five transactions and one rule are seven records
    // to change, so the last try fails late in the save.
    gNameStores = 0;
    // Refuses the one store whose number matches; the lambda works on globals and captures
    // nothing.
    gRecordStoreFault = [](int16_t, tPRec) { return ++gNameStores == gNameFailAt ? OSErr(ioErr) : OSErr(noErr); };
    platform::HeadlessAlerts::Instance().Reset();
    OK();
    gRecordStoreFault = nullptr;
    EXPECT_FALSE(Gone()) << "failing store " << gNameFailAt;
    EXPECT_FALSE(form->SaveFailure().empty());
    EXPECT_EQ(TablesDigest(tables), before) << "failing store " << gNameFailAt;
    // The failed window still holds the unsaved code, so the next try starts from a new one.
    CloseForm();
  }
  ASSERT_NE(Open("OLD"), nullptr);
  Type(CNameForm::kCode, "NEW");
  OK();
  ASSERT_TRUE(Gone());
  int old = 0, renamed = 0;
  Walk<CTransaction>(kTransactionFile, [&](CTransaction& t, CSelection&) {
    Str255 code;
    t.GetText(kTransNameCode, code);
    old += PToStd(code) == "OLD";
    renamed += PToStd(code) == "NEW";
  });
  EXPECT_EQ(old, 0);
  EXPECT_EQ(renamed, 5);
  std::string ruleName;
  Walk<CSplit>(kAutoSplitFile, [&](CSplit& rule, CSelection&) {
    Str255 code;
    rule.GetText(13, code);
    ruleName = PToStd(code);
  });
  EXPECT_EQ(ruleName, "NEW");
  EXPECT_EQ(BookFaults(), std::vector<std::string>{});
}

TEST_F(NameFormTest, ANameMadeOnTheFlyTakesTheCodeAndTheAskingFieldsTypes) {
  StdToP("FRESH", gNewestName);
  gOTFName = true;
  gNewNameTypes = 2 * 256 + 0;
  ASSERT_NE(Open(""), nullptr);
  EXPECT_EQ(form->GetFieldString(CNameForm::kCode), "FRESH");
  EXPECT_TRUE(form->IsSet(CNameForm::kDebtor));
  EXPECT_FALSE(form->IsSet(CNameForm::kSupplier));
  OK();
  gOTFName = false;
  gNewNameTypes = 0;
  ASSERT_TRUE(Gone());
  EXPECT_EQ(PToStd(gNewestName), "FRESH");
  EXPECT_EQ(Field("FRESH", CName::kCode), "FRESH");
}

TEST_F(NameFormTest, MemosAddedInTheGridAreSavedAndTenThousandStopTheAddButton) {
  const uint32_t sequence = Name("MEMOS");
  ASSERT_NE(Open("MEMOS"), nullptr);
  form->ShowTab(CNameForm::kContactsTab);
  ASSERT_NE(form->MemoGrid(), nullptr);
  form->ItemHit(CNameForm::kAddMemo);
  ASSERT_EQ(form->Memos()->GetNumItems(), 1);
  form->Memos()->NthRecord(1)->SetText(kMemoTextField, std::string_view("Rang about the March invoice"));
  OK();
  ASSERT_TRUE(Gone());
  CSelection* memos = CSelection::New(kMemoFile, "");
  // Field 4 of a memo links it to the sequence number of its name.
  memos->Search(kSearchNew, 4, kRelEqual, int32_t(sequence));
  EXPECT_EQ(memos->RecordsInSelection(), 1);
  memos->Dispose();

  ASSERT_NE(Open("MEMOS"), nullptr);
  EXPECT_EQ(form->Memos()->GetNumItems(), 1);
  while (form->Memos()->GetNumItems() < CNameForm::kMostMemos) form->Memos()->Append(form->Memos()->MakeSubRecord());
  // Showing the tab again makes the form set its buttons for the full list; the records appended
  // directly did not go through the Add Memo button.
  form->ShowTab(CNameForm::kContactsTab);
  EXPECT_FALSE(form->GetPane(CNameForm::kAddMemo)->IsEnabled());
  EXPECT_TRUE(form->GetPane(CNameForm::kPrintMemos)->IsEnabled());
}

// Add Memo leaves the keys with the new memo: what is typed next is the memo's, never the
// code's (the terms fields of other tabs, enabled again, took the keyboard to the code).
TEST_F(NameFormTest, KeysTypedAfterAddMemoGoToTheNewMemo) {
  Name("TYPED");
  ASSERT_NE(Open("TYPED"), nullptr);
  // Key events go to the native window, so it has to be shown and selected before the keys are
  // sent.
  form->window->Show();
  form->window->Select();
  form->ShowTab(CNameForm::kContactsTab);
  ASSERT_NE(form->MemoGrid(), nullptr);
  form->ItemHit(CNameForm::kAddMemo);
  ASSERT_EQ(form->Memos()->GetNumItems(), 1);
  ASSERT_NE(form->MemoGrid()->CurrentEditor(), nullptr) << "Add Memo opened no cell";
  // The date stands as given; Tab to the memo's text, typed, and Tab out.
  const auto press = [&](const std::string& characters, uint16_t code) {
    form->window->GetNativeWindow()->SendEvent(platform::MakeKeyEvent(platform::kKeyDown, code, characters, 0));
    app->PerformUrgentChores();
  };
  press("\t", platform::kTabKeyCode);
  for (char c : std::string("Rang")) press(std::string(1, c), 0);
  press("\t", platform::kTabKeyCode);
  EXPECT_EQ(form->GetFieldString(CNameForm::kCode), "TYPED");
  Str255 text;
  form->Memos()->NthRecord(1)->Fetch(kMemoTextField, text);
  EXPECT_EQ(PToStd(text), "Rang");
}

TEST_F(NameFormTest, ANewNameWhoseSaveFailedIsSavedWholeByTheNextOK) {
  ASSERT_NE(Open(""), nullptr);
  Type(CNameForm::kCode, "RETRY");
  for (const char* contact : {"Ann", "Bob", "Cy"}) {
    form->AddPerson();
    Type(CNameForm::kContact, contact);
  }
  // Covers both tables the save writes, as the name is stored before the child that fails.
  const std::string before = TablesDigest({kNameFile, kContactsFile});
  gNameStores = 0;
  gNameFailAt = 2;  // the record stored, its first child refused
  gRecordStoreFault = [](int16_t, tPRec) { return ++gNameStores == gNameFailAt ? OSErr(ioErr) : OSErr(noErr); };
  OK();
  gRecordStoreFault = nullptr;
  ASSERT_FALSE(Gone());
  EXPECT_EQ(TablesDigest({kNameFile, kContactsFile}), before);
  // The window must still have its three people, so that the next OK can save them without their
  // being typed again.
  EXPECT_EQ(form->People()->GetNumItems(), 3);
  OK();
  ASSERT_TRUE(Gone());
  // A second OK that added to a record left by the first would show here as 2.
  int names = 0;
  uint32_t sequence = 0;
  Walk<CName>(kNameFile, [&](CName& name, CSelection& s) {
    Str255 code;
    name.RCode(code);
    if (PToStd(code) == "RETRY") ++names, sequence = s.SequenceNumber();
  });
  EXPECT_EQ(names, 1);
  EXPECT_EQ(Field("RETRY", CName::kContact), "Ann");
  EXPECT_EQ(Field("RETRY", CName::kContact2), "Bob");
  EXPECT_EQ(Children(sequence), 1);
}

TEST_F(NameFormTest, RandomCodeChangesOverGeneratedBooksLeaveNoOldCodeAndSoundBooks) {
  for (uint32_t seed : {3u, 11u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    BookOptions options;
    options.seed = seed;
    options.transactions = 120;
    options.names = 6;
    options.jobs = 3;
    options.payments = true;
    GenerateBook(options);
    // Collected before the renaming starts, because a save changes the very codes the walk reads.
    std::vector<std::string> codes;
    Walk<CName>(kNameFile, [&](CName& name, CSelection&) {
      Str255 code;
      name.RCode(code);
      codes.push_back(PToStd(code));
    });
    ASSERT_GE(codes.size(), 3u);
    // The generated book is not posted: its receipts' payments are measured against
    // themselves, before and after.
    const std::string paymentsBefore = Joined(PaymentFaults());
    std::vector<std::string> renamed;
    // Both seeds are odd, so n starts at 1 and every second code is changed; the names between
    // keep theirs, which leaves renamed and unchanged names side by side.
    for (size_t n = seed % 2; n < codes.size(); n += 2) {
      AddRecord<CSplit>(kAutoSplitFile, [&](CSplit& rule) { rule.SetText(13, std::string_view(codes[n])); });
      ASSERT_NE(Open(codes[n]), nullptr);
      // Built from seed and index, as in Z3N1, so no two names get the same code.
      const std::string fresh = "Z" + std::to_string(seed) + "N" + std::to_string(n);
      Type(CNameForm::kCode, fresh);
      OK();
      ASSERT_TRUE(Gone()) << codes[n];
      renamed.push_back(codes[n]);
    }
    EXPECT_EQ(Joined(BookFaults()), "");
    EXPECT_EQ(Joined(PaymentFaults()), paymentsBefore);
    int stale = 0;
    // Adds one for each old code that matches, so stale stays 0 if no record still carries a code
    // that was given up.
    auto count = [&](const std::string& code) {
      for (const std::string& old : renamed) stale += code == old;
    };
    Walk<CTransaction>(kTransactionFile, [&](CTransaction& t, CSelection&) {
      Str255 code;
      t.GetText(kTransNameCode, code);
      count(PToStd(code));
    });
    Walk<CJob>(kJobFile, [&](CJob& job, CSelection&) {
      Str255 code;
      job.RClient(code);
      count(PToStd(code));
    });
    Walk<CSplit>(kAutoSplitFile, [&](CSplit& rule, CSelection&) {
      Str255 code;
      rule.GetText(13, code);
      count(PToStd(code));
    });
    EXPECT_EQ(stale, 0);
    // The next book starts from an empty document.
    CloseOpenDocument();
    const std::string next = folder.Path("Books" + std::to_string(seed) + ".qsd");
    ASSERT_EQ(CreateDocumentFile(next), noErr);
  }
}

}  // namespace
}  // namespace qs_test
