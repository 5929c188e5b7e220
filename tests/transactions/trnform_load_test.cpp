// Loading a transaction into the entry window over a real document, headless: each type
// new, duplicated, existing and posted (title, tabs, columns, items, reference, date,
// period), the date rules of new transactions, refused duplicates and types, a posted
// transaction read-only, titles by amount and journal kind, the reference field by the
// edit-number option, the validation lists, and the reference number given back when the
// window closes unsaved.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/windows/windowfactory.h"
#include "database/selection.h"
#include "foundation/dates.h"
#include "foundation/pstring.h"
#include "framework/forms/form.h"
#include "framework/forms/xedittext.h"
#include "framework/forms/xpopup.h"
#include "framework/views/window.h"
#include "model/periods.h"
#include "model/refnumbers.h"
#include "model/transaction.h"
#include "model/transactiontypes.h"
#include "platform/alert.h"
#include "transactions/transforms_fixture.h"
#include "transactions/transsettings.h"
#include "transactions/trnform.h"
#include "transactions/trnmemory.h"

namespace trnform_load_test {

using namespace qs_test;

// Dates count in seconds, so moving one by a day means adding this.
constexpr tDate kSecondsPerDay = 86400;

// Packs the two letters of a type into one number, the first in the high byte: "DI" is 0x44 and
// 0x49, giving 0x4449. The casts to uint8_t keep a negative char from spreading its sign into the
// other byte.
uint16_t Code(const char* type) { return uint16_t(uint8_t(type[0]) << 8 | uint8_t(type[1])); }

std::vector<std::string> gTips;
// Takes the place of the coach tip hook during a test and keeps the text instead of showing it.
void RecordTip(const std::string& text, int16_t) { gTips.push_back(text); }

// Holds the one entry window a test has open. The Open methods differ in the selection they hand
// to the form, which is how the form tells a new transaction from an existing or a duplicated one.
// A test that opens several windows calls CloseForm between them, since Open overwrites the
// pointer without closing the earlier window.
class TrnLoadTest : public TransFormsTest {
 protected:
  // The base fixture comes first, as the options belong to its document. The default type and the
  // tip hook are saved before they are changed, and the entry memory is cleared so that dates
  // remembered by an earlier test don't decide the date of a new transaction here.
  void SetUp() override {
    TransFormsTest::SetUp();
    InstallTransactionEntry();
    savedType = CTransaction::defaultNewType;
    gTips.clear();
    savedTip = gFormHooks.displayCoachTipAsync;
    gFormHooks.displayCoachTipAsync = RecordTip;
    ForgetTrnEntryMemory();
    platform::HeadlessAlerts::Instance().Reset();
    // With this off a duplicate draws a number of its own, which the duplicate rows of the type
    // table expect.
    SetTransOption(tTransSettingId::kDuplicateKeepsReference, false);
  }
  // Undoes SetUp in an order that matters: the window is closed first, while its document and the
  // hooks still exist, and the base fixture goes last. CloseForm does nothing when the test has
  // already closed its window.
  void TearDown() override {
    CloseForm();
    CTransaction::defaultNewType = savedType;
    gFormHooks.displayCoachTipAsync = savedTip;
    ForgetTrnEntryMemory();
    ClearClassMakers();
    platform::HeadlessAlerts::Instance().Reset();
    TransFormsTest::TearDown();
  }

  // Makes the form through the class registry and loads the selection into it. Disposal is watched
  // from before IForm, so that one during loading is noticed too. When IForm refuses, the watch is
  // dropped and form becomes null, so callers get nullptr and CloseForm has nothing left to
  // dispose.
  CTrnForm* Open(CSelection* chosen) {
    form = dynamic_cast<CTrnForm*>(new_by_enum(CTrnForm::kClass));
    if (!form) return nullptr;
    DetectDisposal(form);
    if (!form->IForm(CTrnForm::kForm, chosen, nullptr)) {
      ForgetDisposal(form);
      form = nullptr;
    }
    return form;
  }
  // An empty selection makes the form start a new transaction, and its type comes from the global
  // default, which must therefore be set before the form loads. The default stays changed until
  // the next OpenNew or TearDown.
  CTrnForm* OpenNew(const char* type) {
    CTransaction::defaultNewType = Code(type);
    CSelection* none = CSelection::New(kTransactionFile, "new");
    none->ClearSelection();
    return Open(none);
  }
  CTrnForm* OpenExisting(uint32_t sequence) { return Open(SelectedTransaction(sequence)); }
  // The list's Duplicate: one record with the cursor before it.
  CTrnForm* OpenDuplicate(uint32_t sequence) {
    CSelection* one = CSelection::New(kTransactionFile, "duplicate");
    one->AllRecords();
    one->Search(kSearchNarrow, 1, kRelEqual, int32_t(sequence));
    one->FirstRecord();
    // Stepping back from the first record leaves one record selected but none current. This is
    // what sets a duplicate apart from OpenExisting, where the record is current.
    one->PrevRecord();
    return Open(one);
  }
  // The form may already have been disposed by its own closing, so that is asked before disposing
  // it. The watch is ended in both cases, and the null pointer makes a second call harmless.
  void CloseForm() {
    if (form && !Disposed(form)) form->Dispose();
    if (form) ForgetDisposal(form);
    form = nullptr;
  }
  // An item the form doesn't have counts as not shown, so a false result alone doesn't prove that
  // the item exists.
  bool Shown(int16_t item) { return form->GetPane(item) && form->GetPane(item)->IsVisible(); }
  bool Enabled(int16_t item) { return form->GetPane(item) && form->GetPane(item)->IsEnabled(); }
  std::string Title() {
    Str255 title;
    form->window->GetTitle(title);
    return PToStd(title);
  }
  // Gives 0 for an item that is missing or isn't an edit text, the same as for a field with no
  // mode bits set.
  uint32_t Mode(int16_t item) {
    auto* field = dynamic_cast<CXEditText*>(form->GetPane(item));
    return field ? field->GetMode() : 0;
  }
  // Sets only the status in the record's header, which is enough for the entry window to treat the
  // transaction as posted.
  static void Post(CTransaction* trans) {
    Str255 status;
    StdToP("P", status);
    trans->WStatus(status);
  }
  // Reads the number that a series would give next. The tests rely on this not using the number
  // up, as they call it before and after opening a window and compare. The bank is an empty Pascal
  // string, just a length byte of 0.
  static std::string NextNumber(uint16_t series) {
    Str255 next;
    const unsigned char noBank[1] = {0};
    NumberService::Int_GetNextReferenceNumber(series, next, noBank);
    return PToStd(next);
  }

  CTrnForm* form = nullptr;
  uint16_t savedType = 0;
  void (*savedTip)(const std::string&, int16_t) = nullptr;
};

// Each row opens one window and compares what it shows with the row. The number series is read
// three times: before anything is made, while the window is open and after it has closed. That way
// a row proves both whether opening took a number and that closing unsaved left the series where
// it began.
TEST_F(TrnLoadTest, EachTypeOpensWithItsTitleTabsColumnsAndItems) {
  enum How { kNew, kDuplicate, kExisting, kPosted };
  struct Case {
    const char* type;
    How how;
    const char* title;
    const char* tabs;
    int16_t columns;
    bool itemLayout;
    bool gross;     // 29 shown, else 98
    bool withName;  // 42 shown, else 41
    bool period;    // 10 shown
    bool bank;      // 11 shown
    bool dueDate;   // 13 shown
    bool postToggle;
    // True where opening reserves a reference number. Existing and posted transactions keep
    // theirs, and a new payment (CP) reserves none, unlike a new receipt.
    bool drawsNumber;
  };
  const Case cases[] = {
      {"DI", kNew, "Sales Invoice", "By Account;By Item", 200, false, true, false, true, false, true, true, true},
      {"DI", kDuplicate, "Sales Invoice", "By Account;By Item", 200, false, true, false, true, false, true, true, true},
      {"DI", kExisting, "Sales Invoice", "By Account;By Item", 200, false, true, false, true, false, true, true, false},
      {"DI", kPosted, "Sales Invoice", "By Account;By Item", 200, false, true, false, true, false, true, true, false},
      {"CI", kNew, "Purchase Invoice", "By Account;By Item", 200, false, true, false, true, false, true, true, true},
      {"CI", kPosted, "Purchase Invoice", "By Account;By Item", 200, false, true, false, true, false, true, true, false},
      {"CP", kNew, "Payment", "By Account;By Item", 200, false, true, true, true, true, false, true, false},
      {"CP", kExisting, "Payment", "By Account;By Item", 200, false, true, true, true, true, false, true, false},
      {"CR", kNew, "Receipt", "By Account;By Item", 200, false, true, true, true, true, false, true, true},
      {"CR", kPosted, "Receipt", "By Account;By Item", 200, false, true, true, true, true, false, true, false},
      {"SO", kNew, "Sales Order", "All Order Lines;Backorders", 212, true, false, false, false, false, true, false, true},
      {"SO", kExisting, "Sales Order", "All Order Lines;Backorders", 212, true, false, false, false, false, true, false, false},
      {"PO", kNew, "Purchase Order", "All Order Lines;Backorders", 213, true, false, false, false, false, true, false, true},
      {"PO", kDuplicate, "Purchase Order", "All Order Lines;Backorders", 213, true, false, false, false, false, true, false, true},
      {"QU", kNew, "Quote", "Items", 211, true, false, false, false, false, true, false, true},
      {"QU", kExisting, "Quote", "Items", 211, true, false, false, false, false, true, false, false},
      {"JN", kNew, "Journal", "General;Parts Used;Parts Made;Write-Off;Stock Creation;Revaluation;Stock Changes", 199,
       false, false, false, true, false, false, true, true},
      {"JN", kPosted, "Journal", "General;Parts Used;Parts Made;Write-Off;Stock Creation;Revaluation;Stock Changes", 199,
       false, false, false, true, false, false, true, false},
  };
  // Starts the receipt series at a set number, so that the new CR row has one to draw.
  Str255 receipts;
  StdToP("R000100", receipts);
  ASSERT_TRUE(NumberService::ChangeSequence(kCR, receipts, receipts));
  for (const Case& c : cases) {
    const std::string label = std::string(c.type) + " " + std::to_string(int(c.how));
    // Read before Make, so the last check of the loop would also notice if making the transaction
    // used a number.
    const std::string before = NextNumber(Code(c.type));
    if (c.how == kNew) {
      ASSERT_NE(OpenNew(c.type), nullptr) << label;
    } else {
      const uint32_t sequence = Make(c.type, [&](CTransaction* trans) {
        if (c.how == kPosted) Post(trans);
      });
      if (c.how == kDuplicate)
        ASSERT_NE(OpenDuplicate(sequence), nullptr) << label;
      else
        ASSERT_NE(OpenExisting(sequence), nullptr) << label;
    }
    SCOPED_TRACE(label);
    EXPECT_EQ(Title(), c.title);
    EXPECT_EQ(form->tabSet, c.tabs);
    EXPECT_EQ(form->ColumnSet(), c.columns);
    EXPECT_EQ(form->itemLayout, c.itemLayout);
    // The types are compared as std::string because comparing the char pointers would compare
    // addresses. Journals show neither total: their rows hold false for gross, so the next check
    // must leave them out by name.
    EXPECT_EQ(Shown(trnitem::kGross), c.gross && c.type != std::string("JN"));
    EXPECT_EQ(Shown(trnitem::kOrderTotal), !c.gross && c.type != std::string("JN"));
    EXPECT_EQ(Shown(trnitem::kWithName), c.withName);
    EXPECT_EQ(Shown(trnitem::kPeriod), c.period);
    EXPECT_EQ(Shown(trnitem::kBank), c.bank);
    EXPECT_EQ(Shown(trnitem::kDueDate), c.dueDate);
    EXPECT_EQ(Shown(trnitem::kPost), c.postToggle);
    EXPECT_EQ(Shown(trnitem::kPostedMark), c.how == kPosted);
    EXPECT_EQ(Shown(trnitem::kSOProcess), c.type == std::string("SO"));
    EXPECT_EQ(Shown(trnitem::kPOProcess), c.type == std::string("PO"));
    EXPECT_EQ(Shown(trnitem::kQUProcess), c.type == std::string("QU"));
    EXPECT_EQ(Shown(trnitem::kTerms), c.how != kPosted && (c.type == std::string("DI") || c.type == std::string("CI")));
    // Posted: the line buttons and price level are off.
    EXPECT_EQ(Enabled(trnitem::kInsertLine), c.how != kPosted);
    EXPECT_EQ(Enabled(trnitem::kPriceLevel), c.how != kPosted);
    if (c.drawsNumber) {
      // The number reserved is the one that was next, and the series has moved on, so a second
      // window would not get the same one.
      EXPECT_EQ(PToStd(form->reservedRef), before);
      EXPECT_NE(NextNumber(Code(c.type)), before);
    } else {
      EXPECT_EQ(form->reservedRef[0], 0);
    }
    // New and copied transactions take a period of their date; orders none.
    auto* trans = dynamic_cast<CTransaction*>(form->record);
    ASSERT_NE(trans, nullptr);
    // Orders and quotes have period 0 however they were opened. For other new transactions the
    // expected period is looked up from the date the form chose, so the check holds whatever today
    // is.
    if (IsOrderOrQuote(Code(c.type))) EXPECT_EQ(trans->RPeriod(), 0);
    else if (c.how == kNew) EXPECT_EQ(trans->RPeriod(), gPeriods.FindPeriod(trans->RTransDate(), true));
    EXPECT_TRUE(platform::HeadlessAlerts::Instance().Shown().empty());
    CloseForm();
    // Closing unsaved gives the number back.
    EXPECT_EQ(NextNumber(Code(c.type)), before);
  }
}

// The remembered dates are put into the entry memory directly instead of by saving transactions.
// Invoices use lastTransDate and orders lastOrderDate: the SO row sets the two a day apart, so
// taking the wrong one would show. With nothing remembered the date is today, again held back to
// the period's last day.
TEST_F(TrnLoadTest, NewTransactionsStartOnTheLastDateEnteredWithinTheCurrentPeriod) {
  const tDate periodEnd = gPeriods.REndDate(gPeriods.CurrentPeriod());
  const tDate later = periodEnd + 40 * kSecondsPerDay;
  struct Case {
    const char* type;
    tDate lastTrans;
    tDate lastOrder;
    tDate expected;
  };
  const Case cases[] = {
      {"DI", later, 0, periodEnd},                       // after the period: its last day
      {"DI", periodEnd - kSecondsPerDay, 0, periodEnd - kSecondsPerDay},
      {"SO", later, later + kSecondsPerDay, later + kSecondsPerDay},  // orders have no limit
      {"DI", 0, 0, CurrentDate() > periodEnd ? periodEnd : CurrentDate()},
  };
  for (const Case& c : cases) {
    gTrnEntryMemory.lastTransDate = c.lastTrans;
    gTrnEntryMemory.lastOrderDate = c.lastOrder;
    ASSERT_NE(OpenNew(c.type), nullptr);
    EXPECT_EQ(tDate(form->GetDate(trnitem::kDate)), c.expected) << c.type << " " << c.lastTrans;
    CloseForm();
  }
  // The document's closing forgets them.
  gTrnEntryMemory.lastTransDate = later;
  // The loop has closed its windows by now, so no form is left on the document when it closes.
  ASSERT_EQ(CloseOpenDocument(), noErr);
  EXPECT_EQ(gTrnEntryMemory.lastTransDate, 0u);
}

// The option for opening by item applies to new invoices. In the third row it is on, but an
// existing invoice made without product lines still opens on tab 1, by account.
TEST_F(TrnLoadTest, AnInvoiceOpensByAccountUnlessItsDefaultOrALineSaysByItem) {
  struct Case {
    bool itemDefault;
    bool lines;
    bool productOnSecond;
    int32_t tab;
  };
  const Case cases[] = {{false, false, false, 1}, {true, false, false, 2}, {true, true, false, 1}};
  for (const Case& c : cases) {
    SetTransOption(TransSettingForType(tTransSettingId::kItemLayoutCI, kDI), c.itemDefault);
    if (c.lines) {
      const uint32_t sequence = Make("DI", [](CTransaction*) {});
      ASSERT_NE(OpenExisting(sequence), nullptr);
    } else {
      ASSERT_NE(OpenNew("DI"), nullptr);
    }
    EXPECT_EQ(form->SelectedTab(trnitem::kTabs), c.tab) << c.itemDefault << c.lines << c.productOnSecond;
    // The layout must agree with the tab: tab 2 is by item, tab 1 by account.
    EXPECT_EQ(form->itemLayout, c.tab == 2);
    CloseForm();
  }
}

// The refusal is shown with type CPC and a creditor's name. A plain CP without either is
// duplicated without an alert, so payments as such are not refused.
TEST_F(TrnLoadTest, APaymentPayingInvoicesWithANameIsNotDuplicated) {
  const uint32_t paying = Make("CP", [](CTransaction* trans) {
    Str255 text;
    StdToP("CPC", text);
    trans->WType(text);
    StdToP("ACME", text);
    trans->WDebtorCreditor(text);
  });
  EXPECT_EQ(OpenDuplicate(paying), nullptr);
  ASSERT_EQ(platform::HeadlessAlerts::Instance().Shown().size(), 1u);
  EXPECT_EQ(platform::HeadlessAlerts::Instance().Shown()[0].messageText,
            "You can not duplicate debtor/creditor receipts/payments.");
  // Clears the refusal just checked, so that the empty list below speaks for the second duplicate
  // alone.
  platform::HeadlessAlerts::Instance().Reset();
  const uint32_t plain = Make("CP", [](CTransaction*) {});
  ASSERT_NE(OpenDuplicate(plain), nullptr);
  EXPECT_TRUE(platform::HeadlessAlerts::Instance().Shown().empty());
}

// The transaction is made as a DI and its type is then overwritten with ZZ, which no layout knows.
// Loading must fail with one alert and no window.
TEST_F(TrnLoadTest, ATransactionOfAnUnknownTypeDoesNotOpen) {
  const uint32_t odd = Make("DI", [](CTransaction* trans) {
    Str255 text;
    StdToP("ZZ", text);
    trans->WType(text);
  });
  EXPECT_EQ(OpenExisting(odd), nullptr);
  ASSERT_EQ(platform::HeadlessAlerts::Instance().Shown().size(), 1u);
}

TEST_F(TrnLoadTest, APostedTransactionIsReadOnlyWithOnlyItsPeriod) {
  const uint32_t sequence = Make("DI", [](CTransaction* trans) { Post(trans); });
  ASSERT_NE(OpenExisting(sequence), nullptr);
  for (int16_t item : {trnitem::kName, trnitem::kDate, trnitem::kGross, trnitem::kOurRef})
    EXPECT_NE(Mode(item) & kCellReadOnly, 0u) << item;
  // The due date is the exception: it can still be changed after posting.
  EXPECT_EQ(Mode(trnitem::kDueDate) & kCellReadOnly, 0u);
  // Compared whole, not by a mask: the grid's cells have the read-only bit and no other.
  EXPECT_EQ(form->Grid()->cellMode, uint32_t(kCellReadOnly));
  for (int16_t item : {trnitem::kInsertLine, trnitem::kDeleteLine, trnitem::kPriceLevel})
    EXPECT_FALSE(Enabled(item)) << item;
  auto* period = dynamic_cast<CPopup*>(form->GetPane(trnitem::kPeriod));
  ASSERT_NE(period, nullptr);
  // One entry in the popup leaves no other period to choose.
  EXPECT_EQ(period->MenuItemCount(), 1);
}

// A negative gross renames DI, CI and CP, but not journals or quotes. Journals go by their kind
// instead: 1 and 7 have names of their own, while 6 falls back to the plain title.
TEST_F(TrnLoadTest, TheTitleFollowsTheAmountAndTheJournalKind) {
  struct Case {
    const char* type;
    double gross;
    int16_t kind;
    const char* title;
  };
  const Case cases[] = {
      {"DI", -10, 0, "Debtor’s Credit Note"}, {"DI", 10, 0, "Sales Invoice"},
      {"CI", -10, 0, "Creditor’s Credit Note"}, {"CP", -5, 0, "Payment Reversal"},
      {"JN", -10, 0, "Journal"}, {"QU", -10, 0, "Quote"},
      {"JN", 0, 1, "Stock Transfer Journal"}, {"JN", 0, 7, "Stock Revaluation Journal"},
      {"JN", 0, 6, "Journal"},  // a kind without a name
  };
  for (const Case& c : cases) {
    const uint32_t sequence = Make(c.type, [&](CTransaction* trans) {
      trans->WGross(c.gross);
      trans->WJournalType(c.kind);
    });
    ASSERT_NE(OpenExisting(sequence), nullptr) << c.title;
    EXPECT_EQ(Title(), c.title);
    // A credit note takes no deposit, so that item must be hidden.
    if (c.type == std::string("DI") && c.gross < 0) EXPECT_FALSE(Shown(trnitem::kDeposit)) << c.title;
    CloseForm();
  }
  // A general journal turned stock transfer changes its title, kind name included.
  const uint32_t general = Make("JN", [](CTransaction*) {});
  ASSERT_NE(OpenExisting(general), nullptr);
  ASSERT_EQ(Title(), "Journal");
  // Changes the record behind the window's back. The title follows once SetWindowTitle reads the
  // record again.
  dynamic_cast<CTransaction*>(form->record)->WJournalType(1);
  form->SetWindowTitle();
  EXPECT_EQ(Title(), "Stock Transfer Journal");
}

// The mask 0xC080 keeps three bits of the field's mode and ignores the rest. With the option off
// all three are set, and with it on only 0x80 is left. Posting adds 0x4000 again even though the
// option allows editing.
TEST_F(TrnLoadTest, TheReferenceFieldFollowsTheEditNumberOption) {
  struct Case {
    bool editable;
    bool posted;
    uint32_t mode;
  };
  const Case cases[] = {{false, false, 0xC080}, {true, false, 0x80}, {true, true, 0x4080}};
  for (const Case& c : cases) {
    // Set before the window opens, because the field gets its mode while the form loads.
    SetTransOption(TransSettingForType(tTransSettingId::kEditReferenceDI, kDI), c.editable);
    const uint32_t sequence = Make("DI", [&](CTransaction* trans) {
      if (c.posted) Post(trans);
    });
    ASSERT_NE(OpenExisting(sequence), nullptr);
    EXPECT_EQ(Mode(trnitem::kOurRef) & 0xC080, c.mode) << c.editable << c.posted;
    CloseForm();
  }
}

// Hiding the due date by hand shows whether the layout runs again: for a second DI it doesn't, so
// the item stays hidden. A journal's items depend on the chosen tab as well as on the type, so the
// same call must lay it out anew each time.
TEST_F(TrnLoadTest, LayingOutATypeTwiceDoesNothingExceptForJournals) {
  ASSERT_NE(OpenNew("DI"), nullptr);
  form->HideItem(trnitem::kDueDate);
  form->SetTrnItemVisibility(kDI);
  EXPECT_FALSE(Shown(trnitem::kDueDate));  // left as it was
  CloseForm();
  ASSERT_NE(OpenNew("JN"), nullptr);
  form->SelectTab(trnitem::kTabs, 2);
  form->SetTrnItemVisibility(kJN);
  EXPECT_TRUE(Shown(trnitem::kJournalProduct));
  EXPECT_EQ(form->GetFieldString(trnitem::kJournalInstruction), "Parts used for manufacture...");
  // Going back to the General tab must also hide what the Parts Used tab had shown.
  form->SelectTab(trnitem::kTabs, 1);
  form->SetTrnItemVisibility(kJN);
  EXPECT_FALSE(Shown(trnitem::kJournalProduct));
}

TEST_F(TrnLoadTest, SalesOrdersAndJournalsShareTheirValidationLists) {
  std::vector<int16_t> lists[2];
  int n = 0;
  for (const char* type : {"SO", "JN"}) {
    ASSERT_NE(OpenNew(type), nullptr);
    // The order of the items matters, as the lists are compared by position: item 18 has list 841,
    // item 19 has 845 and item 28 has 5972.
    for (int16_t item : {18, 21, 22, 23, 19, 74, 7, 24, 25, 26, 27, 28})
      lists[n].push_back(dynamic_cast<CXEditText*>(form->GetPane(item))->validationList);
    CloseForm();
    ++n;
  }
  EXPECT_EQ(lists[0], (std::vector<int16_t>{841, 842, 843, 844, 845, 846, 847, 848, 849, 5970, 5971, 5972}));
  // Only the sales order is compared with the numbers; the journal is compared with the sales
  // order, so a changed list needs changing in one place here.
  EXPECT_EQ(lists[0], lists[1]);
}

}  // namespace trnform_load_test
