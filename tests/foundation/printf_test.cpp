// The printf family: the bounded form's room rules and measuring, the unbounded form,
// the P-string and money conversions, and the formats it refuses.
#include "foundation/text/printf.h"

#include <gtest/gtest.h>

#include "support/pstr.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "foundation/text/moneytext.h"
#include "foundation/text/pstring.h"
#include "support/fail_capture.h"

namespace {

using qs_test::P;


// Pins down the texts, lengths and refusals of the printf family and of the money formatting
// beneath it. Most cases sit in tables whose lambdas hold a format with its arguments, and a
// shared check runs them in a guarded buffer. Expected money texts in the printf tests come from
// the same formatter the conversions are compared with, so the MoneyText tests at the end tie that
// formatter to literal strings. A refused format surfaces as a FailCalled exception.
const P kTen("abcdefghij");
const P kEur("EUR");
const P kEmpty("");

// Repeats the alphabet from the start, so the first n letters of a longer run equal Letters(n) and
// a cut text can be written directly as an expectation.
std::string Letters(size_t n) {
  std::string text;
  for (size_t i = 0; i < n; ++i) text += char('a' + i % 26);
  return text;
}

// Index 129 gives the text with a dollar sign and index 1 the plain one, so 5 becomes "$5.00" or
// "5.00".
std::string Amount(double amount, int16_t formatIndex) {
  return FormatAmountText(amount, formatIndex);
}

// One bounded call; the format's arguments are bound in the lambda.
using BoundedCall = std::function<int32_t(char* buffer, uint32_t size)>;

// The size is the room the call is told about, terminator included, and the text is what should be
// left in the buffer. Its length is also the expected result.
struct BoundedCase {
  const char* what;
  uint32_t size;
  BoundedCall call;
  std::string text;
};

// A byte that none of the expected texts contains, so any write past the allowed size shows.
constexpr char kGuard = '\x7f';

// Runs a bounded call into a buffer with guard bytes behind it; checks that nothing past
// size was touched and that the result is the length of the text.
void ExpectBounded(const BoundedCase& c) {
  SCOPED_TRACE(c.what);
  // The extra 16 bytes lie beyond the size passed to the call, so an overrun lands in memory the
  // test owns and can be reported.
  std::vector<char> buffer(c.size + 16, kGuard);
  int32_t result = c.call(buffer.data(), c.size);
  EXPECT_EQ(std::string(buffer.data()), c.text);
  EXPECT_EQ(result, int32_t(c.text.size()));
  for (size_t i = c.size; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], kGuard) << "byte " << i;
}

// Room means what is left when a conversion is reached, not the buffer's full size. With 24 bytes,
// "0123456789" leaves 14, too few for a number, so the 5 is dropped; "tail" still fits and the
// result is 14. A 32-bit number needs over 20 bytes left, a 64-bit one over 40 and a floating
// value over 25, however short their texts are.
TEST(Printf, BoundedFormFollowsTheRoomRules) {
  // Passed as the format itself; it has no percent sign, so all of it is literal text, cut to nine
  // letters in ten bytes.
  const std::string sixteen = Letters(16);
  const BoundedCase cases[] = {
      {"everything fits", 40,
       [](char* b, uint32_t n) { return my_snprintf(b, n, "%#s-%d", kTen.bytes, 1234); },
       "abcdefghij-1234"},
      {"a number needs more than 20 bytes of room", 20,
       [](char* b, uint32_t n) { return my_snprintf(b, n, "%#s-%d", kTen.bytes, 1234); },
       "abcdefghij-"},
      {"literals leave a byte for the NUL", 10,
       [&](char* b, uint32_t n) { return my_snprintf(b, n, sixteen.c_str()); }, "abcdefghi"},
      {"a number with 21 bytes of room", 21,
       [](char* b, uint32_t n) { return my_snprintf(b, n, "%d", -5); }, "-5"},
      {"a skipped number does not stop later literals", 24,
       [](char* b, uint32_t n) { return my_snprintf(b, n, "0123456789%dtail", 5); },
       "0123456789tail"},
      {"a C string is cut to the room less one", 6,
       [](char* b, uint32_t n) { return my_snprintf(b, n, "%s", "hello world"); }, "hello"},
      {"a P-string is cut to the room", 5,
       [](char* b, uint32_t n) { return my_snprintf(b, n, "%#s|", kTen.bytes); }, "abcd"},
      {"a 64-bit number needs more than 40 bytes", 40,
       [](char* b, uint32_t n) { return my_snprintf(b, n, "%lld", 1LL << 40); }, ""},
      {"a 64-bit number with 41 bytes", 41,
       [](char* b, uint32_t n) { return my_snprintf(b, n, "%lld", 1LL << 40); }, "1099511627776"},
      {"a floating value needs more than 25 bytes", 25,
       [](char* b, uint32_t n) { return my_snprintf(b, n, "%f", 1.5); }, ""},
      {"a floating value with 26 bytes", 26,
       [](char* b, uint32_t n) { return my_snprintf(b, n, "%f", 1.5); }, "1.500000"},
      {"floating text is cut to 24 bytes", 100,
       [](char* b, uint32_t n) { return my_snprintf(b, n, "%f|", 1e30); },
       "100000000000000001988462|"},
      {"a wide field that does not fit is skipped", 25,
       [](char* b, uint32_t n) { return my_snprintf(b, n, "%030d", 7); }, ""},
      {"money needs room for its whole text", 9,
       [](char* b, uint32_t n) { return my_snprintf(b, n, "%$", 1234.5); }, ""},
      {"money with room", 10, [](char* b, uint32_t n) { return my_snprintf(b, n, "%$", 1234.5); },
       "$1,234.50"},
  };
  // Money is judged by its actual text: "$1,234.50" is 9 bytes, so a size of 9 has no place for
  // the terminator and prints nothing, while 10 is enough.
  for (const BoundedCase& c : cases) ExpectBounded(c);
}

// The last byte belongs to the terminator. In six bytes "hello world" is cut to "hello", and the Z
// that follows is not in the final text or in the count.
TEST(Printf, BoundedFormAlwaysLeavesATerminatedString) {
  const BoundedCase cases[] = {
      {"a P-string filling the buffer", 10,
       [](char* b, uint32_t n) { return my_snprintf(b, n, "%#s", kTen.bytes); }, "abcdefghi"},
      {"a character into the last byte", 6,
       [](char* b, uint32_t n) { return my_snprintf(b, n, "%s%c", "hello world", 'Z'); }, "hello"},
      {"a buffer with size 0 gets nothing", 0,
       [](char* b, uint32_t n) { return my_snprintf(b, n, "abc"); }, ""},
  };
  for (const BoundedCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<char> buffer(c.size + 16, kGuard);
    int32_t result = c.call(buffer.data(), c.size);
    // With size 0 not even a terminator is written, so the buffer can't be read as a C string;
    // that is why these cases don't go through ExpectBounded.
    if (c.size == 0) {
      EXPECT_EQ(result, 0);
      EXPECT_EQ(buffer[0], kGuard);
    } else {
      // Takes one byte more than the text, so the terminator itself is part of the comparison.
      EXPECT_EQ(std::string(buffer.data(), c.text.size() + 1), c.text + '\0');
      EXPECT_EQ(result, int32_t(c.text.size()));
    }
  }
}

// The conversions' texts, written by the bounded form with plenty of room.
TEST(Printf, ConversionsGiveTheirTexts) {
  // One tenth of the 0.00001 limit below which '&' leaves an amount out.
  const double tiny = 0.000001;
  // A trailing %d in several formats shows how many arguments came before it. "[%#x]%d" prints the
  // 7, so the refused flag used up none; "[%#&]%d" prints the 1, so both the amount and its code
  // were used up although nothing was printed.
  const BoundedCase cases[] = {
      {"percent, character, unsigned, hex", 100,
       [](char* b, uint32_t n) {
         // 'A' + 256 is 321, whose low byte is 65, so %c prints a plain A.
         return my_snprintf(b, n, "%%%c%u %x", 'A' + 256, 4294967295u, 255u);
       },
       "%A4294967295 ff"},
      {"pass-through integers", 100,
       [](char* b, uint32_t n) {
         // The width includes the sign: -7 in %010ld becomes a minus and nine digits.
         return my_snprintf(b, n, "%02d %04d %010ld %08x %08X", 5, 42, -7, 255u, 255u);
       },
       "05 0042 -000000007 000000ff 000000FF"},
      {"'l' alone keeps a 32-bit argument", 100,
       [](char* b, uint32_t n) { return my_snprintf(b, n, "%ld %lx %d", -5, 0xdeadbeefu, 7); },
       "-5 deadbeef 7"},
      {"'ll' takes a 64-bit argument", 100,
       [](char* b, uint32_t n) {
         // The closing 7 comes out right only if each 64-bit argument was taken at its full width.
         return my_snprintf(b, n, "%lld %llx %d", -(1LL << 40), 1ULL << 36, 7);
       },
       "-1099511627776 1000000000 7"},
      {"pass-through floating values", 100,
       [](char* b, uint32_t n) {
         return my_snprintf(b, n, "%0.2f %1.4f %011.0f %1.2lf", 3.14159, 2.5, 42.0, 1.0);
       },
       "3.14 2.5000 00000000042 1.00"},
      {"g and e", 100,
       [](char* b, uint32_t n) { return my_snprintf(b, n, "%g %e %0.1e", 0.5, 1.5, 2.0); },
       "0.5 1.500000e+00 2.0e+00"},
      {"'#' with another character consumes nothing", 100,
       [](char* b, uint32_t n) { return my_snprintf(b, n, "[%#x]%d", 7); }, "[]7"},
      {"'&' prints nothing below 0.00001", 100,
       [&](char* b, uint32_t n) { return my_snprintf(b, n, "[%&][%&]", tiny, -tiny); }, "[][]"},
      {"'$' prints zero", 100, [](char* b, uint32_t n) { return my_snprintf(b, n, "%$", 0.0); },
       Amount(0, 129)},
      {"a code goes with its own conversion only", 100,
       [](char* b, uint32_t n) { return my_snprintf(b, n, "%#$ %$", 5.0, kEur.bytes, 6.0); },
       "EUR " + Amount(5, 1) + " " + Amount(6, 129)},
      {"an empty code prints as '$'", 100,
       [](char* b, uint32_t n) { return my_snprintf(b, n, "%#$", 5.0, kEmpty.bytes); },
       Amount(5, 129)},
      {"'#&' prints nothing below 0.00001", 100,
       [&](char* b, uint32_t n) { return my_snprintf(b, n, "[%#&]%d", tiny, kEur.bytes, 1); },
       "[]1"},
  };
  for (const BoundedCase& c : cases) ExpectBounded(c);

  // The threshold itself and amounts just above it print.
  for (double amount : {0.00001, -0.00001, 0.0001}) {
    char buffer[40];
    // All three amounts round to zero cents, so what counts is that "$0.00|EUR 0.00" appears at
    // all.
    my_snprintf(buffer, sizeof buffer, "%&|%#&", amount, amount, kEur.bytes);
    EXPECT_EQ(std::string(buffer), Amount(amount, 129) + "|EUR " + Amount(amount, 1)) << amount;
  }
}

// A null buffer asks for the length alone: ten letters, a dash and four digits make 15.
TEST(Printf, MeasuringCountsTheWholeOutput) {
  EXPECT_EQ(my_snprintf(nullptr, 0, "%#s-%d", kTen.bytes, 1234), 15);
  std::string longText = Letters(400);
  // Measuring does not apply the 24-byte cut for floating text: 1e30 counts as 31 digits, a point
  // and six decimals, which is 38.
  EXPECT_EQ(my_snprintf(nullptr, 0, "%s%f", longText.c_str(), 1e30), 400 + 38);
  // The size does not limit a measure.
  EXPECT_EQ(my_snprintf(nullptr, 10, "%s", longText.c_str()), 400);
}

// Measure with the bounded form, then write with the unbounded form, as the log does.
int32_t MeasureThenWrite(std::string& text, const char* format, ...) {
  va_list args, again;
  va_start(args, format);
  // The first pass uses up its argument list, so the copy for the second pass has to be made
  // before it.
  va_copy(again, args);
  int32_t measured = my_vsnprintf(nullptr, 0, format, args);
  // One byte more for the terminator, filled with guards so that the check below proves the
  // terminator was written.
  text.assign(size_t(measured) + 1, kGuard);
  int32_t written = my_vsprintf(text.data(), format, again);
  va_end(again);
  va_end(args);
  EXPECT_EQ(written, measured) << format;
  EXPECT_EQ(text[size_t(measured)], '\0') << format;
  text.resize(size_t(written));
  return written;
}

TEST(Printf, MeasureMatchesTheUnboundedOutput) {
  std::string longText = Letters(300), text;
  MeasureThenWrite(text, "%s|%#s|%d|%u|%x|%%|%c", longText.c_str(), kTen.bytes, -12, 12u, 0xabu,
                   'q');
  EXPECT_EQ(text, longText + "|abcdefghij|-12|12|ab|%|q");
  // The unbounded form writes 1e30 in full, so the measure has to count it in full too, or the
  // buffer made from it would be too small.
  MeasureThenWrite(text, "%lld %0.2f %f %$ %#$", 1LL << 40, 2.345, 1e30, -1234567.5, 1.0,
                   kEur.bytes);
  EXPECT_EQ(text, "1099511627776 2.35 1000000000000000019884624838656.000000 " +
                      Amount(-1234567.5, 129) + " EUR " + Amount(1, 1));
}

TEST(Printf, UnboundedFormWritesEverything) {
  char buffer[400];
  std::string longText = Letters(300);
  // No size is passed, so the caller has to supply enough room: 300 letters and a terminator fit
  // in the 400 bytes.
  EXPECT_EQ(my_sprintf(buffer, "%s", longText.c_str()), 300);
  EXPECT_EQ(std::string(buffer), longText);
  // A width pads but never cuts: "abc" is filled to ten, while "toolong" keeps its seven letters
  // in a field of five. The bounded form refuses %X and %5s.
  const std::string expected = "FF 000000FF|       abc|toolong";
  EXPECT_EQ(my_sprintf(buffer, "%X %08X|%10s|%5s", 255u, 255u, "abc", "toolong"),
            int32_t(expected.size()));
  EXPECT_EQ(std::string(buffer), expected);
  my_sprintf(buffer, "%llu %lld %d", 1ULL << 40, -3LL, 4);
  EXPECT_EQ(std::string(buffer), "1099511627776 -3 4");
}

TEST(Printf, PsprintfFillsUpTo255Bytes) {
  Str255 dest;
  std::string literals250 = Letters(250) + "%d";
  // After 250 letters only five bytes are left, below what a number needs, so the 5 is skipped and
  // the result stays 250.
  EXPECT_EQ(psprintf(dest, literals250.c_str(), 5), 250);
  EXPECT_EQ(PToStd(dest), Letters(250));

  std::string literals300 = Letters(300);
  // Literals stop one byte short of the 255 a Str255 can hold, whereas the P-string below may fill
  // it completely.
  EXPECT_EQ(psprintf(dest, literals300.c_str()), 254);
  EXPECT_EQ(PToStd(dest), Letters(254));

  P full(Letters(255));
  EXPECT_EQ(psprintf(dest, "%#s", full.bytes), 255);
  EXPECT_EQ(PToStd(dest), Letters(255));

  // A character may take the last byte after a cut C string.
  EXPECT_EQ(psprintf(dest, "%s%c", literals300.c_str(), 'Z'), 255);
  EXPECT_EQ(PToStd(dest), Letters(254) + "Z");

  // A P-string formatted into itself.
  P self("name");
  // The argument is also the destination, so its text must be read before it is overwritten.
  psprintf(self.bytes, "%#s.bak", self.bytes);
  EXPECT_EQ(PToStd(self), "name.bak");
}

TEST(Printf, InsertQuotedQuotesTheText) {
  Str255 dest;
  InsertQuoted("Settings for %#s", dest, P("Main Ledger"));
  EXPECT_EQ(PToStd(dest), "Settings for \"Main Ledger\"");
  // The quoted text is itself cut at 255 bytes, then the whole at 255.
  InsertQuoted("%#s", dest, P(Letters(255)));
  // The opening quote and 254 letters fill the string, so the closing quote is lost.
  EXPECT_EQ(PToStd(dest), "\"" + Letters(254));
}

TEST(Printf, FprintfWritesOneBoundedText) {
  FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  std::string longText = Letters(1200);
  EXPECT_EQ(my_fprintf(file, "%d:%s", 42, "x"), 4);
  // The text is cut to 999 bytes, as a C string would be in a buffer of 1,000 with its terminator,
  // and the result counts what was written.
  EXPECT_EQ(my_fprintf(file, "%s", longText.c_str()), 999);
  // A stream needs repositioning between writing and reading.
  std::rewind(file);
  // Larger than both texts uncut, so a missing cut would show up in the comparison.
  std::string read(2000, '\0');
  read.resize(std::fread(read.data(), 1, read.size(), file));
  std::fclose(file);
  EXPECT_EQ(read, "42:x" + Letters(999));
}

TEST(Printf, BadFormatsFail) {
  // The two forms accept different sets, so each entry names the form that must refuse it: %X
  // fails only when bounded, and %g only when unbounded.
  struct BadCase {
    const char* format;
    bool bounded;
  };
  const BadCase cases[] = {
      {"%q", true},    {"%q", false},
      {"abc%", true},  {"abc%", false},
      {"%5", true},    {"%0.2", false},
      {"%#", true},    {"%-5d", true},
      {"%.2f", true},  {"%+d", false},
      {"% d", true},   {"%*d", true},
      {"%i", true},    {"%o", false},
      {"%p", true},    {"%n", false},
      {"%X", true},    {"%g", false},
      {"%e", false},   {"%5s", true},
      {"%5%", true},   {"%000000000000000000000000000000000000005d", true},
      {"%5hd", false}, {"%1.2e", false},
  };
  char buffer[100];
  for (const BadCase& c : cases) {
    if (c.bounded) {
      EXPECT_THROW(my_snprintf(buffer, sizeof buffer, c.format, 1, 2, 3), qs_test::FailCalled)
          << c.format;
      // Measuring has to refuse the same formats, or a bad one would get through the first pass
      // and fail only while writing.
      EXPECT_THROW(my_snprintf(nullptr, 0, c.format, 1, 2, 3), qs_test::FailCalled) << c.format;
    } else {
      EXPECT_THROW(my_sprintf(buffer, c.format, 1, 2, 3), qs_test::FailCalled) << c.format;
    }
  }
  try {
    my_sprintf(buffer, "%q");
    ADD_FAILURE() << "a bad format was accepted";
  } catch (const qs_test::FailCalled& failure) {
    // The failure carries the name of the function that refused the format.
    EXPECT_STREQ(failure.what(), "my_sprintf");
  }
}

// Rounding comes before grouping and before the sign is chosen. 999.999 rounds up to 1000 and so
// gains a comma, while -0.001 rounds to zero and loses its minus. A negative dollar amount has the
// minus ahead of the symbol, as in "-$1,234.50".
TEST(MoneyText, AmountsAreGroupedWithTwoDecimals) {
  struct Case {
    double amount;
    int16_t formatIndex;
    const char* text;
  } const cases[] = {
      {0, 1, "0.00"},
      {0, 129, "$0.00"},
      {5, 1, "5.00"},
      {999.999, 1, "1,000.00"},
      {100, 1, "100.00"},
      {1000, 1, "1,000.00"},
      {1234567.891, 1, "1,234,567.89"},
      {-1234.5, 129, "-$1,234.50"},
      {-0.001, 129, "$0.00"},
      {-0.00001, 1, "0.00"},
      {123456, 129, "$123,456.00"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FormatAmountText(c.amount, c.formatIndex), c.text) << c.amount;
}

// With a code the minus stays with the number, as in "EUR -1,234.50". An empty or null code falls
// back to the dollar form.
TEST(MoneyText, CurrencySymbolicPutsTheCodeBeforeThePlainAmount) {
  Str255 dest;
  EXPECT_EQ(PToStd(FormatCurrencySymbolic(5, kEur, dest)), "EUR 5.00");
  EXPECT_EQ(PToStd(FormatCurrencySymbolic(-1234.5, kEur, dest)), "EUR -1,234.50");
  EXPECT_EQ(PToStd(FormatCurrencySymbolic(5, kEmpty, dest)), "$5.00");
  EXPECT_EQ(PToStd(FormatCurrencySymbolic(5, nullptr, dest)), "$5.00");
}

}  // namespace
