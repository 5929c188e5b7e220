// The entry window's commands over a real document, headless: changing a new transaction's
// type, forced tax rounding, reversing, the serial-number checks, a stock journal's
// balancing line, splitting and merging order lines, and the commands enabled by state.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "app/scripted_runloop.h"
#include "database/selection.h"
#include "database/session.h"
#include "foundation/text/pstring.h"
#include "framework/core/bartender.h"
#include "framework/forms/formicon.h"
#include "framework/forms/tooltip.h"
#include "framework/forms/form.h"
#include "framework/forms/modal.h"
#include "lists/grid/adhoctext.h"
#include "lists/grid/edlist.h"
#include "model/transactions/detail.h"
#include "model/business/product.h"
#include "model/records/stringspace.h"
#include "model/records/subfile.h"
#include "model/ledgers/taxtable.h"
#include "model/transactions/transaction.h"
#include "model/transactions/transactiontypes.h"
#include "platform/alert.h"
#include "posting/addrecord.h"
#include "transactions/entry/trnentryhooks.h"
#include "transactions/entry/trnform.h"
#include "transactions/entry/trnform_fixture.h"
#include "transactions/list/getinfo.h"
#include "transactions/list/transsettings.h"

namespace trncommands_test {

using namespace qs_test;

// The defaults make a plain account line on 6000 with no item, tax or quantities, so a test names
// only the values it is about. WriteLines turns each of these into a stored detail record.
struct Line {
  std::string account = "6000";
  std::string code;
  double debit = 0, credit = 0, tax = 0;
  std::string taxCode;
  double stockQty = 0, orderQty = 0, prevShipQty = 0;
  std::string description;
  std::string serial;
  uint16_t moreFlags = 0;
};

// An account line has no item code and its quantities stay zero. Debit and credit are separate
// positive columns, so a credit line is written with a zero debit first, as in Acct("5100", 0,
// 15).
Line Acct(const std::string& account, double debit, double credit = 0, double tax = 0, const std::string& taxCode = "") {
  Line line;
  line.account = account;
  line.debit = debit;
  line.credit = credit;
  line.tax = tax;
  line.taxCode = taxCode;
  return line;
}

// A sales line of the item.
Line Item(const std::string& code, double credit, double stockQty, double orderQty = 0,
          const std::string& description = "", const std::string& serial = "", uint16_t moreFlags = 0) {
  // An item line always sits on the credit side of account 4000 and carries no tax, so WriteLines
  // gives it a gross equal to its credit.
  Line line = Acct("4000", 0, credit);
  line.code = code;
  line.stockQty = stockQty;
  line.orderQty = orderQty;
  line.description = description;
  line.serial = serial;
  line.moreFlags = moreFlags;
  return line;
}

// Makes the transaction's lines these, in order; gross is net and tax.
void WriteLines(uint32_t sequence, uint16_t type, const std::vector<Line>& wanted) {
  StSessionTransaction write(33);
  CSelection* selection = CSelection::New(kDetailFile, "lines");
  auto* lines = new CSubFile;
  lines->ISubFile(selection, kDetailFile);
  lines->ReadSubRecords(sequence);
  // The old lines go from the end, and each is taken out of the list before it is disposed of, so
  // that the list never holds a pointer to a dead record. The count is read afresh on each pass
  // and an empty list skips the loop.
  while (lines->GetNumItems() > 0) {
    CObject* last = lines->LastItem();
    lines->Remove(last);
    last->Dispose();
  }
  for (const Line& values : wanted) {
    auto* line = dynamic_cast<CDetail*>(lines->MakeSubRecord());
    lines->Append(line);
    Str255 text;
    StdToP(values.account, text);
    line->WAccount(text);
    StdToP(values.code, text);
    line->WStockCode(text);
    StdToP(values.description, text);
    line->WDescription(text);
    StdToP(values.serial, text);
    line->WSerial(text);
    StdToP(values.taxCode, text);
    line->WTaxRate(text);
    line->WDebit(values.debit);
    line->WCredit(values.credit);
    line->WTax(values.tax);
    // Debit and credit are simply added, which works because a line here fills one side only: a
    // debit of 100 with tax of 15 gives 115. Lines of a JN get a gross of zero whatever their
    // amounts.
    line->WGross(type == kJN ? 0 : values.debit + values.credit + values.tax);
    line->WStockQty(values.stockQty);
    line->WOrderQty(values.orderQty);
    line->WPrevShipQty(values.prevShipQty);
    // What is ordered but neither in stock quantity nor shipped before. An order line of 10 with a
    // stock quantity of 10 gives 0, while an invoice line with no order quantity and a stock
    // quantity of 10 gives -10.
    line->WBOQty(values.orderQty - values.stockQty - values.prevShipQty);
    // The mask covers all sixteen bits, so the flags become exactly those of the test's line and
    // nothing is left from the new record's defaults. The next call uses a mask of one bit with
    // the value zero, which clears that bit alone.
    line->SetMoreFlags(0xFFFF, values.moreFlags);
    line->SetFlags(fDetail_no_stock_effect, 0);
  }
  // The records must still exist when they are written under the transaction's sequence number, so
  // disposing of the list comes after this and the selection goes last.
  lines->WriteSubRecords(sequence);
  lines->DisposeAll();
  selection->Dispose();
}

// Each test stores a transaction, opens it in the entry window and then works on the inherited
// form. The helpers below read the lines held by that open window, not the stored ones, so they
// show the effect of a command before any save.
class TrnCommandsTest : public TrnWindowTest {
 protected:
  // The order matters: the transaction is made first to get a sequence number, its lines are
  // replaced under that number, and only then is the window opened, so that it reads the wanted
  // lines. The change callback is passed to Make and so has its effect before the lines are
  // written.
  CTrnForm* OpenWith(const char* type, const std::vector<Line>& lines,
                     const std::function<void(CTransaction*)>& change = [](CTransaction*) {}) {
    const uint32_t sequence = Make(type, change);
    WriteLines(sequence, Code(type), lines);
    return OpenExisting(sequence);
  }
  CTransaction* Trans() { return dynamic_cast<CTransaction*>(form->record); }
  // Lines count from 1 here, while the row passed to the split and merge methods counts from 0:
  // row 0 of SplitOrderLineStatus is LineAt(1). The result is null when there is no such detail
  // record.
  CDetail* LineAt(int32_t n) { return dynamic_cast<CDetail*>(form->details->NthRecord(n)); }
  // A missing line gives an empty string rather than a crash, so an expectation on it fails with a
  // readable difference. Quantities has no such check and relies on its loop staying within the
  // number of lines.
  std::string Text(int32_t n, int16_t field) {
    Str255 text = {0};
    if (CDetail* line = LineAt(n)) line->GetText(field, text);
    return PToStd(text);
  }
  std::vector<std::string> Column(int16_t field) {
    std::vector<std::string> texts;
    for (int32_t n = 1; n <= form->details->GetNumItems(); ++n) texts.push_back(Text(n, field));
    return texts;
  }
  // Takes a pointer to one of the const reading methods of CDetail, such as &CDetail::ROrderQty,
  // and calls it on every line in order, so one comparison covers both the values and the number
  // of lines.
  std::vector<double> Quantities(double (CDetail::*read)() const) {
    std::vector<double> values;
    for (int32_t n = 1; n <= form->details->GetNumItems(); ++n) values.push_back((LineAt(n)->*read)());
    return values;
  }
  static void AddTaxCode(const std::string& code, double percent) {
    AddRecord<CTaxRate>(kTaxRateFile, [&](CTaxRate& rate) {
      Str255 p;
      StdToP(code, p);
      rate.WCode(p);
      rate.WRate1(percent);
      rate.WRate2(percent);
      rate.WType(kTaxValueAdded);
    });
    // A fatal assertion returns from this helper only, not from the test that called it, so here
    // it just keeps the next line from using a null table. Reading the rates again brings the
    // record just added into the table in memory.
    ASSERT_TRUE(gTaxTab != nullptr);
    gTaxTab->ReadTaxRates();
  }
  static platform::HeadlessAlerts& Alerts() { return platform::HeadlessAlerts::Instance(); }
  static std::string TypeOf(CTrnForm* window) {
    Str15 type;
    dynamic_cast<CTransaction*>(window->record)->RType(type);
    return PToStd(type);
  }
};

// Each row opens a new transaction of one type, enters an amount or a description, and sends a
// type command. The alert is expected only when something was entered and the type would really
// change: CP with 25 asks on 5901, but CI with 25 does not ask on 5902 because it is a CI already.
TEST_F(TrnCommandsTest, ANewTransactionChangesTypeAskingOnlyWhenSomethingWasEntered) {
  struct Case {
    const char* from;
    int32_t command;
    double amount;
    std::string description;
    int answer;  // queued button: 0 Yes, 1 No
    bool asks;
    const char* becomes;
  };
  const Case cases[] = {
      {"CP", 5901, 0, "", 0, false, "CR"},
      {"CP", 5901, 25, "", 1, true, "CP"},
      {"CP", 5901, 25, "", 0, true, "CR"},
      {"CP", 5902, 0, "rent", 0, true, "CI"},
      {"CI", 5902, 25, "", 0, false, "CI"},  // already the type
      {"DI", 5925, 0, "", 0, false, "QU"},   // other types start a new quote
      {"QU", 5925, 0, "", 0, false, "QU"},   // a quote stays one
      {"SO", 5926, 0, "", 0, false, "SO"},
      {"DI", 5928, 0, "", 0, false, "PO"},
      {"CR", 5904, 0, "", 0, false, "JN"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " " + std::to_string(c.command) + " " + std::to_string(c.amount));
    Alerts().Reset();
    ASSERT_NE(OpenNew(c.from), nullptr);
    form->SetFloat(trnitem::kGross, c.amount);
    form->SetFieldString(trnitem::kDescription, c.description);
    // An answer is queued for every row, even where no alert is expected. The count of alerts
    // shown is what catches a question that should not have been asked.
    Alerts().QueueAnswer(c.answer);
    form->DoCommand(c.command);
    EXPECT_EQ(Alerts().Shown().size(), c.asks ? 1u : 0u);
    if (c.asks && !Alerts().Shown().empty()) {
      EXPECT_EQ(Alerts().Shown()[0].messageText, "Are you sure you want to change the transaction type?");
      EXPECT_EQ(Alerts().Shown()[0].informativeText, "Currently entered data for this transaction will be discarded");
    }
    EXPECT_EQ(TypeOf(form), c.becomes);
    EXPECT_EQ(form->transType, Code(c.becomes));
    const bool changed = std::string(c.becomes) != c.from;
    // A changed type starts afresh; a kept one keeps what was typed.
    EXPECT_DOUBLE_EQ(form->GetFloat(trnitem::kGross), changed ? 0 : c.amount);
    CloseForm();
  }
}

// The number drawn for the first DI must be drawn again by the next one. Had the change to CI kept
// it reserved, the second DI would be given a different number.
TEST_F(TrnCommandsTest, AChangedTypeGivesItsReservedNumberBack) {
  ASSERT_NE(OpenNew("DI"), nullptr);
  const std::string drawn = PToStd(form->reservedRef);
  ASSERT_FALSE(drawn.empty());
  form->DoCommand(5902);
  EXPECT_EQ(TypeOf(form), "CI");
  CloseForm();
  ASSERT_NE(OpenNew("DI"), nullptr);
  EXPECT_EQ(PToStd(form->reservedRef), drawn);
}

// For a stored payment the command does nothing, not even ask. A new quote is different: 5926 and
// 5925 switch it to a sales order and back, and both the type held by the form and the radio item
// on the window must follow.
TEST_F(TrnCommandsTest, AnExistingTransactionKeepsItsTypeAndAQuoteTurnsIntoASalesOrderInPlace) {
  ASSERT_NE(OpenWith("CP", {Acct("6000", 100)}), nullptr);
  form->DoCommand(5901);
  EXPECT_EQ(TypeOf(form), "CP");
  EXPECT_TRUE(Alerts().Shown().empty());
  CloseForm();

  ASSERT_NE(OpenNew("QU"), nullptr);
  form->DoCommand(5926);
  EXPECT_EQ(form->transType, kSO);
  EXPECT_TRUE(form->IsSet(trnitem::kSalesOrder));
  form->DoCommand(5925);
  EXPECT_EQ(form->transType, kQU);
  EXPECT_TRUE(form->IsSet(trnitem::kQuote));
}

// The command may move each line's tax by one cent at most. Two lines of 11.51 make 23.02, so a
// total of 22.99 needs three cents from two lines and is refused with a beep, leaving the taxes
// alone. Three such lines make 34.53, and 34.50 takes one cent from each.
TEST_F(TrnCommandsTest, ForcedRoundingMovesSingleCentsOfTaxUntilTheLinesMeetTheTotal) {
  AddTaxCode("G", 15);
  struct Case {
    const char* what;
    std::vector<double> nets, taxesBefore;
    double total;
    std::vector<double> taxes;  // after
    bool beeps;
  };
  // 10.01 at 15% is 1.5015 exactly, stored 1.50; 10.10 is 1.515, a half cent, stored 1.52.
  const Case cases[] = {
      {"0.03 over two lines is refused", {10.01, 10.01}, {1.50, 1.50}, 22.99, {1.50, 1.50}, true},
      {"0.03 over three lines takes a cent from each", {10.01, 10.01, 10.01}, {1.50, 1.50, 1.50}, 34.50,
       {1.49, 1.49, 1.49}, false},
      {"a cent comes from the half-cent line first", {10.01, 10.10}, {1.50, 1.52}, 23.12, {1.50, 1.51}, false},
      {"a total above the lines adds cents", {10.01, 10.01}, {1.50, 1.50}, 23.03, {1.51, 1.50}, false},
      {"a sub-cent difference changes nothing", {10.01, 10.01}, {1.50, 1.50}, 23.016, {1.50, 1.50}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Line> lines;
    for (size_t n = 0; n < c.nets.size(); ++n) lines.push_back(Acct("6000", c.nets[n], 0, c.taxesBefore[n], "G"));
    ASSERT_NE(OpenWith("CI", lines), nullptr);
    form->SetFloat(trnitem::kGross, c.total);
    // Cleared after the window is open and the total is set, so that only beeps from the rounding
    // command itself are counted.
    Alerts().Reset();
    form->DoCommand(3079);
    EXPECT_EQ(Alerts().BeepCount() > 0, c.beeps);
    ASSERT_EQ(form->details->GetNumItems(), int32_t(c.taxes.size()));
    for (size_t n = 0; n < c.taxes.size(); ++n) {
      CDetail* line = LineAt(int32_t(n + 1));
      EXPECT_NEAR(line->RTax(), c.taxes[n], 1e-9) << n;
      // The gross has to move with the tax, otherwise the lines would still not add up to the
      // total. In the half-cent row the second line goes from 11.62 to 11.61 and the sum from
      // 23.13 to 23.12.
      EXPECT_NEAR(line->RGross(), line->RDebit() + line->RTax(), 1e-9) << n;
    }
    CloseForm();
  }
}

// The lines are 115 and 20, so the amount of 135 agrees with them before and after the sign
// changes. Running the command twice must give back the starting values, which shows that it
// negates what is there and does not just force amounts below zero.
TEST_F(TrnCommandsTest, ReverseTurnsTheAmountAndEveryLineRound) {
  ASSERT_NE(OpenWith("CP", {Acct("6000", 100, 0, 15), Acct("6100", 20)}), nullptr);
  form->SetFloat(trnitem::kGross, 135);
  form->DoCommand(3014);
  EXPECT_DOUBLE_EQ(form->GetFloat(trnitem::kGross), -135);
  EXPECT_NEAR(LineAt(1)->RGross(), -115, 1e-9);
  EXPECT_NEAR(LineAt(1)->RTax(), -15, 1e-9);
  EXPECT_NEAR(LineAt(2)->RGross(), -20, 1e-9);
  EXPECT_TRUE(form->changed);
  // And back.
  form->DoCommand(3014);
  EXPECT_DOUBLE_EQ(form->GetFloat(trnitem::kGross), 135);
  EXPECT_NEAR(LineAt(1)->RGross(), 115, 1e-9);
}

TEST_F(TrnCommandsTest, SerialNumbersAreCheckedOnlyWhenStockIsToMove) {
  SetTransOption(tTransSettingId::kSerialTracking, true);
  struct Case {
    const char* what;
    Line line;
    bool post;
    bool accepted;
    const char* alert;
  };
  // The last argument of Item picks the rule that is tested: with 1 a line may hold only a single
  // unit, with 2 it needs a serial or batch number, and with 4 an expiry date. The first two rows
  // hold the same line and differ only in the post icon, which shows that saving without posting
  // skips the check.
  const Case cases[] = {
      {"two of one serial, posted", Item("CAM", 100, 2, 0, "", "S1", 1), true, false,
       "Items must be listed singly on separate lines with unique serial numbers"},
      {"two of one serial, only saved", Item("CAM", 100, 2, 0, "", "S1", 1), false, true, ""},
      {"one of a serial", Item("CAM", 100, 1, 0, "", "S1", 1), true, true, ""},
      {"no serial", Item("CAM", 100, 1, 0, "", "", 2), true, false,
       "Item requires a serial/batch number"},
      {"no expiry date", Item("CAM", 100, 1, 0, "", "", 4), true, false,
       "Item requires an expiry date"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NE(OpenWith("DI", {c.line}), nullptr);
    if (auto* post = dynamic_cast<MFormIcon*>(form->GetPane(trnitem::kPost))) post->SetIconState(c.post ? 1 : 0);
    Alerts().Reset();
    EXPECT_EQ(form->CheckSerialsOnAllLines(), c.accepted);
    // This has to be a fatal assertion, because the next line reads the first alert and there
    // would be none to read if the list were empty.
    ASSERT_EQ(Alerts().Shown().size(), c.accepted ? 0u : 1u);
    if (!c.accepted) EXPECT_EQ(Alerts().Shown()[0].messageText, c.alert);
    CloseForm();
  }
}

TEST_F(TrnCommandsTest, AStockJournalGetsTheBalancingLineOfItsKind) {
  // Ten units worth 50 in all give an average value of 5. The journal quantity of 3 therefore
  // comes to 15, which is the amount expected in the rows for kinds 1 and 2.
  AddRecord<CProduct>(kProductFile, [](CProduct& product) {
    Str255 text;
    StdToP("BOLT", text);
    product.WCode(text);
    // A Pascal string literal: the first byte is the length, here 1, and the text follows it.
    product.WType(reinterpret_cast<ConstStringPtr>("\1P"));
    product.SetFlags(CProduct::kStocked, CProduct::kStocked);
    StdToP("1300", text);
    product.WStockAcct(text);
    product.WSOHCurrent(10);
    product.WStockValue(50);
  });
  struct Case {
    int16_t kind;
    double debits, credits;
    std::string account;
    double debit, credit, gross, stockQty;
  };
  // Kind 6 with debits of 10 and credits of 4 gets a credit of 6, and with the sides swapped a
  // debit of 6. Kind 4 answers the debits with an equal credit, and kind 5 answers the credits of
  // 7 with a debit of 7 whatever the debits are. In the rows for kinds 2, 4, 5 and 6 the expected
  // gross is the total of the debits.
  const Case cases[] = {
      {0, 10, 4, "", 0, 0, 0, 0},           // a general journal has none
      {1, 0, 15, "1300", 15, 0, 15, 3},     // made: the product in at the credits
      {2, 15, 0, "1300", 0, 15, 15, -3},    // used: out at its average value
      {6, 10, 4, "6900", 0, 6, 10, 0},      // a change takes up the difference
      {6, 4, 10, "6900", 6, 0, 4, 0},
      {4, 10, 0, "6900", 0, 10, 10, 0},     // other kinds balance the one side
      {5, 10, 7, "6900", 7, 0, 10, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.kind));
    ASSERT_NE(OpenWith("JN", {Acct("5000", c.debits), Acct("5100", 0, c.credits)}), nullptr);
    form->SetFieldString(trnitem::kJournalProduct, "BOLT");
    form->SetFloat(trnitem::kJournalQuantity, 3);
    form->SetFieldString(trnitem::kJournalAccount, "6900");
    // The count is taken from the open window rather than assumed to be two, so the new line is
    // looked for right after whatever lines the window holds.
    const int32_t before = form->details->GetNumItems();
    form->AddStockJournalLine(c.kind);
    if (c.kind == 0) {
      EXPECT_EQ(form->details->GetNumItems(), before);
      CloseForm();
      continue;
    }
    ASSERT_EQ(form->details->GetNumItems(), before + 1);
    CDetail* line = LineAt(before + 1);
    EXPECT_TRUE(line->TestFlags(fDetail_stock_jn_line));
    Str255 account;
    line->RAccount(account);
    EXPECT_EQ(PToStd(account), c.account);
    EXPECT_NEAR(line->RDebit(), c.debit, 1e-9);
    EXPECT_NEAR(line->RCredit(), c.credit, 1e-9);
    EXPECT_NEAR(line->RGross(), c.gross, 1e-9);
    EXPECT_NEAR(line->RStockQty(), c.stockQty, 1e-9);
    if (c.kind == 1 || c.kind == 2) {
      EXPECT_EQ(Text(before + 1, CDetail::kStockCode), "BOLT");
      EXPECT_NEAR(line->RStockPrice(), 5, 1e-9);
    }
    CloseForm();
  }
}

TEST_F(TrnCommandsTest, SplittingAnOrderLineLeavesTwoLinesEachWithItsOwnDescription) {
  ASSERT_NE(OpenWith("SO",
                     {Item("BOLT", 100, 10, 10, "bolts", "S9"), Item("NUT", 20, 2, 2, "nuts")}),
            nullptr);
  struct Refusal {
    int32_t row;
    double quantity;
    int32_t status;
  };
  // Status 2 means there is no such row, and 5 that the quantity is not smaller than the line's
  // own: 10 or 12 from a line of 10 would leave nothing for the second line. A refused split must
  // not add a line.
  for (const Refusal& r : {Refusal{5, 1, 2}, Refusal{-1, 1, 2}, Refusal{0, 10, 5}, Refusal{0, 12, 5}}) {
    EXPECT_EQ(form->SplitOrderLineStatus(r.row, r.quantity), r.status) << r.row << " " << r.quantity;
    EXPECT_EQ(form->details->GetNumItems(), 2);
  }
  // The quantity given stays on the first line and the rest goes to a new line directly after it,
  // so 10 becomes 4 and 6. Order and stock quantities are divided alike, which keeps the back
  // order at zero. The serial number stays with the first line and is not copied.
  EXPECT_EQ(form->SplitOrderLineStatus(0, 4), 0);
  EXPECT_EQ(Column(CDetail::kStockCode), (std::vector<std::string>{"BOLT", "BOLT", "NUT"}));
  EXPECT_EQ(Column(CDetail::kDescription), (std::vector<std::string>{"bolts", "bolts", "nuts"}));
  EXPECT_EQ(Column(CDetail::kSerialNumber), (std::vector<std::string>{"S9", "", ""}));
  EXPECT_EQ(Quantities(&CDetail::ROrderQty), (std::vector<double>{4, 6, 2}));
  EXPECT_EQ(Quantities(&CDetail::RStockQty), (std::vector<double>{4, 6, 2}));
  EXPECT_EQ(Quantities(&CDetail::RBOQty), (std::vector<double>{0, 0, 0}));
  EXPECT_EQ(form->Grid()->rows, 3);

  // Merged back: one line of 10 again, the following lines untouched.
  EXPECT_EQ(form->MergeOrderLinesStatus(1), 7);  // BOLT then NUT
  EXPECT_EQ(form->MergeOrderLinesStatus(2), 2);  // the last line
  EXPECT_EQ(form->MergeOrderLinesStatus(0), 0);
  EXPECT_EQ(Column(CDetail::kStockCode), (std::vector<std::string>{"BOLT", "NUT"}));
  EXPECT_EQ(Column(CDetail::kDescription), (std::vector<std::string>{"bolts", "nuts"}));
  EXPECT_EQ(Quantities(&CDetail::ROrderQty), (std::vector<double>{10, 2}));
  // The merged line has no serial number, although the first of the two lines still had S9 and the
  // other had none.
  EXPECT_EQ(Column(CDetail::kSerialNumber), (std::vector<std::string>{"", ""}));
  EXPECT_EQ(form->Grid()->rows, 2);
}

// A document of the previous format keeps the rest of each line's description in the
// transaction's string space by line number: the window's record is given one.
struct StringSpaceGiver : CTransaction {
  static void Give(CTransaction* trans, CStringSpace* space) {
    // C++ lets a derived class form a pointer to an inherited protected member only when it names
    // the member through itself. The pointer then has the base class's type and can be used on any
    // CTransaction, so the window's record need not be a StringSpaceGiver.
    CStringSpace* CRecord::*member = &StringSpaceGiver::stringSpace;
    trans->*member = space;
  }
};

TEST_F(TrnCommandsTest, OrderLinesKeepTheirDescriptionsContinuedInAStringSpace) {
  ASSERT_NE(OpenWith("SO", {Item("BOLT", 100, 10, 10, "bolts"), Item("BOLT", 50, 5, 5, "more bolts"),
                            Item("NUT", 20, 2, 2, "nuts")}),
            nullptr);
  auto* space = new CStringSpace;
  space->IStringSpace(nullptr, nullptr);
  StringSpaceGiver::Give(Trans(), space);
  const std::string rests[] = {" one", " two", " three"};
  // The strings are filed by file, field and line number, counting from 1. Because the line number
  // is part of the key, inserting or removing a line means the strings of the lines after it must
  // move too.
  for (int16_t n = 1; n <= 3; ++n)
    space->PutString(kDetailFile, CDetail::kDescription, n, rests[n - 1].data(), int16_t(rests[n - 1].size()));
  // Reads each description as the line's own text followed by its string from the space, so
  // "bolts" and " one" give "bolts one". The text is built from the returned length, and the limit
  // of 255 leaves one byte of the buffer over.
  auto descriptions = [&] {
    std::vector<std::string> texts;
    for (int32_t n = 1; n <= form->details->GetNumItems(); ++n) {
      char text[256] = {0};
      const int32_t length = RetrieveDetailDescription(*Trans(), *form->details, int16_t(n), text, 255);
      texts.emplace_back(text, size_t(length));
    }
    return texts;
  };
  ASSERT_EQ(descriptions(), (std::vector<std::string>{"bolts one", "more bolts two", "nuts three"}));

  EXPECT_EQ(form->MergeOrderLinesStatus(0), 0);
  EXPECT_EQ(descriptions(), (std::vector<std::string>{"bolts one", "nuts three"}));
  EXPECT_EQ(form->SplitOrderLineStatus(0, 5), 0);
  EXPECT_EQ(descriptions(), (std::vector<std::string>{"bolts one", "bolts one", "nuts three"}));
  EXPECT_EQ(Quantities(&CDetail::ROrderQty), (std::vector<double>{5, 10, 2}));
}

// Status 4 stands for lines without an item code and 3 for a posted transaction. In the posted
// case both lines are the same item and the split quantity is below 2, so only the posted status
// can be the reason for refusing.
TEST_F(TrnCommandsTest, OrderLineOperationsRefusePostedTransactionsAndLinesWithoutItems) {
  ASSERT_NE(OpenWith("DI", {Item("", 100, 1), Item("", 50, 1)}), nullptr);
  EXPECT_EQ(form->SplitOrderLineStatus(0, 0.5), 4);
  EXPECT_EQ(form->MergeOrderLinesStatus(0), 4);
  CloseForm();
  ASSERT_NE(OpenWith("DI", {Item("BOLT", 100, 2), Item("BOLT", 50, 1)},
                     [](CTransaction* trans) { trans->WStatus(reinterpret_cast<ConstStringPtr>("\1P")); }),
            nullptr);
  EXPECT_EQ(form->SplitOrderLineStatus(0, 1), 3);
  EXPECT_EQ(form->MergeOrderLinesStatus(0), 3);
  EXPECT_EQ(form->details->GetNumItems(), 2);
}

TEST_F(TrnCommandsTest, AnInvoiceLineSplitsByItsStockQuantity) {
  // The order quantity is 0 here, so the limit must come from the stock quantity: 10 of 10 is
  // refused with status 5, and 4 leaves 4 and 6.
  ASSERT_NE(OpenWith("DI", {Item("BOLT", 100, 10, 0, "bolts")}), nullptr);
  LineAt(1)->WStockPrice(10);
  EXPECT_EQ(form->SplitOrderLineStatus(0, 10), 5);
  EXPECT_EQ(form->SplitOrderLineStatus(0, 4), 0);
  EXPECT_EQ(Quantities(&CDetail::RStockQty), (std::vector<double>{4, 6}));
  EXPECT_EQ(Column(CDetail::kDescription), (std::vector<std::string>{"bolts", "bolts"}));
}

TEST_F(TrnCommandsTest, CommandsAreEnabledByTheTransactionsState) {
  ASSERT_NE(gBartender, nullptr);
  constexpr int32_t kCommands[] = {3014, 3053, 3077, 3079, 6950, 1043};
  struct Case {
    const char* what;
    const char* type;
    bool existing, posted;
    bool reverse, info, split, rounding;
  };
  const Case cases[] = {
      {"a new payment", "CP", false, false, true, false, false, true},
      {"an existing payment", "CP", true, false, true, true, false, true},
      {"a posted payment", "CP", true, true, false, true, false, false},
      {"a new receipt", "CR", false, false, true, false, false, false},
      {"a sales order", "SO", true, false, false, true, false, false},
  };
  for (const bool hooked : {false, true}) {
    // The second arm is an empty std::function, which stands for having no allocation rules.
    // Spelling out its type also gives the conditional a common type that the lambda can convert
    // to.
    gTrnEntryHooks.findSplit = hooked ? [](const TrnSplitQuery&) { return TrnSplitMatch{}; }
                                      : std::function<TrnSplitMatch(const TrnSplitQuery&)>();
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (hooked ? " with rules" : ""));
      if (c.existing)
        ASSERT_NE(OpenWith(c.type, {Acct("6000", 100)},
                           [&](CTransaction* trans) {
                             if (c.posted) trans->WStatus(reinterpret_cast<ConstStringPtr>("\1P"));
                           }),
                  nullptr);
      else
        ASSERT_NE(OpenNew(c.type), nullptr);
      gBartender->UpdateAllMenus();
      // The commands are switched off after the general update, so any that are enabled afterwards
      // were enabled by the form's own UpdateMenus and not left over from before.
      for (int32_t command : kCommands) gBartender->DisableCmd(command);
      form->UpdateMenus();
      EXPECT_EQ(gBartender->CmdIsEnabled(3014), c.reverse);
      EXPECT_EQ(gBartender->CmdIsEnabled(3053), c.info);
      // Auto-allocation needs its rules, and account lines.
      EXPECT_EQ(gBartender->CmdIsEnabled(3077), hooked && !form->isOrder && !form->itemLayout);
      EXPECT_EQ(gBartender->CmdIsEnabled(3079), c.rounding);
      EXPECT_TRUE(gBartender->CmdIsEnabled(6950));
      EXPECT_TRUE(gBartender->CmdIsEnabled(1043));
      CloseForm();
    }
  }
  // The hook is global and would otherwise stay set for the tests that run after this one.
  gTrnEntryHooks.findSplit = nullptr;
}

TEST_F(TrnCommandsTest, AutoAllocationNeedsAnAmountAndAMatchingRule) {
  ASSERT_NE(OpenNew("CP"), nullptr);
  TrnSplitQuery asked;
  TrnSplitMatch answer;
  // Both locals are captured by reference: the last query can be examined after the command, and
  // filling in the answer later changes what the hook returns without installing it again. The
  // hook must therefore be cleared before these locals go out of scope, as the last line does.
  gTrnEntryHooks.findSplit = [&](const TrnSplitQuery& query) {
    asked = query;
    return answer;
  };
  form->DoCommand(3077);
  EXPECT_EQ(gToolTipText, "Auto-Allocation\r\rEnter a transaction amount first.");
  form->SetFloat(trnitem::kGross, 300);
  form->SetFieldString(trnitem::kDescription, "power");
  form->DoCommand(3077);
  EXPECT_EQ(gToolTipText, "No matching auto-allocation rule was found.");
  EXPECT_EQ(asked.description, "power");
  EXPECT_DOUBLE_EQ(asked.amount, 300);
  EXPECT_EQ(asked.type, kCP);

  answer.found = true;
  // The parts add up to the 300 entered. Each becomes a line in the same order, and only the first
  // four characters of the account text are compared, so anything following the code does not
  // matter.
  answer.parts = {{"6000", 200}, {"6100", 100}};
  form->DoCommand(3077);
  ASSERT_GE(form->details->GetNumItems(), 2);
  EXPECT_EQ(Text(1, CDetail::kAccount).substr(0, 4), "6000");
  EXPECT_EQ(Text(2, CDetail::kAccount).substr(0, 4), "6100");
  gTrnEntryHooks.findSplit = nullptr;
}

TEST_F(TrnCommandsTest, AFooterClickTakesTheLinesTotalAndTheTaxFooterBeeps) {
  for (const bool posted : {false, true}) {
    SCOPED_TRACE(posted ? "posted" : "unposted");
    ASSERT_NE(OpenWith("CP", {Acct("6000", 100, 0, 15), Acct("6100", 20)},
                       [&](CTransaction* trans) {
                         if (posted) trans->WStatus(reinterpret_cast<ConstStringPtr>("\1P"));
                       }),
              nullptr);
    // An amount of 7 differs from the lines' total of 135, so the copy made by the click can be
    // seen. On a posted transaction the 7 must stay.
    form->SetFloat(trnitem::kGross, 7);
    // The command takes the clicked cell from these two globals, so they are set by hand in place
    // of a mouse click. The column is looked up from the field and must have been found, since a
    // negative one is no column.
    gFooterColumnClicked = form->Grid()->FieldToColumn(CDetail::kGross);
    ASSERT_GE(gFooterColumnClicked, 0);
    gFooterRowClicked = 1;
    form->DoCommand(8247056);
    EXPECT_DOUBLE_EQ(form->GetFloat(trnitem::kGross), posted ? 7 : 135);
    // No tax override window to offer.
    gFooterRowClicked = 2;
    Alerts().Reset();
    form->SetFloat(trnitem::kGross, 7);
    form->DoCommand(8247056);
    EXPECT_EQ(Alerts().BeepCount(), posted ? 0 : 1);
    EXPECT_DOUBLE_EQ(form->GetFloat(trnitem::kGross), 7);
    CloseForm();
  }
}

TEST_F(TrnCommandsTest, ThePostToggleFlipsAndAnOrderOnHoldIsNotProcessed) {
  ASSERT_NE(OpenNew("DI"), nullptr);
  auto* post = dynamic_cast<MFormIcon*>(form->GetPane(trnitem::kPost));
  ASSERT_NE(post, nullptr);
  // The starting state of the icon is not assumed. Only the flip and the return to it are checked.
  const bool before = post->IconState() != 0;
  form->DoCommand(2009);
  EXPECT_EQ(post->IconState() != 0, !before);
  form->DoCommand(2009);
  EXPECT_EQ(post->IconState() != 0, before);
  CloseForm();

  ASSERT_NE(OpenNew("SO"), nullptr);
  ASSERT_EQ(form->SelectedMenuItem(form->processModeItem), 1);
  form->SetCheck(trnitem::kHold, true);
  // Emptied first so that a tip left by an earlier action cannot satisfy the check. The same
  // command that toggled posting on the invoice is refused here because of the hold box.
  gToolTipText.clear();
  form->DoCommand(2009);
  EXPECT_EQ(gToolTipText, "Can't process an order that is on hold.");
}

TEST_F(TrnCommandsTest, GetInfoAcceptedKeepsTheStatementChoiceWithTheRecord) {
  ASSERT_NE(OpenWith("CP", {Acct("6000", 100)}), nullptr);
  ScriptedRunLoop loop;
  platform::QSApplication::Shared().SetRunLoopBackend(&loop);
  // Cancelling comes first: once the accepted round has set the flag on the open record, a later
  // cancel could no longer show that it leaves the flag clear.
  for (const bool accept : {false, true}) {
    // The step is queued before the command is sent because Get Info is modal and DoCommand does
    // not return until it closes. The step finds the dialog from the top of the modal stack down,
    // ticks the box, reports the hit as a click would, and closes it.
    loop.steps.push_back([accept] {
      for (int n = kModalStackSize - 1; n >= 0; --n)
        if (auto* info = dynamic_cast<CGetInfo*>(ModalStackForm(n))) {
          info->SetCheck(CGetInfo::kNotOnStatementItem, true);
          info->ItemHit(CGetInfo::kNotOnStatementItem);
          accept ? info->HitDefault() : info->HitCancel();
          return;
        }
      ADD_FAILURE() << "Get Info is not up";
    });
    form->DoCommand(3053);
    // The queue being empty shows that the step really ran. Without this, a dialog that never
    // opened would look the same as a cancelled one.
    EXPECT_TRUE(loop.steps.empty());
    EXPECT_EQ(form->fieldTouched[12], accept);
    EXPECT_EQ((Trans()->RFlags() & fTrans_NotOnStatement) != 0, accept);
  }
  // The run loop is a local object, so the application must let go of it before the test returns.
  platform::QSApplication::Shared().SetRunLoopBackend(nullptr);
  // The stored record waits for the save.
  EXPECT_FALSE(TransactionFlags(uint32_t(form->seqNum)) & fTrans_NotOnStatement);
}

TEST_F(TrnCommandsTest, DeletingTheAttachmentAsksAndClearsTheScanFlag) {
  ASSERT_NE(OpenWith("CP", {Acct("6000", 100)}, [](CTransaction* trans) { trans->WFlags(fTrans_HasScan); }), nullptr);
  Alerts().QueueAnswer(1);  // Don't Delete
  form->DoCommand(80007);
  EXPECT_TRUE(Trans()->RFlags() & fTrans_HasScan);
  EXPECT_FALSE(form->attachmentChanged);
  Alerts().QueueAnswer(0);
  form->DoCommand(80007);
  // The alerts are not reset between the two tries, so both are counted and the one at index 1
  // belongs to the second. The first answer keeps the scan flag, and the second clears it and
  // marks the form as changed.
  ASSERT_EQ(Alerts().Shown().size(), 2u);
  EXPECT_EQ(Alerts().Shown()[1].messageText, "Delete scanned document?");
  EXPECT_FALSE(Trans()->RFlags() & fTrans_HasScan);
  EXPECT_TRUE(form->attachmentChanged);
  EXPECT_TRUE(form->changed);
}

}  // namespace trncommands_test
