// Leaving the cells of an account layout over the sample company: the net, tax and gross
// following one another by the line's tax code with either leading, percentages of the
// transaction's gross, the hand-changed tax question, the account checks, and the tax codes
// derived again from a name.
#include <gtest/gtest.h>

#include <limits>

#include "transactions/entry/trndetails_lines_fixture.h"

namespace qs_test {
namespace {

constexpr int16_t kAccountSet = 200;  // Account, Name, Description, Net, TC, GST, Gross
constexpr int16_t kAccountCol = 0, kNetCol = 3, kTaxCodeCol = 4, kTaxCol = 5, kGrossCol = 6;

class TrnAccountLines : public TrnLinesTest {
 protected:
  void SetUp() override {
    TrnLinesTest::SetUp();
    AddTaxCode("Q15", 15);
    AddTaxCode("QX", std::numeric_limits<double>::infinity());
    AddAccount("7710", "Q15");
    AddAccount("7720", "QX");
  }
  // A payment line on the account, its tax code the account's.
  CDetail* AccountLine(const std::string& account, const std::string& tax = "Q15") {
    CDetail* line = Line();
    Str255 p;
    StdToP(account + "-", p);
    line->WAccount(p);
    StdToP(tax, p);
    line->WTaxRate(p);
    return line;
  }
};

TEST_F(TrnAccountLines, AGrossGivesItsNetAndTaxAndANetGivesItsTaxAndGross) {
  Open(kCP, kAccountSet, false);
  CDetail* line = AccountLine("7710");
  ASSERT_TRUE(Type(0, kGrossCol, "115"));
  EXPECT_DOUBLE_EQ(line->RNet(kCP), 100);
  EXPECT_DOUBLE_EQ(line->RTax(), 15);
  EXPECT_DOUBLE_EQ(line->RGross(), 115);

  ASSERT_TRUE(Type(0, kNetCol, "200"));
  EXPECT_DOUBLE_EQ(line->RTax(), 30);
  EXPECT_DOUBLE_EQ(line->RGross(), 230);
  EXPECT_EQ(Cell(0, kGrossCol), "230.00");
  EXPECT_GE(owner.linesChanged, 2);
  EXPECT_FALSE(owner.hits.empty());
}

TEST_F(TrnAccountLines, AnAllTaxCodeMakesTheWholeAmountTaxAndTheNetReadsZero) {
  Open(kCP, kAccountSet, false);
  CDetail* line = AccountLine("7720", "QX");
  ASSERT_TRUE(Type(0, kGrossCol, "50"));
  EXPECT_DOUBLE_EQ(line->RNet(kCP), 0);
  EXPECT_DOUBLE_EQ(line->RTax(), 50);

  // Typing a net: the gross takes it and leads, so the net cell ends as "0.00".
  ASSERT_TRUE(Type(0, kNetCol, "80"));
  EXPECT_DOUBLE_EQ(line->RGross(), 80);
  EXPECT_DOUBLE_EQ(line->RTax(), 80);
  EXPECT_DOUBLE_EQ(line->RNet(kCP), 0);
  EXPECT_EQ(Cell(0, kNetCol), "0.00");
}

TEST_F(TrnAccountLines, APercentageIsTakenOfTheTransactionsGross) {
  Open(kCP, kAccountSet, false);
  owner.gross = 500;
  CDetail* line = AccountLine("7710");
  ASSERT_TRUE(Type(0, kGrossCol, "10%"));
  EXPECT_DOUBLE_EQ(line->RGross(), 50);
  EXPECT_DOUBLE_EQ(line->RNet(kCP), Money(50 / 1.15));
  EXPECT_EQ(Cell(0, kGrossCol), "50.00");

  // A net of 23% of 500 is that share of the gross, less its tax.
  ASSERT_TRUE(Type(0, kNetCol, "23%"));
  EXPECT_DOUBLE_EQ(line->RNet(kCP), 100);
  EXPECT_DOUBLE_EQ(line->RGross(), 115);
}

TEST_F(TrnAccountLines, ChangingTheTaxByHandAsksOnceThenOnlyBeeps) {
  Open(kCP, kAccountSet, false);
  CDetail* line = AccountLine("7710");
  ASSERT_TRUE(Type(0, kNetCol, "100"));
  ASSERT_DOUBLE_EQ(line->RTax(), 15);

  platform::HeadlessAlerts::Instance().QueueAnswer(0);  // "Just Beep"
  ASSERT_TRUE(Type(0, kTaxCol, "16"));
  ASSERT_EQ(Shown().size(), 1u);
  EXPECT_EQ(Shown()[0].buttons.at(0).title, "Just Beep");
  EXPECT_EQ(Shown()[0].buttons.at(1).title, "OK");
  EXPECT_DOUBLE_EQ(line->RGross(), 116);
  EXPECT_DOUBLE_EQ(line->RNet(kCP), 100);

  const int beeps = Beeps();
  ASSERT_TRUE(Type(0, kTaxCol, "17"));
  EXPECT_EQ(Shown().size(), 1u);
  EXPECT_EQ(Beeps(), beeps + 1);
  EXPECT_DOUBLE_EQ(line->RGross(), 117);

  // The rate's own tax is no change; "%" takes a share of the net.
  ASSERT_TRUE(Type(0, kTaxCol, "15"));
  EXPECT_EQ(Beeps(), beeps + 1);
  ASSERT_TRUE(Type(0, kTaxCol, "10%"));
  EXPECT_DOUBLE_EQ(line->RTax(), 10);
  EXPECT_DOUBLE_EQ(line->RGross(), 110);
}

TEST_F(TrnAccountLines, ARateOfMinusAHundredPercentClearsTheLineWithTwoBeeps) {
  AddTaxCode("QNEG", -100);
  Open(kCP, kAccountSet, false);
  CDetail* line = AccountLine("7710", "QNEG");
  const int beeps = Beeps();
  ASSERT_TRUE(Type(0, kGrossCol, "40"));
  EXPECT_EQ(Beeps(), beeps + 2);
  EXPECT_DOUBLE_EQ(line->RGross(), 0);
  EXPECT_DOUBLE_EQ(line->RNet(kCP), 0);
  EXPECT_DOUBLE_EQ(line->RTax(), 0);
  EXPECT_TRUE(std::isfinite(line->RGross()));
}

TEST_F(TrnAccountLines, InvoicesRefuseSystemAccountsButABankAndTheAccountBringsItsTaxCode) {
  AddAccount("1190", "Q15", TwoLetterCode("AR"));
  AddAccount("1090", "Q15", TwoLetterCode("BK"));
  Open(kDI, kAccountSet, false);
  CDetail* line = AccountLine("7710", "*");
  EXPECT_FALSE(Type(0, kAccountCol, "1190"));
  ASSERT_EQ(Shown().size(), 1u);
  EXPECT_NE((Shown()[0].messageText + Shown()[0].informativeText).find("system account types are not allowed"),
            std::string::npos);

  platform::HeadlessAlerts::Instance().Reset();
  EXPECT_TRUE(Type(0, kAccountCol, "1090"));
  EXPECT_TRUE(Shown().empty()) << Shown()[0].messageText << " / " << Shown()[0].informativeText;
  EXPECT_EQ(TextOf(line, CDetail::kAccount), "1090-");
  EXPECT_EQ(TextOf(line, CDetail::kTaxCode), "Q15");
}

TEST_F(TrnAccountLines, AnAccountDepartmentCodeOfFourteenCharactersIsRefused) {
  AddAccount("7730", "Q15", 0, "LONGD");
  Open(kCP, kAccountSet, false);
  CDetail* line = AccountLine("7710");
  // The editor holds no more than a code and department may have; an import or a paste
  // into a wider field is what brings a longer one.
  grid->GoToCell(LongPoint{0, kAccountCol});
  grid->CurrentEditor()->SetLengthLimit(20);
  EXPECT_FALSE(Type(0, kAccountCol, "7730-LONGDEPT1"));
  ASSERT_EQ(Shown().size(), 1u);
  EXPECT_NE((Shown()[0].messageText + Shown()[0].informativeText).find("Account code-dept too long"),
            std::string::npos);
  EXPECT_EQ(TextOf(line, CDetail::kAccount), "7710-");
  // Thirteen are as long as a code and department may be.
  platform::HeadlessAlerts::Instance().Reset();
  EXPECT_TRUE(Type(0, kAccountCol, "7730-LONGD"));
  EXPECT_EQ(TextOf(line, CDetail::kAccount), "7730-LONGD");
}

TEST_F(TrnAccountLines, TaxCodesAreDerivedAgainFromTheNamesCode) {
  AddTaxCode("Q5", 5);
  Open(kCP, kAccountSet, false);
  CDetail* taxed = AccountLine("7710");
  taxed->WGross(115);
  taxed->WNet(100, kCP);
  taxed->WTax(15);
  AddAccount("7740", "*");
  CDetail* untaxed = AccountLine("7740", "*");
  untaxed->WGross(40);
  untaxed->WNet(40, kCP);

  auto* name = new CName;
  name->IRecord(nullptr);
  name->WTaxCode(reinterpret_cast<ConstStringPtr>("\2Q5"));
  Str255 out;
  out[0] = 0;
  grid->RelookupTaxCodes(name, true, out, false);
  EXPECT_EQ(TextOf(taxed, CDetail::kTaxCode), "Q5");
  EXPECT_DOUBLE_EQ(taxed->RGross(), 115);
  EXPECT_DOUBLE_EQ(taxed->RNet(kCP), Money(115 / 1.05));
  EXPECT_EQ(TextOf(untaxed, CDetail::kTaxCode), "*");  // a code of "*" stays
  EXPECT_EQ(owner.hits.back(), 3);

  // Without a name the accounts' own codes come back; the net leading keeps the net.
  grid->RelookupTaxCodes(nullptr, false, out, false);
  EXPECT_EQ(TextOf(taxed, CDetail::kTaxCode), "Q15");
  EXPECT_DOUBLE_EQ(taxed->RTax(), Money(Money(115 / 1.05) * 0.15));
  name->Dispose();
}

}  // namespace
}  // namespace qs_test
