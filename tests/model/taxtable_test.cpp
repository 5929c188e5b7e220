// The tax table: rates of plain and combined codes, circular formulas, control accounts,
// the division of a line's tax by code and by type, the defaults of a new document for
// every locale, the conversion of untyped codes, and reading and writing the records.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>

#include "foundation/core/log.h"
#include "foundation/text/numformat.h"
#include "model/ledgers/taxdefaults.h"
#include "platform/alert.h"
#include "support/fail_capture.h"
#include "support/pstr.h"
#include "taxtable_support.h"

using qs_test::P;
using qs_test::TaxTableTest;

namespace {

// A day on which the second rate applies: it lies after each changeover date it is used with, the
// latest being 1 January 2020.
const tDate kDay = MakeDate(15, 6, 2020);

// A plus sign adds the rates, 5 % + 7 % = 12 %. A star compounds them: 1.05 x 1.09975 - 1 =
// 0.1547375. Codes are looked up without regard to letter case, and an unknown code has rate 0.
TEST_F(TaxTableTest, CombinedRatesAddOrCompoundTheirSubCodes) {
  Add("G", 5, kTaxValueAdded);
  Add("P", 7, kTaxSales);
  Add("Q", 9.975, kTaxValueAdded);
  Add("T", 0, kTaxCombined, "G+P");
  Add("GQ", 0, kTaxCombined, "G*Q");
  Add("GQA", 0, kTaxCombined, "G+Q");
  Add("BAD", 0, kTaxCombined, "+G");
  Add("NONE", 0, kTaxCombined, "G+ZZ");
  EXPECT_NEAR(table->GetTaxRate(P("T"), kDay), 0.12, 1e-12);
  EXPECT_NEAR(table->GetTaxRate(P("gq"), kDay), 0.1547375, 1e-12);
  EXPECT_NEAR(table->GetTaxRate(P("GQA"), kDay), 0.14975, 1e-12);
  EXPECT_EQ(table->GetTaxRate(P("BAD"), kDay), 0);  // a leading operator reads no sub-code
  // The missing ZZ adds nothing, and the rest of the formula still counts.
  EXPECT_NEAR(table->GetTaxRate(P("NONE"), kDay), 0.05, 1e-12);
  EXPECT_EQ(table->GetTaxRate(P("ZZ"), kDay), 0);
  EXPECT_EQ(table->GetTaxRate(P(""), kDay), 0);
  // The record's own rate is the table's.
  EXPECT_NEAR(table->GetTaxRateRec(P("GQ"))->EffectiveTaxRate(kDay, *table), 0.1547375, 1e-12);
  // The first part is the rate of the first sub-code, and the second part is what remains of the
  // total: 0.1547375 - 0.05 = 0.1047375. The two therefore add up to the full rate even when the
  // formula compounds.
  EXPECT_NEAR(table->GetTax1Rate(P("GQ"), kDay), 0.05, 1e-12);
  EXPECT_NEAR(table->GetTax2Rate(P("GQ"), kDay), 0.1047375, 1e-12);
}

// G and g are one code to the lookup, and the record appended last answers with its 8 %.
TEST_F(TaxTableTest, LaterCodeOfTheSameNameWins) {
  Add("G", 5, kTaxValueAdded);
  Add("g", 8, kTaxValueAdded);
  EXPECT_NEAR(table->GetTaxRate(P("G"), kDay), 0.08, 1e-12);
}

TEST_F(TaxTableTest, CircularDefinitionIsLoggedAndSkipped) {
  Add("G", 5, kTaxValueAdded);
  Add("P", 7, kTaxSales);
  Add("X", 0, kTaxCombined, "X+G");
  // Clears the log's last message, so that the one checked below must come from this call.
  ClearLastError();
  EXPECT_NEAR(table->GetTaxRate(P("X"), kDay), 0.05, 1e-12);
  EXPECT_EQ(GetLastErrorFromLog(), "Combined tax code X has circular definition");
  EXPECT_NEAR(table->GetTaxRateRec(P("X"))->EffectiveTaxRate(kDay, *table), 0.05, 1e-12);

  // A loop through another code ends too, the code that closes it being the one named.
  Add("A", 0, kTaxCombined, "B+G");
  // Working out A goes into B, where the reference back to A is skipped and P gives 7 %; G then
  // adds 5 %. The total is 12 %, and the message names B because the loop closes there.
  Add("B", 0, kTaxCombined, "A+P");
  ClearLastError();
  EXPECT_NEAR(table->GetTaxRate(P("A"), kDay), 0.12, 1e-12);
  EXPECT_EQ(GetLastErrorFromLog(), "Combined tax code B has circular definition");
  Str255 account;
  // The search for an account follows the same loop and must end as well. It finds none here.
  EXPECT_EQ(PToStd(table->GetTaxPaidAccount(P("A"), account)), "");
}

// The first rate holds before the date, and the second from that day on. A date of 0 means no
// changeover, so the second rate applies even in 1990.
TEST_F(TaxTableTest, RateFollowsTheChangeoverDate) {
  CTaxRate* record = Add("V", 20, kTaxValueAdded);
  record->WRate1(17.5);
  record->WDate(MakeDate(4, 1, 2011));
  EXPECT_NEAR(table->GetTaxRate(P("V"), MakeDate(3, 1, 2011)), 0.175, 1e-12);
  EXPECT_NEAR(table->GetTaxRate(P("V"), MakeDate(4, 1, 2011)), 0.20, 1e-12);  // on the day
  record->WDate(0);
  EXPECT_NEAR(table->GetTaxRate(P("V"), MakeDate(1, 1, 1990)), 0.20, 1e-12);
}

TEST_F(TaxTableTest, SecondTierRateCountsOnlyWithTheTwoTierFlag) {
  CTaxRate* record = Add("H", 10, kTaxValueAdded);
  record->WRate1(10);
  record->WCombRate1(5);
  record->WCombRate2(5);
  record->WDate(MakeDate(1, 1, 2020));
  // The flag compounds the two tiers in the period before the changeover. After it the tiers are
  // added, since the flag for that period is not set.
  record->WFlags(kCombineCompound1);
  tDate before = MakeDate(1, 1, 2019);
  // With the two-tier setting off, the second tier of 5 % is ignored and the base rate of 10 %
  // stands alone.
  EXPECT_NEAR(table->GetTaxRate(P("H"), before), 0.10, 1e-12);
  settings.twoTierTax = true;
  // 1.10 x 1.05 - 1 = 0.155 before the changeover, against 0.10 + 0.05 = 0.15 after it.
  EXPECT_NEAR(table->GetTaxRate(P("H"), before), 1.10 * 1.05 - 1, 1e-12);  // compounded
  EXPECT_NEAR(table->GetTaxRate(P("H"), kDay), 0.15, 1e-12);               // added
  EXPECT_NEAR(record->EffectiveTaxRate1(*table), 1.10 * 1.05 - 1, 1e-12);
  EXPECT_NEAR(record->EffectiveTaxRate2(*table), 0.15, 1e-12);
  EXPECT_EQ(record->EffectiveTaxCombRate(kDay, *table), 0);
}

// Infinity passes through the conversion from percent to fraction unchanged, so a caller can
// recognise such a code with isinf.
TEST_F(TaxTableTest, AllTaxCodeHasAnInfiniteRate) {
  CTaxRate* record = Add("A", INFINITY, kTaxValueAdded);
  record->WRate1(INFINITY);
  EXPECT_TRUE(std::isinf(table->GetTaxRate(P("A"), kDay)));
}

// The in-memory document copies records as raw bytes of kTaxRateImageSize. If the record's image
// were of another size, those copies would be cut short or run past its end.
TEST(TaxRateRecord, ImageHoldsFieldsFourToTwentySeven) {
  CTaxRate record;
  EXPECT_EQ(record.ImageSize(), kTaxRateImageSize);
}

// GetNextSubTax takes a position counted from 1 and returns the position just after the sub-code
// it read, or 0 when none is left. In STA+CTY*CIT the calls give 4, 8 and 12, one past the 11
// characters. A start at 4 or 8 stands on the operator, which is read together with the code after
// it.
TEST(TaxRateFormula, SubCodesAreReadBetweenOperators) {
  auto* record = new CTaxRate;
  record->IRecord(nullptr);
  Str255 sub;
  char op = 0;
  EXPECT_EQ(record->GetNextSubTax(1, sub, op), 0);
  record->WCombination(P("G"));
  EXPECT_EQ(record->GetNextSubTax(1, sub, op), 2);
  EXPECT_EQ(PToStd(sub), "G");
  // The first sub-code has no operator in front of it and is reported with a plus.
  EXPECT_EQ(op, '+');
  EXPECT_EQ(record->GetNextSubTax(2, sub, op), 0);
  record->WCombination(P("STA+CTY*CIT"));
  EXPECT_EQ(record->GetNextSubTax(1, sub, op), 4);
  EXPECT_EQ(record->GetNextSubTax(4, sub, op), 8);
  EXPECT_EQ(PToStd(sub), "CTY");
  EXPECT_EQ(op, '+');
  EXPECT_EQ(record->GetNextSubTax(8, sub, op), 12);
  EXPECT_EQ(PToStd(sub), "CIT");
  EXPECT_EQ(op, '*');
  EXPECT_EQ(record->GetNextSubTax(12, sub, op), 0);
  record->Dispose();
}

// Only sub-codes of the asked type count, and each keeps the operator in front of it. For two
// value-added codes in G+P*Q, P is passed over but Q is still compounded: 1.05 x 1.10 - 1 = 0.155.
TEST_F(TaxTableTest, SubrateForTypeAppliesAtMostCountMatchingSubCodes) {
  Add("G", 5, kTaxValueAdded);
  Add("Q", 10, kTaxValueAdded);
  Add("P", 7, kTaxSales);
  CTaxRate* combined = Add("T", 0, kTaxCombined, "G+P*Q");
  EXPECT_NEAR(combined->SubrateForType(kDay, *table, kTaxSales, 1), 0.07, 1e-12);
  // A count of 0 still takes the first match, the 5 % of G.
  EXPECT_NEAR(combined->SubrateForType(kDay, *table, kTaxValueAdded, 0), 0.05, 1e-12);
  EXPECT_NEAR(combined->SubrateForType(kDay, *table, kTaxValueAdded, 2), 1.05 * 1.10 - 1, 1e-12);
  EXPECT_EQ(combined->SubrateForType(kDay, *table, kTaxCombined, 2), 0);
  // A plain code counts as its own single part, so asking for its own type gives its full rate.
  EXPECT_NEAR(table->GetTaxRateRec(P("P"))->SubrateForType(kDay, *table, kTaxSales, 1), 0.07,
              1e-12);
}

// A combined code takes its accounts from the first sub-code of its formula. In locale A a leading
// WET is passed over, so W moves from 2-9999 to the 2-3100 of G. An unknown code gives an empty
// account.
TEST_F(TaxTableTest, CombinedCodePostsToItsFirstSubCodesAccounts) {
  CTaxRate* g = Add("G", 5, kTaxValueAdded);
  g->WAccountEx(P("2-3100"));
  g->WAccountIn(P("2-3200"));
  Add("WET", 29, kTaxValueAdded)->WAccountEx(P("2-9999"));
  Add("T", 0, kTaxCombined, "G+P");
  Add("W", 0, kTaxCombined, "WET+G");
  Str255 account;
  EXPECT_EQ(PToStd(table->GetTaxPaidAccount(P("T"), account)), "2-3100");
  EXPECT_EQ(PToStd(table->GetTaxRecAccount(P("T"), account)), "2-3200");
  EXPECT_EQ(PToStd(table->GetTaxPaidAccount(P("W"), account)), "2-9999");
  EXPECT_EQ(PToStd(table->GetTaxPaidAccount(P("nope"), account)), "");
  SetLocale('A', "");
  EXPECT_EQ(PToStd(table->GetTaxPaidAccount(P("W"), account)), "2-3100");
  EXPECT_TRUE(table->UsingWET());
  EXPECT_EQ(table->HasWET(P("W")), table->GetTaxRateRec(P("WET")));
  EXPECT_EQ(table->HasWET(P("T")), nullptr);
}

// The empty code is accepted as long as the table is empty, and refused once it holds a code.
TEST_F(TaxTableTest, CodeQuestions) {
  EXPECT_TRUE(table->Exists(P("")));  // an empty table accepts every code
  Add("G", 5, kTaxValueAdded)->WAccountIn(P("2-1000"));
  Add("Q", 9.975, kTaxValueAdded);
  Add("P", 7, kTaxSales);
  Add("T", 0, kTaxCombined, "G+Q");
  EXPECT_FALSE(table->Exists(P("")));
  EXPECT_TRUE(table->Exists(P("t")));
  EXPECT_FALSE(table->Exists(P("Z")));
  // Answers the second value-added code of the formula G+Q. A plain code has no second one, so G
  // gives null.
  EXPECT_EQ(table->HasSecondaryGST(P("T")), table->GetTaxRateRec(P("Q")));
  EXPECT_EQ(table->HasSecondaryGST(P("G")), nullptr);
  EXPECT_TRUE(table->IsSecondaryGST(P("Q")));
  EXPECT_FALSE(table->IsSecondaryGST(P("G")));
  EXPECT_TRUE(table->IsUsedByCombinedTax(P("G")));
  EXPECT_FALSE(table->IsUsedByCombinedTax(P("P")));
  EXPECT_TRUE(table->TableIncludesCombinedTaxes());
  EXPECT_TRUE(table->ControlAccountUsed(P("2-1000")));
  EXPECT_FALSE(table->ContainsAccount(P("2-2000")));
}

// One line's amounts and the division expected from them. The net on which the rates work is gross
// less tax less expensed tax.
struct Split {
  double gross, tax, expensed;
  double g, p;  // scratchpads after accumulating
};

class AccumulateTest : public TaxTableTest, public testing::WithParamInterface<Split> {};

// Sub-codes are served in formula order, G before P. Each takes its rate of the net, and the last
// one takes whatever tax is left.
TEST_P(AccumulateTest, TaxDividesAmongSubCodesByRate) {
  Add("G", 5, kTaxValueAdded);
  Add("P", 7, kTaxSales);
  Add("T", 0, kTaxCombined, "G+P");
  const Split& s = GetParam();
  table->ClearScratchpad();
  EXPECT_TRUE(table->AccumulateBaseTaxes(P("T"), {s.gross, s.tax, s.expensed}, kDay));
  EXPECT_NEAR(table->GetTaxRateRec(P("G"))->scratchpad, s.g, 1e-9);
  EXPECT_NEAR(table->GetTaxRateRec(P("P"))->scratchpad, s.p, 1e-9);
}

// In the first four cases the net is 100 or -100, so G gets 5.00 with the sign of the line. In the
// last case the net is 112 - 6 = 106: G takes 5.30, and P would take 7.42 but just 0.70 of the tax
// remains.
INSTANTIATE_TEST_SUITE_P(Lines, AccumulateTest,
                         testing::Values(Split{112.00, 12.00, 0, 5.00, 7.00},
                                         Split{112.01, 12.01, 0, 5.00, 7.01},  // rest to the last
                                         Split{112.00, 5.00, 7.00, 5.00, 0},   // expensed sales tax
                                         Split{-112.00, -12.00, 0, -5.00, -7.00},
                                         Split{112.00, 6.00, 0, 5.30, 0.70}));  // capped at the tax

// The answer is false for an empty or unknown code. E is in the table and gives true, though with
// its empty formula it has no sub-code to add the tax to.
TEST_F(TaxTableTest, AccumulateAnswersWhetherTheCodeTookTheTax) {
  Add("G", 5, kTaxValueAdded);
  Add("E", 0, kTaxCombined, "");
  EXPECT_FALSE(table->AccumulateBaseTaxes(P(""), {105, 5, 0}, kDay));
  EXPECT_FALSE(table->AccumulateBaseTaxes(P("Z"), {105, 5, 0}, kDay));
  EXPECT_TRUE(table->AccumulateBaseTaxes(P("E"), {105, 5, 0}, kDay));
  EXPECT_TRUE(table->AccumulateBaseTaxes(P("G"), {105, 5, 0}, kDay));
  EXPECT_TRUE(table->Accumulate(P("g"), 1.5));
  EXPECT_FALSE(table->Accumulate(P("Z"), 1.5));
  // The scratchpad adds up over calls until it is cleared: 5 from the taxed line and 1.5 added
  // directly.
  EXPECT_NEAR(table->GetTaxRateRec(P("G"))->scratchpad, 6.5, 1e-12);
  table->ClearScratchpad();
  EXPECT_EQ(table->GetTaxRateRec(P("G"))->scratchpad, 0);
}

TEST_F(TaxTableTest, CalculateByTypeSplitsValueAddedFromSalesTax) {
  Add("G", 5, kTaxValueAdded);
  Add("P", 7, kTaxSales);
  Add("T", 0, kTaxCombined, "G+P");
  double type1 = -1, type2 = -1;
  // The net is 100, so the parts are 5.00 and 7.00 and the odd cent of the 12.01 is left out.
  // AccumulateBaseTaxes would give that cent to the last sub-code, so the two do not always agree.
  EXPECT_TRUE(table->CalculateByType(P("T"), {112.01, 12.01, 0}, kDay, type1, type2));
  EXPECT_NEAR(type1, 5.00, 1e-9);
  EXPECT_NEAR(type2, 7.00, 1e-9);  // no rounding correction
  // For a plain code the whole tax goes to the code's own type, with no rate worked out.
  EXPECT_TRUE(table->CalculateByType(P("P"), {107, 7, 0}, kDay, type1, type2));
  EXPECT_EQ(type1, 0);
  EXPECT_EQ(type2, 7);
}

// A code the table lacks is the user's error: told, both parts 0, never an end of the program.
TEST_F(TaxTableTest, CalculateByTypeOfAMissingCodeTellsTheUser) {
  auto& alerts = platform::HeadlessAlerts::Instance();
  // The alert list is shared by the whole program, so it is cleared before the test and again at
  // its end.
  alerts.Reset();
  double type1 = -1, type2 = -1;
  EXPECT_TRUE(table->Exists(P("Z")));  // an empty table lets every code through
  // A true answer from Exists does not mean there is a record to calculate with. The first call
  // fails on an empty table, the second on a table that holds another code, and each shows one
  // alert.
  EXPECT_FALSE(table->CalculateByType(P("Z"), {107, 7, 0}, kDay, type1, type2));
  Add("G", 5, kTaxValueAdded);
  EXPECT_FALSE(table->CalculateByType(P("Z"), {107, 7, 0}, kDay, type1, type2));
  EXPECT_EQ(type1, 0);
  EXPECT_EQ(type2, 0);
  ASSERT_EQ(alerts.Shown().size(), 2u);
  EXPECT_EQ(alerts.Shown()[0].messageText, "The tax rate Z does not exist.");
  alerts.Reset();
}

TEST_F(TaxTableTest, ReturnFiguresMarkTheTableChanged) {
  Add("G", 5, kTaxValueAdded);
  table->ClearPaidAndReceived();
  // The table counts as unchanged at this point, so the mark seen below must come from the
  // recorded amount.
  EXPECT_FALSE(table->Changed());
  table->RecordReceivedAmount(P("G"), 10, 200, 0);
  EXPECT_TRUE(table->Changed());
  int48 value;
  table->GetTaxRateRec(P("G"))->GetField(kTaxRateGSTReceived, &value);
  double amount;
  // The field is held as an int48 and has to be converted before it can be compared with an
  // ordinary amount.
  Fi482Num(value, amount);
  EXPECT_EQ(amount, 10);
}

// The base code is used as it is while it is free; otherwise the first free number is added. With
// G and G1 taken, the answer is G2.
TEST_F(TaxTableTest, UniqueCodeNumbersTheBase) {
  Str255 out;
  table->MakeUniqueTaxCode(P("G"), out);
  EXPECT_EQ(PToStd(out), "G");  // an empty table holds nothing
  Add("G", 5, kTaxValueAdded);
  Add("G1", 5, kTaxValueAdded);
  table->MakeUniqueTaxCode(P("G"), out);
  EXPECT_EQ(PToStd(out), "G2");
  table->MakeUniqueTaxCode(P("P"), out);
  EXPECT_EQ(PToStd(out), "P");
  EXPECT_TRUE(table->MakeUniqueTaxCode(P("G"), out));
  // Together with the G1 above, this takes all the numbers from 1 to 98, after which no variant is
  // left to offer.
  for (int n = 2; n <= 98; ++n) Add(("G" + std::to_string(n)).c_str(), 5, kTaxValueAdded);
  // Every variant taken comes from the document's data: refused, not a fatal failure.
  EXPECT_FALSE(table->MakeUniqueTaxCode(P("G"), out));
}

TEST_F(TaxTableTest, ConversionSkipsACodeWhenNoNewCodeIsFree) {
  Add("G", 3, kTaxValueAdded);
  for (int n = 1; n <= 98; ++n) Add(("G" + std::to_string(n)).c_str(), 3, kTaxValueAdded);
  // This code needs a new 5 % code for its first rate. The codes already there are all at 3 %, so
  // none can be reused, and each numbered G is taken. The code is left without a formula, nothing
  // is added, and the conversion as a whole still succeeds.
  CTaxRate* old = Add("X", 5, kTaxUntyped);
  old->WCombRate2(7);
  const int32_t before = table->GetNumItems();
  EXPECT_TRUE(table->TransmogrifyTaxcodes());
  EXPECT_EQ(table->GetNumItems(), before);
  EXPECT_EQ(Formula(old), "");
}

// The rows of the defaults table of one locale tag, in order.
std::vector<const tMasterRate*> RowsOf(const std::string& tag) {
  std::vector<const tMasterRate*> rows;
  // The row with a null locale ends the table, so the loop must stop before comparing it with the
  // tag.
  for (const tMasterRate* row = master_rate_table; row->locale; ++row)
    if (tag == row->locale) rows.push_back(row);
  return rows;
}

TEST(TaxDefaultsTable, Holds152CodesEndedByANullLocale) {
  EXPECT_EQ(kMasterRateCount, 152);
  // Loops over the table stop at this row and do not use the count, so it must directly follow the
  // last of the 152 codes.
  EXPECT_EQ(master_rate_table[152].locale, nullptr);
  std::set<std::string> tags;
  for (const tMasterRate* row = master_rate_table; row->locale; ++row) tags.insert(row->locale);
  EXPECT_EQ(tags.size(), 24u);
}

TEST(TaxDefaultsTable, RowsCarryTheirPublishedRatesAndChangeovers) {
  // Each row gives the rate from the changeover on, the changeover as day/month/year, and then the
  // rate before it. The N row thus reads 15 % from 1 October 2010 and 12.5 % before that.
  const tMasterRate expected[] = {
      {"A", "U", 46.5, "00/00/00", 0, "Withheld No ABN", 1, ""},
      {"N", "G", 15, "1/10/2010", 12.5, "Normal GST", 1, ""},
      {"G", "V", 20, "4/01/2011", 17.5, "VAT", 1, ""},
      {"V", "V", 15, "1/04/2018", 14, "VAT", 1, ""},
      {"F", "V", 12.5, "00/00/00", 12.5, "VAT", 1, ""},
      {"M", "G", 6, "1/04/2015", 0, "GST (SR/TX)", 1, ""},
      {"X", "V", 13, "00/00/00", 0, "VAT", 1, ""},
      {"S", "IGD", 7, "00/00/00", 0, "Import Deferment(IGDS) ", 1, ""},
      {"S", "CAA", kAllTaxRate, "00/00/00", kAllTaxRate,
       "SRCA-C CA supply made by the customer on supplier's behalf", 1, ""},
      {"C", "P", 5, "1/01/2008", 7, "PST", 2, ""},
      {"C-BC", "P", 7, "1/04/2013", 0, "PST", 2, ""},
      {"C-SK", "P", 6, "23/03/2017", 5, "PST", 2, ""},
      {"C-MB", "P", 8, "1/07/2013", 7, "PST", 2, ""},
      {"C-QC", "Q", 9.975, "1/01/2013", 9.975, "QST", 1, ""},
      {"C-NS", "H", 15, "1/07/2010", 13, "HST", 1, ""},
      {"C-NB", "H", 13, "1/01/2008", 14, "HST", 1, ""},
      {"C-PE", "H", 14, "1/04/2013", 14, "HST", 1, ""},
      {"U", "TAX", 0, "00/00/00", 0, "Combined Tax", 3, "STA+CTY+CIT"},
  };
  for (const tMasterRate& want : expected) {
    SCOPED_TRACE(std::string(want.locale) + " " + want.code);
    const tMasterRate* found = nullptr;
    for (const tMasterRate* row = master_rate_table; row->locale; ++row)
      if (std::string(row->locale) == want.locale && std::string(row->code) == want.code)
        found = row;
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->rateFrom, want.rateFrom);
    EXPECT_EQ(found->rateBefore, want.rateBefore);
    EXPECT_STREQ(found->changeover, want.changeover);
    EXPECT_STREQ(found->name, want.name);
    EXPECT_EQ(found->type, want.type);
    EXPECT_STREQ(found->formula, want.formula);
  }
}

TEST_F(TaxTableTest, DefaultsOfEveryLocaleFollowTheTable) {
  std::set<std::string> tags;
  for (const tMasterRate* row = master_rate_table; row->locale; ++row) tags.insert(row->locale);
  int made = 0;
  for (const std::string& tag : tags) {
    SCOPED_TRACE(tag);
    // A tag is a country letter, optionally followed by a hyphen and a province, so the province
    // of C-BC starts at index 2.
    SetLocale(tag[0], tag.size() > 2 ? tag.c_str() + 2 : "");
    table->DisposeItems();
    table->CreateDefaults();
    std::vector<const tMasterRate*> rows = RowsOf(tag);
    // One more than the locale's rows, because the system code "*" is put first.
    ASSERT_EQ(table->GetNumItems(), int32_t(rows.size() + 1));
    EXPECT_EQ(Code(table->NthRate(1)), "*");
    for (size_t i = 0; i < rows.size(); ++i) {
      const tMasterRate& row = *rows[i];
      // Records count from 1 and "*" takes the first place, so row 0 of the locale is record 2.
      const CTaxRate* record = table->NthRate(int32_t(i + 2));
      Str255 name;
      EXPECT_EQ(Code(record), row.code);
      EXPECT_EQ(PToStd(record->RName(name)), row.name);
      EXPECT_EQ(record->RDate(), ParseDMYDate(P(row.changeover)));
      // The marker for all tax becomes an infinite rate in both periods. Such a code is left
      // untyped at this stage and gets its type when the table is next read.
      if (row.rateBefore == kAllTaxRate) {
        EXPECT_TRUE(std::isinf(record->RRate1()) && std::isinf(record->RRate2()));
        EXPECT_EQ(record->RType(), kTaxUntyped);
      } else {
        EXPECT_EQ(record->RRate1(), row.rateBefore);
        EXPECT_EQ(record->RRate2(), row.rateFrom);
        EXPECT_EQ(record->RType(), row.type);
        EXPECT_EQ(Formula(record), row.formula);
      }
      ++made;
    }
  }
  // Each row of the defaults table was reached once, so no row has a tag that SetLocale cannot
  // express.
  EXPECT_EQ(made, 152);
}

TEST_F(TaxTableTest, DefaultsCarryTheirDatesAndRates) {
  SetLocale('C', "QC");
  table->CreateDefaults();
  CTaxRate* q = table->GetTaxRateRec(P("Q"));
  EXPECT_EQ(q->RDate(), MakeDate(1, 1, 2013));
  EXPECT_EQ(q->RRate2(), 9.975);
  // The combined code adds its parts: 5 % + 9.975 % = 14.975 %. One line below, the day before the
  // 2008 changeover still gets the 6 % of the earlier rate.
  EXPECT_NEAR(table->GetTaxRate(P("T"), kDay), 0.14975, 1e-12);
  EXPECT_NEAR(table->GetTaxRate(P("G"), MakeDate(31, 12, 2007)), 0.06, 1e-12);
  EXPECT_EQ(table->GetTaxRateRec(P("G"))->RDate(), MakeDate(1, 1, 2008));
  EXPECT_EQ(table->GetTaxRateRec(P("E"))->RDate(), MakeDate(1, 1, 2008));

  SetLocale('N', "");
  table->DisposeItems();
  table->CreateDefaults();
  EXPECT_EQ(table->GetTaxRateRec(P("G"))->RDate(), MakeDate(1, 10, 2010));
  EXPECT_EQ(table->GetTaxRateRec(P("E"))->RDate(), 0u);
  EXPECT_NEAR(table->GetTaxRate(P("G"), kDay), 0.15, 1e-12);
}

// Value-added codes take the document's control accounts in order: G the first received and paid
// account, Q the second of each. The system code "*" gets none.
TEST_F(TaxTableTest, DefaultsTakeTheDocumentsControlAccounts) {
  document.received = {"2-1310", "2-1320", "2-1330"};
  document.paid = {"2-1410", "2-1420"};
  SetPSTAccount("2-1330");
  SetLocale('C', "QC");
  table->CreateDefaults();
  EXPECT_TRUE(table->Changed());
  Str255 in, ex;
  EXPECT_EQ(PToStd(table->GetTaxRateRec(P("*"))->RAccountIn(in)), "");
  EXPECT_EQ(PToStd(table->GetTaxRateRec(P("G"))->RAccountIn(in)), "2-1310");
  EXPECT_EQ(PToStd(table->GetTaxRateRec(P("G"))->RAccountEx(ex)), "2-1410");
  EXPECT_EQ(PToStd(table->GetTaxRateRec(P("Q"))->RAccountIn(in)), "2-1320");
  EXPECT_EQ(PToStd(table->GetTaxRateRec(P("Q"))->RAccountEx(ex)), "2-1420");

  SetLocale('C', "SK");
  table->DisposeItems();
  table->CreateDefaults();
  // The sales tax code takes the account set as PST account, although that is the third in the
  // received list.
  EXPECT_EQ(PToStd(table->GetTaxRateRec(P("P"))->RAccountIn(in)), "2-1330");  // the PST account
  EXPECT_EQ(PToStd(table->GetTaxRateRec(P("G"))->RAccountIn(in)), "2-1310");

  SetLocale('R', "");  // no rows: only the system code
  table->DisposeItems();
  table->CreateDefaults();
  ASSERT_EQ(table->GetNumItems(), 1);
  Str255 name;
  EXPECT_EQ(PToStd(table->NthRate(1)->RName(name)), "System (GST n/a)");
}

TEST_F(TaxTableTest, TableRoundTripsThroughItsRecords) {
  SetLocale('C', "BC");
  table->CreateDefaults();
  table->GetTaxRateRec(P("G"))->WReceivedAmount(12.34, 246.8, 0);
  table->WriteTaxRates();
  // Six rows for the locale and the system code.
  ASSERT_EQ(document.records.size(), 7u);

  auto* again = new CTaxTab;
  again->IList();
  AutoDispose guard(&again);
  // Counts afresh, so that the write checked below is the one made by the reading table.
  document.replaceCount = 0;
  EXPECT_TRUE(again->ReadTaxRates());
  // The all-tax code was untyped: the read types it and writes the table back.
  EXPECT_EQ(document.replaceCount, 1);
  EXPECT_EQ(again->GetTaxRateRec(P("A"))->RType(), kTaxValueAdded);
  // The first table still holds A as untyped. Giving it the type that the read assigned lets the
  // byte comparison hold for all the records.
  table->GetTaxRateRec(P("A"))->WType(kTaxValueAdded);
  ASSERT_EQ(again->GetNumItems(), table->GetNumItems());
  for (int32_t i = 1; i <= table->GetNumItems(); ++i)
    EXPECT_EQ(std::memcmp(again->NthRate(i)->ImageBuffer(), table->NthRate(i)->ImageBuffer(),
                          kTaxRateImageSize),
              0)
        << Code(table->NthRate(i));
  EXPECT_TRUE(settings.twoTierTax == false);  // left as it was by a converting read

  // A second read finds everything typed, writes nothing and sets the two-tier flag.
  document.replaceCount = 0;
  EXPECT_TRUE(again->ReadTaxRates());
  EXPECT_EQ(document.replaceCount, 0);
  EXPECT_TRUE(settings.twoTierTax);
  again->WriteTaxRates();  // still changed from the conversion
  EXPECT_EQ(document.replaceCount, 1);
}

TEST_F(TaxTableTest, ReadingMovesASalesTaxsSecondRateIntoItsRate) {
  CTaxRate* p = Add("P", 0, kTaxSales);
  // The sales tax has its 8 % in the second-tier field and 0 as its rate. Reading moves the 8 over
  // and clears the field it came from, so it cannot count twice.
  p->WCombRate2(8);
  Add("G", 5, kTaxValueAdded);
  table->Changed();
  std::vector<const unsigned char*> images{table->NthRate(1)->ImageBuffer(),
                                           table->NthRate(2)->ImageBuffer()};
  // The document takes copies of the images, so the table can afterwards be read from them over
  // its own records.
  document.ReplaceTaxRecords(images);
  document.replaceCount = 0;
  EXPECT_TRUE(table->ReadTaxRates());
  EXPECT_EQ(table->GetTaxRateRec(P("P"))->RRate2(), 8);
  EXPECT_EQ(table->GetTaxRateRec(P("P"))->RCombRate2(), 0);
  // Both codes already have a type, and moving the rate alone does not cause a write back.
  EXPECT_EQ(document.replaceCount, 0);
}

// In locale U a value-added code makes the read fail. The sample document flag lifts that rule for
// the same records.
TEST_F(TaxTableTest, USDocumentWithValueAddedCodesIsRefusedUnlessSample) {
  Add("G", 5, kTaxValueAdded);
  document.ReplaceTaxRecords({table->NthRate(1)->ImageBuffer()});
  SetLocale('U', "");
  EXPECT_FALSE(table->ReadTaxRates());
  globals.flags = kDocFlagSampleDocument;
  EXPECT_TRUE(table->ReadTaxRates());
}

TEST_F(TaxTableTest, UntypedTwoRateCodeBecomesAFormulaOfNewCodes) {
  document.received = {"2-1310"};
  document.paid = {"2-1410"};
  // G has two rates, 5 and 7, which a typed code splits in two. The old code stays in place as the
  // formula G1+P, so whatever refers to G keeps its 12 %. The first new code has to be G1 because
  // G itself is taken, and both new codes are appended after the existing ones.
  CTaxRate* old = Add("G", 5, kTaxUntyped);
  old->WCombRate2(7);
  Add("Z", 0, kTaxUntyped);
  EXPECT_TRUE(table->TransmogrifyTaxcodes());
  ASSERT_EQ(table->GetNumItems(), 4);
  EXPECT_EQ(table->NthRate(1)->RType(), kTaxCombined);
  EXPECT_EQ(Formula(table->NthRate(1)), "G1+P");
  // A code with no rates at all becomes value-added and is not split.
  EXPECT_EQ(table->NthRate(2)->RType(), kTaxValueAdded);
  CTaxRate* g1 = table->NthRate(3);
  EXPECT_EQ(Code(g1), "G1");
  EXPECT_EQ(g1->RType(), kTaxValueAdded);
  EXPECT_EQ(g1->RRate2(), 5);
  Str255 text;
  EXPECT_EQ(PToStd(g1->RName(text)), "GST base rate");
  EXPECT_EQ(PToStd(g1->RAccountEx(text)), "2-1410");
  CTaxRate* p = table->NthRate(4);
  EXPECT_EQ(Code(p), "P");
  EXPECT_EQ(p->RType(), kTaxSales);
  EXPECT_EQ(PToStd(p->RName(text)), "PST base rate");
  // The sales tax part gets no account for tax paid. With no PST account set, its received tax
  // falls back to the first control account.
  EXPECT_EQ(PToStd(p->RAccountEx(text)), "");
  EXPECT_EQ(PToStd(p->RAccountIn(text)), "2-1310");
  EXPECT_NEAR(table->GetTaxRate(P("G"), kDay), 0.12, 1e-12);
}

TEST_F(TaxTableTest, ConversionReusesCodesOfTheSameRateAndCompounds) {
  CTaxRate* old = Add("T", 5, kTaxUntyped);
  old->WCombRate2(7);
  old->WFlags(kCombineCompound2);
  // This value-added code already has the 5 % that T needs, so it is used in the formula and P
  // alone is added, making three codes. The compound flag on T turns the operator into a star.
  Add("GST", 5, kTaxValueAdded);
  EXPECT_TRUE(table->TransmogrifyTaxcodes());
  ASSERT_EQ(table->GetNumItems(), 3);
  EXPECT_EQ(Formula(table->NthRate(1)), "GST*P");
}

// In this province the second rate becomes the value-added code Q, where other locales in these
// tests get the sales tax code P.
TEST_F(TaxTableTest, ConversionInQuebecMakesAQSTCode) {
  SetLocale('C', "QC");
  CTaxRate* old = Add("T", 5, kTaxUntyped);
  old->WCombRate2(9.975);
  EXPECT_TRUE(table->TransmogrifyTaxcodes());
  EXPECT_EQ(Formula(table->NthRate(1)), "G+Q");
  EXPECT_EQ(table->GetTaxRateRec(P("Q"))->RType(), kTaxValueAdded);
}

// A plain account set as PST account is made a received-tax account and given to the new P. If the
// document refuses it, as it does 9-9999, the setting is blanked and P takes the first received
// account, 2-1310.
TEST_F(TaxTableTest, ConversionPromotesOrDropsThePSTAccount) {
  document.received = {"2-1310"};
  document.plainAccounts = {"2-1330"};
  SetPSTAccount("2-1330");
  Add("T", 5, kTaxUntyped)->WCombRate2(7);
  table->TransmogrifyTaxcodes();
  Str255 text;
  EXPECT_EQ(PToStd(table->GetTaxRateRec(P("P"))->RAccountIn(text)), "2-1330");
  EXPECT_EQ(document.received.back(), "2-1330");

  table->DisposeItems();
  SetPSTAccount("9-9999");  // no such plain account
  Add("T", 5, kTaxUntyped)->WCombRate2(7);
  table->TransmogrifyTaxcodes();
  EXPECT_EQ(PSTAccount(), "");
  EXPECT_EQ(PToStd(table->GetTaxRateRec(P("P"))->RAccountIn(text)), "2-1310");
}

// A code with a first rate or with no rate becomes value-added, and one with just a second rate
// becomes a sales tax. In locale U the same 5 % code becomes a sales tax instead.
TEST_F(TaxTableTest, UntypedCodesAreTypedByTheirRates) {
  Add("A", 5, kTaxUntyped);
  Add("B", 0, kTaxUntyped)->WCombRate2(7);
  Add("C", 0, kTaxUntyped);
  table->TransmogrifyTaxcodes();
  EXPECT_EQ(table->GetTaxRateRec(P("A"))->RType(), kTaxValueAdded);
  EXPECT_EQ(table->GetTaxRateRec(P("B"))->RType(), kTaxSales);
  EXPECT_EQ(table->GetTaxRateRec(P("B"))->RRate2(), 7);  // moved into the rate
  EXPECT_EQ(table->GetTaxRateRec(P("C"))->RType(), kTaxValueAdded);
  table->DisposeItems();
  SetLocale('U', "");
  Add("A", 5, kTaxUntyped);
  table->TransmogrifyTaxcodes();
  EXPECT_EQ(table->GetTaxRateRec(P("A"))->RType(), kTaxSales);
}

// Without a tax document the defaults can still be made, and the write has nowhere to go. The read
// succeeds with no records and replaces what the table held, so it ends up empty.
TEST(TaxTableWithoutDocument, ReadsEmptyAndWritesNowhere) {
  auto* table = new CTaxTab;
  table->IList();
  AutoDispose guard(&table);
  table->CreateDefaults();
  EXPECT_GE(table->GetNumItems(), 1);
  table->WriteTaxRates();
  EXPECT_FALSE(table->NthRate(1)->IsDeletable());  // "*" stays
  EXPECT_TRUE(table->ReadTaxRates());
  EXPECT_EQ(table->GetNumItems(), 0);
}

// The rename writes the table to the document at once, without a separate WriteTaxRates. The table
// still counts as changed afterwards.
TEST_F(TaxTableTest, RenamedAccountIsWrittenBack) {
  Add("G", 5, kTaxValueAdded)->WAccountEx(P("2-1410"));
  table->AccountRenamed(P("2-1410"), P("2-1499"));
  Str255 text;
  EXPECT_EQ(PToStd(table->GetTaxRateRec(P("G"))->RAccountEx(text)), "2-1499");
  EXPECT_EQ(document.replaceCount, 1);
  EXPECT_TRUE(table->Changed());
}

// The copy has its own records, so a new rate in it does not reach the original. It starts out
// marked as changed.
TEST_F(TaxTableTest, CopyIsDeepAndChanged) {
  Add("G", 5, kTaxValueAdded);
  auto* copy = static_cast<CTaxTab*>(table->Copy());
  AutoDispose guard(&copy);
  EXPECT_TRUE(copy->Changed());
  EXPECT_NE(copy->NthRate(1), table->NthRate(1));
  copy->NthRate(1)->WRate2(9);
  EXPECT_EQ(table->NthRate(1)->RRate2(), 5);
  copy->DisposeItems();
}

// Duplicating clears the paid and received amounts, the report cycle and the report date, since
// these belong to the returns already made with the old code. The rate is kept.
TEST_F(TaxTableTest, DuplicatedCodeHasNoReturnHistory) {
  CTaxRate* g = Add("G", 5, kTaxValueAdded);
  g->WPaidAmount(1, 2, 3);
  g->WReceivedAmount(4, 5, 6);
  g->WReportCycle(3, 4, kDay);
  g->Duplicate();
  // Each field is paired with its length in bytes: 6 for an amount, 2 for a cycle number and 4 for
  // a date. All fit the 8-byte buffer below.
  const std::pair<int16_t, size_t> fields[] = {
      {kTaxRateGSTReceived, 6},      {kTaxRateNetReceived, 6},    {kTaxRateGSTPaid, 6},
      {kTaxRateNetPaid, 6},          {kTaxRatePSTReceived, 6},    {kTaxRatePSTPaid, 6},
      {kTaxRateReportCycleStart, 2}, {kTaxRateReportCycleEnd, 2}, {kTaxRateReportDate, 4}};
  for (auto [field, length] : fields) {
    unsigned char value[8] = {};
    const unsigned char zeros[8] = {};
    g->GetField(field, value);
    EXPECT_EQ(std::memcmp(value, zeros, length), 0) << field;
  }
  EXPECT_EQ(g->RRate2(), 5);
}

// Each refusal has its own reason: "*" is the system code, G is in use in the document, and P is
// named by the formula of T. E has none of these and can go.
TEST_F(TaxTableTest, CodeInUseOrNamedByAFormulaCannotBeDeleted) {
  CTaxRate* star = Add("*", 0, kTaxValueAdded);
  CTaxRate* g = Add("G", 5, kTaxValueAdded);
  CTaxRate* p = Add("P", 7, kTaxSales);
  CTaxRate* e = Add("E", 0, kTaxValueAdded);
  Add("T", 0, kTaxCombined, "G+P");
  table->Changed();
  std::vector<const unsigned char*> images;
  for (int32_t i = 1; i <= table->GetNumItems(); ++i)
    images.push_back(table->NthRate(i)->ImageBuffer());
  document.ReplaceTaxRecords(images);
  document.codesInUse = {"G"};
  EXPECT_FALSE(star->IsDeletable());
  EXPECT_FALSE(g->IsDeletable());
  EXPECT_FALSE(p->IsDeletable());  // a sub-code of T
  EXPECT_TRUE(e->IsDeletable());
  // With its code blanked the record can be deleted, although the document still reports G as in
  // use.
  g->WCode(P(""));
  EXPECT_TRUE(g->IsDeletable());
}

}  // namespace
