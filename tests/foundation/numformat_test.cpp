// The number formatter in pinned locales and on a pinned clock: number formats and their
// negative styles, money rounding through int48, reading numbers and dates back, date
// forms, the plain-output mode and the money conversions of the printf family.
#include "foundation/text/numformat.h"

#include <gtest/gtest.h>

#include "support/pstr.h"
#include <stdlib.h>
#include <time.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <string>

#include "foundation/core/dates.h"
#include "foundation/core/log.h"
#include "foundation/text/moneytext.h"
#include "foundation/text/printf.h"
#include "foundation/text/pstring.h"
#include "platform/clock.h"
#include "platform/locale.h"
#include "support/fail_capture.h"

namespace {

using qs_test::P;

using namespace std::chrono;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// A zone with daylight saving that needs no zone files: UTC+10, +11 from October to April.
constexpr const char* kSydney = "AEST-10AEDT,M10.1.0,M4.1.0/3";

// The stored value of a day and time, counted independently of the code under test.
tDate At(int y, unsigned m, unsigned d, int hour = 0, int minute = 0, int second = 0) {
  // Both days are plain calendar counts, so no time zone or clock of the machine enters. 15 March
  // 2020 lies 42,443 days after 1 January 1904; with 10:20:30 that makes 42,443 * 86,400 + 37,230
  // = 3,667,112,430 seconds, the number form -10 shows below.
  auto days = (sys_days{year{y} / m / d} - sys_days{1904y / January / 1}).count();
  // The day count is widened first, as the product for dates of this century exceeds a 32-bit int.
  return tDate(int64_t(days) * 86'400 + hour * 3600 + minute * 60 + second);
}


// gFormat in a pinned locale, today pinned to 20 July 2026.
class Formatter : public testing::Test {
 protected:
  // The clock and the locale are pinned before the formatter is made, because tests that do not
  // call UseLocale count on a new formatter already having the en_AU separators and symbol.
  void SetUp() override {
    platform::SetClock(&clock_);
    Today(2026, 7, 20);
    platform::SetLocaleID("en_AU");
    gFormat = new CNumFormatter;
  }

  void TearDown() override {
    delete gFormat;
    gFormat = nullptr;
    platform::SetLocaleID("");
    // clock_ is a member of the fixture, so the platform has to let go of it before the fixture is
    // destroyed.
    platform::SetClock(nullptr);
    // Setting the formatter up for a locale writes these globals, as the German tests show. They
    // outlive the fixture and are put back so that the next test does not inherit a decimal comma.
    gDecimalSeparator = '.';
    StdToP(",", gThousandsSeparator);
    gSeparator = 0;
    // Only a test that called UseTimeZone has a value here; the others leave the environment
    // alone.
    if (savedTZ_) {
      if (savedTZ_->empty())
        unsetenv("TZ");
      else
        setenv("TZ", savedTZ_->c_str(), 1);
      tzset();
    }
  }

  // Changing the ID alone does not alter a formatter that already exists. INumFormatter derives
  // the separators and the currency symbol again, so the two calls belong together and in this
  // order.
  void UseLocale(const char* id) {
    platform::SetLocaleID(id);
    gFormat->INumFormatter();
  }

  void Today(int y, unsigned m, unsigned d) {
    // Noon UTC falls on the same calendar day in zones from 12 hours behind to just under 12 hours
    // ahead, so the pinned day does not hang on where the test runs.
    auto noon = sys_days{year{y} / m / d}.time_since_epoch() + hours(12);
    clock_.SetWallClock(duration_cast<seconds>(noon).count(), 0);
  }

  void UseTimeZone(const char* tz) {
    // Only the first call saves the old zone. A second call in the same test would otherwise save
    // the test's own zone and TearDown would restore that. The text is copied because setenv may
    // invalidate what getenv returned.
    if (!savedTZ_) {
      const char* old = getenv("TZ");
      savedTZ_ = old ? old : "";
    }
    setenv("TZ", tz, 1);
    // The C library takes up the changed variable for its local time functions here; TearDown does
    // the same after restoring it.
    tzset();
  }

  static std::string Number(tFmtIndex index, double x) {
    Str255 out;
    gFormat->FmtFtoP(index, x, out);
    return PToStd(out);
  }

  static std::string DateText(tDateForm form, tDate date) {
    Str255 out;
    gFormat->FmtDtoP(form, date, out);
    return PToStd(out);
  }

  platform::TestClock clock_;
  // Having a value at all is the sign that the zone was changed, which is why this is an optional
  // and not just a string.
  std::optional<std::string> savedTZ_;
};

struct FormatCase {
  tFmtIndex index;
  double x;
  const char* text;
};

// The expectation is not fatal, so one wrong row does not hide the rows after it. As the rows
// share this one line, the message has to name the index and the number.
void ExpectFormats(const FormatCase* begin, const FormatCase* end) {
  for (const FormatCase* c = begin; c != end; ++c) {
    Str255 out;
    gFormat->FmtFtoP(c->index, c->x, out);
    EXPECT_EQ(PToStd(out), c->text) << "index " << c->index << ", " << c->x;
  }
}

}  // namespace

using NumberFormats = Formatter;

TEST_F(NumberFormats, TableFormatsWithLocaleSeparatorsAndNegativeStyles) {
  // 2.5 as "3" in format 2 and 2.25 as "2.3" in format 14 are exact ties that rounding to even
  // would turn into 2 and 2.2. Format 12 shows at least two and at most four decimals: 1.5 gives
  // "1.50" and 1.23456 gives "1.2346". Index -1 rounds 1.005 to 1.00 first and then drops the
  // empty decimals, while -2 leaves 0.125 as it is.
  const FormatCase cases[] = {
      {0, 1234.5, "1,235"},  // halves away from zero
      {1, 1234.5, "1,234.50"},
      {1, -1234.5, "-1,234.50"},
      {2, 2.5, "3"},
      {2, -1234, "(1,234)"},
      {3, 1234.5, "1,234.50"},
      {3, -1234.5, "(1,234.50)"},
      {4, 12, "12 DB"},
      {5, 1234.5, "1,234.50 DB"},
      {5, -1234.5, "1,234.50 CR"},
      {6, -12, "12 CR"},
      {7, 1234.5, "1,234.50"},
      {7, -1234.5, "1,234.50 CR"},
      {8, 1.5, "1.500"},
      {9, 1234.5, "1234.5"},
      {9, 12, "12"},  // no decimal separator without decimals
      {10, 12.5, "12.5"},
      {10, 12, "12"},
      {11, 1.23456, "1.2346"},
      {12, 1.5, "1.50"},
      {12, 1.23456, "1.2346"},
      {13, 1, "1.0000"},
      {14, 2.25, "2.3"},
      {15, 1, "1.000000"},
      {16, 1234.5, "1234.5"},
      {17, 1234.5, "1234.50"},
      {18, 1234.5, "1.234500e+03"},
      {19, 1234.5, "1234.5"},
      {19, 2, "2"},
      {-1, 1.005, "1"},  // money rounding, then as format 9
      {-2, 0.125, "0.125"},
  };
  ExpectFormats(std::begin(cases), std::end(cases));
}

TEST_F(NumberFormats, MoneyRoundsThroughHundredthsWithTiesToEven) {
  // Counted in hundredths, 1.015 is 101.5 and goes to the even 102, while 0.285 is 28.5 and goes
  // to the even 28. 0.2851 is 28.51, no tie, and so becomes 29. The sign plays no part: -0.125 is
  // -12.5 and ends as 12 in brackets.
  const FormatCase cases[] = {
      {1, 1.005, "1.00"}, {1, 1.015, "1.02"},   {1, 0.285, "0.28"},    {1, 0.2851, "0.29"},
      {1, 2.675, "2.68"}, {1, -1.015, "-1.02"}, {129, 1.015, "$1.02"}, {3, -0.125, "(0.12)"},
  };
  ExpectFormats(std::begin(cases), std::end(cases));
}

TEST_F(NumberFormats, NoNegativeZeroInAnyStyle) {
  // The negative style has to follow the rounded number and not the one passed in. -0.3 rounds to
  // 0 in format 2 and loses its brackets, whereas -0.5 rounds away from zero to 1 and keeps them.
  // A zero counts as a debit in format 4 but has no suffix in format 6.
  const FormatCase cases[] = {
      {2, -0.3, "0"},    {0, -0.0, "0"}, {1, -0.0, "0.00"}, {3, -0.001, "0.00"},
      {4, -0.3, "0 DB"}, {6, -0.4, "0"}, {2, -0.5, "(1)"},  {0, 0, "0"},
  };
  ExpectFormats(std::begin(cases), std::end(cases));
}

TEST_F(NumberFormats, UnprintableValuesAndIndexesOutsideTheTable) {
  // NaN and the infinities give a bare dash without symbol or suffix, even in the flagged format
  // 129. An index outside the table gives "#.##"; 20 + 128 shows that the currency flag is taken
  // off before the index is checked.
  const FormatCase cases[] = {
      {1, kNaN, "-"},  {18, kInf, "-"}, {129, -kInf, "-"},     {19, kNaN, "-"},
      {25, 1, "#.##"}, {-3, 1, "#.##"}, {20 + 128, 1, "#.##"},
  };
  ExpectFormats(std::begin(cases), std::end(cases));
}

TEST_F(NumberFormats, CurrencySymbolAndPercentFlags) {
  // The flags are added to a table index: 129 is 128 + 1, 131 is 128 + 3, 257 is 256 + 1 and 385
  // carries both. The percent flag only appends the sign, so 5 shows as "5.00%" and is not
  // multiplied by 100.
  const FormatCase before[] = {
      {129, 12, "$12.00"},
      {129, -12, "-$12.00"},  // the sign leads, as the locale writes money
      {131, -12, "($12.00)"},
      {257, 5, "5.00%"},
      {385, 5, "$5.00%"},
  };
  ExpectFormats(std::begin(before), std::end(before));
  // Read back as shown.
  for (const char* shown : {"-$12.00", "($12.00)", "$-12.00", "\u2212$12.00"})
    EXPECT_DOUBLE_EQ(gFormat->FmtPtoF(129, P(shown)), -12) << shown;

  // With the symbol behind the number, "kr" is set off by a blank and the single letter "F" is
  // not.
  gFormat->SetCurrencySymbol(P("kr"), true);
  EXPECT_EQ(Number(129, 12), "12.00 kr");
  gFormat->SetCurrencySymbol(P("F"), true);
  EXPECT_EQ(Number(129, 12), "12.00F");
  // Of these twelve letters nine are kept, so a longer symbol is cut and not refused.
  gFormat->SetCurrencySymbol(P("ABCDEFGHIJKL"), false);
  EXPECT_EQ(PToStd(gFormat->CurrencySymbol()), "ABCDEFGHI");
}

TEST_F(NumberFormats, LocaleWithCommaDecimalsAndSymbolAfter) {
  UseLocale("de_DE");
  EXPECT_EQ(gDecimalSeparator, ',');
  EXPECT_EQ(PToStd(gThousandsSeparator), ".");
  EXPECT_EQ(PToStd(gFormat->CurrencySymbol()), "€");
  EXPECT_TRUE(gFormat->CurrencySymbolAfter());
  const FormatCase cases[] = {
      {1, -1234.5, "-1.234,50"}, {10, 12, "12"},      {9, 2.5, "2,5"},
      {129, 12, "12,00 €"},      {3, -0.5, "(0,50)"},
  };
  ExpectFormats(std::begin(cases), std::end(cases));
  // The same characters swap their roles here: the dot is dropped as grouping and the comma starts
  // the decimals.
  EXPECT_DOUBLE_EQ(gFormat->FmtPtoF(1, P("1.234,5")), 1234.5);
  EXPECT_DOUBLE_EQ(gFormat->FmtPtoF(1, P(".5")), 5);  // a leading grouping separator is skipped

  // Going back to the first locale shows that the symbol's place and the separators are all
  // derived anew and nothing German is left over.
  UseLocale("en_AU");
  EXPECT_EQ(gDecimalSeparator, '.');
  EXPECT_EQ(PToStd(gFormat->CurrencySymbol()), "$");
  EXPECT_FALSE(gFormat->CurrencySymbolAfter());
}

// An amount of an import file is read strictly in the document's separators: whatever
// another reading could make of it is refused, never taken as some other amount.
TEST_F(NumberFormats, AmountsOfFilesReadStrictlyInTheDocumentsSeparators) {
  struct Case {
    const char* locale;
    const char* text;
    tStrictAmount read;
    double amount;
    // Set when digits below a hundredth carry a value: "12.500" loses nothing and leaves it false,
    // "0.004" reads as 0 and sets it. Halves go away from zero here, so "0.005" becomes 0.01,
    // where the money rounding of the formats would give 0.
    bool finer;
  } const cases[] = {
      {"en_NZ", "12.50", kStrictRead, 12.5, false},
      {"en_NZ", " -1,234.56 ", kStrictRead, -1234.56, false},
      {"en_NZ", "+1234.5", kStrictRead, 1234.5, false},
      {"en_NZ", "12.500", kStrictRead, 12.5, false},
      {"en_NZ", "0.005", kStrictRead, 0.01, true},
      {"en_NZ", "0.004", kStrictRead, 0, true},
      {"en_NZ", "-0.005", kStrictRead, -0.01, true},
      {"en_NZ", "1,234.567", kStrictRead, 1234.57, true},
      {"en_NZ", ".5", kStrictRead, 0.5, false},
      {"en_NZ", "-0", kStrictRead, 0, false},
      {"en_NZ", "12,50", kStrictUnreadable, 0, false},
      {"en_NZ", "1.000,00", kStrictUnreadable, 0, false},
      {"en_NZ", "1,5", kStrictUnreadable, 0, false},
      {"en_NZ", "10-", kStrictUnreadable, 0, false},
      {"en_NZ", "--10", kStrictUnreadable, 0, false},
      {"en_NZ", "12.", kStrictUnreadable, 0, false},
      {"en_NZ", "1,2345", kStrictUnreadable, 0, false},
      {"en_NZ", "0,123", kStrictUnreadable, 0, false},
      {"en_NZ", "$12", kStrictUnreadable, 0, false},
      {"en_NZ", "", kStrictUnreadable, 0, false},
      {"en_NZ", "1234567890123", kStrictTooLarge, 0, false},
      {"en_NZ", "999,999,999,999.99", kStrictRead, 999999999999.99, false},
      {"de_DE", "12,50", kStrictRead, 12.5, false},
      {"de_DE", "1.000,00", kStrictRead, 1000, false},
      {"de_DE", "12.50", kStrictUnreadable, 0, false},
      {"de_DE", "1.234.567", kStrictRead, 1234567, false},
      {"de_DE", "0,004", kStrictRead, 0, true},
      {"fr_FR", "1 234,56", kStrictRead, 1234.56, false},
      {"fr_FR", "1\u202F234,56", kStrictRead, 1234.56, false},
      {"fr_FR", "1.234,56", kStrictUnreadable, 0, false},
      {"de_CH", "1\u2019234.56", kStrictRead, 1234.56, false},
      {"de_CH", "1,234.56", kStrictUnreadable, 0, false},
  };
  for (const Case& c : cases) {
    UseLocale(c.locale);
    // A start value that occurs in no row exposes a successful read that forgets to store its
    // amount, which with 0 would pass unseen in the rows that expect 0.
    double amount = 99;
    bool finer = false;
    SCOPED_TRACE(std::string(c.locale) + " \"" + c.text + "\"");
    EXPECT_EQ(ReadAmountStrictly(c.text, amount, finer), c.read);
    // After a refusal the two outputs are not looked at, so these rows promise nothing about what
    // they then hold.
    if (c.read != kStrictRead) continue;
    EXPECT_DOUBLE_EQ(amount, c.amount);
    // The comparison above treats -0.0 and 0.0 as equal, so the sign of a zero read from "-0"
    // needs a check of its own.
    EXPECT_FALSE(std::signbit(amount) && amount == 0) << "no negative zero";
    EXPECT_EQ(finer, c.finer);
  }
}

// Plain texts are read without ICU; the answer must be ICU's to the bit, whatever the text.
TEST_F(NumberFormats, PlainTextsReadAsTheLocaleReadsThem) {
  auto expectSame = [&](tFmtIndex index, const std::string& text) {
    Str255 p;
    StdToP(text, p);
    double fast = gFormat->FmtPtoF(index, p), slow = gFormat->ReadThroughLocale(index, p);
    // Comparing the bytes tells -0.0 from 0.0 and catches a difference in the last bit, which ==
    // or a tolerance would let pass. A failed ASSERT leaves only this lambda, so the loops around
    // it go on with the next text.
    ASSERT_EQ(std::memcmp(&fast, &slow, sizeof fast), 0)
        << "format " << index << " \"" << text << "\": " << fast << " against " << slow;
  };
  // Besides malformed grouping and signs the list probes the limits of the number types.
  // 1407374883553.27 is the largest amount that 48 signed bits of hundredths can hold, and the
  // text after it lies one hundredth beyond on the negative side. The texts of 15 and 16 digits
  // stand on either side of the 15 digits a double is sure to keep.
  const char* const kTexts[] = {
      "0", "-0", "0.0", "-0.00", "5", "-5", "5.", ".5", "-.5", "007", "1.005", "-1.005", "0.285", "2.675",
      "1234.56", "1,234.56", "-1,234.56", "12,345,678.9", "1,23", "1,2345", "12,34,567", ",123", "1,,234",
      "1,234,", "1.234.5", "1,234.5,6", "123456789012345", "1234567890123456", "99999999999999.99",
      "1407374883553.27", "-1407374883553.28", "0.1", "0.30000000000000004", "4.35", "1e5", "+5", "5-",
      "--5", "-", ".", "", " 5", "5 ", "$5", "5%", "(5)", "12.345678901"};
  const tFmtIndex kIndexes[] = {0, 1, 2, 3, 4, 7, 8, 9, 10, 11, 12, 15, 16, 17, 18, 19, 25, -1};
  // The four locales disagree on what a dot, a comma or a blank means, and en_IN groups as in
  // "12,34,567". A shortcut tied to one set of separators would therefore differ from the locale's
  // reading in some pair of text and locale.
  for (const char* id : {"en_AU", "de_DE", "fr_FR", "en_IN"}) {
    SCOPED_TRACE(id);
    UseLocale(id);
    for (tFmtIndex index : kIndexes)
      for (const char* text : kTexts) expectSame(index, text);
  }

  // A million random amounts and numbers as they are stored and typed, plain and grouped.
  UseLocale("en_AU");
  // The fixed seed gives the same million texts on each run. The numbers are cut down with %
  // because the standard fixes this engine's output but not that of its distributions, so a
  // failing text comes up again with another library too.
  std::mt19937_64 random(1107);
  const tFmtIndex kCommon[] = {1, 9, 0, 10, 13};
  for (int i = 0; i < 1000000; ++i) {
    // One to 13 whole digits with 0 to 8 decimals make up to 21 digits, more than a double can
    // hold, so texts that have to be rounded are covered as well.
    int wholeDigits = 1 + int(random() % 13);
    int decimals = int(random() % 9);
    bool group = random() % 3 == 0;
    std::string text = random() % 4 == 0 ? "-" : "";
    for (int d = 0; d < wholeDigits; ++d) {
      // A comma goes in where the digits still to come are a multiple of three: with seven digits
      // before the second and the fifth, as in 1,234,567.
      if (group && d > 0 && (wholeDigits - d) % 3 == 0) text += ',';
      // The first of several digits is drawn from 1 to 9, so no leading zeros arise here; a single
      // digit may be 0.
      text += char('0' + (d == 0 && wholeDigits > 1 ? 1 + random() % 9 : random() % 10));
    }
    if (decimals > 0) {
      text += '.';
      for (int d = 0; d < decimals; ++d) text += char('0' + random() % 10);
    }
    expectSame(kCommon[i % 5], text);
  }
}

TEST_F(NumberFormats, DecimalSeparatorBeyondOneByteIsRefused) {
  // The ID is set directly and not through UseLocale, so that the failing call stands alone inside
  // EXPECT_THROW. The Arabic decimal separator takes two bytes in UTF-8, while gDecimalSeparator
  // holds a single character.
  platform::SetLocaleID("ar_EG");
  EXPECT_THROW(gFormat->INumFormatter(), qs_test::FailCalled);
}

TEST_F(NumberFormats, PlainOutputUsesFixedPointFormsInAnyLocale) {
  // German is chosen because its comma and its grouping dots would show at once if plain output
  // still asked the locale.
  UseLocale("de_DE");
  gFormat->SetPlainOutput(true);
  // Currency and percent flags leave no mark here, and an index outside the table prints six
  // decimals instead of "#.##". Format 12 has a fixed four decimals, and in format 14 the tie 1.25
  // goes to the even 1.2, unlike the locale output with its halves away from zero.
  const FormatCase cases[] = {
      {0, 1234.5, "1234"},  // "%1.0f" rounds ties to even
      {0, -0.3, "0"},       {1, 1234.5, "1234.50"},
      {1, 1.005, "1.00"},   {129, 5, "5.00"},
      {257, 5, "5.00"},     {8, 1.5, "1.500"},
      {9, 1.5, "1.5"},      {9, 2, "2"},
      {10, 2.5, "2.5"},     {10, 2, "2"},
      {11, 1.25, "1.25"},   {12, 1.25, "1.2500"},
      {14, 1.25, "1.2"},    {15, 1, "1.000000"},
      {25, 1, "1.000000"},  {-1, 1.005, "1"},
      {17, -0.001, "0.00"}, {18, 1234.5, "1.234500e+03"},
  };
  ExpectFormats(std::begin(cases), std::end(cases));
  // The switch must not have disturbed the locale's own formats, which come back without another
  // INumFormatter.
  gFormat->SetPlainOutput(false);
  EXPECT_EQ(Number(1, 1234.5), "1.234,50");
}

using NumberReading = Formatter;

// The sign may come from a minus, from brackets or from a trailing CR, while a DB leaves the
// number positive. Text that cannot be read gives 0 just like an empty one, so a caller cannot
// tell the two apart by the value. A percent sign is dropped without dividing.
TEST_F(NumberReading, TextsOfTheFormatsReadBack) {
  struct Case {
    tFmtIndex index;
    const char* text;
    double value;
  } const cases[] = {
      {3, "(12.50)", -12.5},
      {9, "1,234.5", 1234.5},  // grouping sends format 9 to the wide formatter
      {1, "", 0},
      {1, "inf", kInf},
      {1, "-INF", -kInf},
      {1, "$1,234.56", 1234.56},
      {5, "1,234.50 CR", -1234.5},
      {5, "1,234.50 DB", 1234.5},
      {7, "12 CR", -12},
      {1, "-5", -5},
      {1,
       "\xEF\xBC\x8D"
       "5",
       -5},  // full-width hyphen-minus
      {1, "1 234.5", 1234.5},
      {1, "1.005", 1.0},  // format 1 rounds as money
      {1, "5.00%", 5},
      {0, ".5", 0.5},
      {1, "abc", 0},
      {1, "(", 0},
      {19, "1.5e3", 1500},
      {19, " +2.5", 2.5},
      {19, "junk", 0},
      {18, "1.234500e+03", 1234.5},
      {25, "1,234.5", 1234.5},
  };
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(gFormat->FmtPtoF(c.index, P(c.text)), c.value) << c.index << " " << c.text;
  // PtoL rounds halves away from zero, so "-2.5" becomes -3, and holds an infinite value at the
  // largest 32-bit number instead of converting it out of range.
  EXPECT_EQ(gFormat->PtoL(P("12.6")), 13);
  EXPECT_EQ(gFormat->PtoL(P("-2.5")), -3);
  EXPECT_EQ(gFormat->PtoL(P("inf")), INT32_MAX);
  EXPECT_EQ(StringToInt(P("1,234")), 1234);
  EXPECT_DOUBLE_EQ(StringToDouble(P("1,234.125")), 1234.125);
}

TEST_F(NumberReading, EveryNegativeStyleSurvivesARoundTrip) {
  // Decimals that survive in the text, by format index. It covers formats 0 to 17, and the loop
  // below must not run past it.
  const int kShownDecimals[18] = {0, 2, 0, 2, 0, 2, 0, 2, 3, 8, 2, 4, 4, 4, 1, 6, 4, 2};
  for (const char* locale : {"en_AU", "de_DE"}) {
    UseLocale(locale);
    for (tFmtIndex index = 0; index <= 17; ++index) {
      for (double x : {0.0, 1234.0, -1234.0, 7.25, -7.25, 1234567.5, -0.75}) {
        double scale = std::pow(10.0, kShownDecimals[index]);
        double expected = std::round(x * scale) / scale;
        Str255 text;
        gFormat->FmtFtoP(index, x, text);
        EXPECT_DOUBLE_EQ(gFormat->FmtPtoF(index, text), expected)
            << locale << " index " << index << " '" << PToStd(text) << "'";
      }
    }
  }
}

TEST(Int48, HundredthsRoundTripAtTheLimits) {
  const int64_t limit = (int64_t(1) << 47) - 1;
  // The powers of two have a low part of all zero bits and -1 one of all one bits, which tries the
  // border between the two halves in both signs.
  for (int64_t hundredths : {limit, -limit, int64_t(0), int64_t(1), int64_t(-1), int64_t(1) << 32,
                             -(int64_t(1) << 32), int64_t(123456789012)}) {
    double x = double(hundredths) / 100.0;
    int48 fixed{};
    EXPECT_TRUE(Num2Fi48(x, fixed));
    // The high part carries the sign and the low part counts upwards from it. -1 is stored as high
    // -1 and low 4,294,967,295, and -4,294,967,296 + 4,294,967,295 gives -1 again.
    EXPECT_EQ(int64_t(fixed.high) * (int64_t(1) << 32) + fixed.low, hundredths);
    double back = 0;
    Fi482Num(fixed, back);
    // Exact equality is meant: hundredths of up to 47 bits fit a double without loss, so storing
    // an amount and loading it must not change a bit.
    EXPECT_EQ(back, x) << hundredths;
  }
  int48 max{};
  Num2Fi48(double(limit) / 100.0, max);
  // Copies: the packed low part cannot be bound by reference.
  int16_t high = max.high;
  uint32_t low = max.low;
  EXPECT_EQ(high, 0x7FFF);
  EXPECT_EQ(low, 0xFFFFFFFFu);
}

// The double nearest to 1.015 lies slightly below it, and times 100 it comes out just under 101.5.
// Rounded as it stands that would be 101; taken as the tie it was typed as, it goes to the even
// 102. 0.2851 is too far from a tie to be drawn to one and becomes 29.
TEST(Int48, RoundingSnapsNoiseAndBreaksTiesToEven) {
  struct Case {
    double x;
    int64_t hundredths;
  } const cases[] = {{0.285, 28},   {0.2851, 29},   {1.005, 100}, {1.015, 102}, {0.125, 12},
                     {-0.285, -28}, {-1.015, -102}, {2.675, 268}, {-0.001, 0}};
  for (const auto& c : cases) {
    int48 fixed{};
    Num2Fi48(c.x, fixed);
    EXPECT_EQ(int64_t(fixed.high) * (int64_t(1) << 32) + fixed.low, c.hundredths) << c.x;
  }
}

TEST(Int48, ValuesBeyondTheRangeAreClampedAndLogged) {
  const int64_t limit = (int64_t(1) << 47) - 1;
  for (double x : {1e13, -1e13, 1e300, -kInf}) {
    // The log is emptied in each round, as the message of the round before would otherwise satisfy
    // the check below.
    ClearLastError();
    int48 fixed{};
    // The result is true even for a clamped value, so only the log tells a caller that the amount
    // was changed. The lower bound is -limit, which keeps the range symmetric.
    EXPECT_TRUE(Num2Fi48(x, fixed));
    int64_t hundredths = int64_t(fixed.high) * (int64_t(1) << 32) + fixed.low;
    EXPECT_EQ(hundredths, x > 0 ? limit : -limit) << x;
    EXPECT_NE(GetLastErrorFromLog(), "") << x;
  }
  ClearLastError();
  // Starting from 1 and 1 shows that NaN really stores a zero and does not just leave the result
  // untouched.
  int48 fixed{1, 1};
  Num2Fi48(kNaN, fixed);
  EXPECT_EQ(int64_t(fixed.high) + fixed.low, 0);
  EXPECT_NE(GetLastErrorFromLog(), "");
}

using DateForms = Formatter;

TEST_F(DateForms, LocaleAndFixedForms) {
  const tDate date = At(2020, 3, 15, 10, 20, 30);
  // A zero date means no date: the locale forms print nothing for it, whereas the ISO form -12
  // writes the first second of 1904. Form -6 uses the 12-hour clock, where hour 0 appears as 12
  // with an A and hour 15 as 3 with a P. The unknown form 4 gives an empty text and no failure.
  struct Case {
    tDateForm form;
    tDate date;
    const char* text;
  } const cases[] = {
      {0, date, "15/3/20"},
      {2, date, "15 March 2020"},
      {1, date, "Sunday, 15 March 2020"},
      {-3, date, "15/3/20, 10:20:30\u202Fam"},  // ICU puts a narrow blank before "am"
      {-5, date, "10:20\u202Fam"},
      {0, 0, ""},
      {1, 0, ""},
      {-12, date, "2020-03-15T10:20:30.000+0000"},
      {-12, 0, "1904-01-01T00:00:00.000+0000"},
      {-11, date, "Sun, 15 Mar 2020 10:20:30 +0000"},
      {-10, date, "3667112430"},
      {-9, date, "2020-03-15"},
      {-8, date, "20200315"},
      {-7, date, "20200315102030"},
      {-6, date, "15/3/2020 10:20:30 A"},
      {-6, At(2020, 3, 15, 15, 5, 9), "15/3/2020 3:05:09 P"},
      {-6, At(2020, 3, 15, 0, 1, 2), "15/3/2020 12:01:02 A"},
      {3, date, "15/3/2020"},
      {4, date, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(DateText(c.form, c.date), c.text) << int(c.form);

  Str255 out;
  gFormat->DtoP(0, out);
  EXPECT_EQ(PToStd(out), "");
  // DtoP takes no form of its own and uses the one set here.
  gFormat->DefaultDateFormat(2);
  gFormat->DtoP(date, out);
  EXPECT_EQ(PToStd(out), "15 March 2020");
  // Form 0 belongs to the locale, and the function for the fixed forms fails on it instead of
  // choosing a substitute.
  EXPECT_THROW(FmtDtoP_Fixed(0, date, out), qs_test::FailCalled);
}

TEST_F(DateForms, LocalWallClockIsNeverShiftedByTheTimeZone) {
  // The clocks jump from 2:00 to 3:00 on that day. A conversion through local time would move 2:30
  // by an hour, in writing as well as in reading back.
  UseTimeZone(kSydney);
  // 2:30 on 4 October 2020 does not exist in Sydney's clocks; a stored date keeps it.
  EXPECT_EQ(DateText(-3, At(2020, 10, 4, 2, 30)), "4/10/20, 2:30:00\u202Fam");
  EXPECT_EQ(gFormat->FmtPtoD(-3, P("4/10/20 2:30:00 am")), At(2020, 10, 4, 2, 30));
}

TEST_F(DateForms, ShortDatesAndShorterDates) {
  Str255 out;
  ShorterDate(At(2020, 3, 15), out);
  EXPECT_EQ(PToStd(out), "15/3/20");
  UseLocale("en_GB");
  ShortDate(At(2020, 3, 15), out);
  EXPECT_EQ(PToStd(out), "15/03/2020");
  ShorterDate(At(2020, 3, 15), out);
  EXPECT_EQ(PToStd(out), "15/03/20");
  // A date that begins with the year keeps all four digits; the century is dropped only in the
  // day-first locales above.
  UseLocale("ja_JP");
  ShorterDate(At(2020, 3, 15), out);
  EXPECT_EQ(PToStd(out), "2020/03/15");
}

using DateReading = Formatter;

struct ReadCase {
  const char* text;
  tDate date;
};

// Zero is the expected date of each text that must be refused, so these tables list good and bad
// input side by side.
void ExpectDates(std::initializer_list<ReadCase> cases) {
  for (const auto& c : cases) EXPECT_EQ(gFormat->PtoD(P(c.text)), c.date) << c.text;
}

TEST_F(DateReading, DayFirstLocale) {
  // What is not typed comes from the pinned 20 July 2026: "1503" takes the year and "5" both month
  // and year. Two-digit years run from 1941 to 2040, so 40 is 2040 and 41 is 1941. The year 1850
  // lies before the 1904 start of the stored dates and gives 0.
  ExpectDates({
      {"20200315", At(2020, 3, 15)},
      {"20200315103000", At(2020, 3, 15, 10, 30)},
      {"2020-03-15", At(2020, 3, 15)},
      {"15.3.20", At(2020, 3, 15)},
      {"15/03/2020", At(2020, 3, 15)},
      {"12. 3. 2020", At(2020, 3, 12)},
      {"15 Mar 2020", At(2020, 3, 15)},
      {"15-march-2020", At(2020, 3, 15)},
      {"1503", At(2026, 3, 15)},
      {"150320", At(2020, 3, 15)},
      {"15.3", At(2026, 3, 15)},
      {"5", At(2026, 7, 5)},
      {" 5 ", At(2026, 7, 5)},
      {"1/1/41", At(1941, 1, 1)},
      {"1/1/40", At(2040, 1, 1)},
      {"", 0},
      {"garbage", 0},
      {"15/0", 0},
      {"15/Foo", At(2026, 2, 15)},  // "F..." is February
      {"15/Xyz", 0},
      {"1/1/1850", 0},
  });
  EXPECT_EQ(StringToDate(P("15/3/2020")), At(2020, 3, 15));
}

// A typed day the calendar lacks is refused by every reading road (the locale's formatter,
// the field readers, the digit forms), never rolled over into the next month or year.
TEST_F(DateReading, ADayTheCalendarLacksIsNoDate) {
  ExpectDates({
      {"31/2/2024", 0},
      {"30/02/2024", 0},
      {"29/2/2023", 0},
      {"29/2/2024", At(2024, 2, 29)},
      {"31/4/21", 0},
      {"31/4", 0},
      {"31.4.2021", 0},
      {"31-04-2021", 0},
      {"0/1/2024", 0},
      {"00/01/2024", 0},
      {"1/0/2024", 0},
      {"1/13/2024", 0},
      {"32/1/2024", 0},
      {"31 Feb 2024", 0},
      {"3102", 0},
      {"310221", 0},
      {"31022024", 0},
      {"20240231", 0},
      {"20241301", 0},
      {"20240100103000", 0},
      {"2024-02-31", 0},
      {"2024-00-10", 0},
      {"1/1/0", At(2000, 1, 1)},  // a short year follows the two-digit window
      {"31/12/2024", At(2024, 12, 31)},
  });
  // With the month first, "2/30" must not be saved by reading it day first either, since there is
  // no month 30.
  UseLocale("en_US");
  ExpectDates({
      {"2/31/2024", 0},
      {"13/13/2024", 0},
      {"13/1/2024", At(2024, 1, 13)},  // only day first makes it a date
      {"2/30", 0},
      {"Feb 31 2024", 0},
      {"0/5/2024", 0},
      {"2/29/2024", At(2024, 2, 29)},
  });
  // The same check through FmtPtoD: a date with a time behind it, the day-first form 3 and the two
  // fixed forms -9 and -7.
  EXPECT_EQ(gFormat->FmtPtoD(0, P("2/31/2024 10:00")), 0u);
  EXPECT_EQ(gFormat->FmtPtoD(3, P("31/2/2024")), 0u);
  EXPECT_EQ(gFormat->FmtPtoD(-9, P("2024-02-31")), 0u);
  EXPECT_EQ(gFormat->FmtPtoD(-7, P("20240231103000")), 0u);
}

TEST_F(DateReading, DayAndMonthTypedInJanuaryForDecemberMeanLastYear) {
  // On 10 January 2026 a bare "3112" would lie almost a year ahead and is taken as the December
  // just past, while "0101" stays in the current year. The American digits show that the rule
  // works on the month and not on the order of typing.
  Today(2026, 1, 10);
  ExpectDates({{"3112", At(2025, 12, 31)}, {"0101", At(2026, 1, 1)}});
  UseLocale("en_US");
  ExpectDates({{"1231", At(2025, 12, 31)}, {"0115", At(2026, 1, 15)}});
}

TEST_F(DateReading, MonthFirstAndDotLocales) {
  UseLocale("en_US");
  ExpectDates({
      {"3/15/20", At(2020, 3, 15)},
      {"0315", At(2026, 3, 15)},
      {"3/15", At(2026, 3, 15)},
      {"Mar 15 2020", At(2020, 3, 15)},
      {"12/12/92", At(1992, 12, 12)},
      {"5", At(2026, 7, 5)},
  });
  UseLocale("de_DE");
  ExpectDates({{"15.3.2020", At(2020, 3, 15)}, {"15.3.", At(2026, 3, 15)}});
}

// The text is changed in place. Digits without separators are split by length: four are day and
// month and get the pinned year, six and eight bring their own. A blank after a dot turns into a
// zero, hence "/03/02020"; DayFirstLocale reads the same text as 12 March 2020.
TEST_F(DateReading, ConvertWeirdoSeparatorsToSlashes) {
  struct Case {
    const char* text;
    const char* converted;
  } const cases[] = {
      {"15-03-2020", "15/03/2020"},   {"15\\3\\20", "15/3/20"}, {"  15 3", "15/3"},
      {"1503", "15/3/2026"},          {"150320", "15/3/20"},    {"15032020", "15/3/2020"},
      {"12. 3. 2020", "12/03/02020"}, {"Mar 5", "Mar/5"},
  };
  for (const auto& c : cases) {
    Str255 text;
    StdToP(c.text, text);
    ConvertWeirdoSeparatorsToSlashes(text);
    EXPECT_EQ(PToStd(text), c.converted) << c.text;
  }
}

TEST_F(DateReading, FixedFormsAndTimesOfDay) {
  UseLocale("en_US");
  struct Case {
    tDateForm form;
    const char* text;
    tDate date;
  } const cases[] = {
      {-10, "3667112430", 3667112430u},
      {-10, "abc", 0},
      {-9, "2020-03-15", At(2020, 3, 15)},
      {-8, "20200315", At(2020, 3, 15)},
      {-7, "20200315102030", At(2020, 3, 15, 10, 20, 30)},
      {-7, "2020", 0},
      {-7, "2020-3-5", 0},
      {0, "3/15/20 3:05 pm", At(2020, 3, 15, 15, 5)},
      {0, "3/15/20 12:10 am", At(2020, 3, 15, 0, 10)},
      {0, "3/15/20 12:10 PM", At(2020, 3, 15, 12, 10)},
      {0, "3/15/20", At(2020, 3, 15)},
      {0, "2020-03-15T10:20:30", At(2020, 3, 15, 10, 20, 30)},
      {0, "March 15 2020", At(2020, 3, 15)},  // blanks inside a date without a time
      {0, "March 15 2020 3:05:09 pm", At(2020, 3, 15, 15, 5, 9)},
      {-3, "3/15/20, 10:20:30\u202FAM", At(2020, 3, 15, 10, 20, 30)},  // as form -3 writes it
      {0, "nonsense 10:00", 0},
      {0, "", 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(gFormat->FmtPtoD(c.form, P(c.text)), c.date) << int(c.form) << " " << c.text;

  // Form 3 is day first whatever the locale, and leaves the separator to be derived again.
  EXPECT_EQ(gFormat->FmtPtoD(3, P("15/3/2020")), At(2020, 3, 15));
  EXPECT_EQ(gSeparator, 0);
}

TEST_F(DateReading, ZonedIsoTimesBecomeLocalTimeOfThatMoment) {
  // Each zoned time is brought to UTC and then to the pinned zone. 10:20:30-0500 is 15:20:30 UTC,
  // and 11 hours more make 2:20:30 on the next day; 10:20:30+0100 is 9:20:30 UTC and becomes
  // 20:20:30.
  UseTimeZone(kSydney);
  struct Case {
    const char* text;
    tDate date;
  } const cases[] = {
      {"2020-03-15T10:20:30.000Z", At(2020, 3, 15, 21, 20, 30)},  // daylight saving: +11
      {"2020-07-15T10:20:30Z", At(2020, 7, 15, 20, 20, 30)},      // standard time: +10
      {"2020-03-15T10:20:30.000+0000", At(2020, 3, 15, 21, 20, 30)},
      {"2020-03-15T10:20:30.000+0100", At(2020, 3, 15, 20, 20, 30)},
      {"2020-03-15T10:20:30-0500", At(2020, 3, 16, 2, 20, 30)},
      {"2020-03-15T10:20:30", At(2020, 3, 15, 10, 20, 30)},
      {"2020-03-15T10:20:30+01:00", At(2020, 3, 15, 10, 20, 30)},  // unknown zone: local
  };
  for (const auto& c : cases) EXPECT_EQ(gFormat->FmtPtoD(-12, P(c.text)), c.date) << c.text;
}

using DecimalPoint = Formatter;

TEST_F(DecimalPoint, FindDecimalAndHints) {
  // The result runs from the separator to the end of the text, including a suffix such as " CR". A
  // separator in the very first place counts as none.
  struct Case {
    const char* text;
    const char* decimals;
  } const cases[] = {{"12.345", ".345"}, {"12", ""}, {".5", ""}, {"1,234.50 CR", ".50 CR"}};
  for (const auto& c : cases) {
    Str255 out;
    FindDecimal(P(c.text), out);
    EXPECT_EQ(PToStd(out), c.decimals) << c.text;
  }
  Str255 out;
  FindDecimal(P(std::string(130, '1') + ".5"), out);  // the point lies beyond 127 bytes
  EXPECT_EQ(PToStd(out), "");

  // A hint holds the decimals and the closing part of the negative style, the bracket or " CR".
  // The currency flag makes no difference, and formats without fixed decimals or outside the table
  // have no hint.
  EXPECT_EQ(PToStd(DecimalPointHintForFormat(3)), ".00)");
  EXPECT_EQ(PToStd(DecimalPointHintForFormat(129)), ".00");
  EXPECT_EQ(PToStd(DecimalPointHintForFormat(7)), ".00 CR");
  EXPECT_EQ(DecimalPointHintForFormat(0), nullptr);
  EXPECT_EQ(DecimalPointHintForFormat(25), nullptr);
  EXPECT_EQ(DecimalPointHintForFormat(-1), nullptr);
}

TEST_F(DecimalPoint, OffsetAlignsAmountsIncludingBracketedOnes) {
  // The offset counts the bytes before the decimal separator or, without one, up to the end of the
  // digits. "(1,234)" gives 6, so its bracket hangs over to the right and the digits line up with
  // those of "1234". Only the given length is looked at: "12.5" cut to 2 bytes gives 2.
  struct Case {
    const char* text;
    int16_t length;
    int16_t offset;
  } const cases[] = {{"12.34", 5, 2}, {"1234", 4, 4}, {"(1,234)", 7, 6},
                     {"12.5", 2, 2},  {"", 0, 0},     {"(1.5)", 5, 2}};
  for (const auto& c : cases)
    EXPECT_EQ(FindDecimalPointOffset(c.text, c.length), c.offset) << c.text;
  EXPECT_EQ(FindDecimalPointOffset(nullptr, 3), 0);
  UseLocale("de_DE");
  EXPECT_EQ(FindDecimalPointOffset("1.234,5", 7), 5);
}

using MoneyConversions = Formatter;

TEST_F(MoneyConversions, PrintfMoneyGoesThroughTheFormatter) {
  char text[64];
  my_snprintf(text, sizeof text, "%$", -1234.5);
  EXPECT_STREQ(text, "-$1,234.50");
  Str255 dest;
  UseLocale("de_DE");
  // A symbol passed in goes in front with a blank, although the locale puts its own behind the
  // number.
  EXPECT_EQ(PToStd(FormatCurrencySymbolic(5, P("EUR"), dest)), "EUR 5,00");
  EXPECT_EQ(PToStd(FormatCurrencySymbolic(5, P(""), dest)), "5,00 €");
  EXPECT_EQ(FormatAmountText(kNaN, 1), "-");
}

// LC_ALL wins over LC_NUMERIC and that over LANG. The encoding after the dot and the modifier
// after the @ are cut off, and the names C and POSIX stand for en_US.
TEST(PlatformLocale, IdFromTheEnvironmentLikeTheCLibrary) {
  struct Case {
    const char* all;
    const char* numeric;
    const char* lang;
    const char* id;
  } const cases[] = {
      {"de_DE.UTF-8", "fr_FR", "en_GB", "de_DE"}, {"", "fr_FR@euro", "en_GB", "fr_FR"},
      {nullptr, nullptr, "en_AU.utf8", "en_AU"},  {nullptr, nullptr, "C", "en_US"},
      {"POSIX", nullptr, "en_AU", "en_US"},       {nullptr, nullptr, "C.UTF-8", "en_US"},
      {nullptr, nullptr, nullptr, "en_US"},
  };
  const char* names[3] = {"LC_ALL", "LC_NUMERIC", "LANG"};
  // An optional tells a variable that was not set from one that was, so that each can be put back
  // exactly as found.
  std::optional<std::string> saved[3];
  for (int i = 0; i < 3; ++i)
    if (const char* value = getenv(names[i])) saved[i] = value;
  for (const auto& c : cases) {
    const char* values[3] = {c.all, c.numeric, c.lang};
    for (int i = 0; i < 3; ++i) {
      if (values[i])
        setenv(names[i], values[i], 1);
      else
        unsetenv(names[i]);
    }
    EXPECT_EQ(platform::CurrentLocaleID(), c.id) << (c.lang ? c.lang : "(no LANG)");
  }
  // After the last row none of the three variables is set, so ja_JP can only come from the pinned
  // ID.
  platform::SetLocaleID("ja_JP");
  EXPECT_EQ(platform::CurrentLocaleID(), "ja_JP");
  platform::SetLocaleID("");
  // The expectations above do not leave the test when they fail, so the environment is restored in
  // that case too.
  for (int i = 0; i < 3; ++i) {
    if (saved[i])
      setenv(names[i], saved[i]->c_str(), 1);
    else
      unsetenv(names[i]);
  }
}
