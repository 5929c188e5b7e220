// The entry window's dependent values over a real document: due dates and the prompt
// discount, the invoices a receipt offers (a head office's with its branches', oldest
// first, without those on hold or in another currency), what an existing receipt paid,
// earlier overpayments offered only while an offer changes them, the discountable gross,
// ship quantities, prices after a price-level change, the currency, addresses from a
// head office, the bank and base amount where the document gives none, the totals, and a
// receipt opened for one invoice from the transactions list.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "app/windows/windowfactory.h"
#include "database/selection.h"
#include "foundation/text/numformat.h"
#include "foundation/text/pstring.h"
#include "framework/forms/form.h"
#include "framework/forms/xpopup.h"
#include "framework/forms/xtabs.h"
#include "lists/grid/editclist.h"
#include "lists/grid/edlist.h"
#include "lists/stringlist.h"
#include "model/transactions/detail.h"
#include "model/document/docglobals.h"
#include "model/business/names.h"
#include "model/ledgers/offledger.h"
#include "model/transactions/payments.h"
#include "model/business/product.h"
#include "model/business/servicerecords.h"
#include "model/records/subfile.h"
#include "model/transactions/systemlines.h"
#include "model/transactions/transaction.h"
#include "model/transactions/transactiontypes.h"
#include "platform/alert.h"
#include "posting/addrecord.h"
#include "transactions/entry/invoicerows.h"
#include "transactions/entry/payrequest.h"
#include "transactions/transactions.h"
#include "transactions/list/transforms_fixture.h"
#include "transactions/entry/trnform_open_fixture.h"
#include "transactions/list/transsettings.h"
#include "transactions/entry/trnentryhooks.h"
#include "transactions/entry/trnform.h"

namespace trnform_values_test {

using namespace qs_test;
using namespace trnitem;

// The invoice list receivables would give frame 4: a plain line grid over the invoices.
class TestInvoicePane : public CEditCList {};

// Kept outside the fixture because the coach tip hook is a plain function pointer. A lambda stored
// in it can't capture, so it can't reach a member of the test.
std::vector<std::string> gTips;

// The entry hooks, the tip hook, the invoice request and the default type are all global, so a
// test may change them freely only because SetUp saves or clears them and TearDown puts them back.
class TrnValuesTest : public TrnFormOpenTest {
 protected:
  void SetUp() override {
    TrnFormOpenTest::SetUp();
    InstallTransactionEntry();
    savedType = CTransaction::defaultNewType;
    // Saved after InstallTransactionEntry, so TearDown returns the hooks to the state that call
    // left them in, and not to an earlier one.
    savedHooks = gTrnEntryHooks;
    savedTip = gFormHooks.displayCoachTipAsync;
    gFormHooks.displayCoachTipAsync = [](const std::string& text, int16_t) { gTips.push_back(text); };
    gTips.clear();
    // A receipt acts on a pending request while it opens. One left over from another test would
    // fill in a name and an amount that this test never asked for.
    gPayInvoiceRequest = {};
    platform::HeadlessAlerts::Instance().Reset();
  }
  void TearDown() override {
    // The window goes first, while the hooks and class makers it was opened with are still in
    // place.
    Close();
    gPayInvoiceRequest = {};
    gTrnEntryHooks = savedHooks;
    gFormHooks.displayCoachTipAsync = savedTip;
    CTransaction::defaultNewType = savedType;
    ClearClassMakers();
    TrnFormOpenTest::TearDown();
  }

  // Must be called before the window opens. Without a pane from this hook the window still works
  // out which invoices to offer, but it never switches to paying them.
  void WithInvoicePane() {
    gTrnEntryHooks.makeInvoicePane = [](CTrnForm*) -> CPane* { return new TestInvoicePane; };
  }
  // The extra settings run after the code is written, so they can add to the record or override
  // it. They may be left out, unlike those of AddProduct. The number returned is what
  // OverpaymentInvoiceID needs to find the name's overpayments.
  static uint32_t AddName(const std::string& code, const std::function<void(CName&)>& fill = {}) {
    return AddRecord<CName>(kNameFile, [&](CName& name) {
      Str255 p;
      StdToP(code, p);
      name.WCode(p);
      if (fill) fill(name);
    });
  }
  static uint32_t AddProduct(const std::string& code, const std::function<void(CProduct&)>& fill) {
    return AddRecord<CProduct>(kProductFile, [&](CProduct& product) {
      Str255 p;
      StdToP(code, p);
      product.WCode(p);
      // A Pascal string: the first byte is the length, 1, and "P" is the text.
      product.WType(reinterpret_cast<ConstStringPtr>("\1P"));
      fill(product);
    });
  }
  // One payment record ties an invoice to the receipt that paid it. An overpayment is the same
  // kind of record with OverpaymentInvoiceID of the name in place of an invoice, and a negative
  // amount takes an earlier one back.
  static void AddPayment(int32_t invoice, int32_t cash, double amount) {
    AddRecord<CPayment>(kPaymentsFile, [&](CPayment& payment) {
      payment.WInvoice(invoice);
      payment.WCash(cash);
      payment.WDate(MakeDate(1, 3, 2021));
      payment.WGross(amount);
    });
  }
  // The defaults describe an invoice that a receipt would offer: posted, unpaid, not on hold and
  // in the home currency. A case then changes one of them to get the invoice left out. The cases
  // fill the fields by position, so the order of the members matters.
  struct InvoiceFields {
    std::string name;
    tDate date;
    double gross;
    const char* type = "DII";
    const char* status = "P";
    bool hold = false;
    const char* currency = "";
  };
  static uint32_t AddInvoice(const InvoiceFields& fields) {
    return Make("DI", [&](CTransaction* trans) {
      Str255 p;
      StdToP(fields.type, p);
      trans->WType(p);
      StdToP(fields.status, p);
      trans->WStatus(p);
      StdToP(fields.name, p);
      trans->WDebtorCreditor(p);
      StdToP(fields.currency, p);
      trans->WCurrency(p);
      trans->WTransDate(fields.date);
      trans->WGross(fields.gross);
      trans->WHold(fields.hold);
    });
  }
  // The line is filled in before it is appended, so the list never holds it half made.
  static CDetail* AddLine(CSubFile* lines, const std::function<void(CDetail&)>& fill) {
    auto* line = static_cast<CDetail*>(lines->MakeSubRecord());
    fill(*line);
    lines->Append(line);
    return line;
  }
  // The form's lines replaced by these.
  void ReplaceLines(const std::vector<std::function<void(CDetail&)>>& fills) {
    // The old lines are disposed of before the new ones are added, which also removes the empty
    // line that a new window starts with. The grid is then given the list again, since its rows
    // were set up for the lines that are gone.
    form->details->DisposeItems();
    for (const auto& fill : fills) AddLine(form->details, fill);
    if (form->Grid()) form->Grid()->SetList(form->details);
  }
  std::vector<uint32_t> Listed() {
    std::vector<uint32_t> rows;
    // Row numbers in invoiceInfo count from 0, while NthItem on invoiceList counts from 1. Row 0
    // here and item 1 there are the same invoice.
    for (int32_t n = 0; n < InvoiceRowCount(form->invoiceInfo); ++n) rows.push_back(InvoiceRowAt(form->invoiceInfo, n)->sequence);
    return rows;
  }
  std::string TabsOf() {
    auto* tabs = dynamic_cast<CTabControl*>(form->GetPane(kTabs));
    // Joins the names with semicolons, the form that tabSet uses, so the two can be compared
    // directly. An empty third name is left out together with its semicolon.
    return tabs ? tabs->GetTabName(1) + ";" + tabs->GetTabName(2) + (tabs->GetTabName(3).empty() ? "" : ";" + tabs->GetTabName(3)) : "";
  }
  static std::vector<std::string> AlertTitles() {
    std::vector<std::string> titles;
    for (const auto& alert : platform::HeadlessAlerts::Instance().Shown()) titles.push_back(alert.messageText);
    return titles;
  }

  uint16_t savedType = 0;
  TrnEntryHooks savedHooks;
  void (*savedTip)(const std::string&, int16_t) = nullptr;
};

// Builds the expected text with the program's own number and date formatting, so the tests don't
// depend on how a short date is written.
std::string DiscountText(double percent, int16_t format, tDate date) {
  Str255 amount, when;
  NumberFormatter().FmtFtoP(tFmtIndex(format), percent, amount);
  ShortDate(date, when);
  return PToStd(amount) + "% disc by " + PToStd(when);
}

TEST_F(TrnValuesTest, DueDatesAndThePromptDiscountFollowTheNamesTerms) {
  // Negative terms name a day of the following month: with -20, an invoice of 10 March falls due
  // on 20 April. Positive terms count days, so 30 days from 10 March, a month of 31 days, gives 9
  // April.
  AddName("T20", [](CName& name) { name.WDebtorTerms(-20); name.WCreditorTerms(-20); });
  AddName("T30", [](CName& name) { name.WDebtorTerms(30); name.WCreditorTerms(30); });
  // Two periods run side by side here. The full amount is due after 30 days, on 9 April, but the
  // 2.5 percent is offered only for the first 10 days, until 20 March.
  AddName("PPD", [](CName& name) {
    name.WDebtorTerms(30);
    name.WPromptReceiptTerms(10);
    name.WPromptReceiptDiscount(2.5f);
  });
  const tDate date = MakeDate(10, 3, 2021);
  struct Case {
    const char* type;
    const char* name;
    double gross;
    tDate due;
    std::string discount;
  };
  const Case cases[] = {
      {"DI", "T20", 115, MakeDate(20, 4, 2021), ""},
      {"CI", "T20", 115, MakeDate(20, 4, 2021), ""},
      {"DI", "T30", 115, MakeDate(9, 4, 2021), ""},
      {"DI", "PPD", 115, MakeDate(9, 4, 2021), DiscountText(2.5, 9, MakeDate(20, 3, 2021))},
      {"DI", "PPD", -115, MakeDate(9, 4, 2021), ""},  // a credit note takes no discount
  };
  for (const Case& c : cases) {
    ASSERT_NE(OpenNew(c.type), nullptr) << c.type;
    form->SetFieldString(kName, c.name);
    form->SetDate(trnitem::kDate, int32_t(date));
    form->SetFloat(kGross, c.gross);
    form->SetDueDates(true, true);
    EXPECT_EQ(tDate(form->GetDate(kDueDate)), c.due) << c.type << " " << c.name;
    EXPECT_EQ(form->GetFieldString(kPromptDiscount), c.discount) << c.type << " " << c.name << " " << c.gross;
    const bool discounted = !c.discount.empty();
    // Without a discount the stored date must be 0 and not merely missing from the field.
    EXPECT_EQ(form->Transaction()->RPromptDiscountDueDate(), discounted ? MakeDate(20, 3, 2021) : 0u) << c.name;
    EXPECT_FLOAT_EQ(form->promptDiscountPct, discounted ? 2.5f : 0.f) << c.name;
    if (discounted) {
      // Redrawn without setting it again: the percentage in its other format.
      form->SetDueDates(false, false);
      EXPECT_EQ(form->GetFieldString(kPromptDiscount), DiscountText(2.5, 10, MakeDate(20, 3, 2021)));
    }
  }
  // Other types have no due dates.
  ASSERT_NE(OpenNew("CR"), nullptr);
  form->SetFieldString(kName, "T30");
  // The field is cleared first, so a 0 afterwards shows that the 30 day terms of the name were not
  // applied to a receipt.
  form->SetDate(kDueDate, 0);
  form->SetDueDates(true, true);
  EXPECT_EQ(form->GetDate(kDueDate), 0);
}

TEST_F(TrnValuesTest, TheDiscountableGrossIsTheNetOrGrossOfDiscountableLinesByTheBasisOption) {
  ASSERT_NE(OpenNew("DI"), nullptr);
  CSubFile* lines = form->details;
  // The empty line of a new window is removed, so only the three lines below count.
  lines->DisposeItems();
  AddLine(lines, [](CDetail& line) { line.WGross(115); line.WTax(15); line.SetFlags(fDetail_discountable, fDetail_discountable); });
  AddLine(lines, [](CDetail& line) { line.WGross(46); line.WTax(6); line.SetFlags(fDetail_discountable, fDetail_discountable); });
  AddLine(lines, [](CDetail& line) { line.WGross(50); line.WTax(0); });
  struct Case {
    int32_t basis;
    double gross;
    double discountable;
  };
  // The flagged lines have a gross of 115 + 46 = 161 and a net of 100 + 40 = 140. The third line,
  // of 50, is not flagged and stays out. Bases 1 and 2 take the net, 0 and 3 the gross, and a
  // transaction with a gross of 0 gives 0 whatever its lines hold.
  for (const Case& c : {Case{0, 211, 161}, Case{1, 211, 140}, Case{2, 211, 140}, Case{3, 211, 161}, Case{1, 0, 0}}) {
    // The same window serves all five cases, so the option has to be read at each call and can't
    // be remembered from when the window opened.
    WriteTransSetting(tTransSettingId::kPromptDiscountBasis, c.basis);
    EXPECT_DOUBLE_EQ(form->GetDiscountableGross(c.gross, lines), c.discountable) << c.basis << " " << c.gross;
  }
}

TEST_F(TrnValuesTest, AHeadOfficeReceiptOffersItsBranchesPostedUnpaidInvoicesOldestFirst) {
  // A code ending in a dot is the head office, and its branches are the codes that go on after
  // that dot. "ABD" shares only the first two letters and is no branch.
  AddName("ABC.", [](CName& name) { name.WCustType(2); });
  AddName("ABC.EAST", [](CName& name) { name.WCustType(2); });
  AddName("ABC.WEST", [](CName& name) { name.WCustType(2); });
  AddName("ABD", [](CName& name) { name.WCustType(2); });
  // The three invoices to be offered are entered out of date order. Listing them as 20 January, 1
  // February and 5 March therefore takes a real sort by date, since the order of entry would put
  // east first.
  const uint32_t east = AddInvoice({"ABC.EAST", MakeDate(5, 3, 2021), 200});
  const uint32_t office = AddInvoice({"ABC.", MakeDate(1, 2, 2021), 100});
  const uint32_t west = AddInvoice({"ABC.WEST", MakeDate(20, 1, 2021), 300});
  AddInvoice({"ABC.WEST", MakeDate(1, 1, 2021), 50, "DII", "P", true});          // on hold
  AddInvoice({"ABC.EAST", MakeDate(2, 1, 2021), 60, "DII", "P", false, "USD"});  // another currency
  AddInvoice({"ABC.EAST", MakeDate(3, 1, 2021), 70, "DII", "U"});                // unposted
  AddInvoice({"ABC.EAST", MakeDate(4, 1, 2021), 80, "DIC"});                     // paid
  AddInvoice({"ABD", MakeDate(4, 1, 2021), 90});                                 // not a branch
  std::vector<std::pair<int32_t, int32_t>> holds;
  // Keeps every call, so the comparison below also fails if the warning is posted twice for one
  // check.
  gTrnEntryHooks.postHoldWarning = [&](int32_t shown, int32_t total) { holds.push_back({shown, total}); };

  for (bool pane : {false, true}) {
    if (pane) WithInvoicePane();
    // Both records go on growing from one pass to the next, so they are emptied before the second
    // pass and its results stand alone.
    holds.clear();
    platform::HeadlessAlerts::Instance().Reset();
    ASSERT_NE(OpenNew("CR"), nullptr);
    form->SetFieldString(kName, "ABC.");
    // The 2 is the same customer type that the names were given. The last part of this test passes
    // 0 for the same name and gets no invoices.
    form->CheckForInvoices(2, 0);
    EXPECT_EQ(Listed(), (std::vector<uint32_t>{west, office, east})) << pane;
    ASSERT_EQ(form->invoiceList->GetNumItems(), 3);
    EXPECT_DOUBLE_EQ(static_cast<CTransaction*>(form->invoiceList->NthItem(1))->RGross(), 300);
    // An invoice on offer starts with nothing allocated to it; the amount is filled in only when
    // the receipt is shared out.
    EXPECT_DOUBLE_EQ(InvoiceRowAmount(*InvoiceRowAt(form->invoiceInfo, 0)), 0);
    EXPECT_EQ(holds, (std::vector<std::pair<int32_t, int32_t>>{{5, 6}})) << pane;
    EXPECT_EQ(AlertTitles(), std::vector<std::string>{"Some branch currencies differ from head office currency"});
    EXPECT_TRUE(form->nameProcessed);
    // Without the invoice list the receipt keeps its lines and its two tabs.
    EXPECT_EQ(form->payingInvoices, pane);
    EXPECT_EQ(form->tabSet, pane ? "By Account;By Item;Payment on Invoice" : "By Account;By Item");
    EXPECT_EQ(TabsOf(), form->tabSet);
    if (pane) {
      // An offer uses list 215 and can be edited, unlike the read-only list 210 of a receipt that
      // exists already.
      EXPECT_EQ(form->invoiceEdList->listId, 215);
      EXPECT_FALSE(form->invoiceListReadOnly);
      // Leaving the invoices gives the lines back.
      form->SwitchToInvoicePayment(false);
      EXPECT_FALSE(form->payingInvoices);
    }
  }
  // A name that is no debtor with an account is offered nothing.
  ASSERT_NE(OpenNew("CR"), nullptr);
  form->SetFieldString(kName, "ABC.");
  form->CheckForInvoices(0, 0);
  EXPECT_TRUE(Listed().empty());
  EXPECT_EQ(form->tabSet, "By Account;By Item");
}

TEST_F(TrnValuesTest, AnEarlierOverpaymentIsOfferedAgainOnlyWhileAnOfferChangesIt) {
  const uint32_t name = AddName("OVER", [](CName& record) { record.WCustType(2); });
  AddInvoice({"OVER", MakeDate(5, 3, 2021), 200});
  // Records 40 paid by receipt 999 against no real invoice, which is how the name comes to have an
  // overpayment.
  AddPayment(OverpaymentInvoiceID(name), 999, 40);
  struct Case {
    bool allocates;      // the offer answers "allocated"
    bool changes;        // and really uses the overpayment up
    int offers;
  };
  // A refusal ends the offers after one. When the first offer is accepted and adds -40, the
  // overpayment has changed from 40 to 0, so a second offer follows and is refused. When an offer
  // is accepted but changes nothing, the window must stop by itself after the first, or it would
  // ask for ever.
  for (const Case& c : {Case{false, false, 1}, Case{true, true, 2}, Case{true, false, 1}}) {
    int offers = 0;
    gTrnEntryHooks.offerOverpayment = [&](CTrnForm*, ConstStringPtr, CXList*, Handle) {
      ++offers;
      if (offers > 5) return false;  // a loop the window failed to end
      if (c.changes && offers == 1) AddPayment(OverpaymentInvoiceID(name), 999, -40);
      return c.allocates && (c.changes ? offers == 1 : true);
    };
    ASSERT_NE(OpenNew("CR"), nullptr);
    form->SetFieldString(kName, "OVER");
    form->CheckForInvoices(2, 0);
    EXPECT_EQ(offers, c.offers) << c.allocates << c.changes;
    EXPECT_TRUE(form->nameProcessed);
  }
}

TEST_F(TrnValuesTest, AnExistingReceiptShowsTheInvoicesItPaidAndItsOverpaymentReadOnly) {
  WithInvoicePane();
  const uint32_t name = AddName("PAID", [](CName& record) { record.WCustType(2); });
  const uint32_t invoice = AddInvoice({"PAID", MakeDate(5, 3, 2021), 200, "DIC"});
  // The flag is set on the invoice itself and must come through to its row, where writtenOff is
  // checked below.
  ChangeTransaction(invoice, [](CTransaction* trans) { trans->WFlags(fTrans_WrittenOff); });
  // Runs once for an unposted and once for a posted receipt. The second pass leaves the first
  // receipt's payments in the file, against the same invoice, yet expects the same totals. Only
  // what this receipt paid may count.
  for (const char* status : {"", "P"}) {
    SCOPED_TRACE(std::string("status ") + status);
    const uint32_t receipt = Make("CR", [&](CTransaction* trans) {
      Str255 p;
      StdToP("CRD", p);
      trans->WType(p);
      StdToP("PAID", p);
      trans->WDebtorCreditor(p);
      StdToP(status, p);
      trans->WStatus(p);
    });
    AddPayment(int32_t(invoice), int32_t(receipt), 150);
    AddPayment(OverpaymentInvoiceID(name), int32_t(receipt), 25);
    // Opening alone lists what the receipt paid, on the invoice tab.
    ASSERT_NE(OpenExisting(receipt), nullptr);
    EXPECT_EQ(form->tabSet, "By Account;By Item;Payment on Invoice");
    EXPECT_EQ(form->SelectedTab(kTabs), 3);
    ASSERT_EQ(form->invoiceList->GetNumItems(), 2);
    // The overpayment has no invoice behind it, so its row carries sequence 0 and comes after the
    // real one.
    EXPECT_EQ(Listed(), (std::vector<uint32_t>{invoice, 0}));
    EXPECT_EQ(InvoiceRowAt(form->invoiceInfo, 0)->writtenOff, 1);
    EXPECT_DOUBLE_EQ(InvoiceRowAmount(*InvoiceRowAt(form->invoiceInfo, 1)), 25);
    auto* over = static_cast<CTransaction*>(form->invoiceList->NthItem(2));
    Str255 text;
    EXPECT_EQ(PToStd(over->RDescription(text)), "Overpayment");
    EXPECT_DOUBLE_EQ(over->RPayAmount(), 25);
    EXPECT_DOUBLE_EQ(static_cast<CTransaction*>(form->invoiceList->NthItem(1))->RPayAmount(), 150);
    EXPECT_TRUE(form->invoiceListReadOnly);
    EXPECT_TRUE(form->payingInvoices);
    EXPECT_EQ(form->invoiceEdList->listId, 210);
    // The totals of the invoices being paid, and the pay column's footer takes clicks.
    EXPECT_DOUBLE_EQ(form->sums[0], 225);
    EXPECT_DOUBLE_EQ(form->sums[3], 175);
    EXPECT_DOUBLE_EQ(form->paymentTotal, 175);
    EXPECT_DOUBLE_EQ(form->sums[2], 200 - 150);
    // A list without a footer passes, since 8 is then compared with itself.
    EXPECT_EQ(form->invoiceEdList->footer ? form->invoiceEdList->footer->clickableFooters : 8, 8);
    Close();
  }
}

TEST_F(TrnValuesTest, SalesOrderLinesShipWhatStockAllows) {
  struct Case {
    double onHand;
    bool quote;
    double ordered, previously;
    double ship, backorder;
  };
  // With 10 ordered and 4 shipped before, 6 are outstanding. Stock of 3 ships 3 and leaves 3 on
  // backorder, stock of 10 ships all 6, and no stock leaves all 6 waiting. A quote looks neither
  // at stock nor at earlier shipments and shows the full 10.
  const Case cases[] = {
      {3, false, 10, 4, 3, 3},
      {10, false, 10, 4, 6, 0},
      {3, true, 10, 4, 10, 0},
      {0, false, 10, 4, 0, 6},
      {3, false, -5, 0, -5, 0},  // a return ships its quantity, negative
  };
  // The loop variable must be a reference. Its address less the start of the array gives the
  // case's index, and with it the codes BOLT0 to BOLT4; a copy would have an unrelated address.
  for (const Case& c : cases) {
    // Stock is kept by posting, so each case has a product of its own.
    const std::string code = "BOLT" + std::to_string(&c - cases);
    AddProduct(code, [&](CProduct& product) {
      product.SetFlags(CProduct::kStocked, CProduct::kStocked);
      product.WSOHCurrent(c.onHand);
    });
    ASSERT_NE(OpenNew("SO"), nullptr);
    // Set before the quantities are worked out, since the same order line gives 3 as an order and
    // 10 as a quote.
    if (c.quote) form->SetRadio(kQuote);
    ReplaceLines({[&](CDetail& line) {
      Str255 p;
      StdToP(code, p);
      line.WStockCode(p);
      line.WOrderQty(c.ordered);
      line.WPrevShipQty(c.previously);
      line.WStockPrice(2);
    }});
    form->UpdateShipQuantities(form->details);
    auto* line = static_cast<CDetail*>(form->details->NthRecord(1));
    EXPECT_DOUBLE_EQ(line->RStockQty(), c.ship) << c.onHand << " " << c.quote << " " << c.ordered;
    EXPECT_DOUBLE_EQ(line->RBOQty(), c.backorder) << c.onHand << " " << c.quote << " " << c.ordered;
    // Stock that the line itself ships doesn't count towards its backorder. With 3 on hand and 3
    // shipped nothing is left over, so the backorder of 3 can't be filled and the answer is false.
    EXPECT_EQ(form->HaveBackorders(form->details), c.backorder > 0 && c.onHand > c.ship) << c.onHand;
  }
}

TEST_F(TrnValuesTest, ChangingThePriceLevelRepricesTheLines) {
  AddProduct("WIDGET", [](CProduct& product) {
    product.WUnitPrice(10);
    // The product has to allow several prices, or level B would have no price of its own. The unit
    // price of 10 is what the line starts from, and 8 is what it should change to.
    product.SetBool(CProduct::kUseMultiplePrices, true);
    product.SetDouble(CProduct::kSellPriceB, 8);
  });
  ASSERT_NE(OpenNew("DI"), nullptr);
  ReplaceLines({[](CDetail& line) {
                  line.WStockCode(reinterpret_cast<ConstStringPtr>("\6WIDGET"));
                  line.WStockQty(2);
                  line.WStockPrice(10);
                },
                [](CDetail& line) { line.WDebit(5); }});
  // The code is written straight to the transaction and not chosen in the pop-up, so the repricing
  // has to be called by hand.
  form->Transaction()->WPriceCode('B');
  form->RecalcPricing(false);
  auto* line = static_cast<CDetail*>(form->details->NthRecord(1));
  EXPECT_DOUBLE_EQ(line->RStockPrice(), 8);
  // The net must follow the new price: 2 at 8 is 16, where the old price gave 20.
  EXPECT_DOUBLE_EQ(line->RNet(kDI), 16);
  form->SumColumns();
  // The totals are worked out afresh by SumColumns. The sale lands on the credit side, and the
  // line without a product keeps its debit of 5, untouched by the price level.
  EXPECT_DOUBLE_EQ(form->sums[1], 16);
  EXPECT_DOUBLE_EQ(form->sums[0], 5);
}

TEST_F(TrnValuesTest, TheCurrencyComesFromTheNameOrTheBankByType) {
  AddName("EURO", [](CName& name) { name.WCurrency(reinterpret_cast<ConstStringPtr>("\3EUR")); });
  struct Case {
    const char* type;
    const char* name;
    bool bankList;
    const char* currency;  // after, starting from "USD"
  };
  const Case cases[] = {
      {"DI", "EURO", false, "EUR"}, {"CI", "EURO", false, "EUR"}, {"SO", "EURO", false, "EUR"},
      {"PO", "EURO", false, "EUR"}, {"QU", "EURO", false, "EUR"}, {"DI", "NOBODY", false, "USD"},
      {"JN", "EURO", false, "USD"}, {"CR", "EURO", false, "USD"},  // no bank list: unchanged
      {"CR", "EURO", true, "EUR"},  {"CP", "", true, ""},          // the bank's, here none
  };
  for (const Case& c : cases) {
    ASSERT_NE(OpenNew(c.type), nullptr) << c.type;
    // Starting from a currency that neither the name nor the bank has tells an unchanged
    // transaction, still "USD", from one whose currency was emptied.
    form->Transaction()->WCurrency(reinterpret_cast<ConstStringPtr>("\3USD"));
    form->SetFieldString(kName, c.name);
    // A list the window may have made is removed first, so that the cases without a bank list
    // really have none. The pointer is cleared because the window looks at it.
    if (form->bankList) form->bankList->Dispose();
    form->bankList = nullptr;
    if (c.bankList) {
      form->bankList = new CStringList;
      form->bankList->IStringList();
      // An octal escape takes at most three digits, so \004 is the length byte and 1100 the text.
      // With fewer digits the escape would swallow the start of the account number.
      form->bankList->AddString(reinterpret_cast<ConstStringPtr>("\0041100"));
      auto* banks = dynamic_cast<CPopup*>(form->GetPane(kBank));
      ASSERT_NE(banks, nullptr);
      // The pop-up and the list have to agree: item 1 of the menu stands for the first account in
      // bankList, so the menu is emptied and given the same single entry.
      banks->PDelAllItems();
      banks->PAppendMenu("1100");
      form->SelectMenuItem(kBank, 1);
    }
    form->DetermineCurrency();
    Str255 currency;
    EXPECT_EQ(PToStd(form->Transaction()->RCurrency(currency)), c.currency) << c.type << " " << c.name;
  }
}

TEST_F(TrnValuesTest, ABranchIsAddressedAtItsHeadOffice) {
  AddName("HQ.", [](CName& name) {
    name.WCustType(2);
    name.WAddress(1, reinterpret_cast<ConstStringPtr>("\0121 Main St"));
    // The flag is set only on the head office. The order number is therefore required only in the
    // pass where the branch is traced to that record.
    name.SetFlags(1, 1);
  });
  AddName("HQ.NORTH", [](CName& name) {
    name.WCustType(2);
    name.WAddress(1, reinterpret_cast<ConstStringPtr>("\0102 North"));
    name.WDelivery(1, reinterpret_cast<ConstStringPtr>("\007Dock 9"));
  });
  auto mailing = [](const char* code) { return std::string(code) == "HQ." ? "1 Main St" : "2 North"; };
  // Looks for the text anywhere in the field, so other lines of the address don't matter.
  auto shows = [&](int16_t item, const std::string& text) {
    return form->GetFieldString(item).find(text) != std::string::npos;
  };
  // The first pass has no hook, and the branch is then addressed like any other name. The second
  // installs one that finds the head office.
  for (bool headOffices : {false, true}) {
    if (headOffices)
      gTrnEntryHooks.getHeadOffice = [](StringPtr code, int16_t) {
        // The hook changes the code in place, so "HQ.NORTH" comes back as "HQ.", everything up to
        // and including the dot. A code without a dot is left as it is and the answer is false.
        const std::string text = PToStd(code);
        if (text.find('.') == std::string::npos) return false;
        StdToP(text.substr(0, text.find('.') + 1), code);
        return true;
      };
    ASSERT_NE(OpenNew("DI"), nullptr);
    form->SetFieldString(kName, "HQ.NORTH");
    form->LookupAddresses(true, true);
    EXPECT_TRUE(shows(kMailing, mailing(headOffices ? "HQ." : "HQ.NORTH"))) << headOffices;
    // Only the mailing address moves to the head office. The goods still go to the branch, so its
    // own delivery address is expected in both passes.
    EXPECT_TRUE(shows(kDelivery, "Dock 9"));
    EXPECT_EQ(form->orderNumberRequired, headOffices);
    // A receipt is addressed to the branch itself.
    ASSERT_NE(OpenNew("CR"), nullptr);
    form->SetFieldString(kName, "HQ.NORTH");
    form->LookupAddresses(true, false);
    EXPECT_TRUE(shows(kMailing, mailing("HQ.NORTH")));
  }
  // No such name: the addresses are emptied.
  ASSERT_NE(OpenNew("DI"), nullptr);
  // Old text is put in the field first; otherwise an empty result would not show that the lookup
  // had cleared it.
  form->SetFieldString(kMailing, "old");
  form->SetFieldString(kName, "NOBODY");
  form->LookupAddresses(true, true);
  EXPECT_EQ(form->GetFieldString(kMailing), "");
}

TEST_F(TrnValuesTest, APaymentWithoutBankAccountsKeepsItsReferenceAndAMissingRateShowsNoBaseAmount) {
  ASSERT_NE(OpenNew("CP"), nullptr);
  form->SetFieldString(kOurRef, "CHQ-7");
  if (form->bankList) form->bankList->Dispose();
  form->bankList = new CStringList;
  form->bankList->IStringList();
  // With an empty list there is no account to take a new reference from, so the one typed must
  // survive.
  form->BankChanged();
  EXPECT_EQ(form->GetFieldString(kOurRef), "CHQ-7");

  ASSERT_NE(gDocGlobals, nullptr);
  gDocGlobals->multiCurrencyEnabled = true;
  // The currency exists but is given no exchange rate, which makes the first ShowBaseAmount below
  // meet a missing rate and not an unknown currency.
  AddRecord<COffLedger>(kOffLedgerFile, [](COffLedger& currency) {
    currency.SetText(COffLedger::kKind, kCurrencyKind);
    currency.SetText(COffLedger::kName, reinterpret_cast<ConstStringPtr>("\3XYZ"));
  });
  ASSERT_NE(OpenNew("SO"), nullptr);
  form->Transaction()->WCurrency(reinterpret_cast<ConstStringPtr>("\3XYZ"));
  form->SetFloat(kGross, 100);
  form->SetFieldString(kBaseAmount, "stale");
  form->ShowBaseAmount();
  EXPECT_EQ(form->GetFieldString(kBaseAmount), "");  // no rate for the period: nothing to divide by
  // The base amount is the gross divided by the rate, so 100 at a rate of 2 gives 50.00.
  form->Transaction()->WExchangeRate(2);
  form->ShowBaseAmount();
  EXPECT_NE(form->GetFieldString(kBaseAmount).find("50.00"), std::string::npos) << form->GetFieldString(kBaseAmount);
  // The setting belongs to the document's globals and not to the window, so it is switched off
  // again here.
  gDocGlobals->multiCurrencyEnabled = false;
}

TEST_F(TrnValuesTest, OrderTotalsTakeFreightAndItsTax) {
  // The freight code names a product, and the sales account of that product decides whether the
  // freight is taxed.
  AddProduct("FREIGHT", [](CProduct& product) { product.WSalesAcct(reinterpret_cast<ConstStringPtr>("\0044000")); });
  struct Case {
    const char* type;
    double debit, credit;
  };
  // Freight joins the side the order's lines are on, credit for a sale and debit for a purchase,
  // so the total there is 100 + 20 = 120.
  for (const Case& c : {Case{"SO", 0, 100 + 20}, Case{"PO", 100 + 20, 0}}) {
    ASSERT_NE(OpenNew(c.type), nullptr) << c.type;
    ReplaceLines({[&](CDetail& line) {
      if (std::string(c.type) == "PO")
        line.WDebit(100);
      else
        line.WCredit(100);
      line.WTax(15);
      line.WGross(115);
    }});
    form->SetFieldString(kFreightCode, "FREIGHT");
    form->SetFloat(kFreightAmount, 20);
    form->SumColumns();
    EXPECT_DOUBLE_EQ(form->sums[0], c.debit) << c.type;
    EXPECT_DOUBLE_EQ(form->sums[1], c.credit) << c.type;
    // Freight under an account without a tax code carries none.
    EXPECT_DOUBLE_EQ(form->sums[2], 15) << c.type;
    // The gross adds the freight to the line's own gross: 115 + 20 = 135.
    EXPECT_DOUBLE_EQ(form->sums[3], 135) << c.type;
  }
  Str255 none;
  // A Pascal string of length 0, for an order without a freight code. Neither an empty code nor
  // one that matches no product may yield tax.
  none[0] = 0;
  EXPECT_DOUBLE_EQ(form->GstOnFreight(kSO, none, 20, 0, nullptr), 0);
  EXPECT_DOUBLE_EQ(GstOnFreight_uncached(kSO, reinterpret_cast<ConstStringPtr>("\7MISSING"), 20, 0, nullptr), 0);
}

TEST_F(TrnValuesTest, TheGridFooterTakesClicksInTheAmountColumnOfPurchases) {
  struct Case {
    const char* type;
    bool clickable;  // at a column of its own
  };
  for (const Case& c : {Case{"CI", true}, Case{"CP", true}, Case{"DI", false}, Case{"CR", false}, Case{"JN", false}}) {
    ASSERT_NE(OpenNew(c.type), nullptr) << c.type;
    form->SumColumns();
    ASSERT_NE(form->detailEdList, nullptr);
    // A grid without a footer has nothing to click, so its type is passed over.
    if (!form->detailEdList->footer) continue;
    const int16_t clickable = form->detailEdList->footer->clickableFooters;
    if (c.clickable)
      EXPECT_EQ(clickable, form->Grid()->FieldToColumn(10)) << c.type;
    else
      EXPECT_EQ(clickable, 0) << c.type;
  }
}

TEST_F(TrnValuesTest, AReceiptForOneInvoiceOpensWithItsNameAmountAndRow) {
  WithInvoicePane();
  AddName("CORA", [](CName& name) { name.WCustType(2); });
  // This older invoice takes row 0, so the one asked for lands on row 1. A window that always
  // chose the first row would be caught by the check on rowAsked.
  AddInvoice({"CORA", MakeDate(1, 3, 2021), 90});
  const uint32_t owing = AddInvoice({"CORA", MakeDate(5, 3, 2021), 140});
  const uint32_t held = AddInvoice({"CORA", MakeDate(6, 3, 2021), 60, "DII", "P", true});
  const uint32_t paid = AddInvoice({"CORA", MakeDate(7, 3, 2021), 70, "DIC"});
  std::vector<std::pair<double, int16_t>> distributed;
  // Starts at a value that is no row, so that a hook that was never called can't look like a
  // match.
  int16_t rowAsked = -2;
  gTrnEntryHooks.distributeToInvoices = [&](double amount, int16_t method, CPane*, CXList*, tDate) {
    distributed.push_back({amount, method});
    // The row is read while the window is still carrying out the request, since the request is no
    // longer active once the window has opened.
    rowAsked = gPayInvoiceRequest.invoiceRow;
  };
  auto request = [](uint32_t invoice, double amount) {
    // Emptied first, so that nothing the window wrote into an earlier request, such as the row it
    // found, carries over. The type is packed like the default type, first letter in the high
    // byte.
    gPayInvoiceRequest = {};
    gPayInvoiceRequest.active = 1;
    StdToP("CORA", gPayInvoiceRequest.nameCode);
    gPayInvoiceRequest.sequence = invoice;
    gPayInvoiceRequest.amount = amount;
    gPayInvoiceRequest.type = uint16_t('C' << 8 | 'R');
  };

  // The request has to be in place before the window opens, because it is picked up during
  // opening.
  request(owing, 140);
  ASSERT_NE(OpenNew("CR"), nullptr);
  EXPECT_EQ(form->GetFieldString(kName), "CORA");
  EXPECT_DOUBLE_EQ(form->GetFloat(kGross), 140);
  Str255 type;
  EXPECT_EQ(PToStd(form->Transaction()->RType(type)), "CRD");
  EXPECT_EQ(rowAsked, 1);  // the older invoice comes first
  EXPECT_EQ(distributed, (std::vector<std::pair<double, int16_t>>{{140, 2}}));
  // A request serves once. If it stayed active, the next receipt to open would be filled in for
  // the same invoice.
  EXPECT_EQ(gPayInvoiceRequest.active, 0);
  EXPECT_TRUE(gTips.empty());

  // Neither invoice is among those on offer, one being on hold and the other paid. The user gets a
  // tip in place of an allocation, and the request is used up all the same.
  for (uint32_t invoice : {held, paid}) {
    distributed.clear();
    gTips.clear();
    request(invoice, 60);
    ASSERT_NE(OpenNew("CR"), nullptr);
    EXPECT_EQ(gTips, std::vector<std::string>{"Invoice is on hold or already paid"}) << invoice;
    EXPECT_TRUE(distributed.empty());
    EXPECT_EQ(gPayInvoiceRequest.active, 0);
  }
}

}  // namespace trnform_values_test
