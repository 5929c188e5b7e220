// Loading a transaction into the entry window over a real document, headless: each type
// new, duplicated, existing and posted (title, tabs, columns, items, reference, date,
// period), the date rules of new transactions, refused duplicates and types, a posted
// transaction read-only, titles by amount and journal kind, the reference field by the
// edit-number option, the validation lists, and the reference number given back when the
// window closes unsaved.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/shell/appcommands.h"
#include "app/windows/windowfactory.h"
#include "database/selection.h"
#include "database/session.h"
#include "foundation/core/dates.h"
#include "foundation/text/pstring.h"
#include "framework/core/bureaucrat.h"
#include "framework/forms/form.h"
#include "framework/forms/xedittext.h"
#include "framework/forms/xpopup.h"
#include "framework/views/picture.h"
#include "framework/views/window.h"
#include "lists/grid/editlist.h"
#include "lists/grid/edlist.h"
#include "model/transactions/detail.h"
#include "model/ledgers/periods.h"
#include "model/business/product.h"
#include "model/transactions/refnumbers.h"
#include "model/records/subfile.h"
#include "model/transactions/transaction.h"
#include "model/transactions/transactiontypes.h"
#include "platform/alert.h"
#include "posting/addrecord.h"
#include "transactions/entry/trnform_fixture.h"
#include "transactions/list/transforms_fixture.h"
#include "transactions/list/transsettings.h"
#include "transactions/entry/trnform.h"
#include "transactions/entry/trnmemory.h"

namespace trnform_load_test {

using namespace qs_test;

// Dates count in seconds, so day offsets in the tests are multiples of this.
constexpr tDate kSecondsPerDay = 86400;

// Privileges the test takes away from the user.
std::vector<int16_t> gRefused;
// Stands in for the application's privilege check. With an empty list everything is allowed; the
// second argument plays no part.
bool AllowedUnlessRefused(int16_t privilege, bool) {
  for (int16_t refused : gRefused)
    if (refused == privilege) return false;
  return true;
}

// Changes line n (from 1) of the transaction and writes its lines.
template <typename Change>
void ChangeLine(uint32_t sequence, int32_t n, Change change) {
  // The lines are read as a set, one is altered in memory, and the whole set is written back under
  // the same sequence inside one session transaction. The function returns void because ASSERT_NE
  // can leave only a void function.
  StSessionTransaction write(33);
  CSelection* selection = CSelection::New(kDetailFile, "lines");
  auto* lines = new CSubFile;
  lines->ISubFile(selection, kDetailFile);
  lines->ReadSubRecords(sequence);
  auto* line = dynamic_cast<CDetail*>(lines->NthRecord(n));
  ASSERT_NE(line, nullptr);
  change(line);
  lines->WriteSubRecords(sequence);
  lines->DisposeAll();
  selection->Dispose();
}

// Sets just the code and the quantity; the line's account and amounts stay as they were saved.
void SetProduct(CDetail* line, const char* code, double quantity) {
  Str255 text;
  StdToP(code, text);
  line->WStockCode(text);
  line->WStockQty(quantity);
}

// The fixture's two lines do not add up to the amounts some tests give their transactions:
// those keep the stored amount rather than the lines' total.
void AmountsAsStored() {
  // The setting is held per type, so it is switched off separately for the four types with money
  // totals. It has to be off before the window opens, since loading is when the total would be
  // replaced.
  for (uint16_t type : {kDI, kCR, kCI, kCP})
    SetTransOption(TransSettingForType(tTransSettingId::kTotalFollowsLinesDI, type), false);
}

// Adds a privilege check the tests can steer, and short readers for what the window shows, to the
// shared entry window fixture. Tests fill gRefused before opening a window.
class TrnLoadTest : public TrnWindowTest {
 protected:
  void SetUp() override {
    TrnWindowTest::SetUp();
    // Answering the reference question changes this setting, so it starts from a known value in
    // every test.
    SetTransOption(tTransSettingId::kDuplicateKeepsReference, false);
    // The list is a global that outlives a test, so it is emptied before the hook starts to
    // consult it.
    gRefused.clear();
    gAppCommandHooks.allowed = AllowedUnlessRefused;
  }
  void TearDown() override {
    // With the hook gone, tests outside this fixture are not ruled by gRefused.
    gAppCommandHooks.allowed = nullptr;
    TrnWindowTest::TearDown();
  }

  // The list's Duplicate: one record with the cursor before it.
  CTrnForm* OpenDuplicate(uint32_t sequence) {
    // Narrowed to the one sequence, the selection is stepped to its first record and then back
    // one, which leaves the cursor before it as Open expects for a duplicate. The selection is
    // handed to Open and not disposed here.
    CSelection* one = CSelection::New(kTransactionFile, "duplicate");
    one->AllRecords();
    one->Search(kSearchNarrow, 1, kRelEqual, int32_t(sequence));
    one->FirstRecord();
    one->PrevRecord();
    return Open(one);
  }
  // A missing item counts as not shown, so the type table can ask about items that a layout lacks.
  bool Shown(int16_t item) { return form->GetPane(item) && form->GetPane(item)->IsVisible(); }
  bool Enabled(int16_t item) { return form->GetPane(item) && form->GetPane(item)->IsEnabled(); }
  // Enabled whether shown or not (the short window hides the addresses and freight).
  bool EnabledWhenShown(int16_t item) { return form->GetPane(item) && form->GetPane(item)->enabled; }
  std::string Title() {
    Str255 title;
    form->window->GetTitle(title);
    return PToStd(title);
  }
  // Returns 0 when the item is missing or is not an edit field, so checks for a set bit fail in
  // that case.
  uint32_t Mode(int16_t item) {
    auto* field = dynamic_cast<CXEditText*>(form->GetPane(item));
    return field ? field->GetMode() : 0;
  }
  // Marks the record with the posted status and nothing more; no ledger posting takes place.
  static void Post(CTransaction* trans) {
    Str255 status;
    StdToP("P", status);
    trans->WStatus(status);
  }
  // Looks at the number the series would give next without using it up, so a test can compare the
  // series before and after. The bank argument is an empty Pascal string, a single length byte of
  // 0.
  static std::string NextNumber(uint16_t series) {
    Str255 next;
    const unsigned char noBank[1] = {0};
    NumberService::Int_GetNextReferenceNumber(series, next, noBank);
    return PToStd(next);
  }
};

TEST_F(TrnLoadTest, EachTypeOpensWithItsTitleTabsColumnsAndItems) {
  // The row says how the window is reached: kNew through OpenNew, kDuplicate through a copy of a
  // saved transaction, and kExisting and kPosted both through OpenExisting, the latter with the
  // posted status written first.
  enum How { kNew, kDuplicate, kExisting, kPosted };
  // One row holds what a type should look like when opened one way. The flags name items expected
  // to be visible, except itemLayout, which is the form's own state, and drawsNumber, which
  // concerns the reference series.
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
    bool drawsNumber;
  };
  // The pattern to keep when adding rows: new and copied transactions draw a number, existing and
  // posted ones do not. Payments are the exception, as a new CP draws none. Orders and quotes use
  // the item layout and have no Post toggle.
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
  Str255 receipts;
  StdToP("R000100", receipts);
  // Receipts are given a series to count from, so that the new CR row has a number to draw and
  // give back.
  ASSERT_TRUE(NumberService::ChangeSequence(kCR, receipts, receipts));
  for (const Case& c : cases) {
    const std::string label = std::string(c.type) + " " + std::to_string(int(c.how));
    // Read before the record is made, which is possible because Make takes nothing from the
    // series: the copies further down still draw exactly this number.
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
    // Gross and order total replace one another, but a journal has neither. Its rows say gross is
    // false, so the type has to be tested as well or the order total would be expected.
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
    // Terms need both an invoice type and an unposted transaction, so this is worked out from the
    // row instead of having a column.
    EXPECT_EQ(Shown(trnitem::kTerms), c.how != kPosted && (c.type == std::string("DI") || c.type == std::string("CI")));
    // Posted: the line buttons and price level are off.
    EXPECT_EQ(Enabled(trnitem::kInsertLine), c.how != kPosted);
    EXPECT_EQ(Enabled(trnitem::kPriceLevel), c.how != kPosted);
    if (c.drawsNumber) {
      // The number drawn is the one the series was about to give, and the series has moved on
      // while the window holds it.
      EXPECT_EQ(PToStd(form->reservedRef), before);
      EXPECT_NE(NextNumber(Code(c.type)), before);
    } else {
      // A length byte of 0 means that the window holds no number to give back.
      EXPECT_EQ(form->reservedRef[0], 0);
    }
    // New and copied transactions take a period of their date; orders none.
    auto* trans = dynamic_cast<CTransaction*>(form->record);
    ASSERT_NE(trans, nullptr);
    // Orders and quotes must have period 0. The period is compared with the date for new
    // transactions alone; copies and saved ones pass without a check here.
    if (IsOrderOrQuote(Code(c.type))) EXPECT_EQ(trans->RPeriod(), 0);
    else if (c.how == kNew) EXPECT_EQ(trans->RPeriod(), gPeriods.FindPeriod(trans->RTransDate(), true));
    EXPECT_TRUE(platform::HeadlessAlerts::Instance().Shown().empty());
    // The window has to be closed before the series is read again, because giving the number back
    // is part of closing.
    CloseForm();
    // Closing unsaved gives the number back.
    EXPECT_EQ(NextNumber(Code(c.type)), before);
  }
}

TEST_F(TrnLoadTest, NewTransactionsStartOnTheLastDateEnteredWithinTheCurrentPeriod) {
  // The end of the current period is the limit under test, so the dates are built from it and the
  // test does not depend on the day it runs.
  const tDate periodEnd = gPeriods.REndDate(gPeriods.CurrentPeriod());
  const tDate later = periodEnd + 40 * kSecondsPerDay;
  struct Case {
    const char* type;
    tDate lastTrans;
    tDate lastOrder;
    tDate expected;
  };
  // A remembered date 40 days past the period end is cut back to the end, and one a day before it
  // is kept. The order row sets both memories to different dates, which shows that orders read
  // their own. Zero means nothing is remembered, so today is used, again no later than the period
  // end.
  const Case cases[] = {
      {"DI", later, 0, periodEnd},                       // after the period: its last day
      {"DI", periodEnd - kSecondsPerDay, 0, periodEnd - kSecondsPerDay},
      {"SO", later, later + kSecondsPerDay, later + kSecondsPerDay},  // orders have no limit
      {"DI", 0, 0, CurrentDate() > periodEnd ? periodEnd : CurrentDate()},
  };
  for (const Case& c : cases) {
    // Both memories are written on every pass, so a date left by the window before cannot leak
    // into the next case.
    gTrnEntryMemory.lastTransDate = c.lastTrans;
    gTrnEntryMemory.lastOrderDate = c.lastOrder;
    ASSERT_NE(OpenNew(c.type), nullptr);
    EXPECT_EQ(tDate(form->GetDate(trnitem::kDate)), c.expected) << c.type << " " << c.lastTrans;
    CloseForm();
  }
  // The document's closing forgets them.
  gTrnEntryMemory.lastTransDate = later;
  // The memory belongs to the open document; carried over, it would date the next company's
  // transactions.
  ASSERT_EQ(CloseOpenDocument(), noErr);
  EXPECT_EQ(gTrnEntryMemory.lastTransDate, 0u);
}

TEST_F(TrnLoadTest, AnInvoiceOpensByAccountUnlessItsDefaultOrALineSaysByItem) {
  struct Case {
    bool itemDefault;
    bool lines;
    bool productOnSecond;
    int32_t tab;
  };
  // The third case matters most: the default says By Item, yet a saved invoice without products
  // opens By Account. The default thus decides for new invoices, and the lines decide for saved
  // ones.
  const Case cases[] = {
      {false, false, false, 1}, {true, false, false, 2}, {true, true, false, 1}, {false, true, true, 2}};
  for (const Case& c : cases) {
    SetTransOption(TransSettingForType(tTransSettingId::kItemLayoutCI, kDI), c.itemDefault);
    if (c.lines) {
      const uint32_t sequence = Make("DI", [](CTransaction*) {});
      // The product goes on the second line, so looking at the first line alone would not be
      // enough to choose the tab.
      if (c.productOnSecond) ChangeLine(sequence, 2, [](CDetail* line) { SetProduct(line, "WIDGET", 1); });
      ASSERT_NE(OpenExisting(sequence), nullptr);
    } else {
      ASSERT_NE(OpenNew("DI"), nullptr);
    }
    EXPECT_EQ(form->SelectedTab(trnitem::kTabs), c.tab) << c.itemDefault << c.lines << c.productOnSecond;
    // The tab and the layout flag must agree, tab 2 being By Item.
    EXPECT_EQ(form->itemLayout, c.tab == 2);
    CloseForm();
  }
}

TEST_F(TrnLoadTest, APaymentPayingInvoicesWithANameIsNotDuplicated) {
  // The refusal rests on the type CPC together with a name. The plain CP made further down can be
  // copied, and so can a CPC without a name, as the invoice tab test shows.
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
  // Cleared so that the last check sees only what the second copy raised.
  platform::HeadlessAlerts::Instance().Reset();
  const uint32_t plain = Make("CP", [](CTransaction*) {});
  ASSERT_NE(OpenDuplicate(plain), nullptr);
  EXPECT_TRUE(platform::HeadlessAlerts::Instance().Shown().empty());
}

TEST_F(TrnLoadTest, ACopyAsksWhetherToKeepItsReferenceWhenTheDocumentSaysSo) {
  constexpr int kNoQuestion = 0;
  struct Case {
    const char* type;
    bool asks;
    int answer;  // 1 new number, 2 same number, 3 cancel
    const char* noun;
    bool keeps;  // the copy keeps the original's reference and the series stays
  };
  // The rows depend on their order. The second answers "same number", which is stored as the
  // setting, and the third, where no question is asked, keeps the reference because of it. Moved
  // elsewhere, the third row would see another answer.
  const Case cases[] = {
      {"DI", true, 1, "transaction", false},
      {"DI", true, 2, "transaction", true},
      // Without the question the last answer holds.
      {"DI", false, kNoQuestion, "", true},
      {"SO", true, 2, "order", true},
      {"PO", true, 1, "order", false},
      {"QU", true, 2, "quote", true},
      {"CR", true, 3, "transaction", false},
      // A journal is never asked and always takes a new number.
      {"JN", true, kNoQuestion, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " answer " + std::to_string(c.answer));
    SetTransOption(tTransSettingId::kAskDuplicateReference, c.asks);
    const uint32_t original = Make(c.type, [](CTransaction*) {});
    // The reference that Make gives a transaction of this type, which a copy shows when it keeps
    // the original's.
    const std::string reference = std::string("REF-") + c.type;
    // Taken before the copy is opened, so it is both the number a renumbered copy should get and
    // the proof that a copy keeping its reference took none.
    const std::string before = NextNumber(Code(c.type));
    // Drops the alerts of the previous row, so that the index 0 below is this row's first alert.
    platform::HeadlessAlerts::Instance().Reset();
    // The alert is answered by the button's index from 0.
    if (c.answer != kNoQuestion) platform::HeadlessAlerts::Instance().QueueAnswer(c.answer - 1);
    CTrnForm* copy = OpenDuplicate(original);
    const auto& shown = platform::HeadlessAlerts::Instance().Shown();
    if (c.answer == kNoQuestion) {
      EXPECT_TRUE(shown.empty());
    } else {
      // A copied quote asks about its prices next.
      ASSERT_EQ(shown.size(), c.type == std::string("QU") ? 2u : 1u);
      EXPECT_EQ(shown[0].informativeText, std::string("Do you want the duplicate ") + c.noun +
                                              " to have the same reference number as the original, or do you want "
                                              "it to have a new reference number?");
      ASSERT_EQ(shown[0].buttons.size(), 3u);
      EXPECT_EQ(shown[0].buttons[1].title, "Same reference number");
    }
    // Cancel must stop the copy before a number is drawn, so there is no window and the series has
    // not moved.
    if (c.answer == 3) {
      EXPECT_EQ(copy, nullptr);
      EXPECT_EQ(NextNumber(Code(c.type)), before);
      continue;
    }
    ASSERT_NE(copy, nullptr);
    Str255 text;
    const std::string shownRef = PToStd(form->Transaction()->ROurRef(text));
    if (c.keeps) {
      EXPECT_EQ(shownRef, reference);
      EXPECT_EQ(NextNumber(Code(c.type)), before);
    } else {
      // A new number is the one the series had ready, and the series has gone past it.
      EXPECT_EQ(shownRef, before);
      EXPECT_NE(NextNumber(Code(c.type)), before);
    }
    if (c.asks && c.answer != kNoQuestion) EXPECT_EQ(TransOption(tTransSettingId::kDuplicateKeepsReference), c.keeps);
    CloseForm();
  }
}

TEST_F(TrnLoadTest, ATransactionOfAnUnknownTypeDoesNotOpen) {
  // The record is made as an ordinary DI and its type is then overwritten, so nothing but the type
  // can be the reason for the refusal.
  const uint32_t odd = Make("DI", [](CTransaction* trans) {
    Str255 text;
    StdToP("ZZ", text);
    trans->WType(text);
  });
  EXPECT_EQ(OpenExisting(odd), nullptr);
  ASSERT_EQ(platform::HeadlessAlerts::Instance().Shown().size(), 1u);
  EXPECT_EQ(platform::HeadlessAlerts::Instance().Shown()[0].messageText,
            "This transaction’s type “ZZ” is not one this program knows, so the transaction can not be opened.");
}

TEST_F(TrnLoadTest, APostedTransactionIsReadOnlyWithOnlyItsPeriod) {
  const uint32_t sequence = Make("DI", [](CTransaction* trans) { Post(trans); });
  ASSERT_NE(OpenExisting(sequence), nullptr);
  for (int16_t item : {trnitem::kName, trnitem::kDate, trnitem::kGross, trnitem::kOurRef})
    EXPECT_NE(Mode(item) & kCellReadOnly, 0u) << item;
  // The due date is the exception among the fields: it can still be changed after posting.
  EXPECT_EQ(Mode(trnitem::kDueDate) & kCellReadOnly, 0u);
  // Compared as a whole value, so the grid must have no other mode bit set beside read-only.
  EXPECT_EQ(form->Grid()->cellMode, uint32_t(kCellReadOnly));
  for (int16_t item : {trnitem::kInsertLine, trnitem::kDeleteLine, trnitem::kPriceLevel})
    EXPECT_FALSE(Enabled(item)) << item;
  auto* period = dynamic_cast<CPopup*>(form->GetPane(trnitem::kPeriod));
  ASSERT_NE(period, nullptr);
  // The popup offers a single entry, so the user has no other period to move a posted transaction
  // to.
  EXPECT_EQ(period->MenuItemCount(), 1);
}

TEST_F(TrnLoadTest, TheTitleFollowsTheAmountAndTheJournalKind) {
  // Without this, loading would replace the negative gross by the lines' total, and the credit
  // note titles would never appear.
  AmountsAsStored();
  struct Case {
    const char* type;
    double gross;
    int16_t kind;
    const char* title;
  };
  // The sign of the gross changes the title of DI, CI and CP but not of a journal or a quote: -10
  // on a QU is still "Quote". For journals the kind decides, and a kind without a name falls back
  // to "Journal".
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
    // A debtor's credit note hides the deposit, so more than the title follows the sign.
    if (c.type == std::string("DI") && c.gross < 0) EXPECT_FALSE(Shown(trnitem::kDeposit)) << c.title;
    CloseForm();
  }
  // A general journal turned stock transfer changes its title, kind name included.
  const uint32_t general = Make("JN", [](CTransaction*) {});
  ASSERT_NE(OpenExisting(general), nullptr);
  ASSERT_EQ(Title(), "Journal");
  // The kind is changed on the loaded record alone, so SetWindowTitle has to read the record
  // afresh instead of relying on what was loaded.
  dynamic_cast<CTransaction*>(form->record)->WJournalType(1);
  form->SetWindowTitle();
  EXPECT_EQ(Title(), "Stock Transfer Journal");
}

TEST_F(TrnLoadTest, TheReferenceFieldFollowsTheEditNumberOption) {
  struct Case {
    bool editable;
    bool posted;
    uint32_t mode;
  };
  // Three bits are compared, 0x80, 0x4000 and 0x8000. The first is set in every case. With the
  // option off all three are set, giving 0xC080; with it on, an unposted invoice has just 0x80,
  // and posting adds 0x4000 to make 0x4080.
  const Case cases[] = {{false, false, 0xC080}, {true, false, 0x80}, {true, true, 0x4080}};
  for (const Case& c : cases) {
    SetTransOption(TransSettingForType(tTransSettingId::kEditReferenceDI, kDI), c.editable);
    const uint32_t sequence = Make("DI", [&](CTransaction* trans) {
      if (c.posted) Post(trans);
    });
    ASSERT_NE(OpenExisting(sequence), nullptr);
    // The mask leaves out the field's other mode bits, which this option does not govern.
    EXPECT_EQ(Mode(trnitem::kOurRef) & 0xC080, c.mode) << c.editable << c.posted;
    CloseForm();
  }
}

TEST_F(TrnLoadTest, LayingOutATypeTwiceDoesNothingExceptForJournals) {
  ASSERT_NE(OpenNew("DI"), nullptr);
  // Hiding the item by hand leaves a trace: a second layout of the same type would show it again,
  // as an invoice normally has its due date visible.
  form->HideItem(trnitem::kDueDate);
  form->SetTrnItemVisibility(kDI);
  EXPECT_FALSE(Shown(trnitem::kDueDate));  // left as it was
  CloseForm();
  ASSERT_NE(OpenNew("JN"), nullptr);
  // Tab 2 is Parts Used. A journal's items depend on its tab, so the layout has to run again even
  // though the type is still JN.
  form->SelectTab(trnitem::kTabs, 2);
  form->SetTrnItemVisibility(kJN);
  EXPECT_TRUE(Shown(trnitem::kJournalProduct));
  EXPECT_EQ(form->GetFieldString(trnitem::kJournalInstruction), "Parts used for manufacture...");
  // Going back to General must also undo what the stock tab showed.
  form->SelectTab(trnitem::kTabs, 1);
  form->SetTrnItemVisibility(kJN);
  EXPECT_FALSE(Shown(trnitem::kJournalProduct));
}

TEST_F(TrnLoadTest, SalesOrdersAndJournalsShareTheirValidationLists) {
  std::vector<int16_t> lists[2];
  int n = 0;
  // One pass per type fills its own list, in the order of the item numbers, so position matters in
  // the comparison: item 18 pairs with 841 and item 28 with 5972.
  for (const char* type : {"SO", "JN"}) {
    ASSERT_NE(OpenNew(type), nullptr);
    for (int16_t item : {18, 21, 22, 23, 19, 74, 7, 24, 25, 26, 27, 28})
      lists[n].push_back(dynamic_cast<CXEditText*>(form->GetPane(item))->validationList);
    CloseForm();
    ++n;
  }
  // The first list is checked against fixed numbers and then the second against the first;
  // equality alone would also hold if both were wrong in the same way.
  EXPECT_EQ(lists[0], (std::vector<int16_t>{841, 842, 843, 844, 845, 846, 847, 848, 849, 5970, 5971, 5972}));
  EXPECT_EQ(lists[0], lists[1]);
}

TEST_F(TrnLoadTest, ANewTransactionNeedsItsTypesPrivilege) {
  struct Case {
    const char* type;
    std::vector<int16_t> refused;
    const char* alert;  // the title of the refusal; null when the window opens
    const char* text;
  };
  const char* kViolation = "You do not have privileges to enter this transaction type";
  // Payments show two levels: refusing 65 alone points the user to the batch command, and refusing
  // 54 too gives the plain violation. A journal is refused when both 96 and 79 are gone, and
  // losing 96 alone still lets it open. The last row refuses six privileges, none of them the one
  // that stops a DI.
  const Case cases[] = {
      {"DI", {60}, "Privilege violation", kViolation},
      {"CI", {53}, "Privilege violation", kViolation},
      {"CP", {65},
       "Privileged operation",
       "You do not have privileges for entering purchases. To make payments to creditors, use Batch Creditor "
       "Payments"},
      {"CP", {65, 54}, "Privilege violation", kViolation},
      {"CR", {66},
       "Privileged operation",
       "You do not have privileges for entering cash sales. To enter debtor receipts, use Batch Debtor Receipts"},
      {"PO", {50}, "Privilege violation", kViolation},
      {"SO", {57}, "Privilege violation", kViolation},
      {"QU", {57}, "Privilege violation", kViolation},
      {"JN", {96, 79}, "Privilege violation", kViolation},
      {"JN", {96}, nullptr, nullptr},
      {"DI", {53, 65, 66, 50, 57, 96}, nullptr, nullptr},  // others' privileges do not matter
  };
  for (const Case& c : cases) {
    gRefused = c.refused;
    platform::HeadlessAlerts::Instance().Reset();
    // Read before the attempt, so a refusal that came after the number was drawn would show as a
    // moved series.
    const std::string before = NextNumber(Code(c.type));
    CTrnForm* opened = OpenNew(c.type);
    SCOPED_TRACE(std::string(c.type) + " " + std::to_string(c.refused[0]));
    const auto& shown = platform::HeadlessAlerts::Instance().Shown();
    if (c.alert) {
      EXPECT_EQ(opened, nullptr);
      ASSERT_EQ(shown.size(), 1u);
      EXPECT_EQ(shown[0].messageText, c.alert);
      EXPECT_EQ(shown[0].informativeText, c.text);
      EXPECT_EQ(NextNumber(Code(c.type)), before);  // no number drawn
    } else {
      EXPECT_NE(opened, nullptr);
      EXPECT_TRUE(shown.empty());
    }
    // Runs after refused openings as well, where there is no window to close.
    CloseForm();
  }
  // An existing transaction opens whatever the entry privileges, but a journal needs one.
  gRefused = {60, 96, 79};
  // Privilege 60 is refused here, which stops a new DI in the table above but not a saved one.
  EXPECT_NE(OpenExisting(Make("DI", [](CTransaction*) {})), nullptr);
  CloseForm();
  // Both journal privileges are refused, and unlike the invoice a saved journal then stays shut.
  EXPECT_EQ(OpenExisting(Make("JN", [](CTransaction*) {})), nullptr);
}

TEST_F(TrnLoadTest, ANewJournalStartsAsTheKindLastChosenThatTheUserMayEnter) {
  struct Case {
    int32_t remembered;
    std::vector<int16_t> refused;
    int16_t kind;
    int32_t tab;
  };
  // Kind and tab are numbered differently: kinds 0, 1, 2 and 7 sit on tabs 1, 2, 3 and 6. When the
  // remembered kind is not allowed, the journal falls to one that is: kind 2 without privilege 96
  // becomes 0, and kind 0 without 79 becomes 1.
  const Case cases[] = {
      {0, {}, 0, 1}, {2, {}, 2, 3}, {7, {}, 7, 6},
      {2, {96}, 0, 1},  // no stock journals: a general one
      {0, {79}, 1, 2},  // no adjustments: a stock transfer
  };
  for (const Case& c : cases) {
    // The remembered kind and the refusals both have to be in place before OpenNew, since the kind
    // is chosen while the window loads.
    WriteTransSetting(tTransSettingId::kJournalKind, c.remembered);
    gRefused = c.refused;
    ASSERT_NE(OpenNew("JN"), nullptr) << c.remembered;
    EXPECT_EQ(dynamic_cast<CTransaction*>(form->record)->RJournalType(), c.kind) << c.remembered;
    EXPECT_EQ(form->SelectedTab(trnitem::kTabs), c.tab) << c.remembered;
    CloseForm();
  }
}

TEST_F(TrnLoadTest, AStockTransferShowsItsMainLineAboveTheGrid) {
  struct Case {
    int16_t kind;
    double stored;
    double shown;
  };
  // Kind 2 stores the quantity made with the sign the ledger needs; the user sees it positive.
  const Case cases[] = {{1, 5, 5}, {2, -5, 5}, {2, 3, -3}};
  for (const Case& c : cases) {
    const uint32_t sequence = Make("JN", [&](CTransaction* trans) { trans->WJournalType(c.kind); });
    ChangeLine(sequence, 1, [&](CDetail* line) {
      SetProduct(line, "BOLT", c.stored);
      // This flag marks the line as the journal's main line, which is how loading knows to show it
      // above the grid.
      line->SetFlags(fDetail_stock_jn_line, fDetail_stock_jn_line);
    });
    ASSERT_NE(OpenExisting(sequence), nullptr);
    SCOPED_TRACE(std::to_string(c.kind) + " " + std::to_string(c.stored));
    EXPECT_EQ(PToStd(form->journalStockCode), "BOLT");
    // The quantity is checked in the form's own value and in the field, as the two are filled
    // separately and both need the user's sign.
    EXPECT_DOUBLE_EQ(form->journalStockQty, c.shown);
    EXPECT_DOUBLE_EQ(form->GetFloat(trnitem::kJournalQuantity), c.shown);
    EXPECT_EQ(form->GetFieldString(trnitem::kJournalProduct), "BOLT");
    // The transaction is saved with two lines; with the main one lifted out, one is left.
    EXPECT_EQ(form->details->GetNumItems(), 1);  // the main line is not in the grid
    CloseForm();
  }
}

TEST_F(TrnLoadTest, AStockJournalsFieldsPushTheGridDownUntilAnotherLayoutLoads) {
  // The product record supplies the long description that the name field beside the code should
  // show.
  AddRecord<CProduct>(kProductFile, [](CProduct& product) {
    Str255 text;
    StdToP("BOLT", text);
    product.WCode(text);
    StdToP("Hex bolt", text);
    product.WLongDesc(text);
  });
  // Made before the general journal so that it comes first in the selection; the assertion after
  // opening confirms that order.
  const uint32_t stock = Make("JN", [](CTransaction* trans) { trans->WJournalType(1); });
  ChangeLine(stock, 1, [](CDetail* line) {
    SetProduct(line, "BOLT", 2);
    line->SetFlags(fDetail_stock_jn_line, fDetail_stock_jn_line);
  });
  Make("JN", [](CTransaction*) {});
  // Both journals go into one window, because the point is what happens when the same form moves
  // from one layout to another.
  CSelection* both = CSelection::New(kTransactionFile, "journals");
  both->AllRecords();
  both->FirstRecord();
  ASSERT_NE(Open(both), nullptr);
  // The quantity field and the grid need not share an enclosure, so their frames are turned into
  // global coordinates before they are compared.
  const auto frameOf = [&](CPane* pane) {
    LongRect frame{}, global{};
    pane->GetFrame(frame);
    pane->FrameToGlobalR(frame, global);
    return global;
  };
  ASSERT_EQ(form->Transaction()->RJournalType(), 1);
  const LongRect quantity = frameOf(form->GetPane(trnitem::kJournalQuantity));
  const LongRect pushed = frameOf(form->detailEdList);
  EXPECT_TRUE(form->listScrollPending);
  EXPECT_GT(pushed.top, quantity.bottom) << "the grid lies under the main line's fields";
  EXPECT_EQ(form->GetFieldString(trnitem::kJournalProductName), "Hex bolt");
  // The next record, a general journal, has the whole area again.
  form->NextRecord();
  ASSERT_EQ(form->Transaction()->RJournalType(), 0);
  const LongRect restored = frameOf(form->detailEdList);
  // The main line's fields take the height of three grid rows. With a row height of 20, for
  // example, the top would move down by 60 and come back by 60.
  const int32_t rows = 3 * form->detailEdList->grid->rowHeight;
  EXPECT_FALSE(form->listScrollPending);
  EXPECT_EQ(restored.top, pushed.top - rows);
  // The bottom edge is the same in both layouts, so the grid is shortened from the top and not
  // slid down as a whole.
  EXPECT_EQ(restored.bottom, pushed.bottom);
}

TEST_F(TrnLoadTest, ACopiedRevaluationRevaluesItsLinesAtTheAverageValue) {
  // This gives the product its average value of 5, the figure the copied lines have to be worked
  // out from.
  AddStockedBolts();  // 10 at 5 each
  struct Case {
    double cost;
    double debit, credit;
  };
  // A revaluation of the product at the cost, saved with a stock price of 1.
  auto revaluation = [](double cost) {
    const uint32_t sequence = Make("JN", [](CTransaction* trans) { trans->WJournalType(7); });
    ChangeLine(sequence, 1, [&](CDetail* line) {
      // A revaluation moves no stock, so the line's quantity is 0 and the number of units has to
      // come from the product itself.
      SetProduct(line, "BOLT", 0);
      line->WCostPrice(cost);
      // A stale price, different from the average of 5, so the test can tell a line worked out
      // afresh from one merely copied.
      line->WStockPrice(1);
    });
    return sequence;
  };
  // With 10 in stock at 5, a cost of 4 lowers the value by 10 * (5 - 4) = 10, a credit. A cost of
  // 6 raises it by 10, a debit. A cost of 5 changes nothing, so both sides are 0.
  const Case cases[] = {{4, 0, 10}, {6, 10, 0}, {5, 0, 0}};
  for (const Case& c : cases) {
    ASSERT_NE(OpenDuplicate(revaluation(c.cost)), nullptr);
    SCOPED_TRACE(c.cost);
    CDetail* revalued = nullptr;
    // The line is looked for by its code, because the copy may hold other lines too and its place
    // among them is not what is tested.
    for (int32_t n = 1; n <= form->details->GetNumItems(); ++n) {
      auto* line = dynamic_cast<CDetail*>(form->details->NthRecord(n));
      Str255 code = {0};
      if (line) line->RStockCode(code);
      if (PToStd(code) == "BOLT") revalued = line;
    }
    ASSERT_NE(revalued, nullptr);
    // The saved price of 1 has given way to the average value.
    EXPECT_DOUBLE_EQ(revalued->RStockPrice(), 5);
    EXPECT_DOUBLE_EQ(revalued->RDebit(), c.debit);
    EXPECT_DOUBLE_EQ(revalued->RCredit(), c.credit);
    // At most one side is non-zero, so their sum is the size of the change whichever way it went.
    EXPECT_DOUBLE_EQ(revalued->RGross(), c.debit + c.credit);
    CloseForm();
  }
  // An existing revaluation keeps the values it was saved with.
  ASSERT_NE(OpenExisting(revaluation(4)), nullptr);
  // The existing journal still has its price of 1, so the new valuation belongs to copying and not
  // to loading.
  auto* first = dynamic_cast<CDetail*>(form->details->NthRecord(1));
  ASSERT_NE(first, nullptr);
  EXPECT_DOUBLE_EQ(first->RStockPrice(), 1);
}

TEST_F(TrnLoadTest, AReceiptOrPaymentOfInvoicesOpensOnTheInvoiceTab) {
  struct Case {
    const char* stored;
    bool existing;
    const char* tabs;
    int32_t tab;
  };
  // A saved CRD or CPC with a name opens on the third tab, and a plain CR does not have it. The
  // two copies differ: a CPC without a name keeps the invoice tab, while a CRD without one goes
  // back to the ordinary two tabs.
  const Case cases[] = {
      {"CRD", true, "By Account;By Item;Payment on Invoice", 3},
      {"CPC", true, "By Account;By Item;Payment on Invoice", 3},
      {"CR", true, "By Account;By Item", 1},
      {"CPC", false, "By Account;By Item;Payment on Invoice", 3},  // a copy without a name
      {"CRD", false, "By Account;By Item", 1},
  };
  for (const Case& c : cases) {
    const std::string stored = c.stored;
    // Make is given the two-letter type, so "CRD" starts as a CR, and the callback then writes the
    // full three-letter type over it.
    const uint32_t sequence = Make(stored.substr(0, 2), [&](CTransaction* trans) {
      Str255 text;
      StdToP(stored, text);
      trans->WType(text);
      // The copied rows go without a name because a named payment on invoices is refused when
      // duplicated.
      StdToP(c.existing ? "ACME" : "", text);
      trans->WDebtorCreditor(text);
    });
    ASSERT_NE(c.existing ? OpenExisting(sequence) : OpenDuplicate(sequence), nullptr) << stored;
    EXPECT_EQ(form->tabSet, c.tabs) << stored << c.existing;
    EXPECT_EQ(form->SelectedTab(trnitem::kTabs), c.tab) << stored << c.existing;
    // The price level has no use on the invoice tab, so it goes away there.
    if (c.tab == 3) EXPECT_FALSE(Shown(trnitem::kPriceLevel)) << stored;
    CloseForm();
  }
}

TEST_F(TrnLoadTest, AnInvoiceShowsItsPromptDiscountAndOwnAddresses) {
  // The percentage is taken from the stored amounts, so they must not be replaced by the lines'
  // total.
  AmountsAsStored();
  const tDate promptDate = gPeriods.REndDate(gPeriods.CurrentPeriod());
  const uint32_t sequence = Make("DI", [&](CTransaction* trans) {
    trans->WPromptDiscountDueDate(promptDate);
    // The amount due if paid promptly. The discount is what it falls short of the gross, here 5.
    trans->WPromptPaymentGross(110);
    Str255 text;
    StdToP("PO Box 12, Hightown", text);
    trans->WSpecialMailing(text);
  });
  // Only the second line earns the discount: 5 off 115 discountable.
  ChangeLine(sequence, 2, [](CDetail* line) { line->SetFlags(fDetail_discountable, fDetail_discountable); });
  ASSERT_NE(OpenExisting(sequence), nullptr);
  // 5 * 100 / 115 is about 4.3478. Dividing by more than the discountable line would give a
  // smaller figure.
  EXPECT_NEAR(form->promptDiscountPct, 5 * 100 / 115.0, 1e-4);
  Str255 date;
  // The expected date goes through the same formatting call, so the check holds whatever the
  // system's short date looks like.
  ShortDate(promptDate, date);
  const std::string text = form->GetFieldString(trnitem::kPromptDiscount);
  EXPECT_NE(text.find("% disc by " + PToStd(date)), std::string::npos) << text;
  // Searching backwards from position 0 matches only at the start, so the text has to begin with
  // 4.3.
  EXPECT_EQ(text.rfind("4.3", 0), 0u) << text;
  EXPECT_EQ(form->GetFieldString(trnitem::kMailing), "PO Box 12, Hightown");
  // A record with its own mailing address sets the check box and opens the field for typing. The
  // delivery address was left empty, so its box is clear and its field disabled.
  EXPECT_TRUE(form->IsSet(trnitem::kOwnMailing));
  EXPECT_TRUE(EnabledWhenShown(trnitem::kMailing));
  EXPECT_FALSE(form->IsSet(trnitem::kOwnDelivery));
  EXPECT_FALSE(EnabledWhenShown(trnitem::kDelivery));
  CloseForm();
  // Without a prompt-payment date there is no discount.
  ASSERT_NE(OpenExisting(Make("DI", [](CTransaction*) {})), nullptr);
  EXPECT_EQ(form->promptDiscountPct, 0);
}

TEST_F(TrnLoadTest, ANewSalesOrderOrQuoteTakesTheRememberedFreight) {
  AddRecord<CProduct>(kProductFile, [](CProduct& product) {
    Str255 text;
    StdToP("FRT", text);
    product.WCode(text);
    // A Pascal string written out by hand: a length of 1 followed by the letter P.
    product.WType(reinterpret_cast<ConstStringPtr>("\1P"));
    // The unit price is what the window should put in as the freight amount.
    product.WUnitPrice(12.5);
  });
  Str255 code;
  StdToP("FRT", code);
  // The code stays stored for every row, so an empty field in the last row comes from the switch
  // being off and not from a lack of a code.
  WriteTransText(tTransSettingId::kDefaultFreightCode, code);
  struct Case {
    const char* type;
    bool remembers;
    const char* freight;
    double amount;
  };
  // A purchase order takes no freight even with the switch on, and a sales order takes none with
  // it off.
  const Case cases[] = {{"SO", true, "FRT", 12.5}, {"QU", true, "FRT", 12.5}, {"PO", true, "", 0}, {"SO", false, "", 0}};
  for (const Case& c : cases) {
    WriteTransSetting(tTransSettingId::kRememberFreightCode, c.remembers);
    ASSERT_NE(OpenNew(c.type), nullptr);
    SCOPED_TRACE(std::string(c.type) + (c.remembers ? " remembers" : ""));
    EXPECT_EQ(form->GetFieldString(trnitem::kFreightCode), c.freight);
    EXPECT_DOUBLE_EQ(form->GetFloat(trnitem::kFreightAmount), c.amount);
    // The amount can be edited just when a freight code is there to charge it to.
    EXPECT_EQ(EnabledWhenShown(trnitem::kFreightAmount), c.freight[0] != 0);
    CloseForm();
  }
}

TEST_F(TrnLoadTest, ANewTransactionTakesTheValuesItsFieldsRemember) {
  struct Remembered {
    tTransSettingId property;
    tTransSettingId value;
    int16_t item;
    const char* text;
  };
  // Each entry pairs the switch that says whether a field remembers with the setting that holds
  // the remembered text. The last one reaches the fourth user field by stepping 3 on from the
  // first, in both settings.
  const Remembered fields[] = {
      {tTransSettingId::kRememberAnalysis, tTransSettingId::kDefaultAnalysis, trnitem::kAnalysis, "ANL1"},
      {tTransSettingId::kRememberFlag, tTransSettingId::kDefaultFlag, trnitem::kFlag, "FL"},
      {tTransSettingId::kRememberSalesperson, tTransSettingId::kDefaultDept, trnitem::kSalesperson, "JS"},
      {tTransSettingId::kRememberUser1, tTransSettingId::kDefaultUser1, trnitem::kUser1, "first user"},
      {TransSettingOf(tTransSettingId::kRememberUser1, 3), TransSettingOf(tTransSettingId::kDefaultUser1, 3),
       trnitem::kUser4, "fourth user"}};
  Str255 text;
  for (const Remembered& field : fields) {
    StdToP(field.text, text);
    WriteTransText(field.value, text);
  }
  // The colour is stored under CR alone, so the DI pass should find none and show 0.
  WriteTransSetting(TransSettingForType(tTransSettingId::kColourCI, kCR), 3);
  // The payment method comes from the entry memory and not from a setting, though a setting
  // switches it on and off.
  gTrnEntryMemory.lastPayMethod = 2;
  // The remembered values stay put in both passes and just the switches change, so the second pass
  // proves that a switched-off field ignores a value that is there.
  for (bool remembers : {true, false}) {
    for (const Remembered& field : fields) WriteTransSetting(field.property, remembers);
    WriteTransSetting(tTransSettingId::kRememberPayMethod, remembers);
    WriteTransSetting(tTransSettingId::kRememberColour, remembers);
    for (const char* type : {"CR", "DI"}) {
      SCOPED_TRACE(std::string(type) + (remembers ? " remembers" : " clears"));
      ASSERT_NE(OpenNew(type), nullptr);
      for (const Remembered& field : fields)
        EXPECT_EQ(form->GetFieldString(field.item), remembers ? field.text : "") << field.item;
      // The payment method only for receipts and payments; the colour is the type's own.
      const bool receipt = std::string(type) == "CR";
      // With the switches on a receipt gets method 2 and colour 3; the invoice gets 0 for both, as
      // do both types with them off.
      EXPECT_EQ(form->Transaction()->RPaymentMethod(), remembers && receipt ? 2 : 0);
      EXPECT_EQ(form->Transaction()->RColour(), remembers && receipt ? 3 : 0);
      CloseForm();
    }
  }
}

TEST_F(TrnLoadTest, OrdersShowAvailableStockOrOnHandAndACopiedQuoteAsksAboutPrices) {
  for (bool available : {true, false}) {
    SetTransOption(tTransSettingId::kShowAvailableStock, available);
    ASSERT_NE(OpenExisting(Make("SO", [](CTransaction*) {})), nullptr);
    // The third column is the one that changes its heading with the option; columns count from 0.
    EXPECT_EQ(form->detailEdList->grid->Columns()[2].title, available ? "Avail" : "SOH");
    CloseForm();
  }
  const uint32_t quote = Make("QU", [](CTransaction*) {});
  // Answers come from a queue, so this one has to be waiting before the copy is opened. It picks
  // the second button.
  platform::HeadlessAlerts::Instance().QueueAnswer(1);
  ASSERT_NE(OpenDuplicate(quote), nullptr);
  const auto& shown = platform::HeadlessAlerts::Instance().Shown();
  // A count of 1 also shows that opening the two sales orders raised no alert and that the
  // reference question was not asked.
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].informativeText, "Update selling prices on new quote?");
}

TEST_F(TrnLoadTest, TheRememberedLayoutShowsOrHidesTheExtraFields) {
  // A remembered layout of 0 stands for the short window and 1 for the one with the extra fields.
  // The setting is kept per type, hence the offset for DI.
  for (int32_t rows : {0, 1}) {
    WriteTransSetting(TransSettingForType(tTransSettingId::kWindowLayoutCI, kDI), rows);
    ASSERT_NE(OpenNew("DI"), nullptr);
    for (int16_t item : {trnitem::kAnalysis, trnitem::kSalesperson, trnitem::kFlag})
      EXPECT_EQ(Shown(item), rows > 0) << rows << " " << item;
    // The form keeps its own note of the layer, which has to agree with what is visible.
    EXPECT_EQ(form->extraLayerShown, rows > 0);
    CloseForm();
  }
}

TEST_F(TrnLoadTest, LoadingShowsTheAttachmentIconAndTheBankingJournal) {
  // The receipt stores the journal's sequence and not its reference, so the window must look the
  // journal up to show JN000042.
  const uint32_t journal = Make("JN", [](CTransaction* trans) {
    Str255 ref;
    StdToP("JN000042", ref);
    trans->WOurRef(ref);
  });
  enum How { kExisting, kDuplicate };
  struct Case {
    const char* label;
    How how;
    bool scanned;
    // The sequence is known only once the journal has been made, so the table uses a negative mark
    // that is swapped for it in the loop.
    int32_t bankJournal;  // -1: the journal above
    const char* icon;
    const char* banked;  // null: item 88 hidden
  };
  // A sequence that leads to no journal hides the text instead of showing it without a reference.
  // The copy starts from a scanned receipt but shows the plain icon, since the original's
  // attachment is not its own.
  const Case cases[] = {
      {"scanned receipt banked", kExisting, true, -1, "hasattachment", "Banked on Journal JN000042"},
      {"plain receipt", kExisting, false, 0, "attachment", nullptr},
      {"banked on a journal since deleted", kExisting, false, 999999, "attachment", nullptr},
      {"copy of a scanned receipt", kDuplicate, true, 0, "attachment", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const uint32_t sequence = Make("CR", [&](CTransaction* trans) {
      // The bit is added to the flags already there, so the others Make may have set are kept.
      if (c.scanned) trans->WFlags(trans->RFlags() | 0x100000);
      trans->SetLong(kTransBankJNSeq, c.bankJournal < 0 ? int32_t(journal) : c.bankJournal);
    });
    ASSERT_NE(c.how == kExisting ? OpenExisting(sequence) : OpenDuplicate(sequence), nullptr);
    auto* icon = dynamic_cast<CPicture*>(form->GetPane(trnitem::kAttachment));
    ASSERT_NE(icon, nullptr);
    EXPECT_STREQ(icon->placeholder, c.icon);
    auto* trans = dynamic_cast<CTransaction*>(form->record);
    ASSERT_NE(trans, nullptr);
    // Icon and flag are checked together: on the copy the flag itself must be gone, as a changed
    // picture alone would let it be saved with the copy.
    EXPECT_EQ((trans->RFlags() & 0x100000) != 0, std::string(c.icon) == "hasattachment");
    EXPECT_EQ(form->GetPane(trnitem::kBanked)->IsVisible(), c.banked != nullptr);
    if (c.banked) EXPECT_EQ(form->GetFieldString(trnitem::kBanked), c.banked);
    CloseForm();
  }
}

TEST_F(TrnLoadTest, TheDateTakesTheDontTabIntoPropertyOfTransactionsOrOrders) {
  struct Case {
    bool transactions;
    bool orders;
    const char* type;
    bool passes;
  };
  // Each setting governs its own family: the transactions one reaches DI and leaves SO alone, and
  // the orders one reaches SO and QU and leaves CP alone.
  const Case cases[] = {
      {true, false, "DI", true},  {true, false, "SO", false}, {false, true, "SO", true},
      {false, true, "QU", true},  {false, true, "CP", false}, {false, false, "DI", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + (c.transactions ? " transactions" : "") + (c.orders ? " orders" : ""));
    // Both settings are written every time, so the one a row leaves off is not still on from the
    // row before.
    WriteTransSetting(tTransSettingId::kDontTabIntoDate, c.transactions);
    WriteTransSetting(tTransSettingId::kDontTabIntoOrderDate, c.orders);
    ASSERT_NE(OpenNew(c.type), nullptr);
    EXPECT_EQ((Mode(trnitem::kDate) & trnitem::kDontTabIntoMode) != 0, c.passes);
    CloseForm();
  }
}

TEST_F(TrnLoadTest, TypingIntoAPostedInvoicesNameChangesNothing) {
  // The unposted pass is the control: it shows that the same keys do reach the field and change it
  // when it may be edited.
  for (const bool posted : {true, false}) {
    SCOPED_TRACE(posted ? "posted" : "unposted");
    const uint32_t sequence = Make("DI", [&](CTransaction* trans) {
      Str255 name;
      StdToP("ACME", name);
      trans->WDebtorCreditor(name);
      if (posted) Post(trans);
    });
    ASSERT_NE(OpenExisting(sequence), nullptr);
    auto* name = dynamic_cast<CXEditText*>(form->GetPane(trnitem::kName));
    ASSERT_NE(name, nullptr);
    ASSERT_EQ(name->GetString(), "ACME");
    form->GoToField(trnitem::kName);
    name->BecomeGopher();
    // Keys go to whatever holds the focus, as they would from the keyboard, so a read-only field
    // that hands the focus elsewhere is covered too.
    CBureaucrat* keys = CBureaucrat::GetGopher();
    ASSERT_NE(keys, nullptr);
    // With all text selected the first key replaces it: ZED takes the place of ACME, and the
    // backspace leaves ZE.
    name->SelectAll();
    for (char key : std::string("ZED")) keys->DoKeyDown(key, nullptr);
    // Deleting is tried as well as typing, because a read-only field has to refuse both.
    keys->DoKeyDown(8, nullptr);  // backspace
    EXPECT_EQ(name->GetString(), posted ? "ACME" : "ZE");
    Str255 stored;
    // The record still has ACME in the unposted pass too, since typing changes the field and not
    // yet the record beneath it.
    EXPECT_EQ(PToStd(dynamic_cast<CTransaction*>(form->record)->RDebtorCreditor(stored)), "ACME");
    CloseForm();
  }
}

TEST_F(TrnLoadTest, AWindowClosedUnsavedGivesItsNumberToTheNextNewInvoice) {
  ASSERT_NE(OpenNew("DI"), nullptr);
  const std::string drawn = PToStd(form->reservedRef);
  ASSERT_FALSE(drawn.empty());
  // Closed as the window's close box closes it, untouched.
  ASSERT_TRUE(form->Close(false));
  // The test closed the window itself, so the fixture is told to let go of the form and the
  // pointer is cleared before another is opened.
  ForgetDisposal(form);
  form = nullptr;
  ASSERT_NE(OpenNew("DI"), nullptr);
  // The same number comes back twice over, as the number the window holds and as the reference it
  // shows.
  EXPECT_EQ(PToStd(form->reservedRef), drawn);
  EXPECT_EQ(form->GetFieldString(trnitem::kOurRef), drawn);
  // Typed into, then closed with Don't Save.
  auto* line = dynamic_cast<CDetail*>(form->details->NthRecord(1));
  ASSERT_NE(line, nullptr);
  Str255 account;
  StdToP("4000", account);
  // An account on a line makes the transaction worth asking about, so this closing takes the path
  // through the question and not the silent one above.
  line->WAccount(account);
  // Without a name it cannot be saved: the question is whether to discard it.
  platform::HeadlessAlerts::Instance().QueueAnswer(0);  // Discard
  ASSERT_TRUE(form->Close(false));
  ForgetDisposal(form);
  form = nullptr;
  ASSERT_NE(OpenNew("DI"), nullptr);
  // The third window still gets the first number, so discarding typed work gives it back just as
  // an untouched closing does.
  EXPECT_EQ(PToStd(form->reservedRef), drawn);
}

}  // namespace trnform_load_test
