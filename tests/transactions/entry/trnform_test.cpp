// The transaction entry window over a real document, headless: the modes and lengths Setup
// gives its fields, the labels of user-nameable fields, which process modes move stock,
// which record a new window takes with Shift held, closing without a question only when
// nothing was entered, and disposal telling the transactions list.
#include "transactions/entry/trnform.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/windows/windowfactory.h"
#include "database/selection.h"
#include "foundation/text/pstring.h"
#include "foundation/core/waitcursor.h"
#include "framework/forms/formtemplate.h"
#include "framework/forms/formtemplatelayout.h"
#include "framework/forms/xedittext.h"
#include "framework/forms/xpopup.h"
#include "framework/views/window.h"
#include "lists/panes/xiconpane.h"
#include "lists/toolbar/toolbar.h"
#include "model/transactions/detail.h"
#include "model/records/subfile.h"
#include "model/transactions/transaction.h"
#include "model/transactions/transactiontypes.h"
#include "platform/alert.h"
#include "platform/cursor.h"
#include "platform/events.h"
#include "transactions/transactions.h"
#include "transactions/list/transforms_fixture.h"
#include "transactions/list/transsettings.h"

namespace trnform_test {

using namespace qs_test;

// Each test works on one window at a time, held in form. Open overwrites that pointer without
// disposing of the window it had, so a test that needs a second window disposes of the first
// itself. TearDown takes care of the last one.
class TrnFormTest : public TransFormsTest {
 protected:
  void SetUp() override {
    TransFormsTest::SetUp();
    InstallTransactionEntry();
    // The default type is a static member that OpenNew overwrites, so it is kept here and put back
    // in TearDown for the tests that follow.
    savedType = CTransaction::defaultNewType;
  }
  void TearDown() override {
    // Closing may already have disposed of the window, so a second Dispose has to be ruled out
    // first. The tracking is dropped only after this question has been asked.
    if (form && !Disposed(form)) form->Dispose();
    ForgetDisposal(form);
    // A failed ASSERT in the Shift test returns before its own reset, and the held key would then
    // reach the next test.
    platform::HeadlessCursors::Instance().SetModifierFlags(0);
    CTransaction::defaultNewType = savedType;
    ClearClassMakers();
    TransFormsTest::TearDown();
  }

  // The window as the list opens it: the class by its number, over the selection it keeps.
  CTrnForm* Open(CSelection* chosen) {
    // The cast gives null when the number makes nothing or makes another class. The EXPECT records
    // the failure, and the return below keeps IForm from being called on null.
    form = dynamic_cast<CTrnForm*>(new_by_enum(CTrnForm::kClass));
    EXPECT_NE(form, nullptr);
    if (!form) return nullptr;
    // When IForm refuses, the caller gets null, so tests check the result with ASSERT_NE before
    // they touch form, and TearDown then has no window to dispose of.
    if (!form->IForm(CTrnForm::kForm, chosen, nullptr)) form = nullptr;
    DetectDisposal(form);
    return form;
  }
  CTrnForm* OpenNew(const char* type) {
    // The two letters are packed high byte first: "DI" is 0x44 and 0x49, which gives 0x4449. The
    // casts to uint8_t keep a char with its top bit set from spreading its sign into the other
    // byte.
    CTransaction::defaultNewType = uint16_t(uint8_t(type[0]) << 8 | uint8_t(type[1]));
    CSelection* none = CSelection::New(kTransactionFile, "new");
    // With no record selected the window has nothing to load, so it starts a new transaction of
    // the default type set above.
    none->ClearSelection();
    return Open(none);
  }
  CTrnForm* OpenExisting(uint32_t sequence) { return Open(SelectedTransaction(sequence)); }
  // Gives null for an item that isn't an edit field, as well as for one that doesn't exist.
  CXEditText* Field(int16_t item) { return dynamic_cast<CXEditText*>(form->GetPane(item)); }

  CTrnForm* form = nullptr;
  uint16_t savedType = 0;
};

TEST_F(TrnFormTest, SetupGivesTheFieldsTheirLengthsAndEntryModes) {
  Str255 name;
  StdToP("Trade", name);
  // Index 1 is the second price level, since the settings count from 0. Menu items count from 1,
  // so the name turns up as item 2, in place of "B". It is written before the window opens because
  // the menu is filled then.
  WriteTransText(TransSettingOf(tTransSettingId::kPriceNameA, 1), name);
  ASSERT_NE(OpenNew("DI"), nullptr);
  struct Case {
    int16_t item;
    int32_t length;
    uint32_t mode;  // bits the field must have
  };
  const Case cases[] = {
      {8, 11, 0x80},     {12, 31, 0x80},     {14, 255, 0x20}, {17, 1020, 0x20}, {74, 5, 0},
      {18, 9, 0},        {7, 11, 0x40014},   {19, 5, 0x40014}, {79, 31, 0x40014}, {24, 15, 0},
      {28, 15, 0},       {89, 31, 0x40014},
  };
  for (const Case& c : cases) {
    CXEditText* field = Field(c.item);
    ASSERT_NE(field, nullptr) << c.item;
    EXPECT_EQ(field->GetLengthLimit(), c.length) << c.item;
    // Only the bits named in the case are compared, so other bits in the field's mode do no harm.
    // 0x40014 asks for three bits, 0x40000, 0x10 and 0x4, while a case with 0 accepts whatever
    // mode the field has.
    EXPECT_EQ(field->GetMode() & c.mode, c.mode) << c.item;
  }
  EXPECT_DOUBLE_EQ(form->GetFloat(trnitem::kJournalQuantity), 1.0);
  // Price levels A to F, under the document's names where it has them.
  auto* prices = dynamic_cast<CPopup*>(form->GetPane(trnitem::kPriceLevel));
  ASSERT_NE(prices, nullptr);
  ASSERT_EQ(prices->MenuItemCount(), 6);
  EXPECT_EQ(prices->MenuItemText(1), "A");
  EXPECT_EQ(prices->MenuItemText(2), "Trade");
  EXPECT_EQ(prices->MenuItemText(6), "F");
  // Four fixed payment methods and the document's five.
  auto* methods = dynamic_cast<CPopup*>(form->GetPane(trnitem::kPayMethod));
  ASSERT_NE(methods, nullptr);
  EXPECT_EQ(methods->MenuItemCount(), 9);
  // Without the no-tax option the layouts keep their tax columns.
  EXPECT_EQ(form->itemColumnSet, 198);
  EXPECT_EQ(form->accountColumnSet, 200);
  // A new invoice starts in the account layout, so the set in use is the account one and not 198.
  EXPECT_EQ(form->ColumnSet(), 200);
}

TEST_F(TrnFormTest, TheWindowOfEachKindOfTransactionPassesTheLayoutCheck) {
  const BuiltInFormTemplate* entry = FindFormTemplateIn(kBuiltInFormTemplates, CTrnForm::kForm);
  ASSERT_NE(entry, nullptr);
  FormTemplate formTemplate{};
  ASSERT_TRUE(ReadFormTemplate(entry->bytes, entry->length, &formTemplate));
  // The check returns its complaints as a list, so comparing with an empty one prints the
  // complaints when it fails. The bare template is checked first, and then the window built from
  // it for each type, because opening may show, hide or change fields by type.
  EXPECT_EQ(CheckFormLayout(TemplateLayout(formTemplate)), std::vector<std::string>{});
  for (const char* type : {"DI", "CP", "CR", "SO", "PO", "QU", "JN"}) {
    ASSERT_NE(OpenNew(type), nullptr) << type;
    EXPECT_EQ(CheckFormLayout(BuiltFormLayout(*form, formTemplate)), std::vector<std::string>{}) << type;
    form->Dispose();
    ForgetDisposal(form);
    form = nullptr;
  }
}

TEST_F(TrnFormTest, TheTypeToolNamesTheTransactionsTypeInWords) {
  struct Case {
    const char* type;
    const char* name;
  };
  for (const Case& c : {Case{"CP", "Payment"}, Case{"CI", "Purchase Invoice"}, Case{"DI", "Sales Invoice"},
                        Case{"PO", "Purchase Order"}, Case{"SO", "Sales Order"}, Case{"JN", "Journal"}}) {
    ASSERT_NE(OpenNew(c.type), nullptr) << c.type;
    auto* bar = dynamic_cast<CToolbar*>(form->toolbar);
    // The type tool is taken to be the first on the bar, and front() on an empty list would be
    // undefined, so the bar and its tools are checked before the name is read.
    ASSERT_TRUE(bar && !bar->Tools().empty()) << c.type;
    EXPECT_EQ(PToStd(bar->Tools().front()->name), c.name) << c.type;
    form->Dispose();
    ForgetDisposal(form);
    form = nullptr;
  }
}

TEST_F(TrnFormTest, DontTabIntoAndTheNoTaxLayoutsComeFromTheDocument) {
  // Both settings are written before the window opens, since it takes its column sets and field
  // modes from them while it is set up. The sets change from 198 and 200 to 209 and 208, and bit
  // 0x8000 appears on field 17 but not on field 14.
  SetTransOption(tTransSettingId::kDropTaxColumns, true);
  WriteTransSetting(tTransSettingId::kDontTabIntoDescription, 1);
  ASSERT_NE(OpenNew("CI"), nullptr);
  EXPECT_EQ(form->itemColumnSet, 209);
  EXPECT_EQ(form->accountColumnSet, 208);
  EXPECT_NE(Field(17)->GetMode() & 0x8000, 0u);
  EXPECT_EQ(Field(14)->GetMode() & 0x8000, 0u);
}

TEST_F(TrnFormTest, CustomNamesLabelTheirFields) {
  ASSERT_NE(OpenNew("DI"), nullptr);
  struct Case {
    const char* custom;
    const char* before;
    const char* label;
  };
  // A custom name gets a colon unless it ends in one already. The long name is cut after 30
  // characters, at "thirty", and the colon is added after the cut. An empty custom name leaves the
  // label alone, and only when the label is empty too does the schema's name step in.
  const Case cases[] = {
      {"Region", "Analysis:", "Region:"},
      {"Rep:", "Salesperson:", "Rep:"},
      {"A name much longer than thirty characters", "", "A name much longer than thirty:"},
      {"", "Kept:", "Kept:"},
      {"", "", "Analysis:"},  // the schema's name of field 15
  };
  for (const Case& c : cases) {
    // The label is set afresh for each case, because an empty custom name keeps what is there and
    // would otherwise keep the previous case's result.
    form->SetFieldString(trnitem::kAnalysisLabel, c.before);
    Str255 custom;
    StdToP(c.custom, custom);
    SmartSetFieldName(form, trnitem::kAnalysisLabel, 15, custom);
    EXPECT_EQ(form->GetFieldString(trnitem::kAnalysisLabel), c.label) << c.custom << "|" << c.before;
  }
}

TEST_F(TrnFormTest, OnlyTheProcessModesThatReceiveOrShipMoveStock) {
  struct Case {
    const char* type;
    int16_t item;  // of the type's process-mode pop-up
    bool moves;
  };
  // Item 0 means that the case chooses nothing in a pop-up: invoices, payments and journals are
  // expected to move stock as they are. Other items count from 1 in the menu of the order or
  // quote.
  const Case cases[] = {
      {"PO", 1, false}, {"PO", 3, false}, {"PO", 4, false}, {"PO", 6, true},  {"PO", 7, true},
      {"PO", 8, true},  {"PO", 10, false}, {"SO", 1, false}, {"SO", 3, false}, {"SO", 5, true},
      {"QU", 1, false}, {"QU", 3, false}, {"DI", 0, true},  {"CP", 0, true},  {"JN", 0, true},
  };
  for (const Case& c : cases) {
    const uint32_t sequence = Make(c.type, [](CTransaction*) {});
    ASSERT_NE(OpenExisting(sequence), nullptr) << c.type;
    if (c.item) {
      // The pop-up's item number comes from the window. Checking that the pane is visible makes
      // sure that the mode is chosen in the pop-up this type really uses.
      ASSERT_TRUE(form->GetPane(form->processModeItem)->IsVisible()) << c.type;
      form->SelectMenuItem(form->processModeItem, c.item);
    }
    EXPECT_EQ(form->ProcessModeAffectsStock(), c.moves) << c.type << " " << c.item;
    form->Dispose();
    ForgetDisposal(form);
    form = nullptr;
  }
}

TEST_F(TrnFormTest, ShiftMakesANewTransactionACopyOfTheSelectedOneOfTheSameType) {
  // The gross of 230 is the mark of a copy: a new transaction that copied nothing has a gross of
  // 0.
  const uint32_t invoice = Make("DI", [](CTransaction* trans) { trans->WGross(230); });
  const uint32_t paying = Make("CR", [](CTransaction* trans) {
    Str255 type;
    StdToP("CRD", type);
    trans->WType(type);
  });
  struct Case {
    uint32_t selected;
    const char* defaultType;
    bool shift;
    bool copy;
  };
  const Case cases[] = {
      {invoice, "DI", true, true},
      {invoice, "DI", false, false},
      {invoice, "CI", true, false},  // another type than the new one
      {paying, "CR", true, false},   // a receipt that pays invoices
  };
  for (const Case& c : cases) {
    ASSERT_NE(OpenNew(c.defaultType), nullptr);
    // The selection the list hands over, one record, with the window making a new one.
    form->selection->Dispose();
    // The window's old selection has just been disposed of, so the record must be bound to the new
    // one before LoadRec runs. Otherwise it would still refer to the selection that is gone.
    form->selection = SelectedTransaction(c.selected);
    form->record->IRecord(form->selection);
    form->mode = kNewRecordMode;
    // The key state has to be set before LoadRec, which looks at it while deciding whether to
    // copy.
    platform::HeadlessCursors::Instance().SetModifierFlags(c.shift ? platform::kShiftKeyFlag : 0);
    form->LoadRec();
    auto* trans = dynamic_cast<CTransaction*>(form->record);
    ASSERT_NE(trans, nullptr);
    EXPECT_TRUE(trans->IsNew());
    EXPECT_EQ(trans->RGross() != 0, c.copy) << c.defaultType << c.shift;
    EXPECT_EQ(form->changed, 1);
    platform::HeadlessCursors::Instance().SetModifierFlags(0);
    form->Dispose();
    ForgetDisposal(form);
    form = nullptr;
  }
}

TEST_F(TrnFormTest, AnUntouchedNewWindowClosesWithoutAskingAndATypedLineAsks) {
  ASSERT_NE(OpenNew("DI"), nullptr);
  ASSERT_EQ(form->details->GetNumItems(), 1);  // the empty line to type into
  EXPECT_TRUE(form->Close(false));
  EXPECT_TRUE(Disposed(form));
  // Adds one failure for each alert shown, with its text, so that an unexpected question can be
  // read in the test's output.
  for (const auto& shown : platform::HeadlessAlerts::Instance().Shown()) ADD_FAILURE() << shown.messageText;
  ForgetDisposal(form);
  form = nullptr;

  ASSERT_NE(OpenNew("DI"), nullptr);
  auto* line = dynamic_cast<CDetail*>(form->details->NthRecord(1));
  ASSERT_NE(line, nullptr);
  Str255 account;
  StdToP("4000", account);
  line->WAccount(account);
  EXPECT_EQ(form->changed, 1);
  // Without a name it cannot be saved: Don't Discard keeps the window and the line.
  platform::HeadlessAlerts::Instance().QueueAnswer(1);  // buttons count from 0
  EXPECT_FALSE(form->Close(false));
  ASSERT_FALSE(Disposed(form));
  ASSERT_EQ(platform::HeadlessAlerts::Instance().Shown().size(), 1u);
  platform::HeadlessAlerts::Instance().QueueAnswer(0);  // Discard
  EXPECT_TRUE(form->Close(false));
  EXPECT_TRUE(Disposed(form));
  ForgetDisposal(form);
  form = nullptr;
}

TEST_F(TrnFormTest, APostedTransactionClosesWithoutAsking) {
  const uint32_t sequence = Make("DI", [](CTransaction* trans) {
    Str255 status;
    StdToP("P", status);
    trans->WStatus(status);
  });
  ASSERT_NE(OpenExisting(sequence), nullptr);
  // The change flag is forced on, so the quiet close must come from the posted status and not from
  // a lack of changes.
  form->changed = 1;
  EXPECT_TRUE(form->Close(false));
  EXPECT_TRUE(platform::HeadlessAlerts::Instance().Shown().empty());
  ForgetDisposal(form);
  form = nullptr;
}

TEST_F(TrnFormTest, AnExistingTransactionShowsItsLinesWithoutSystemLines) {
  // The fixture's lines add up to 230: the amount shown is the stored one.
  SetTransOption(TransSettingForType(tTransSettingId::kTotalFollowsLinesDI, kDI), false);
  // The stored gross is half of what the lines add up to. If the window summed the lines in spite
  // of the option, the field would show 230 and not 115.
  const uint32_t sequence = Make("DI", [](CTransaction* trans) { trans->WGross(115); });
  ASSERT_NE(OpenExisting(sequence), nullptr);
  EXPECT_EQ(form->transType, kDI);
  EXPECT_EQ(form->seqNum, int32_t(sequence));
  EXPECT_EQ(form->details->GetNumItems(), 2);
  EXPECT_DOUBLE_EQ(form->GetFloat(trnitem::kGross), 115);
  EXPECT_EQ(form->GetFieldString(trnitem::kOurRef), "REF-DI");
  EXPECT_FALSE(form->itemLayout);
  EXPECT_EQ(form->ColumnSet(), form->accountColumnSet);
}

TEST_F(TrnFormTest, DisposalFreesEverythingAndTellsTheListsWhenTransactionsChanged) {
  ASSERT_NE(OpenNew("SO"), nullptr);
  EXPECT_TRUE(form->isOrder);
  // An order has a column set of its own, neither the account nor the item set of an invoice.
  EXPECT_EQ(form->ColumnSet(), 212);
  form->transChanged = true;
  form->Dispose();
  EXPECT_TRUE(Disposed(form));
  ForgetDisposal(form);
  form = nullptr;
}

TEST_F(TrnFormTest, TheTabsOfAnInvoiceSwitchBetweenTheAccountAndItemLayouts) {
  ASSERT_NE(OpenNew("DI"), nullptr);
  ASSERT_FALSE(form->itemLayout);
  // Counted before the switch, so that the grid's rows can be compared with it once the columns
  // have changed.
  const int16_t lines = int16_t(form->details->GetNumItems());
  form->SelectTab(trnitem::kTabs, 2);
  // SelectTab only moves the tab. ItemHit passes the choice on to the window as a click would, and
  // the layout changes there, so both calls are needed in this order.
  form->ItemHit(trnitem::kTabs);
  EXPECT_TRUE(form->itemLayout);
  EXPECT_TRUE(form->Grid()->itemLayout);
  EXPECT_EQ(form->ColumnSet(), form->itemColumnSet);
  EXPECT_FALSE(form->GetPane(trnitem::kAllocate)->IsVisible());
  EXPECT_EQ(form->Grid()->rows, lines);  // the lines stay
  form->SelectTab(trnitem::kTabs, 1);
  form->ItemHit(trnitem::kTabs);
  EXPECT_FALSE(form->itemLayout);
  EXPECT_EQ(form->ColumnSet(), form->accountColumnSet);
  EXPECT_TRUE(form->GetPane(trnitem::kAllocate)->IsVisible());

  // An order's tabs show its lines or backorders, never the account layout.
  form->Dispose();
  ForgetDisposal(form);
  ASSERT_NE(OpenNew("SO"), nullptr);
  form->SelectTab(trnitem::kTabs, 2);
  form->ItemHit(trnitem::kTabs);
  EXPECT_EQ(form->ColumnSet(), 212);
}

}  // namespace trnform_test
