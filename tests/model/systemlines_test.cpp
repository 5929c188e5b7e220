// The system lines of a transaction and the helpers over its lines.
#include "model/transactions/systemlines.h"

#include <gtest/gtest.h>

#include "foundation/core/dates.h"
#include "model/records/record.h"
#include "support/pstr.h"

namespace {

using qs_test::P;

// A half goes to the even hundredth, so 2.345 falls to 2.34 while 2.355 rises to 2.36. Neither
// amount is exact in binary, yet both must be treated as halves.
TEST(DollarRound, HalvesGoToTheEvenHundredthAndNegativesMirror) {
  struct Case {
    double amount, rounded;
  } cases[] = {{2.345, 2.34}, {2.355, 2.36}, {-2.345, -2.34}, {-2.355, -2.36},
               {0.285, 0.28}, {1.004999, 1.0}, {0, 0}, {1234567.891, 1234567.89}};
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(DollarRound(c.amount), c.rounded) << c.amount;
}

// Zero or more terms are days to add. Negative terms name a day of the following month, so -20
// from 15 March gives 20 April. The time of day is kept, and a day past the month's end runs over:
// 31 February 2024 becomes 2 March.
TEST(DueDate, DaysAfterOrADayOfTheNextMonth) {
  tDate march15 = MakeDate(15, 3, 2024) + 3600 * 10;
  EXPECT_EQ(CalcDueDate(march15, 30), MakeDate(14, 4, 2024) + 3600 * 10);
  EXPECT_EQ(CalcDueDate(march15, 0), march15);
  EXPECT_EQ(CalcDueDate(march15, -20), MakeDate(20, 4, 2024) + 3600 * 10);
  EXPECT_EQ(CalcDueDate(MakeDate(10, 12, 2024), -5), MakeDate(5, 1, 2025));
  EXPECT_EQ(CalcDueDate(MakeDate(10, 1, 2024), -31), MakeDate(2, 3, 2024));
}

// Purchase Invoice needs a width of 91, and at 90 the shorter name is used. When no name fits, or
// the type is unknown, the type code itself is the answer.
TEST(TransTypeName, TheLongestNameThatFitsTheWidth) {
  struct Case {
    const char* type;
    int16_t width;
    const char* name;
  } cases[] = {
      {"CP", 80, "Payment"}, {"CP", 50, "Pmt"}, {"CP", 30, "CP"}, {"CP", 91, "Payment"},
      {"CI", 91, "Purchase Invoice"}, {"CI", 90, "Purch Inv"}, {"CI", 70, "CI"},
      {"DI", 100, "Sales Invoice"}, {"DI", 71, "Sales Inv"}, {"PO", 41, "PO"}, {"PO", 40, "PO"},
      {"SO", 95, "Sales Order"}, {"CR", 45, "Rcpt"}, {"JN", 60, "Jnl"}, {"QU", 75, "Quote"},
      {"QU", 50, "Quo"}, {"XY", 200, "XY"},
  };
  for (const Case& c : cases) {
    P text;
    TransTypeName(Str2Type(P(c.type)), text, c.width);
    EXPECT_EQ(text.str(), c.name) << c.type << " at " << c.width;
  }
}

}  // namespace
