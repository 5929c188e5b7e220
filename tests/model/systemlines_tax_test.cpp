// The system lines of a transaction over a tax table in memory: contra, bank and stock
// balancing lines, the expensed sales tax of a purchase, one tax control line per rate,
// and their removal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/transactions/detail.h"
#include "model/records/subfile.h"
#include "model/transactions/systemlines.h"
#include "model/ledgers/taxtable.h"
#include "model/transactions/transaction.h"
#include "schema/schema.h"
#include "support/fail_capture.h"
#include "support/pstr.h"
#include "model/taxtable_support.h"

namespace {

using qs_test::P;

constexpr uint16_t kCI = TwoLetterCode("CI");
constexpr uint16_t kDI = TwoLetterCode("DI");

// Answers the bank question for the fixture: account 1000 is of system BK, and any other account
// gets 0. Since the fixture's contra is 1000, a payment or receipt here balances on a bank
// account.
struct BankAccounts : SystemLineQueries {
  uint16_t AccountSystem(ConstStringPtr account) override {
    return PToStd(account) == "1000" ? TwoLetterCode("BK") : 0;
  }
};

// Fixture over the in-memory tax table, with value-added code G at 15 % (received tax to 2200,
// paid tax to 2210), one transaction in period 903 with contra 1000, and an empty list of detail
// lines. A test sets the type, adds its own lines, calls TransAddSystemLines and then reads the
// lines back by position, so the order in which lines are appended is part of what is checked.
class SystemLines : public qs_test::TaxTableTest {
 protected:
  void SetUp() override {
    // The base fixture has to run first, because it makes the table that Add appends to.
    TaxTableTest::SetUp();
    CTaxRate* g = Add("G", 15, kTaxValueAdded);
    g->WAccountIn(P("2200"));
    g->WAccountEx(P("2210"));
    transaction = new CTransaction;
    transaction->IRecord(nullptr);
    transaction->WTransDate(MakeDate(1, 7, 2024));
    transaction->WPeriod(903);
    transaction->WContra(P("1000"));
    lines = new CSubFile;
    lines->ISubFile(nullptr, kDetailFile);
    // A plain pointer to a fixture member is installed globally, so TearDown has to clear it
    // before the fixture goes.
    SetSystemLineQueries(&banks);
  }
  void TearDown() override {
    SetSystemLineQueries(nullptr);
    // The detail lines are disposed of with their list, while the transaction is separate from the
    // list and needs its own Dispose. The base comes last because it disposes of the tax table.
    lines->DisposeAll();
    transaction->Dispose();
    TaxTableTest::TearDown();
  }

  void Type(const char* type) { transaction->WType(P(type)); }

  // Appends a line that the list owns and returns it for further changes. The gross is worked out
  // as debit + credit + tax, which holds as long as one of debit and credit is zero: a credit of
  // 100 with tax 15 gives 115. Without a tax code the line is untaxed.
  CDetail* Line(const char* account, double debit, double credit, const char* taxCode = "", double tax = 0) {
    auto* line = static_cast<CDetail*>(lines->MakeSubRecord());
    lines->Append(line);
    line->WAccount(P(account));
    line->WDebit(debit);
    line->WCredit(credit);
    line->WTaxRate(P(taxCode));
    line->WTax(tax);
    line->WGross(debit + credit + tax);
    return line;
  }

  // Positions count from 1. The cast holds because the list was set up for kDetailFile, whose
  // child records are CDetail.
  CDetail* At(int32_t n) { return static_cast<CDetail*>(lines->NthRecord(n)); }
  // Gives the joined account key, which ends in a hyphen when nothing follows the account, so
  // account 1000 is expected as "1000-".
  std::string Account(CDetail* line) {
    Str255 text;
    line->RConcatKey(text);
    return PToStd(text);
  }
  std::string Description(CDetail* line) {
    Str255 text;
    line->RDescription(text);
    return PToStd(text);
  }

  BankAccounts banks;
  CTransaction* transaction = nullptr;
  CSubFile* lines = nullptr;
};

// Two lines of 100 net and 15 tax make the gross of 230. The contra takes 230 on the debit side
// against credits of 100 + 100 + 30, so the entry balances.
TEST_F(SystemLines, ASalesInvoiceGetsItsContraDebitAndATaxControlLine) {
  Type("DI");
  transaction->WGross(230);
  Line("4000", 0, 100, "G", 15);
  Line("4010-SH", 0, 100, "G", 15);
  CDetail* contra = TransAddSystemLines(*transaction, *lines, nullptr, 0);
  ASSERT_EQ(lines->GetNumItems(), 4);
  // The contra is appended before the tax control lines, so it follows directly after the two
  // entered lines.
  ASSERT_EQ(contra, At(3));
  EXPECT_EQ(Account(contra), "1000-");
  EXPECT_DOUBLE_EQ(contra->RDebit(), 230);
  // The mask of all 16 bits reads the whole flag word, so the equality also proves that no other
  // flag is set.
  EXPECT_EQ(contra->TestFlags(0xFFFF), kSystemLine);
  EXPECT_EQ(contra->RPeriod(), 903);
  EXPECT_EQ(contra->RType(), kDI);

  CDetail* control = At(4);
  EXPECT_EQ(control->TestFlags(0xFFFF), kSystemLine | kTaxControlLine);
  EXPECT_EQ(Account(control), "2200-");
  // Both lines carry code G, so their tax of 15 + 15 is gathered in one control line.
  EXPECT_DOUBLE_EQ(control->RCredit(), 30);
  EXPECT_EQ(Description(control), "G @ 15.0000%");
  // The discount field of a control line holds the rate as a fraction, while the description shows
  // it in percent with four decimals.
  EXPECT_DOUBLE_EQ(control->RDiscount(), 0.15);
  Str255 code;
  control->RTaxRate(code);
  EXPECT_EQ(PToStd(code), "G");
  // The entered lines are changed too: they take the transaction's period and type and get their
  // net in base currency.
  for (int32_t n = 1; n <= 2; ++n) {
    EXPECT_EQ(At(n)->RPeriod(), 903);
    EXPECT_EQ(At(n)->RType(), kDI);
    EXPECT_DOUBLE_EQ(At(n)->RBaseCurrencyNet(), 100);
  }
}

TEST_F(SystemLines, ACombinedCodesPartsEachGetAControlLineWithTheRestOnTheLast) {
  Add("P", 7, kTaxSales)->WAccountIn(P("2300"));
  // Rate 1 is the G that the fixture added at 15 %. Lowering it makes the combined code 5 + 7 = 12
  // %.
  table->NthRate(1)->WRate2(5);  // G at 5 %
  Add("T", 0, kTaxCombined, "G+P");
  Type("DI");
  transaction->WGross(112.01);
  // On a net of 100, G takes 5.00 and P, the last part of the formula, takes the remaining 7.01
  // instead of its exact 7.00. The odd cent must land somewhere, or the credits 100 + 5.00 + 7.01
  // would not meet the contra of 112.01.
  CDetail* line = Line("4000", 0, 100, "T", 12.01);
  line->WGross(112.01);
  TransAddSystemLines(*transaction, *lines, nullptr, 0);
  ASSERT_EQ(lines->GetNumItems(), 4);
  // Entries are taken from the last to the first.
  EXPECT_EQ(Account(At(3)), "2300-");
  EXPECT_DOUBLE_EQ(At(3)->RCredit(), 7.01);
  EXPECT_EQ(Description(At(3)), "P @ 7.0000%");
  EXPECT_EQ(Account(At(4)), "2200-");
  EXPECT_DOUBLE_EQ(At(4)->RCredit(), 5.00);
}

TEST_F(SystemLines, APurchaseExpensesTheSalesTaxItCannotClaimAndRemovalPutsItBack) {
  Add("P", 7, kTaxSales)->WAccountEx(P("2310"));
  table->NthRate(1)->WRate2(5);
  Add("T", 0, kTaxCombined, "G+P");
  Type("CI");
  transaction->WGross(112.01);
  transaction->WGSTAmount(12.01);
  // Of the 12.01 tax, the 5.00 of G can be claimed and the 7.01 of P cannot. The line's debit
  // therefore grows to 107.01 and its tax shrinks to 5.00, and 107.01 + 5.00 still meets the
  // contra's 112.01.
  CDetail* line = Line("6000", 100, 0, "T", 12.01);
  line->WGross(112.01);
  TransAddSystemLines(*transaction, *lines, nullptr, 0);
  EXPECT_TRUE(transaction->RFlags() & kTransTaxesExpensed);
  EXPECT_DOUBLE_EQ(line->RDebit(), 107.01);
  EXPECT_DOUBLE_EQ(line->RTax(), 5.00);
  EXPECT_DOUBLE_EQ(line->RExpensedTax(), 7.01);
  EXPECT_DOUBLE_EQ(transaction->RGSTAmount(), 5.00);
  // Three lines are the entered one, the contra and the control line of G. P gets no control line
  // because its tax now sits in the entered line's debit.
  ASSERT_EQ(lines->GetNumItems(), 3);
  EXPECT_DOUBLE_EQ(At(2)->RCredit(), 112.01);  // the contra
  EXPECT_EQ(Account(At(3)), "2210-");
  EXPECT_DOUBLE_EQ(At(3)->RDebit(), 5.00);

  // Removal also reverses the expensing: 7.01 moves from the debit back to the tax of both line
  // and transaction. The answer is 0 because no reconciliation number was passed when the lines
  // were added.
  EXPECT_EQ(RemoveSystemDetailLines(*transaction, *lines), 0);
  ASSERT_EQ(lines->GetNumItems(), 1);
  EXPECT_DOUBLE_EQ(line->RDebit(), 100);
  EXPECT_DOUBLE_EQ(line->RTax(), 12.01);
  EXPECT_DOUBLE_EQ(line->RExpensedTax(), 0);
  EXPECT_DOUBLE_EQ(transaction->RGSTAmount(), 12.01);
}

// Without the flag the bank line takes the sum of the lines, 250 or 80. With the flag text MAGIC,
// in either letter case, it takes the transaction's gross of 300 even though the lines add up to
// less.
TEST_F(SystemLines, PaymentsAndReceiptsBalanceOnTheBankAccount) {
  struct Case {
    const char* type;
    const char* flag;
    double debit, credit;
    double bankDebit, bankCredit;
  } cases[] = {
      {"CP", "", 250, 0, 0, 250},
      {"CP", "MAGIC", 250, 0, 0, 300},
      {"CR", "", 0, 80, 80, 0},
      {"CR", "magic", 0, 80, 300, 0},
  };
  for (const Case& c : cases) {
    // Empties the list but keeps it, so that each case starts from position 1 again.
    lines->DisposeItems();
    Type(c.type);
    transaction->WFlag(P(c.flag));
    transaction->WGross(300);
    Line("6000", c.debit, c.credit);
    CDetail* bank = TransAddSystemLines(*transaction, *lines, nullptr, 17);
    ASSERT_NE(bank, nullptr);
    EXPECT_DOUBLE_EQ(bank->RDebit(), c.bankDebit) << c.type << " " << c.flag;
    EXPECT_DOUBLE_EQ(bank->RCredit(), c.bankCredit) << c.type << " " << c.flag;
    EXPECT_EQ(bank->RReconSeq(), 17);
    // The reconciliation number given to the bank line comes back when that line is removed, so it
    // survives a rebuild of the system lines.
    EXPECT_EQ(RemoveSystemDetailLines(*transaction, *lines), 17);
    EXPECT_EQ(lines->GetNumItems(), 1);
  }
}

// Lines carry their net; the bank takes their gross, tax control lines and expensed tax
// included, so that the entry balances and the bank line equals the transaction's gross.
TEST_F(SystemLines, ATaxedPaymentOrReceiptBalancesOnTheBankAtItsGross) {
  Add("P", 10, kTaxSales)->WAccountEx(P("2310"));  // a sales tax a purchase cannot claim
  struct Case {
    const char* type;
    const char* code;
    double debit, credit, tax;
    double bankDebit, bankCredit;
    int32_t lineCount;
  } cases[] = {
      {"CR", "G", 0, 100, 15, 115, 0, 3},
      {"CP", "G", 100, 0, 15, 0, 115, 3},
      {"CP", "P", 100, 0, 10, 0, 110, 2},  // expensed into the line: no control line
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.code);
    lines->DisposeItems();
    Type(c.type);
    transaction->WFlag(P(""));
    // One of the two bank amounts is zero in each case, so their sum is the gross, 115 or 110.
    transaction->WGross(c.bankDebit + c.bankCredit);
    Line("6000", c.debit, c.credit, c.code, c.tax);
    CDetail* bank = TransAddSystemLines(*transaction, *lines, nullptr, 0);
    ASSERT_NE(bank, nullptr);
    EXPECT_EQ(lines->GetNumItems(), c.lineCount);
    EXPECT_NEAR(bank->RDebit(), c.bankDebit, 1e-9);
    EXPECT_NEAR(bank->RCredit(), c.bankCredit, 1e-9);
    double debits = 0, credits = 0;
    // Adds up both sides over entered and system lines alike. For the taxed receipt that is 115
    // against 100 + 15.
    for (int32_t n = 1; n <= lines->GetNumItems(); ++n) debits += At(n)->RDebit(), credits += At(n)->RCredit();
    EXPECT_NEAR(debits, credits, 1e-9);
  }
}

TEST_F(SystemLines, LinesWithoutAnAccountAreDroppedAndTheRestMoveUp) {
  Type("CP");
  Line("6000", 100, 0);
  Line("", 999, 0);
  Line("6100", 50, 0);
  // The 999 on the line without an account is left out of the total: 100 + 50 = 150.
  EXPECT_DOUBLE_EQ(CleanTransAndGetTotal(*transaction, *lines), 150);
  ASSERT_EQ(lines->GetNumItems(), 2);
  EXPECT_EQ(Account(At(2)), "6100-");
}

// The flagged stock line takes the difference on the opposite side: 40 debited elsewhere gives it
// a credit of 40, and 40 credited elsewhere a debit of 40. No line is added and none is returned,
// and the transaction's gross becomes 40, without a sign, in both directions.
TEST_F(SystemLines, AStockRevaluationJournalBalancesOnItsStockLine) {
  for (double other : {40.0, -40.0}) {
    lines->DisposeItems();
    Type("JN");
    transaction->WJournalType(7);
    Line("6000", other > 0 ? other : 0, other < 0 ? -other : 0);
    CDetail* stock = Line("1400", 0, 0);
    stock->SetFlags(kStockJournalLine, kStockJournalLine);
    EXPECT_EQ(TransAddSystemLines(*transaction, *lines, nullptr, 0), nullptr);
    EXPECT_DOUBLE_EQ(stock->RCredit(), other > 0 ? 40 : 0);
    EXPECT_DOUBLE_EQ(stock->RDebit(), other > 0 ? 0 : 40);
    EXPECT_DOUBLE_EQ(transaction->RGross(), 40);
    EXPECT_EQ(lines->GetNumItems(), 2);
  }
}

// Journal types 1 and 7 both balance on a line flagged kStockJournalLine. With no such line there
// is nowhere to put the difference, so the call fails.
TEST_F(SystemLines, StockJournalsWithoutAStockLineAreRefused) {
  Type("JN");
  transaction->WJournalType(1);
  Line("6000", 10, 0);
  EXPECT_THROW(TransAddSystemLines(*transaction, *lines, nullptr, 0), qs_test::FailCalled);
  transaction->WJournalType(7);
  EXPECT_THROW(TransAddSystemLines(*transaction, *lines, nullptr, 0), qs_test::FailCalled);
}

// The credits 30 + 10 become the stock line's debit of 40, and 40 over a quantity of 8 gives the
// cost price of 5. The line's location is blanked, which shows as a length byte of 0.
TEST_F(SystemLines, AStockJournalOfKindOneCostsItsStockLine) {
  Type("JN");
  transaction->WJournalType(1);
  Line("5000", 0, 30);
  Line("5100", 0, 10);
  CDetail* stock = Line("1400", 0, 0);
  stock->SetFlags(kStockJournalLine, kStockJournalLine);
  stock->WStockQty(8);
  stock->WLocation(P("Shop"));
  TransAddSystemLines(*transaction, *lines, nullptr, 0);
  EXPECT_DOUBLE_EQ(stock->RDebit(), 40);
  EXPECT_DOUBLE_EQ(stock->RCostPrice(), 5);
  Str255 location;
  stock->RLocation(location);
  EXPECT_EQ(location[0], 0);
}

// The three clean-up steps are run one after another on the same list. Override lines go first,
// then system lines, and the order line that is left has its reconciliation number and shipped
// quantities cleared, so that the whole ordered quantity of 5 is on back order again.
TEST_F(SystemLines, SystemAndTaxOverrideLinesGoAndOrderLinesAreReopened) {
  Type("SO");
  CDetail* order = Line("4000", 0, 50);
  order->WType(TwoLetterCode("SO"));
  order->WOrderQty(5);
  order->WPrevShipQty(2);
  order->WStockQty(3);
  order->WReconSeq(4);
  Line("4000", 0, 1)->SetFlags(kTaxOverrideLine, kTaxOverrideLine);
  Line("2200", 0, 1)->SetFlags(kSystemLine | kTaxControlLine, kSystemLine | kTaxControlLine);
  RemoveTaxOverrideLines(*lines);
  EXPECT_EQ(lines->GetNumItems(), 2);
  // The answer comes from the system lines that were removed. The order line's own number 4 is not
  // reported.
  EXPECT_EQ(RemoveSystemDetailLines(*transaction, *lines), 0);
  EXPECT_EQ(lines->GetNumItems(), 1);
  ClearReconciliationFlags(*lines);
  EXPECT_EQ(order->RReconSeq(), 0);
  EXPECT_DOUBLE_EQ(order->RPrevShipQty(), 0);
  EXPECT_DOUBLE_EQ(order->RStockQty(), 0);
  EXPECT_DOUBLE_EQ(order->RBOQty(), 5);
}

TEST_F(SystemLines, OrdersAndQuotesLoseTheirContraAndGetNoLines) {
  Type("QU");
  Line("4000", 0, 10);
  EXPECT_EQ(TransAddSystemLines(*transaction, *lines, nullptr, 0), nullptr);
  // The fixture gave the transaction contra 1000, so an empty contra proves that the call blanked
  // it.
  Str255 contra;
  transaction->RContra(contra);
  EXPECT_EQ(contra[0], 0);
}

TEST_F(SystemLines, ASimpleLineCarriesItsValues) {
  // The four amounts are debit, credit, tax and gross, in that order.
  CDetail* line = AddSimpleLine(*lines, P("4000"), 0, 100, 15, 115, P("G"), kDI, 902);
  EXPECT_EQ(lines->GetNumItems(), 1);
  EXPECT_EQ(Account(line), "4000-");
  EXPECT_DOUBLE_EQ(line->RCredit(), 100);
  EXPECT_DOUBLE_EQ(line->RGross(), 115);
  EXPECT_EQ(line->RPeriod(), 902);
  EXPECT_EQ(line->RType(), kDI);
}

}  // namespace
