// The period and date built-ins: periods of dates and dates of periods, names, offsets,
// positions and quarters over a document's periods, and the date functions that need no
// document, each as a table of expressions and what they give.
#include <gtest/gtest.h>

#include <string>

#include "expression_support.h"
#include "foundation/core/dates.h"
#include "parser/intrinsics/querycontext.h"
#include "parser/intrinsics/registry.h"
#include "support/querydocument.h"

namespace periodfns_test {
namespace {

using qs_test::Error;
using qs_test::Number;
using qs_test::Outcome;
using qs_test::Text;

// One row of a table: the expression to evaluate and the value, text or error code it must give. A
// failure is an expected outcome like any other, so rows for bad arguments can sit beside rows
// that succeed.
struct Case {
  const char* expression;
  Outcome expected;
};

// For expressions that give a date, which is compared as its raw number of seconds through
// EvalDate instead of as an Outcome.
struct DateCase {
  const char* expression;
  uint32_t expected;
};

// Evaluates expressions with the built-ins installed but no document. PeriodFunctionsTest adds the
// document, so a test's choice of fixture decides whether the period functions have periods to
// work on.
class DateFunctionsTest : public testing::Test {
 protected:
  void SetUp() override { InsertIntrinsics(scope.root); }
  // The result of Parse goes on to ReadOutcome with the value, so a failed expression comes back
  // as something the tables can compare.
  Outcome Eval(const std::string& text) {
    qs_test::OwnedValue result;
    bool ok = scope.parser->Parse(text.c_str(), result.get(), scope.table);
    return qs_test::ReadOutcome(*scope.parser, result.get(), ok);
  }
  // Gives 0xFFFFFFFF for a result of another kind, because 0 is a result the tables expect, as
  // from Date(0, 0, 0). The last second a date can hold is that same number, so a case for it has
  // to go through Eval.
  uint32_t EvalDate(const std::string& text) {
    qs_test::OwnedValue result;
    scope.parser->Parse(text.c_str(), result.get(), scope.table);
    return result->kind == VDATE ? result->date : 0xFFFFFFFF;
  }

  // Declared before the parser scope, so the locale is in place when the scope is built and
  // outlasts it.
  qs_test::PinnedLocale locale{"en_AU"};
  qs_test::ParserScope scope;
};

// Period 101 is January 2023 and the current period 203 (March 2024).
class PeriodFunctionsTest : public DateFunctionsTest {
 protected:
  // A failed assertion here keeps the test body from running. The base SetUp has to be called by
  // hand, or no built-in would be known to the parser.
  void SetUp() override {
    ASSERT_TRUE(doc.ready);
    DateFunctionsTest::SetUp();
  }
  qs_test::QueryDocument doc;
};

TEST_F(PeriodFunctionsTest, PeriodsOfTheDocument) {
  // A period is its year's number times 100 plus its place in the year, so 112 plus one is 201 and
  // 101 less one is 12. Fractions round: 201.6 is read as 202. PeriodName answers an impossible
  // period with empty text, where PeriodOffset, PeriodToDate, PeriodToNum and Quarter give an
  // error.
  const Case cases[] = {
      {"CurrentPeriod()", Number(203)},
      {"CurrentPeriod(1, 2)", Number(203)},
      {"FirstUnlockedPeriod()", Number(201)},
      {"DateToPeriod(Date(15, 2, 2024))", Number(202)},
      {"DateToPeriod(202)", Error(kErrDateRequired)},
      {"DateToPeriod()", Error(kErrWrongArgumentCount)},
      {"PeriodName(202)", Text("P2:2024")},
      {"PeriodName(201.6)", Text("P2:2024")},
      {"PeriodName(0)", Text("")},
      {"PeriodName(113)", Text("")},
      {"PeriodOffset(112, 1)", Number(201)},
      {"PeriodOffset(203, -3)", Number(112)},
      {"PeriodOffset(101, -1)", Number(12)},
      {"PeriodOffset(113, 1)", Error(kErrInvalidPeriod)},
      {"PeriodToDate(113)", Error(kErrInvalidPeriod)},
      {"NumToPeriod(PeriodToNum(202))", Number(202)},
      {"PeriodToNum(203) - PeriodToNum(112)", Number(3)},
      {"PeriodToNum(0)", Error(kErrInvalidPeriod)},
      {"Quarter(202)", Text("2024:Q1")},
      {"Quarter(112)", Text("2023:Q4")},
      {"Quarter(202, 2)", Text("2024:H1")},
      {"Quarter(112, 2, \"Half\")", Text("2023:Half2")},
      {"Quarter(Date(10, 8, 2024))", Text("2024:Q3")},
      {"Quarter(202, 0)", Text("2024:Q0")},
      {"Quarter(113)", Error(kErrInvalidPeriod)},
  };
  for (const Case& c : cases) EXPECT_EQ(Eval(c.expression), c.expected) << c.expression;
  // A period's date is its last day, here the 29th of a leap February.
  EXPECT_EQ(EvalDate("PeriodToDate(202)"), MakeDate(29, 2, 2024));
}

TEST_F(PeriodFunctionsTest, ThirteenPeriodYearPutsPeriodThirteenInAFifthQuarter) {
  // Changed after the built-ins were installed, so Quarter must read the year's length when it is
  // called. With three periods to a quarter, 1 to 12 fill four and 13 starts the fifth.
  doc.periods.PeriodsPerYear = 13;
  EXPECT_EQ(Eval("Quarter(113)"), Text("2023:Q5"));
}

TEST_F(DateFunctionsTest, PeriodFunctionsNeedADocument) {
  // The arguments are otherwise acceptable, so only the lack of a document can decide the answer,
  // which is a text and not an error.
  for (const char* expression : {"CurrentPeriod()", "FirstUnlockedPeriod()", "DateToPeriod(Today())",
                                 "PeriodToDate(101)", "PeriodName(101)", "PeriodOffset(101, 1)",
                                 "PeriodToNum(101)", "NumToPeriod(1)", "Quarter(101)"}) {
    EXPECT_EQ(Eval(expression), Text("no context")) << expression;
  }
}

TEST_F(DateFunctionsTest, DatesAndTheirParts) {
  // Date rounds its parts, so day 2.5 is the 3rd, but TimeAdd drops the fraction of its seconds:
  // -0.9 adds nothing, where rounding to -1 would fall back into 29 February.
  const DateCase dates[] = {
      {"Date(31, 12, 99)", MakeDate(31, 12, 1999)},
      {"Date(1, 1, 40)", MakeDate(1, 1, 2040)},
      {"Date(0, 0, 0)", 0},
      {"Date(2.5, 1, 2024)", MakeDate(3, 1, 2024)},
      {"TimeAdd(Date(28, 2, 2024), 86400)", MakeDate(29, 2, 2024)},
      {"TimeAdd(Date(1, 3, 2024), -0.9)", MakeDate(1, 3, 2024)},
  };
  for (const DateCase& c : dates) EXPECT_EQ(EvalDate(c.expression), c.expected) << c.expression;
  // Weeks follow the ISO rule: 1 January 2021, a Friday, still belongs to week 53 of 2020, and 31
  // December 2024 to week 1 of 2025. TimeDiff takes the first date from the second, hence the
  // negative day.
  const Case cases[] = {
      {"Day(Date(29, 2, 2024))", Number(29)},
      {"Month(Date(29, 2, 2024))", Number(2)},
      {"Year(Date(29, 2, 2024))", Number(2024)},
      {"DayOfWeek(Date(29, 2, 2024))", Number(4)},
      {"WeekOfYear(Date(29, 2, 2024))", Number(9)},
      {"WeekOfYear(Date(1, 1, 2021))", Number(53)},
      {"WeekOfYear(Date(31, 12, 2024))", Number(1)},
      {"WeekOfYear(Date(4, 1, 2021))", Number(1)},
      {"Day(5)", Error(kErrDateRequired)},
      {"Day(\"1/1/2024\")", Error(kErrDateRequired)},
      {"Day()", Error(kErrWrongArgumentCount)},
      {"Date(1, 2)", Error(kErrWrongArgumentCount)},
      {"TimeDiff(Date(2, 1, 2024), Date(1, 1, 2024))", Number(-86400)},
      {"TimeDiff(Date(1, 1, 2024), 5)", Error(kErrTypeConversion)},
      {"TimeAdd(5, 5)", Error(kErrTypeConversion)},
      {"DateToText(Date(3, 1, 2024), -8)", Text("20240103")},
      {"DateToText(Date(3, 1, 2024), 99) = DateToText(Date(3, 1, 2024))", Number(1)},
      {"DateToText(5)", Error(kErrDateRequired)},
  };
  for (const Case& c : cases) EXPECT_EQ(Eval(c.expression), c.expected) << c.expression;
}

TEST_F(DateFunctionsTest, NumbersBeyondADatesPartsAreOutOfRange) {
  // The upper limit is that of 32 bits of seconds from 1904: 6 February 2040 begins at
  // 4,294,944,000, and 23,295 more reach 4,294,967,295, the last that fits.
  const Case cases[] = {
      {"Date(Pow(10, 10), 1, 2024)", Error(22)},
      {"Date(1, -Pow(10, 10), 2024)", Error(22)},
      {"Date(1, 1, 32768)", Error(22)},
      {"Date(1, 1, 1/0)", Error(22)},
      {"Date(1, 1, 0/0)", Error(22)},
      // Days a date cannot hold: before 1904 or after 6 February 2040.
      {"Date(1, 1, 2100)", Error(22)},
      {"Date(7, 2, 2040)", Error(22)},
      {"Date(31, 12, 1903)", Error(22)},
      {"Date(1, 1, -3000)", Error(22)},
      {"Year(Date(6, 2, 2040))", Number(2040)},
      {"Year(Date(1, 1, 1904)) = 1904", Number(1)},
      // Sums a date cannot hold are refused, not wrapped round to another date.
      {"TimeAdd(Date(1, 1, 2024), Pow(10, 10))", Error(22)},
      {"TimeAdd(Date(1, 1, 2024), -Pow(10, 10))", Error(22)},
      {"TimeAdd(Date(6, 2, 2040), 86400)", Error(22)},
      {"TimeAdd(Date(1, 1, 1904), -1)", Error(22)},
      {"TimeAdd(Date(1, 1, 2024), 1/0)", Error(22)},
      {"Year(TimeAdd(Date(6, 2, 2040), 23295))", Number(2040)},
      {"Year(Date(31, 12, 2039))", Number(2039)},
      {"Year(Date(1, 1, 2024.4))", Number(2024)},
  };
  for (const Case& c : cases) EXPECT_EQ(Eval(c.expression), c.expected) << c.expression;
  // A day beyond the month moves on into the next ones.
  EXPECT_EQ(EvalDate("Date(366, 1, 2024)"), MakeDate(31, 12, 2024));
}

TEST_F(DateFunctionsTest, TextAndDatesRoundTrip) {
  EXPECT_EQ(EvalDate("TextToDate(DateToText(Date(3, 1, 2024)))"), MakeDate(3, 1, 2024));
  // Format -8 is year, month and day in eight digits, the same form DateToText writes for it.
  EXPECT_EQ(EvalDate("TextToDate(\"20240103\", -8)"), MakeDate(3, 1, 2024));
  EXPECT_EQ(EvalDate("TextToDate(\"\")"), 0u);
  EXPECT_EQ(EvalDate("Today()"), CurrentDate());
}

}  // namespace

}  // namespace periodfns_test
