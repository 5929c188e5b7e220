// The tax return's per-code table and its summary block, on the recording report device:
// keys, rounding, which rows each side prints, the net row and the marked codes.
#include <gtest/gtest.h>

#include <string>

#include "app/document/sessionstate.h"
#include "foundation/core/country.h"
#include "foundation/text/pstring.h"
#include "lists/reports/device/report.h"
#include "model/ledgers/taxtable.h"
#include "parser/globalvars.h"
#include "setup/tax/gsttab.h"
#include "setup/tax/taxreturn.h"

namespace {

// The lines of cells written, as text.
std::vector<std::string> CellLines(const CReport& report) {
  std::vector<std::string> lines;
  // Centred text and other kinds of line are left out, so the tests can index rows from the
  // heading at 0.
  for (const RepLine& line : report.Lines())
    if (line.kind == RepLine::kCells) lines.push_back(line.Text());
  return lines;
}

// Points the document's country settings at a set of its own for the length of a test, so a test
// can change the country letter freely. TearDown puts the old pointer back, which matters because
// the settings here go away with the fixture.
class TaxSummaryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    settings.letter = 'N';
    kept = gDocCountrySettings;
    gDocCountrySettings = &settings;
  }
  void TearDown() override { gDocCountrySettings = kept; }
  tCountrySettings settings;
  tCountrySettings* kept = nullptr;
};

// Half a cent goes to the even cent: 0.125 becomes 0.12 and 0.375 becomes 0.38. Each amount is
// rounded as it is added, not the sum at the end.
TEST(TaxTable, KeysIgnoreCaseAndPrimaryAndNetRoundHalfToEvenCents) {
  CGSTTab table;
  table.Accumulate("gst", 0.125, 1.005, 0.333333, kTaxReceived, 1);
  table.Accumulate("GST", 0.375, 0, 0.333333, kTaxReceived, 1);
  table.Accumulate("GST", 1, 10, 0, kTaxPaid, 2);
  ASSERT_EQ(table.Entries().size(), 1u);
  const CGSTTabEntry& e = table.Entries()[0];
  // Later spellings join the first entry, which keeps the key as it was first written.
  EXPECT_EQ(e.key, "gst");
  EXPECT_NEAR(e.receivedPrimary, 0.12 + 0.38, 1e-9);
  EXPECT_NEAR(e.receivedSecondary, 0.666666, 1e-9);  // not rounded
  EXPECT_EQ(e.receivedCount, 2);
  EXPECT_EQ(e.paidCount, 2);
  // Received less paid, 0.5 - 1 = -0.5; the secondary tax of 0.666666 is not part of it.
  EXPECT_NEAR(table.TaxToPay(), 0.5 - 1, 1e-9);
  const std::string nzd = "NZD";
  // With a currency the key is the currency code followed by the tax code, so these amounts get an
  // entry of their own beside the plain one.
  table.Accumulate("gst", 1, 1, 0, kTaxReceived, 1, &nzd);
  EXPECT_EQ(table.Entries().back().key, "NZDgst");
}

// A is only received and B only paid, so each side prints one code. Side two has a fourth line,
// the net row, which draws on both sides of the table.
TEST_F(TaxSummaryTest, PaidOnlyEntryPrintsOnSideTwoOnlyAndTheNetRowTakesBothSides) {
  CGSTTab table;
  table.Accumulate("A", 15, 100, 0, kTaxReceived, 1);
  table.Accumulate("B", 3, 20, 0, kTaxPaid, 2);
  auto ruler = GetRULR(143);
  CReport side1, side2;
  PrintGSTTaxcodeSummary(&side1, ruler.get(), &table, kTaxReceived, nullptr);
  PrintGSTTaxcodeSummary(&side2, ruler.get(), &table, kTaxPaid, nullptr);
  const auto one = CellLines(side1), two = CellLines(side2);
  // Heading, the one row, the totals.
  ASSERT_EQ(one.size(), 3u);
  EXPECT_EQ(one[1].substr(0, 3), "\tA\t");
  ASSERT_EQ(two.size(), 4u);
  EXPECT_EQ(two[1].substr(0, 3), "\tB\t");
  const RepLine& net = side2.Lines()[side2.Lines().size() - 1];
  ASSERT_EQ(net.cells.size(), 9u);
  EXPECT_EQ(net.cells[0].text, "Total");
  // Counts add up across the sides, 1 + 2 = 3, while the amounts are received less paid: 100 - 20
  // = 80 net and 15 - 3 = 12 tax.
  EXPECT_EQ(net.cells[3].text, "3");
  EXPECT_DOUBLE_EQ(net.cells[5].amount, 80);
  EXPECT_DOUBLE_EQ(net.cells[6].amount, 12);
  EXPECT_EQ(net.attribute, kRepRulesAboveAndBelow);
}

TEST_F(TaxSummaryTest, UnitedStatesHasNoNetRow) {
  settings.letter = 'U';
  CGSTTab table;
  table.Accumulate("A", 1, 10, 0, kTaxPaid, 1);
  CReport report;
  auto ruler = GetRULR(143);
  // Prints the paid side, the one that ends with the net row for the letter the fixture sets; a
  // missing row on the received side would prove nothing.
  PrintGSTTaxcodeSummary(&report, ruler.get(), &table, kTaxPaid, nullptr);
  // Looks for "Total" at the very start of a line, where the net row has it in its first cell.
  for (const std::string& line : CellLines(report)) EXPECT_NE(line.rfind("Total", 0), 0u) << line;
}

TEST_F(TaxSummaryTest, MarkedCodeShowsRedWithBulletAndIsUnmarked) {
  CGSTTab table;
  // Accumulate returns the entry it added to, so the mark can be set straight on it.
  table.Accumulate("A", 1, 10, 0, kTaxReceived, 1).marked = true;
  table.Accumulate("B", 1, 10, 0, kTaxReceived, 1);
  // Cleared first, so that finding it set afterwards proves the printing did it.
  gTaxCodeMarked = false;
  CReport report;
  auto ruler = GetRULR(143);
  PrintGSTTaxcodeSummary(&report, ruler.get(), &table, kTaxReceived, nullptr);
  std::vector<const RepLine*> rows;
  for (const RepLine& l : report.Lines())
    if (l.kind == RepLine::kCells) rows.push_back(&l);
  ASSERT_GE(rows.size(), 3u);
  // Row 0 is the heading, so A is row 1 and B row 2. B shows that the bullet and the red stay with
  // the marked row and don't run on into the next.
  EXPECT_EQ(rows[1]->cells[1].text, "A\xE2\x80\xA2");
  EXPECT_EQ(rows[1]->text, kRepRed);
  EXPECT_EQ(rows[2]->cells[1].text, "B");
  EXPECT_EQ(rows[2]->text, kRepBlack);
  EXPECT_TRUE(gTaxCodeMarked);
  // Printing uses up the entry's mark; the global flag is what still tells that a marked code was
  // printed.
  EXPECT_FALSE(table.Entries()[0].marked);
}

// The four-letter currency is deliberate: taking off a fixed three letters would leave "OG" as the
// code.
TEST_F(TaxSummaryTest, CurrencySummaryStripsTheWholeCurrencyCode) {
  CGSTTab table;
  const std::string eur = "EURO", nzd = "NZD";
  table.Accumulate("G", 1, 10, 0, kTaxReceived, 1, &eur);
  table.Accumulate("G", 2, 20, 0, kTaxReceived, 1, &nzd);
  CReport report;
  auto ruler = GetRULR(143);
  PrintGSTTaxcodeSummary(&report, ruler.get(), &table, kTaxReceived, &eur);
  const auto lines = CellLines(report);
  // Heading, one row and the totals: the NZD entry has the same tax code but must stay out of the
  // EURO summary.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1].substr(0, 3), "\tG\t");
  EXPECT_NE(lines[1].find("10.00 EURO"), std::string::npos) << lines[1];
}

TEST(TaxRulers, BuiltInRulersHaveTheirColumns) {
  struct Case {
    int16_t id;
    size_t columns;
    int32_t width;
  };
  // The nine columns of rulers 143 and 144 match the nine cells the tests expect in lines on them;
  // a changed column count would put amounts under the wrong heading.
  for (const Case& c : {Case{143, 9, 599}, Case{144, 9, 657}, Case{145, 5, 418}, Case{151, 4, 655},
                        Case{167, 11, 643}}) {
    auto ruler = GetRULR(c.id);
    EXPECT_EQ(ruler->Tabs().size(), c.columns) << c.id;
    EXPECT_EQ(ruler->Width(), c.width) << c.id;
  }
}

// Outside Nepal a cycle ends on the last day of a month, whatever that day is: 30 November plus
// two months gives 31 January, not the 30th, and 31 January plus one gives 29 February in a leap
// year. For Nepal the day of the month is kept, so 15 November plus three gives 15 February of the
// next year.
TEST(TaxCycleEnd, MovesByTheCycleLength) {
  struct Case {
    tDate end;
    int16_t months;
    bool nepal;
    tDate next;
  };
  for (const Case& c : {Case{MakeDate(31, 3, 2024), 3, false, MakeDate(30, 6, 2024)},
                        Case{MakeDate(30, 6, 2024), 12, false, MakeDate(30, 6, 2025)},
                        Case{MakeDate(30, 11, 2024), 2, false, MakeDate(31, 1, 2025)},
                        Case{MakeDate(31, 1, 2024), 1, false, MakeDate(29, 2, 2024)},
                        Case{MakeDate(15, 3, 2024), 1, true, MakeDate(15, 4, 2024)},
                        Case{MakeDate(15, 11, 2024), 3, true, MakeDate(15, 2, 2025)}})
    EXPECT_EQ(NextGSTCycleEnd(c.end, c.months, c.nepal), c.next)
        << DayOf(c.end) << "/" << MonthOf(c.end) << " + " << c.months;
}

TEST(TaxLogRecord, EncodesAndDecodesAndRefusesDamagedTexts) {
  tGSTLogValues v{7, true, false, 3, MakeDate(30, 6, 2024)};
  std::string a, b, c;
  EncodeGSTLogRecord(v, a, b, c);
  EXPECT_EQ(a, "7");
  EXPECT_EQ(b, "iIeP,3");
  EXPECT_EQ(c, "30/6/2024");
  tGSTLogValues back;
  ASSERT_TRUE(DecodeGSTLogRecord(a, b, c, back));
  EXPECT_EQ(back.cycle, 7);
  EXPECT_TRUE(back.incomeInvoice);
  EXPECT_FALSE(back.expenseInvoice);
  EXPECT_EQ(back.months, 3);
  EXPECT_EQ(back.date, v.date);
  // A record with only its number is accepted. The variable still holds cycle 7's values, so the
  // zeros below show that decoding resets what the texts don't give.
  ASSERT_TRUE(DecodeGSTLogRecord("4", "", "", back));
  EXPECT_EQ(back.cycle, 4);
  EXPECT_EQ(back.date, 0u);
  EXPECT_EQ(back.months, 0);
  struct Bad {
    const char *i1, *i2, *i3;
  };
  // In order: no cycle number, one that is not a number, a negative one, an unknown basis letter,
  // day 32, a stray character after the months, and month 13.
  for (const Bad& bad : {Bad{"", "iIeP,3", "1/1/2024"}, Bad{"x", "", ""}, Bad{"-2", "", ""},
                         Bad{"3", "iXeP,3", "1/1/2024"}, Bad{"3", "iIeP,3", "32/1/2024"},
                         Bad{"3", "iIeP,3x", "1/1/2024"}, Bad{"3", "iIeP,3", "1/13/2024"}})
    EXPECT_FALSE(DecodeGSTLogRecord(bad.i1, bad.i2, bad.i3, back)) << bad.i1 << " " << bad.i2 << " " << bad.i3;
}

TEST(TaxGuide, NamedForTheCountriesWithAGuideAndShownAsTheGlobal) {
  InstallSessionHooks();
  // The country is global, so it is kept here and put back after the loop.
  const tCountryLocalisation kept = gCountryCode;
  struct Case {
    tCountryLocalisation country;
    const char* name;
  };
  for (const Case& c : {Case{0, "GST Guide (NZ)"}, Case{1, "BAS Guide (Aus)"}, Case{2, "VAT Guide (UK)"},
                        Case{3, ""}, Case{4, "GST F5 Guide (Singapore)"}, Case{5, ""}, Case{9, ""},
                        Case{12, "VAT Guide (SA)"}, Case{13, "VAT Guide (Nepal)"}, Case{16, ""},
                        Case{17, ""}}) {
    gCountryCode = c.country;
    Str255 name;
    // The result says whether the country has a guide. The name starts uninitialised, so for a
    // country without one it must still be set to empty, which the next check relies on.
    EXPECT_EQ(GuideFormName(name), *c.name != 0) << int(c.country);
    EXPECT_EQ(PToStd(name), c.name);
    EXPECT_EQ(GlobalDocument().Text(kGlobalGSTGuideName), c.name);
  }
  gCountryCode = kept;
}

}  // namespace
