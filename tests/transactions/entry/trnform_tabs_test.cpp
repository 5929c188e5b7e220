// The detail area's tabs over a real document, headless: journal kind changes (when the
// user is asked, how the lines convert), the purchase-order process modes with their
// refusals and the invoicing of goods received before, the Backorders tab setting fully
// shipped lines aside and All Order Lines putting them back, a quote made a sales order and
// back, and a cell that refuses to be left undoing the tab, radio button or kind.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "database/selection.h"
#include "database/session.h"
#include "foundation/text/pstring.h"
#include "framework/forms/form.h"
#include "framework/forms/xedittext.h"
#include "framework/forms/xtabs.h"
#include "lists/grid/adhoctext.h"
#include "lists/grid/edlist.h"
#include "model/transactions/detail.h"
#include "model/ledgers/periods.h"
#include "model/records/subfile.h"
#include "model/transactions/transaction.h"
#include "model/transactions/transactiontypes.h"
#include "platform/alert.h"
#include "model/business/product.h"
#include "posting/addrecord.h"
#include "posting/bookgenerator.h"
#include "transactions/entry/trnform.h"
#include "transactions/entry/trnmemory.h"
#include "transactions/entry/trnform_fixture.h"
#include "transactions/list/transforms_fixture.h"
#include "transactions/list/transsettings.h"

namespace trnform_tabs_test {

using namespace qs_test;

struct LineValues {
  std::string code;
  double debit = 0, credit = 0;
  double stockQty = 0, orderQty = 0, prevShipQty = 0;
  std::string description;
  std::string serial;
};

// Makes the transaction's lines these, in order.
void WriteLines(uint32_t sequence, const std::vector<LineValues>& wanted) {
  StSessionTransaction write(33);
  CSelection* selection = CSelection::New(kDetailFile, "lines");
  auto* lines = new CSubFile;
  lines->ISubFile(selection, kDetailFile);
  lines->ReadSubRecords(sequence);
  while (lines->GetNumItems() > int32_t(wanted.size())) {
    CObject* last = lines->LastItem();
    lines->Remove(last);
    last->Dispose();
  }
  while (lines->GetNumItems() < int32_t(wanted.size())) lines->Append(lines->MakeSubRecord());
  for (size_t n = 0; n < wanted.size(); ++n) {
    auto* line = dynamic_cast<CDetail*>(lines->NthRecord(int32_t(n + 1)));
    ASSERT_NE(line, nullptr);
    const LineValues& values = wanted[n];
    Str255 text;
    StdToP(values.code, text);
    line->WStockCode(text);
    StdToP(values.description, text);
    line->WDescription(text);
    StdToP(values.serial, text);
    line->WSerial(text);
    line->WDebit(values.debit);
    line->WCredit(values.credit);
    line->WStockQty(values.stockQty);
    line->WOrderQty(values.orderQty);
    line->WPrevShipQty(values.prevShipQty);
  }
  lines->WriteSubRecords(sequence);
  lines->DisposeAll();
  selection->Dispose();
}

class TrnTabsTest : public TrnWindowTest {
 protected:
  // A transaction of the type with the lines, changed as asked, opened in the window.
  CTrnForm* OpenWith(const std::string& type, const std::vector<LineValues>& lines,
                     const std::function<void(CTransaction*)>& change = [](CTransaction*) {}) {
    const uint32_t sequence = Make(type, change);
    WriteLines(sequence, lines);
    return OpenExisting(sequence);
  }
  CTransaction* Trans() { return dynamic_cast<CTransaction*>(form->record); }
  CDetail* Line(int32_t n) { return dynamic_cast<CDetail*>(form->details->NthRecord(n)); }
  std::string CodeOf(int32_t n) {
    Str255 code = {0};
    if (CDetail* line = Line(n)) line->RStockCode(code);
    return PToStd(code);
  }
  std::vector<std::string> Codes() {
    std::vector<std::string> codes;
    for (int32_t n = 1; n <= form->details->GetNumItems(); ++n) codes.push_back(CodeOf(n));
    return codes;
  }
  std::string StoredType() {
    Str15 type;
    Trans()->RType(type);
    return PToStd(type);
  }
  // The user's click on a tab: the control moves, then the form hears of it.
  void ClickTab(int32_t tab) {
    form->SelectTabQuietly(tab);
    form->ItemHit(trnitem::kTabs);
  }
  // The first cell of the first line takes text that will not be left: an expression that
  // does not evaluate.
  void EditUnleavableCell() {
    form->Grid()->GoToCell(LongPoint{0, 0});
    CAdHocText* editor = form->Grid()->CurrentEditor();
    ASSERT_NE(editor, nullptr);
    const std::string bad = "=(";
    editor->SetTextPtr(bad.data(), bad.size());
  }
  const std::vector<platform::AlertSpec>& Alerts() {
    return platform::HeadlessAlerts::Instance().Shown();
  }
};

constexpr const char* kAskTitle = "Are you sure you want to change the journal type?";

// The tab of each journal kind.
int32_t TabOf(int16_t kind) {
  constexpr int32_t tabs[] = {1, 2, 3, 1, 4, 5, 7, 6};
  return tabs[kind];
}

TEST_F(TrnTabsTest, AJournalAsksBeforeAKindChangeThatLosesInformation) {
  struct Case {
    int lines;
    int16_t from, to;
    bool asks;
  };
  const Case cases[] = {
      {1, 0, 7, false}, {1, 1, 0, false},  // one line: never asked
      {2, 1, 2, false}, {2, 2, 4, false}, {2, 4, 5, false}, {2, 5, 6, false}, {2, 6, 1, false},
      {2, 0, 1, true},  {2, 1, 0, true},  {2, 7, 4, true},  {2, 5, 7, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.lines) + " lines " + std::to_string(c.from) + " -> " + std::to_string(c.to));
    std::vector<LineValues> lines = {{"", 10, 0}, {"", 0, 10}};
    lines.resize(size_t(c.lines));
    ASSERT_NE(OpenWith("JN", lines, [&](CTransaction* trans) { trans->WJournalType(c.from); }), nullptr);
    ASSERT_EQ(form->Grid()->rows, c.lines);
    for (const bool change : {true, false}) {
      platform::HeadlessAlerts::Instance().Reset();
      platform::HeadlessAlerts::Instance().QueueAnswer(change ? 0 : 1);
      form->SelectTabQuietly(TabOf(c.to));
      const bool allowed = form->AllowJournalTypeChange();
      EXPECT_EQ(Alerts().size(), c.asks ? 1u : 0u);
      if (c.asks && !Alerts().empty()) {
        EXPECT_EQ(Alerts()[0].messageText, kAskTitle);
        EXPECT_EQ(Alerts()[0].informativeText,
                  "Some information you have entered onto this journal may be changed/lost");
      }
      EXPECT_EQ(allowed, !c.asks || change);
      // Kept: the tab of the kind the journal has comes back.
      EXPECT_EQ(form->SelectedTab(trnitem::kTabs), allowed ? TabOf(c.to) : TabOf(c.from));
    }
    CloseForm();
  }
}

TEST_F(TrnTabsTest, AStockJournalsLinesFollowItsNewKind) {
  struct Case {
    int16_t from, to;
    double quantity;
    double debit, credit, newQuantity;
  };
  // Each line starts with a debit of 10, no credit, a gross of 10 and a cost price of 4.
  const Case cases[] = {
      {2, 1, 3, 0, 10, -3},    // out of stock: swapped and negated
      {2, 1, 0, 0, 10, -1},    // no quantity: one out
      {0, 4, 2, 0, 10, -2},
      {1, 2, -4, 0, 10, 4},    // into stock
      {4, 5, 0, 0, 10, 1},
      {5, 2, 6, 10, 0, 6},     // same direction: nothing moves
      {1, 0, -3, 10, 0, 0},    // the general journal has no quantities
      {6, 1, 2, 0, 10, -1},    // a stock change turned round moves its amount too
      {6, 1, -2, 10, 0, -2},   // one already going out stays
      {6, 5, 2, 10, 0, 2},
      {2, 6, -5, 10, 0, -5},   // stock changes keep what they are given
      {1, 1, 7, 10, 0, 7},     // no change of kind
      {0, 7, 5, 0, 0, 0},      // a revaluation clears the amounts
      {7, 1, 0, 10, 4, -1},    // from a revaluation: the cost price goes out
  };
  ASSERT_NE(OpenWith("JN", {{"", 10, 0}}), nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to) + " of " + std::to_string(c.quantity));
    CDetail* line = Line(1);
    ASSERT_NE(line, nullptr);
    line->WDebit(10);
    line->WCredit(0);
    line->WGross(10);
    line->WCostPrice(4);
    line->WStockQty(c.quantity);
    form->TranslateStockJournal(c.from, c.to);
    EXPECT_DOUBLE_EQ(line->RDebit(), c.debit);
    EXPECT_DOUBLE_EQ(line->RCredit(), c.credit);
    EXPECT_DOUBLE_EQ(line->RStockQty(), c.newQuantity);
    if (c.to == 7) EXPECT_DOUBLE_EQ(line->RGross(), 0);
    if (c.from == 7) EXPECT_DOUBLE_EQ(line->RGross(), 4);
  }
}

TEST_F(TrnTabsTest, AKindTabAsksConvertsTheLinesAndLaysTheJournalOut) {
  for (const bool change : {true, false}) {
    SCOPED_TRACE(change ? "changed" : "kept");
    ASSERT_NE(OpenWith("JN", {{"", 10, 0}, {"", 0, 10}}), nullptr);
    ASSERT_EQ(form->ColumnSet(), 199);
    platform::HeadlessAlerts::Instance().QueueAnswer(change ? 0 : 1);
    ClickTab(3);  // parts made by disassembly: kind 2
    ASSERT_EQ(Alerts().size(), 1u);
    EXPECT_EQ(Alerts()[0].messageText, kAskTitle);
    if (change) {
      EXPECT_EQ(Trans()->RJournalType(), 2);
      EXPECT_TRUE(form->itemLayout);
      EXPECT_EQ(form->ColumnSet(), 196);
      EXPECT_EQ(form->SelectedTab(trnitem::kTabs), 3);
      // A general journal becomes parts used first, then parts made: the amounts turn
      // round once and every quantity is one into stock.
      EXPECT_DOUBLE_EQ(Line(1)->RStockQty(), 1);
      EXPECT_DOUBLE_EQ(Line(2)->RStockQty(), 1);
      EXPECT_DOUBLE_EQ(Line(1)->RDebit(), 0);
      EXPECT_DOUBLE_EQ(Line(1)->RCredit(), 10);
      EXPECT_TRUE(form->GetPane(trnitem::kJournalProduct)->IsVisible());
      EXPECT_EQ(form->GetFieldString(trnitem::kOurRef).substr(0, 2), "JS");
    } else {
      EXPECT_EQ(Trans()->RJournalType(), 0);
      EXPECT_FALSE(form->itemLayout);
      EXPECT_EQ(form->ColumnSet(), 199);
      EXPECT_EQ(form->SelectedTab(trnitem::kTabs), 1);
      EXPECT_DOUBLE_EQ(Line(1)->RDebit(), 10);
    }
    CloseForm();
    platform::HeadlessAlerts::Instance().Reset();
  }
  // And back to the general journal from a write-off.
  ASSERT_NE(OpenWith("JN", {{"", 10, 0, -2}}, [](CTransaction* trans) { trans->WJournalType(4); }), nullptr);
  ASSERT_EQ(form->ColumnSet(), 195);
  ClickTab(1);
  EXPECT_EQ(Trans()->RJournalType(), 0);
  EXPECT_EQ(form->ColumnSet(), 199);
  EXPECT_FALSE(form->itemLayout);
  EXPECT_FALSE(form->GetPane(trnitem::kJournalAccount)->IsVisible());
}

TEST_F(TrnTabsTest, PurchaseOrderModesPrepareTheLinesOrSayWhyNot) {
  struct Case {
    const char* label;
    int16_t item;
    bool hold;
    double deposit;
    int16_t itemAfter;
    const char* tip;
    bool depositBox;
    double stockQty, backorderQty;  // of the order line; -1: unchanged
  };
  const char* kHold = "Order is on Hold";
  // One line: 10 ordered, 4 received before, stock quantity 0 and backorder 0 as stored.
  const Case cases[] = {
      {"order only", 1, false, 0, 1, nullptr, false, 6, 6},
      {"goods with invoice", 6, false, 0, 6, "Enter the quantities received together with the invoice amounts", false,
       6, 0},
      {"goods with invoice on hold", 6, true, 0, 1, kHold, false, -1, -1},
      {"deposit payment", 3, false, 0, 3, "Click OK to make a deposit payment", true, 6, 0},
      {"deposit payment on hold", 3, true, 0, 1, kHold, false, -1, -1},
      {"deposit payment paid in full", 3, false, 1e6, 1, "Order has already been paid/invoiced in full", false, -1,
       -1},
      {"deposit invoice", 4, false, 0, 4, "Click OK to make a deposit invoice", false, 6, 0},
      {"deposit invoice paid in full", 4, false, 1e6, 1, "Order has already been paid/invoiced in full", false, -1,
       -1},
      {"goods after prepayment, none paid", 8, false, 0, 1,
       "No prepayment invoice has been received for the goods; Use Goods Before Invoice option", false, -1, -1},
      {"goods after prepayment", 8, false, 50, 8,
       "Enter the quantities received and actual prices; A stock creation invoice net of the deposit paid will be "
       "created",
       false, 6, 0},
      {"invoice after goods, none received", 10, false, 0, 1, "No stock has been received without invoice", false, -1,
       -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Tips().clear();
    ASSERT_NE(OpenWith("PO", {{"BOLT", 10, 0, 0, 10, 4}},
                       [&](CTransaction* trans) {
                         trans->WHold(c.hold);
                         trans->SetMoney(kTransOrderDeposit, c.deposit);
                       }),
              nullptr);
    form->SelectMenuItem(trnitem::kPOProcess, c.item);
    form->HitProcessMode(trnitem::kPOProcess);
    EXPECT_EQ(form->SelectedMenuItem(trnitem::kPOProcess), c.itemAfter);
    if (c.tip) {
      ASSERT_FALSE(Tips().empty());
      EXPECT_EQ(Tips().back(), c.tip);
    } else {
      EXPECT_TRUE(Tips().empty());
    }
    EXPECT_EQ(form->IsSet(trnitem::kDeposit), c.depositBox);
    CDetail* line = Line(1);
    ASSERT_NE(line, nullptr);
    EXPECT_DOUBLE_EQ(line->RStockQty(), c.stockQty < 0 ? 0 : c.stockQty);
    EXPECT_DOUBLE_EQ(line->RBOQty(), c.backorderQty < 0 ? 0 : c.backorderQty);
    CloseForm();
  }
}

TEST_F(TrnTabsTest, InvoicingGoodsReceivedBeforeServesTheLastLinesFirst) {
  const uint32_t order = Make("PO", [](CTransaction*) {});
  // Two lines of the product: 5 received on the first, 8 on the last; the cost of 2 each.
  WriteLines(order, {{"BOLT", 0, 0, 0, 5, 5}, {"NUT", 0, 0, 0, 3, 3}, {"BOLT", 0, 0, 0, 8, 8}});
  // Two stock receipts of 5 bolts each made from the order, and one of another order.
  for (const int32_t from : {int32_t(order), int32_t(order), int32_t(order) + 999}) {
    const tPeriod period = gPeriods.CurrentPeriod();
    const uint32_t receipt = AddTransaction("RCV", "JNS", period, "", "1000", 0, {{"1000", period, 10, 0}});
    ChangeTransaction(receipt, [&](CTransaction* trans) { trans->SetLong(kTransOriginatingOrderSeq, from); });
    WriteLines(receipt, {{"BOLT", 10, 0, 5}});
  }
  ASSERT_NE(OpenExisting(order), nullptr);
  form->SelectMenuItem(trnitem::kPOProcess, 10);
  form->HitProcessMode(trnitem::kPOProcess);
  EXPECT_EQ(form->SelectedMenuItem(trnitem::kPOProcess), 10);
  EXPECT_DOUBLE_EQ(Line(3)->RStockQty(), 8);
  EXPECT_DOUBLE_EQ(Line(3)->RReceivedAndNotInvoicedQty(), 8);
  EXPECT_DOUBLE_EQ(Line(2)->RStockQty(), 0);  // no nuts received
  EXPECT_DOUBLE_EQ(Line(1)->RStockQty(), 2);  // what the last line left
  ASSERT_FALSE(Tips().empty());
  EXPECT_EQ(Tips().back(),
            "Enter the invoiced amounts for the items already received. Previous stock journal(s) for items will be "
            "reversed out");
  const int16_t column = form->Grid()->FieldToColumn(CDetail::kStockQty);
  ASSERT_GE(column, 0);
  EXPECT_EQ(form->detailEdList->grid->Columns()[size_t(column)].title, "Billed");
  CloseForm();

  // Receipts whose products the order does not hold leave nothing to invoice.
  const uint32_t other = Make("PO", [](CTransaction*) {});
  WriteLines(other, {{"WASHER", 0, 0, 0, 5, 5}});
  const tPeriod period = gPeriods.CurrentPeriod();
  const uint32_t receipt = AddTransaction("RCV2", "JNS", period, "", "1000", 0, {{"1000", period, 10, 0}});
  ChangeTransaction(receipt, [&](CTransaction* trans) { trans->SetLong(kTransOriginatingOrderSeq, int32_t(other)); });
  WriteLines(receipt, {{"BOLT", 10, 0, 5}});
  Tips().clear();
  ASSERT_NE(OpenExisting(other), nullptr);
  form->SelectMenuItem(trnitem::kPOProcess, 10);
  form->HitProcessMode(trnitem::kPOProcess);
  EXPECT_EQ(form->SelectedMenuItem(trnitem::kPOProcess), 1);
  ASSERT_FALSE(Tips().empty());
  EXPECT_EQ(Tips().back(), "There are no uninvoiced stock receipts outstanding.");
}

TEST_F(TrnTabsTest, BackordersHidesFullyShippedLinesAndAllOrderLinesPutsThemBack) {
  ASSERT_NE(OpenWith("SO",
                     {{"SHIPPED1", 0, 5, 0, 5, 5, "first, shipped"},
                      {"OPEN", 0, 5, 0, 5, 2, "second, open"},
                      {"SHIPPED2", 0, 5, 0, 5, 5, "third, shipped"},
                      {"OPEN2", 0, 5, 0, 5, 0, "fourth, open"}}),
            nullptr);
  ASSERT_EQ(form->tabSet, "All Order Lines;Backorders");
  ASSERT_EQ(form->SelectedTab(trnitem::kTabs), 1);
  ClickTab(2);
  EXPECT_EQ(Codes(), (std::vector<std::string>{"OPEN", "OPEN2"}));
  EXPECT_EQ(form->Grid()->rows, 2);
  ClickTab(1);
  EXPECT_EQ(Codes(), (std::vector<std::string>{"SHIPPED1", "OPEN", "SHIPPED2", "OPEN2"}));
  EXPECT_EQ(form->Grid()->rows, 4);
  EXPECT_EQ(form->setAsideLines, nullptr);
  for (int32_t n = 1; n <= 4; ++n) {
    Str255 description;
    Line(n)->RDescription(description);
    EXPECT_EQ(PToStd(description), (std::vector<std::string>{"first, shipped", "second, open", "third, shipped",
                                                            "fourth, open"})[size_t(n - 1)]);
  }
  // Lines set aside go with their record when the window shows the next.
  ClickTab(2);
  ASSERT_NE(form->setAsideLines, nullptr);
  CloseForm();
}

TEST_F(TrnTabsTest, AQuoteMadeASalesOrderKeepsItsLinesAndBack) {
  ASSERT_NE(OpenWith("QU", {{"BOLT", 0, 5, 0, 5, 0}, {"NUT", 0, 3, 0, 3, 0}}), nullptr);
  ASSERT_EQ(form->ColumnSet(), 211);
  CObject* first = form->details->NthRecord(1);
  form->SetRadio(trnitem::kSalesOrder);
  form->HitQuoteOrSalesOrder(trnitem::kSalesOrder);
  EXPECT_EQ(form->transType, kSO);
  EXPECT_EQ(StoredType(), "SO");
  EXPECT_EQ(form->tabSet, "All Order Lines;Backorders");
  EXPECT_EQ(form->ColumnSet(), 212);
  EXPECT_EQ(form->processModeItem, trnitem::kSOProcess);
  EXPECT_TRUE(form->GetPane(trnitem::kSOProcess)->IsVisible());
  EXPECT_FALSE(form->GetPane(trnitem::kQUProcess)->IsVisible());
  EXPECT_EQ(Codes(), (std::vector<std::string>{"BOLT", "NUT"}));
  EXPECT_EQ(form->details->NthRecord(1), first);
  EXPECT_TRUE(form->transChanged);

  // Back to a quote from the Backorders tab: the lines set aside come back too.
  Line(1)->WPrevShipQty(5);
  ClickTab(2);
  ASSERT_EQ(Codes(), (std::vector<std::string>{"NUT"}));
  form->SetRadio(trnitem::kQuote);
  form->HitQuoteOrSalesOrder(trnitem::kQuote);
  EXPECT_EQ(StoredType(), "QU");
  EXPECT_EQ(form->tabSet, "Items");
  EXPECT_EQ(form->SelectedTab(trnitem::kTabs), 1);
  EXPECT_EQ(form->ColumnSet(), 211);
  EXPECT_EQ(Codes(), (std::vector<std::string>{"BOLT", "NUT"}));
  EXPECT_EQ(form->setAsideLines, nullptr);
}

TEST_F(TrnTabsTest, ACellThatWillNotBeLeftUndoesTheTabRadioOrKind) {
  // An invoice stays by account.
  ASSERT_NE(OpenWith("DI", {{"", 0, 10}, {"", 0, 5}}), nullptr);
  ASSERT_EQ(form->ColumnSet(), 200);
  EditUnleavableCell();
  ClickTab(2);
  EXPECT_EQ(form->SelectedTab(trnitem::kTabs), 1);
  EXPECT_EQ(form->ColumnSet(), 200);
  EXPECT_FALSE(form->itemLayout);
  CloseForm();

  // A sales order keeps all its lines.
  ASSERT_NE(OpenWith("SO", {{"SHIPPED", 0, 5, 0, 5, 5}, {"OPEN", 0, 5, 0, 5, 0}}), nullptr);
  EditUnleavableCell();
  ClickTab(2);
  EXPECT_EQ(form->SelectedTab(trnitem::kTabs), 1);
  EXPECT_EQ(form->details->GetNumItems(), 2);
  // And stays a sales order.
  form->SetRadio(trnitem::kQuote);
  form->HitQuoteOrSalesOrder(trnitem::kQuote);
  EXPECT_EQ(StoredType(), "SO");
  EXPECT_TRUE(form->IsSet(trnitem::kSalesOrder));
  EXPECT_FALSE(form->IsSet(trnitem::kQuote));
  CloseForm();

  // A journal keeps its kind, asked nothing.
  ASSERT_NE(OpenWith("JN", {{"", 10, 0}, {"", 0, 10}}, [](CTransaction* trans) { trans->WJournalType(4); }),
            nullptr);
  EditUnleavableCell();
  ClickTab(1);
  EXPECT_EQ(form->SelectedTab(trnitem::kTabs), 4);
  EXPECT_EQ(Trans()->RJournalType(), 4);
  EXPECT_TRUE(Alerts().empty());
  CloseForm();

  // A journal field that will not be left: the kind stays, with a beep.
  ASSERT_NE(OpenWith("JN", {{"", 10, 0}}, [](CTransaction* trans) { trans->WJournalType(1); }), nullptr);
  form->GoToField(trnitem::kJournalQuantity);
  auto* quantity = dynamic_cast<CXEditText*>(form->GetPane(trnitem::kJournalQuantity));
  ASSERT_NE(quantity, nullptr);
  ASSERT_EQ(gEditText, quantity);
  // Below the smallest quantity the field takes.
  const std::string bad = "0";
  quantity->SetTextPtr(bad.data(), bad.size());
  const int beeps = platform::HeadlessAlerts::Instance().BeepCount();
  ClickTab(3);
  EXPECT_EQ(form->SelectedTab(trnitem::kTabs), 2);
  EXPECT_EQ(Trans()->RJournalType(), 1);
  EXPECT_GT(platform::HeadlessAlerts::Instance().BeepCount(), beeps);
}

TEST_F(TrnTabsTest, LoadingLaysTheDetailAreaOutThroughTheTabHit) {
  struct Case {
    const char* type;
    int16_t kind;
    int32_t rowsDown;     // the list moved down by rows of the grid
    int32_t rowsShorter;  // and shortened by rows
    bool freight;
  };
  const Case cases[] = {
      {"DI", 0, 0, 0, false}, {"SO", 0, 0, 2, true}, {"PO", 0, 0, 2, true}, {"QU", 0, 0, 2, true},
      {"JN", 0, 0, 0, false}, {"JN", 2, 3, 3, false}, {"JN", 5, 3, 3, false},
  };
  int32_t top = -1, height = -1;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + std::to_string(c.kind));
    ASSERT_NE(OpenWith(c.type, {{"", 10, 0}}, [&](CTransaction* trans) { trans->WJournalType(c.kind); }), nullptr);
    const int32_t row = form->Grid()->rowHeight;
    ASSERT_GT(row, 0);
    if (top < 0) {
      top = form->detailEdList->vLocation;
      height = form->detailEdList->height;
    }
    EXPECT_EQ(form->detailEdList->vLocation, top + c.rowsDown * row);
    EXPECT_EQ(form->detailEdList->height, height - c.rowsShorter * row);
    EXPECT_EQ(form->orderPanesMoved, c.freight);
    EXPECT_EQ(form->listScrollPending, c.rowsDown != 0);
    for (int16_t item : {89, 90, 92, 94, 95}) EXPECT_EQ(form->GetPane(item)->IsVisible(), c.freight) << item;
    // Allocation rules are for account lines of types other than journals.
    EXPECT_EQ(form->GetPane(trnitem::kAllocate)->IsVisible(), c.type == std::string("DI"));
    CloseForm();
  }
}

TEST_F(TrnTabsTest, AKindChangeKeepsOnlyAnAccountOrProductThatExists) {
  AddStockedBolts();  // 10 at 5 each
  AddAccount("6100", uint16_t('E' << 8 | 'X'), 0, "", nullptr);
  struct Case {
    int16_t from, to;
    const char* typed;
    int16_t item;  // where the new kind shows it
    const char* kept;
  };
  const Case cases[] = {
      {4, 5, "6100", trnitem::kJournalAccount, "6100"},   // a ledger account
      {4, 6, "9999", trnitem::kJournalAccount, ""},       // no such account
      {5, 4, "10@", trnitem::kJournalAccount, ""},        // a pattern is no account
      {1, 2, "BOLT", trnitem::kJournalProduct, "BOLT"},
      {2, 1, "NOSUCH", trnitem::kJournalProduct, ""},
      {1, 2, "BO@", trnitem::kJournalProduct, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.typed) + " " + std::to_string(c.from) + " -> " + std::to_string(c.to));
    ASSERT_NE(OpenWith("JN", {{"", 10, 0}}, [&](CTransaction* trans) { trans->WJournalType(c.from); }), nullptr);
    const int16_t from = c.from >= 4 ? trnitem::kJournalAccount : trnitem::kJournalProduct;
    form->SetFieldString(from, c.typed);
    if (from == trnitem::kJournalProduct) form->SetFloat(trnitem::kJournalQuantity, 2);
    ClickTab(TabOf(c.to));
    EXPECT_EQ(Trans()->RJournalType(), c.to);
    EXPECT_EQ(form->GetFieldString(c.item), c.kept);
    if (std::string(c.kept) == "BOLT") EXPECT_DOUBLE_EQ(form->GetFloat(trnitem::kJournalValue), 10);
    CloseForm();
  }
}

}  // namespace trnform_tabs_test
