// The entry window's item hits over a real document: the post toggle remembered for the
// next transaction and forgotten, the faces of the OK and Next buttons, the Hold / deposit
// / post toggle / process pop-up interlock, margins (negative sales, a line without sales,
// a currency without a rate), a split rule spread over the lines, drill-downs that find no
// single record, the buttons whose services are not there, and the totals row.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/shell/appcommands.h"
#include "app/windows/windowfactory.h"
#include "database/selection.h"
#include "foundation/text/pstring.h"
#include "framework/core/bureaucrat.h"
#include "framework/forms/formicon.h"
#include "framework/forms/xbutton.h"
#include "framework/forms/xedittext.h"
#include "lists/complete/autocomplete.h"
#include "lists/grid/edlist.h"
#include "lists/grid/editlist.h"
#include "model/transactions/detail.h"
#include "model/document/docglobals.h"
#include "model/business/names.h"
#include "model/records/subfile.h"
#include "model/transactions/transaction.h"
#include "model/transactions/transactiontypes.h"
#include "platform/alert.h"
#include "platform/events.h"
#include "app/document/globals.h"
#include "framework/forms/form.h"
#include "framework/views/window.h"
#include "posting/addrecord.h"
#include "posting/currency_records.h"
#include "transactions/entry/trndetails.h"
#include "transactions/entry/trnentryhooks.h"
#include "transactions/entry/trnform.h"
#include "transactions/entry/trnmemory.h"
#include "transactions/list/transforms_fixture.h"
#include "transactions/entry/trnform_open_fixture.h"
#include "transactions/list/transsettings.h"

namespace trnform_hits_test {

using namespace qs_test;
using namespace trnitem;

// Privileges the test takes away from the user.
std::vector<int16_t> gRefused;
bool AllowedUnlessRefused(int16_t privilege, bool) {
  for (int16_t refused : gRefused)
    if (refused == privilege) return false;
  return true;
}

class TrnHitsTest : public TrnFormOpenTest {
 protected:
  void SetUp() override {
    TrnFormOpenTest::SetUp();
    InstallTransactionEntry();
    savedType = CTransaction::defaultNewType;
    savedHooks = gTrnEntryHooks;
    ForgetTrnEntryMemory();
    platform::HeadlessAlerts::Instance().Reset();
    gRefused.clear();
    gAppCommandHooks.allowed = AllowedUnlessRefused;
  }
  void TearDown() override {
    Close();
    gAppCommandHooks.allowed = nullptr;
    gTrnEntryHooks = savedHooks;
    CTransaction::defaultNewType = savedType;
    ForgetTrnEntryMemory();
    ClearClassMakers();
    platform::HeadlessAlerts::Instance().Reset();
    TrnFormOpenTest::TearDown();
  }

  static uint32_t AddName(const std::string& code) {
    return AddRecord<CName>(kNameFile, [&](CName& name) {
      Str255 p;
      StdToP(code, p);
      name.WCode(p);
      name.WCustType(2);
    });
  }

  int16_t Icon(int16_t item) {
    auto* icon = dynamic_cast<MFormIcon*>(form->GetPane(item));
    return icon ? icon->IconState() : -1;
  }
  // The user clicks the toggle to a state.
  void Toggle(int16_t item, int16_t state) {
    auto* icon = dynamic_cast<MFormIcon*>(form->GetPane(item));
    ASSERT_NE(icon, nullptr);
    icon->SetIconState(state);
    form->ItemHit(item);
  }
  void Click(int16_t item, bool on) {
    form->SetCheck(item, on);
    form->ItemHit(item);
  }
  bool Enabled(int16_t item) { return form->GetPane(item) && form->GetPane(item)->enabled; }
  bool Shown(int16_t item) { return form->GetPane(item) && form->GetPane(item)->IsVisible(); }
  std::string ButtonTitle(int16_t item) {
    auto* button = dynamic_cast<CXOButton*>(form->GetPane(item));
    if (!button) return "(none)";
    Str255 title;
    button->GetTitle(title);
    return PToStd(title);
  }
  CDetail* Line(int32_t n) { return dynamic_cast<CDetail*>(form->details->NthRecord(n)); }
  std::string Footer(int16_t column, int16_t line) {
    CEditList* grid = form->detailEdList ? form->detailEdList->grid : nullptr;
    if (!grid || column < 0 || size_t(column) >= grid->Columns().size()) return "(none)";
    const auto& footer = grid->Columns()[size_t(column)].footer;
    return footer ? GetRowText(*footer, line) : "(none)";
  }
  int Beeps() { return platform::HeadlessAlerts::Instance().BeepCount(); }

  uint16_t savedType = 0;
  TrnEntryHooks savedHooks;
};

TEST_F(TrnHitsTest, ThePostToggleAtTwoIsRememberedForTheNextTransactionAndZeroForgetsIt) {
  ASSERT_NE(OpenNew("DI"), nullptr);
  EXPECT_EQ(Icon(kPost), 0);
  Toggle(kPost, 2);
  EXPECT_NE(ReadTransSetting(tTransSettingId::kRememberPost), 0);
  ASSERT_NE(OpenNew("DI"), nullptr);
  EXPECT_EQ(Icon(kPost), 2);
  // State 1 leaves what is remembered as it is.
  Toggle(kPost, 1);
  EXPECT_NE(ReadTransSetting(tTransSettingId::kRememberPost), 0);
  Toggle(kPost, 0);
  EXPECT_EQ(ReadTransSetting(tTransSettingId::kRememberPost), 0);
  ASSERT_NE(OpenNew("DI"), nullptr);
  EXPECT_EQ(Icon(kPost), 0);
  // The print toggle the same way.
  Toggle(kPrint, 2);
  EXPECT_NE(ReadTransSetting(tTransSettingId::kRememberPrint), 0);
  Toggle(kPrint, 0);
  EXPECT_EQ(ReadTransSetting(tTransSettingId::kRememberPrint), 0);
}

TEST_F(TrnHitsTest, TheOKAndNextButtonsShowWhatAcceptingWillDo) {
  struct Case {
    const char* type;
    int16_t post;     // the post toggle, or for an order the process pop-up's item
    int16_t print;
    const char* ok;
    const char* next;
    bool pending;
  };
  const Case cases[] = {
      {"DI", 0, 0, "OK", "Next", false},
      {"DI", 1, 0, "Post", "Post ➜", true},
      {"DI", 0, 1, "Print", "Print ➜", true},
      {"DI", 1, 1, "Post+Print", "Post+Print ➜", true},
      {"SO", 1, 0, "OK", "Next", false},
      {"SO", 2, 0, "Process", "Process ➜", true},
      {"SO", 3, 2, "Process+Print", "Process+Print ➜", true},
      {"SO", 1, 1, "Print", "Print ➜", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + std::to_string(c.post) + " " + std::to_string(c.print));
    ASSERT_NE(OpenNew(c.type), nullptr);
    if (form->isOrder) {
      form->SelectMenuItem(form->processModeItem, c.post);
      if (auto* print = dynamic_cast<MFormIcon*>(form->GetPane(kPrint))) print->SetIconState(c.print);
      form->ItemHit(999);
    } else {
      if (auto* post = dynamic_cast<MFormIcon*>(form->GetPane(kPost))) post->SetIconState(c.post);
      Toggle(kPrint, c.print);
    }
    EXPECT_EQ(ButtonTitle(kOK), c.ok);
    EXPECT_EQ(ButtonTitle(kNext), c.next);
    EXPECT_EQ(form->actionPending, c.pending);
  }
  // A posted transaction posts nothing more: the post toggle does not count.
  const uint32_t posted = Make("DI", [](CTransaction* trans) {
    Str255 status;
    StdToP("P", status);
    trans->WStatus(status);
  });
  ASSERT_NE(OpenExisting(posted), nullptr);
  if (auto* post = dynamic_cast<MFormIcon*>(form->GetPane(kPost))) post->SetIconState(1);
  form->ItemHit(999);
  EXPECT_EQ(ButtonTitle(kOK), "OK");
  EXPECT_FALSE(form->actionPending);
}

TEST_F(TrnHitsTest, HoldDepositPostToggleAndProcessModeLockOneAnother) {
  // Each step: the hit, then what the four controls show.
  enum Action { kHoldOn, kHoldOff, kDepositOn, kDepositOff, kPostOn, kPostOff, kProcess2 };
  struct Step {
    Action action;
    bool hold, holdEnabled;
    bool deposit, depositEnabled;
    int16_t post;
    bool postEnabled;
  };
  const Step invoice[] = {
      {kHoldOn, true, true, false, false, 0, false},
      {kHoldOff, false, true, false, true, 0, true},
      {kDepositOn, false, false, true, true, 1, false},
      {kDepositOff, false, true, false, true, 1, true},
      {kPostOff, false, true, false, true, 0, true},
      {kPostOn, false, false, false, true, 1, true},
      {kPostOff, false, true, false, true, 0, true},
  };
  ASSERT_NE(OpenNew("DI"), nullptr);
  auto apply = [&](Action action) {
    switch (action) {
      case kHoldOn: Click(kHold, true); break;
      case kHoldOff: Click(kHold, false); break;
      case kDepositOn: Click(kDeposit, true); break;
      case kDepositOff: Click(kDeposit, false); break;
      case kPostOn: Toggle(kPost, 1); break;
      case kPostOff: Toggle(kPost, 0); break;
      case kProcess2:
        form->SelectMenuItem(form->processModeItem, 2);
        form->ItemHit(form->processModeItem);
        form->ItemHit(999);
        break;
    }
  };
  int n = 0;
  for (const Step& s : invoice) {
    SCOPED_TRACE("step " + std::to_string(n++));
    apply(s.action);
    EXPECT_EQ(form->IsSet(kHold), s.hold);
    EXPECT_EQ(Enabled(kHold), s.holdEnabled);
    EXPECT_EQ(form->IsSet(kDeposit), s.deposit);
    EXPECT_EQ(Enabled(kDeposit), s.depositEnabled);
    EXPECT_EQ(Icon(kPost), s.post);
    EXPECT_EQ(Enabled(kPost), s.postEnabled);
  }
  // Hold on an order resets its process mode to the first item and locks it.
  ASSERT_NE(OpenNew("SO"), nullptr);
  apply(kProcess2);
  EXPECT_TRUE(form->actionPending);
  apply(kHoldOn);
  EXPECT_EQ(form->SelectedMenuItem(kSOProcess), 1);
  EXPECT_FALSE(Enabled(kSOProcess));
  EXPECT_FALSE(form->actionPending);
  apply(kHoldOff);
  EXPECT_TRUE(Enabled(kSOProcess));
  // Without "Override Pricing and Terms" the box is put back.
  gRefused = {111};
  apply(kHoldOn);
  EXPECT_FALSE(form->IsSet(kHold));
  // Paying invoices needs both privileges for a purchase order's third mode.
  gRefused = {54};
  ASSERT_NE(OpenNew("PO"), nullptr);
  form->SelectMenuItem(kPOProcess, 3);
  form->ItemHit(kPOProcess);
  EXPECT_EQ(form->SelectedMenuItem(kPOProcess), 1);
}

TEST_F(TrnHitsTest, MarginsDivideByTheSizeOfTheSalesAndALineWithoutSalesShowsNone) {
  SetTransOption(TransSettingForType(tTransSettingId::kItemLayoutCI, kDI), true);
  SetTransOption(tTransSettingId::kShowMargins, true);
  struct Case {
    double credit, costPrice, quantity;
    double profit;
    const char* percent;  // of the line; "" for none
  };
  const Case cases[] = {
      {-100, 1.5, -100, 50, "50"},  // a credit: negative sales, positive profit
      {100, 0.6, 100, 40, "40"},
      {0, 5, 1, -5, ""},  // nothing sold: no percentage, whatever the cost
      {0.00004, 0, 1, 0.00004, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.credit);
    ASSERT_NE(OpenNew("DI"), nullptr);
    ASSERT_TRUE(form->itemLayout);
    CDetail* line = Line(1);
    ASSERT_NE(line, nullptr);
    line->WCredit(c.credit);
    line->WCostPrice(c.costPrice);
    line->WStockQty(c.quantity);
    form->SumColumns();
    form->ItemHit(47);
    EXPECT_TRUE(Shown(51));
    EXPECT_NEAR(form->GetFloat(51), c.profit, 0.001);
    if (c.percent[0]) {
      EXPECT_TRUE(Shown(52));
      EXPECT_NEAR(form->GetFloat(52), std::stod(c.percent), 0.001);
    } else {
      EXPECT_FALSE(Shown(52));
    }
    form->detailEdList->grid->activeCell = LongPoint{0, 1};
    form->ItemHit(50);
    EXPECT_TRUE(Shown(48));
    EXPECT_NEAR(form->GetFloat(49), c.profit, 0.001);
    if (c.percent[0])
      EXPECT_NEAR(form->GetFloat(48), std::stod(c.percent), 0.001);
    else
      EXPECT_EQ(form->GetFieldString(48), "");
  }
  // Without the option, or on an invoice in the account layout, nothing shows.
  SetTransOption(tTransSettingId::kShowMargins, false);
  ASSERT_NE(OpenNew("DI"), nullptr);
  form->ItemHit(47);
  for (int16_t item : {45, 46, 51, 52, 53, 48, 49}) EXPECT_FALSE(Shown(item)) << item;
}

TEST_F(TrnHitsTest, SalesInAForeignCurrencyCountAtItsRateAndWithoutARateShowNoMargin) {
  SetTransOption(TransSettingForType(tTransSettingId::kItemLayoutCI, kDI), true);
  SetTransOption(tTransSettingId::kShowMargins, true);
  ASSERT_NE(gDocGlobals, nullptr);
  const bool multiCurrency = gDocGlobals->multiCurrencyEnabled;
  gDocGlobals->multiCurrencyEnabled = true;
  ASSERT_NE(OpenNew("DI"), nullptr);
  auto* trans = dynamic_cast<CTransaction*>(form->record);
  Str255 currency;
  StdToP("NZD", currency);
  trans->WCurrency(currency);
  trans->WExchangeRate(2);
  Line(1)->WCredit(100);
  Line(1)->WCostPrice(10);
  Line(1)->WStockQty(1);
  form->SumColumns();
  form->ItemHit(47);
  gDocGlobals->multiCurrencyEnabled = multiCurrency;
  EXPECT_TRUE(Shown(51));
  EXPECT_NEAR(form->GetFloat(51), 40, 0.001);
  EXPECT_NEAR(form->GetFloat(52), 80, 0.001);

  // Without its own rate the currency's rate of the period counts; a currency whose rate
  // was never set hides the margins rather than asking at every change of the totals.
  AddCurrency("TWZ", 0);
  gDocGlobals->multiCurrencyEnabled = true;
  StdToP("TWZ", currency);
  trans->WCurrency(currency);
  trans->WExchangeRate(0);
  form->ItemHit(47);
  gDocGlobals->multiCurrencyEnabled = multiCurrency;
  EXPECT_FALSE(Shown(51));
  EXPECT_FALSE(Shown(52));
  EXPECT_TRUE(platform::HeadlessAlerts::Instance().Shown().empty());
}

TEST_F(TrnHitsTest, ASplitRuleWithFewerPartsThanLinesZeroesTheRest) {
  // Split rules are receivables' to make; the test gives two parts for any amount.
  AddName("SPLIT");
  gTrnEntryHooks.splitAmount = [](CName&, double amount) {
    return std::vector<TrnSplitPart>{{"4000", amount * 0.6}, {"4100", amount * 0.4}};
  };
  ASSERT_NE(OpenNew("DI"), nullptr);
  CEditTrnDetails* grid = form->Grid();
  ASSERT_NE(grid, nullptr);
  while (grid->rows < 3) grid->AddLine(0, -1);
  for (int32_t n = 1; n <= 3; ++n) Line(n)->WGross(7);
  form->SetFieldString(kName, "SPLIT");
  form->nameAutoSplit = true;
  form->SetFloat(kGross, 100);
  form->ItemHit(kGross);
  ASSERT_EQ(grid->rows, 3);
  Str255 account;
  Line(1)->RAccount(account);
  EXPECT_EQ(PToStd(account).substr(0, 4), "4000");
  EXPECT_NEAR(Line(1)->RGross(), 60, 0.001);
  Line(2)->RAccount(account);
  EXPECT_EQ(PToStd(account).substr(0, 4), "4100");
  EXPECT_NEAR(Line(2)->RGross(), 40, 0.001);
  EXPECT_EQ(Line(3)->RGross(), 0);
  // A name without the rule, or no rules at all: the lines stay.
  form->nameAutoSplit = false;
  form->SetFloat(kGross, 50);
  form->ItemHit(kGross);
  EXPECT_NEAR(Line(1)->RGross(), 60, 0.001);
  gTrnEntryHooks.splitAmount = nullptr;
  form->nameAutoSplit = true;
  form->ItemHit(kGross);
  EXPECT_NEAR(Line(1)->RGross(), 60, 0.001);
}

TEST_F(TrnHitsTest, DrillDownsBeepUnlessTheyFindExactlyOneRecord) {
  struct Case {
    int16_t field;
    const char* code;
    int16_t button;
  };
  const Case cases[] = {
      {kName, "NOBODY", kNameIcon},
      {kJournalProduct, "NOTHING", kOpenProduct}, {kFreightCode, "NOTHING", 90},
      {kJournalAccount, "9999", kOpenAccount},
      // An account that exists, with no account form to open it in.
      {kJournalAccount, "1000", kOpenAccount},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.code) + " " + std::to_string(c.button));
    ASSERT_NE(OpenNew("DI"), nullptr);
    form->SetFieldString(c.field, c.code);
    const int before = Beeps();
    form->ItemHit(c.button);
    EXPECT_EQ(Beeps(), before + 1);
    EXPECT_EQ(form->GetFieldString(c.field), c.code);
  }
}

TEST_F(TrnHitsTest, ButtonsOfServicesNotThereStayDisabled) {
  ASSERT_NE(OpenNew("CR"), nullptr);
  for (int16_t item : {int16_t(kBankDetails), int16_t(kTerms), int16_t(60), int16_t(61)})
    EXPECT_FALSE(Enabled(item)) << item;
  // The recurrence window is the subsystem's own.
  for (int16_t item : {int16_t(kRecurring), int16_t(kRecurrence)}) EXPECT_TRUE(Enabled(item)) << item;
  // Hitting them anyway changes nothing.
  form->ItemHit(kBankDetails);
  EXPECT_TRUE(platform::HeadlessAlerts::Instance().Shown().empty());
  // With the terms dialog there, the button is enabled.
  gTrnEntryHooks.editTerms = [](CTrnForm*) { return false; };
  ASSERT_NE(OpenNew("DI"), nullptr);
  EXPECT_TRUE(Enabled(kTerms));
}

TEST_F(TrnHitsTest, TheTotalsRowAndTheAcceptFlagFollowTheLines) {
  ASSERT_NE(OpenNew("DI"), nullptr);
  Line(1)->WCredit(100);
  Line(1)->WTax(15);
  Line(1)->WGross(115);
  form->ValidityCheck(0);
  // The amount follows the lines; without a name the invoice cannot be accepted.
  EXPECT_DOUBLE_EQ(form->GetFloat(kGross), 115);
  EXPECT_EQ(Footer(6, 1), "115.00");
  EXPECT_EQ(Footer(5, 1), "15.00");
  EXPECT_FALSE(form->valid);
  AddName("ACME");
  form->SetFieldString(kName, "ACME");
  form->ValidityCheck(kName);
  EXPECT_TRUE(form->valid);
  form->ValidityCheck(0);
  EXPECT_TRUE(form->valid);
  EXPECT_TRUE(Enabled(kOK));
  // An amount the lines do not make is refused.
  SetTransOption(TransSettingForType(tTransSettingId::kTotalFollowsLinesDI, kDI), false);
  form->SetFloat(kGross, 99);
  form->ValidityCheck(17);
  EXPECT_FALSE(form->valid);
  EXPECT_FALSE(Enabled(kOK));

  // A general journal out of balance is refused; posted, anything goes.
  const uint32_t journal = Make("JN", [](CTransaction* trans) { trans->WJournalType(0); });
  ASSERT_NE(OpenExisting(journal), nullptr);
  Line(1)->WDebit(120);
  form->ValidityCheck(0);
  EXPECT_FALSE(form->valid);
  EXPECT_EQ(Footer(3, 1), "120.00");
  EXPECT_EQ(Footer(4, 1), "115.00");
  Str255 status;
  StdToP("P", status);
  dynamic_cast<CTransaction*>(form->record)->WStatus(status);
  form->ValidityCheck(0);
  EXPECT_TRUE(form->valid);
}

TEST_F(TrnHitsTest, TypingANameCodeCompletesFromTheNamesOfTheTypesSide) {
  gGlobals.app.autoComplete = true;
  AddName("ACME");
  struct Case {
    const char* type;
    const char* filter;
  };
  const Case cases[] = {{"CR", "C=Y"}, {"QU", "C=Y"}, {"SO", "C=Y"}, {"DI", "C=YY"},
                        {"PO", "S=YY"}, {"CI", "S=YY"}, {"CP", "S=Y"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    ASSERT_NE(OpenNew(c.type), nullptr);
    form->EnableItem(kName);
    form->GoToField(kName);
    ASSERT_EQ(gEditText, form->GetPane(kName));
    for (const char* key : {"A", "C"})
      form->window->GetNativeWindow()->SendEvent(platform::MakeKeyEvent(platform::kKeyDown, 0, key, 0));
    CAutoComplete* matcher = TheAutoComplete();
    ASSERT_NE(matcher, nullptr);
    EXPECT_EQ(matcher->filter, c.filter);
    // The name icon follows whether a name has the code typed.
    EXPECT_FALSE(Enabled(kNameIcon));
    KillAutoCompletionFloater();
  }
  ASSERT_NE(OpenNew("DI"), nullptr);
  form->GoToField(kName);
  for (const char* key : {"A", "C", "M", "E"})
    form->window->GetNativeWindow()->SendEvent(platform::MakeKeyEvent(platform::kKeyDown, 0, key, 0));
  EXPECT_EQ(form->GetFieldString(kName).substr(0, 4), "ACME");
  EXPECT_TRUE(Enabled(kNameIcon));
  KillAutoCompletionFloater();
  gGlobals.app.autoComplete = false;
}

TEST_F(TrnHitsTest, EntryItemsChangeWhatTheyStandFor) {
  // A receipt without a name: the name field empties and locks, the tabs are the cash ones.
  AddName("ACME");
  ASSERT_NE(OpenNew("CR"), nullptr);
  Click(kWithName, true);
  EXPECT_TRUE(Enabled(kName));
  form->SetFieldString(kName, "ACME");
  Click(kWithName, false);
  EXPECT_EQ(form->GetFieldString(kName), "");
  EXPECT_FALSE(Enabled(kName));
  EXPECT_FALSE(Enabled(kNameIcon));
  EXPECT_EQ(form->tabSet, "By Account;By Item");
  // A new payment method forgets the payer's bank details.
  auto* trans = dynamic_cast<CTransaction*>(form->record);
  Str255 text;
  StdToP("Westpac", text);
  trans->SetText(kTransSpecialBank, text);
  form->SelectMenuItem(kPayMethod, 2);
  form->ItemHit(kPayMethod);
  trans->Fetch(kTransSpecialBank, text);
  EXPECT_EQ(text[0], 0);

  ASSERT_NE(OpenNew("DI"), nullptr);
  trans = dynamic_cast<CTransaction*>(form->record);
  // The price level is the letter of its item.
  form->SelectMenuItem(kPriceLevel, 3);
  form->ItemHit(kPriceLevel);
  EXPECT_EQ(trans->RPriceCode(), 'C');
  // Own addresses: typed into when set, the touched marks kept.
  Click(kOwnMailing, true);
  EXPECT_TRUE(Enabled(kMailing));
  EXPECT_TRUE(form->fieldTouched[2]);
  Click(kOwnDelivery, true);
  EXPECT_TRUE(Enabled(kDelivery));
  EXPECT_TRUE(form->fieldTouched[3]);
  // The attachment icon without a picture clears the scan mark.
  trans->WFlags(trans->RFlags() | fTrans_HasScan);
  form->changed = 0;
  form->ItemHit(kAttachment);
  EXPECT_TRUE(form->attachmentChanged);
  EXPECT_EQ(trans->RFlags() & fTrans_HasScan, 0);
  EXPECT_EQ(form->changed, 1);
  // The line buttons follow the lines and the posted state.
  form->ItemHit(994);
  EXPECT_TRUE(Enabled(kInsertLine));
  EXPECT_TRUE(Enabled(kAllocate));
  EXPECT_FALSE(Enabled(kDeleteLine));  // no active cell
  form->detailEdList->grid->activeCell = LongPoint{0, 1};
  form->ItemHit(994);
  EXPECT_TRUE(Enabled(kDeleteLine));
  // Hits that only show change nothing.
  form->changed = 0;
  for (int16_t item : {47, 994, 999}) form->ItemHit(item);
  EXPECT_EQ(form->changed, 0);
}

}  // namespace trnform_hits_test
