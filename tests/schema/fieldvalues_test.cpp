// The field codecs in a pinned locale: the order of every type, copying, the user's and
// the safe text forms both ways, the reading switches, the range checks of integer
// scans, the safe number reader, hexadecimal text and the index quicksort.
#include "schema/fieldvalues.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "foundation/core/dates.h"
#include "foundation/text/numformat.h"
#include "foundation/text/pstring.h"
#include "schema/schema.h"
#include "platform/locale.h"
#include "support/fail_capture.h"

namespace fieldvalues_test {
namespace {

// Checks the field codecs through tables of cases: a row pairs a field description with raw value
// bytes or a text, and the loop under the table holds compare, scan or print to the row's
// expectation. Values travel as byte buffers prefilled with 0x5A, so a test can tell the bytes a
// call wrote from those it left alone. The fixture sets the locale and the number formatter before
// a test and puts the shared switches back after it, because results depend on those globals. The
// quicksort tests at the end sort through index callbacks, the last of them with the money
// compare.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The length counts even for types of fixed width, since copying and binary scans go by it, so
// every case states it beside the type. Flags and format default to a signed field in its type's
// own number format.
tFieldSchema Field(tType type, uint16_t length, uint16_t flags = 0,
                   uint16_t format = kDefaultFormat) {
  return tFieldSchema(nullptr, type, length, flags, 0, format);
}

// Takes year first although MakeDate wants the day first. The time is added as seconds since
// midnight: 10:20:30 adds 36000 + 1200 + 30 = 37230.
tDate At(int16_t y, int16_t m, int16_t d, int hour = 0, int minute = 0, int second = 0) {
  return MakeDate(d, m, y) + tDate(hour * 3600 + minute * 60 + second);
}

// Turns a C++ string into a length-prefixed one for the length of a call. A temporary P lives
// until the end of the full expression, so its pointer may be passed on but not kept.
struct P {
  explicit P(const std::string& text) { StdToP(text, bytes); }
  operator ConstStringPtr() const { return bytes; }
  Str255 bytes;
};

// A field value's bytes, as a record image holds them.
struct Value {
  // The fill is neither zero nor a value the tests expect, so a refused scan or a copy that stops
  // early shows as 0x5A still in place.
  Value() { std::memset(bytes, 0x5A, sizeof bytes); }
  template <class T>
  static Value Of(T x) {
    // Copies the object's bytes in the host's own order; what lies behind them keeps the fill. T
    // has to be trivially copyable and no larger than the buffer.
    Value v;
    std::memcpy(v.bytes, &x, sizeof x);
    return v;
  }
  // Splits the amount into a signed upper 16 bits and an unsigned lower 32. For -300 that is high
  // -1 and low 4294966996. Amounts must fit 48 bits, or the upper part is cut.
  static Value Money(int64_t hundredths) {
    int48 m{int16_t(hundredths >> 32), uint32_t(hundredths)};
    return Of(m);
  }
  static Value Text(const std::string& text) {
    Value v;
    StdToP(text, v.bytes);
    return v;
  }
  template <class T>
  T As() const {
    // Copied out rather than read through a cast pointer, because the byte array promises no
    // alignment for T.
    T x;
    std::memcpy(&x, bytes, sizeof x);
    return x;
  }
  int64_t Hundredths() const {
    auto m = As<int48>();
    // Multiplies instead of shifting because the high part can be negative. High -1 and low
    // 4294966996 give -4294967296 + 4294966996 = -300, the reverse of Money.
    return int64_t(m.high) * (int64_t(1) << 32) + m.low;
  }
  // Room for the largest field used here, a string of four 256-byte pieces.
  unsigned char bytes[1024];
};

// Gives the user's form, so the result follows the current locale, gFormat and the reading
// switches.
std::string Print(const tFieldSchema& field, const Value& value) {
  Str255 out;
  schm_print(field, out, value.bytes);
  return PToStd(out);
}

std::string PrintSafe(const tFieldSchema& field, const Value& value) {
  Str255 out;
  schm_print_safe(field, out, value.bytes);
  return PToStd(out);
}

class FieldValues : public testing::Test {
 protected:
  void SetUp() override {
    // The locale comes before the formatter, the same order that UseLocale keeps.
    platform::SetLocaleID("en_AU");
    gFormat = new CNumFormatter;
  }

  // Runs after a failed test too, so tests may set a switch or change the locale without restoring
  // it. A switch left on would change how the next test's texts are read.
  void TearDown() override {
    schm_scan_use_c_locale = false;
    schm_scan_use_iso_dates = false;
    GrepModeEnable(false);
    delete gFormat;
    gFormat = nullptr;
    platform::SetLocaleID("");
    // The separators are globals that outlive the deleted formatter, so they are put back one by
    // one.
    gDecimalSeparator = '.';
    StdToP(",", gThousandsSeparator);
    gSeparator = 0;
  }

  // Initialises the existing formatter again after the change, so that gFormat takes up the new
  // locale's separators instead of keeping those from SetUp.
  void UseLocale(const char* id) {
    platform::SetLocaleID(id);
    gFormat->INumFormatter();
  }
};

// --- Compare ---

struct CompareCase {
  const char* what;
  tFieldSchema field;
  Value a, b;
  // Compared exactly, so schm_cmp has to return -1, 0 or 1 and not just a number of the right
  // sign.
  int16_t expected;
};

// Signed and unsigned rows share the same bytes: -1 in a long is 0xFFFFFFFF, below 1 when signed
// and above it when unsigned. The amount of 2^33 hundredths has high part 2 and low part 0, so
// comparing low parts alone would put it below 250. NaN sorts after the numbers and equals itself,
// which gives doubles one consistent order for sorting.
TEST_F(FieldValues, CompareOrdersEachTypeByItsWidthSignAndValue) {
  const CompareCase cases[] = {
      {"long signed", Field(kLong, 4), Value::Of(int32_t(-1)), Value::Of(int32_t(1)), -1},
      {"long unsigned", Field(kLong, 4, kFieldUnsigned), Value::Of(int32_t(-1)),
       Value::Of(int32_t(1)), 1},
      {"long equal", Field(kLong, 4), Value::Of(int32_t(7)), Value::Of(int32_t(7)), 0},
      {"char_long text order", Field(kCharLong, 4), Value::Of(uint32_t(0x41202020)),
       Value::Of(uint32_t(0x42202020)), -1},
      {"short signed", Field(kShort, 2), Value::Of(int16_t(-1)), Value::Of(int16_t(1)), -1},
      {"short unsigned", Field(kShort, 2, kFieldUnsigned), Value::Of(int16_t(-1)),
       Value::Of(int16_t(1)), 1},
      {"char_short", Field(kCharShort, 2), Value::Of(uint16_t(0x424B)),
       Value::Of(uint16_t(0x4220)), 1},
      {"byte signed", Field(kByte, 1), Value::Of(int8_t(-1)), Value::Of(int8_t(1)), -1},
      {"byte unsigned", Field(kByte, 1, kFieldUnsigned), Value::Of(int8_t(-1)),
       Value::Of(int8_t(1)), 1},
      {"char signed", Field(kChar, 1), Value::Of(uint8_t(0x80)), Value::Of(uint8_t(0x01)), -1},
      {"date always unsigned", Field(kDate, 4), Value::Of(uint32_t(0x80000000)),
       Value::Of(uint32_t(1)), 1},
      {"time always unsigned", Field(kTime, 4), Value::Of(uint32_t(5)),
       Value::Of(uint32_t(0xFFFFFFFF)), -1},
      {"money", Field(kDecimal, 6), Value::Money(-300), Value::Money(250), -1},
      {"money beyond 32 bits", Field(kDecimal, 6), Value::Money(int64_t(1) << 33),
       Value::Money(250), 1},
      {"money equal", Field(kDecimal, 6), Value::Money(12345), Value::Money(12345), 0},
      {"double", Field(kDouble, 8), Value::Of(1.5), Value::Of(2.0), -1},
      {"double NaN after a number", Field(kDouble, 8), Value::Of(kNaN), Value::Of(1.0), 1},
      {"double number before NaN", Field(kDouble, 8), Value::Of(1.0), Value::Of(kNaN), -1},
      {"double NaN equal to NaN", Field(kDouble, 8), Value::Of(kNaN), Value::Of(kNaN), 0},
      {"float", Field(kFloat, 4), Value::Of(2.5f), Value::Of(-2.5f), 1},
      {"boolean false before true", Field(kBoolean, 2), Value::Of(uint16_t(0)),
       Value::Of(uint16_t(7)), -1},
      {"boolean any nonzero is true", Field(kBoolean, 2), Value::Of(uint16_t(1)),
       Value::Of(uint16_t(7)), 0},
      {"binary unsigned bytes", Field(kBinary, 2), Value::Of(uint16_t(0x0080)),
       Value::Of(uint16_t(0x007F)), 1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(schm_cmp(c.field, c.a.bytes, c.b.bytes, 256), c.expected) << c.what;
}

struct StringCompareCase {
  const char* a;
  const char* b;
  bool grep;
  int16_t expected;
};

// Case is ignored, and only the second value may hold a pattern, so swapping the arguments can
// change the result. A trailing @ matches any rest even with grep off, while ? is a wildcard only
// with grep on. Without it, "abc" against "a?c" compares b with a plain question mark, which sorts
// lower, hence 1.
TEST_F(FieldValues, StringsCompareAsNamesWithPatternsInTheSecondValue) {
  const tFieldSchema field = Field(kString, 32);
  const StringCompareCase cases[] = {
      {"abc", "ABC", false, 0},   {"abc", "abd", false, -1}, {"abd", "ABC", false, 1},
      {"abcd", "ab@", false, 0},  {"ab", "abc", false, -1},  {"abc", "a?c", false, 1},
      {"abc", "a?c", true, 0},    {"xabcx", "@bc@", true, 0},
  };
  for (const auto& c : cases) {
    // Set for each row, since the mode is global and would otherwise carry over from the row
    // before.
    GrepModeEnable(c.grep);
    EXPECT_EQ(schm_cmp(field, P(c.a), P(c.b), 256), c.expected) << c.a << " / " << c.b;
  }
}

TEST_F(FieldValues, StoredStringLongerThanItsFieldIsReadOnlyWithinTheField) {
  // Exactly the field's four bytes, with a length byte claiming ten.
  std::vector<unsigned char> stored = {10, 'a', 'b', 'c'};
  // The length is cut to the three characters that fit behind the length byte, so this compares
  // "abc" with "ABC". The vector has no spare bytes by design, which lets a memory checker notice
  // a read past the field.
  EXPECT_EQ(schm_cmp(Field(kString, 4), stored.data(), P("ABC"), 256), 0);
}

// A large string of four 256-byte pieces, each as full as 255 bytes allow, or split as
// given.
struct Large {
  // A piece spends its first byte on the length, hence steps of 255 characters. The 522 characters
  // of the test below become pieces of 255, 255 and 12. Text beyond four pieces, 1020 characters,
  // is dropped.
  explicit Large(const std::string& text) {
    std::vector<std::string> pieces;
    for (size_t from = 0; from < text.size() && pieces.size() < 4; from += 255)
      pieces.push_back(text.substr(from, 255));
    Fill(pieces);
  }
  static Large Split(const std::vector<std::string>& pieces) {
    // Starts from an empty text only to get an object; the second Fill clears and writes all four
    // pieces. Pieces given here must not exceed 255 characters.
    Large large("");
    large.Fill(pieces);
    return large;
  }
  void Fill(const std::vector<std::string>& pieces) {
    // Zeroing gives the unused pieces a length of 0, so they read as empty, and makes whole
    // buffers comparable byte for byte.
    std::memset(bytes, 0, sizeof bytes);
    for (size_t k = 0; k < pieces.size() && k < 4; ++k) StdToP(pieces[k], bytes + 256 * k);
  }
  unsigned char bytes[1024];
};

TEST_F(FieldValues, LargeStringsCompareTheirJoinedPiecesAndFindFramedWords) {
  const tFieldSchema field = Field(kString, 1024);
  std::string long3 = std::string(255, 'a') + std::string(255, 'b') + "xx Needle yy";
  // The word lies in the third piece and differs in case, so the search has to go past two full
  // pieces. A framed word that is not there gives 1 in the next check.
  EXPECT_EQ(schm_cmp(field, Large(long3).bytes, P("@nEEDLE@"), 1024), 0);
  EXPECT_EQ(schm_cmp(field, Large(long3).bytes, P("@thread@"), 1024), 1);
  EXPECT_EQ(CompareLargeString(Large(long3).bytes, P("@needle@")), 0);

  // A piece ended short of 255 bytes (at a character boundary) goes on in the next one.
  const std::string head(254, 'a');
  EXPECT_EQ(schm_cmp(field, Large::Split({head, "b needle"}).bytes, P("@needle@"), 1024), 0);
  // The first piece is 252 + 3 = 255 characters and ends in "nee", the second starts with "dle".
  // Searching each piece by itself would miss the word; only the joined text holds it.
  EXPECT_EQ(schm_cmp(field, Large::Split({head.substr(2) + "nee", "dle"}).bytes, P("@needle@"), 1024),
            0);
  // Where the pieces are cut does not count: "ab" + "cd" equals "ABC" + "D". An empty piece in the
  // middle does not end the text either, as the "ab", "", "x" case shows.
  EXPECT_EQ(schm_cmp(field, Large::Split({"ab", "cd"}).bytes, Large::Split({"ABC", "D"}).bytes, 1024), 0);
  EXPECT_EQ(schm_cmp(field, Large::Split({"ab", "cd"}).bytes, Large::Split({"ab", "ce"}).bytes, 1024), -1);
  EXPECT_EQ(schm_cmp(field, Large::Split({"ab", "", "x"}).bytes, Large::Split({"abx"}).bytes, 1024), 0);

  // Full first pieces go on to the second, unless the limit keeps to the first.
  std::string first(255, 'q');
  EXPECT_EQ(schm_cmp(field, Large(first + "abc").bytes, Large(first + "abd").bytes, 1024), -1);
  // With a limit of 256 only the first pieces are compared, and both are 255 times q, so the
  // differing tails go unseen.
  EXPECT_EQ(schm_cmp(field, Large(first + "abc").bytes, Large(first + "abd").bytes, 256), 0);
}

TEST_F(FieldValues, BitwiseAndOnlyForLongAndShort) {
  // 6 and 3 share only the bit worth 2. For the byte below, 3 and 3 would share bits, yet the
  // result is 0: there it stands for a type that is not handled, not for an empty intersection.
  EXPECT_EQ(schm_bitwise_and(Field(kLong, 4), Value::Of(int32_t(6)).bytes,
                             Value::Of(int32_t(3)).bytes),
            2);
  EXPECT_EQ(schm_bitwise_and(Field(kShort, 2), Value::Of(int16_t(-1)).bytes,
                             Value::Of(int16_t(0x0100)).bytes),
            0x0100);
  EXPECT_EQ(schm_bitwise_and(Field(kByte, 1), Value::Of(int8_t(3)).bytes,
                             Value::Of(int8_t(3)).bytes),
            0);
}

// --- Copy ---

TEST_F(FieldValues, CopyCutsStringsToTheSmallerOfFieldAndLimit) {
  Value dest;
  // The limit counts the length byte, so 4 leaves three characters. In the next copy the field
  // length of 6 is the smaller bound and leaves five.
  schm_copy(Field(kString, 32), P("abcdefgh"), dest.bytes, 4);
  EXPECT_EQ(PToStd(dest.bytes), "abc");
  schm_copy(Field(kString, 6), P("abcdefgh"), dest.bytes, 256);
  EXPECT_EQ(PToStd(dest.bytes), "abcde");
  // Never inside a UTF-8 character.
  schm_copy(Field(kString, 6), P("abcd\xC3\xA9"), dest.bytes, 256);
  // The source has six bytes and five would fit, but the fifth is the first half of a two-byte
  // character, so the cut moves back to four.
  EXPECT_EQ(PToStd(dest.bytes), "abcd");

  Large source(std::string(255, 'a') + "tail");
  Value whole;
  schm_copy(Field(kString, 1024), source.bytes, whole.bytes, 1024);
  EXPECT_EQ(std::memcmp(whole.bytes, source.bytes, 1024), 0);
  Value firstPiece;
  schm_copy(Field(kString, 1024), source.bytes, firstPiece.bytes, 256);
  EXPECT_EQ(PToStd(firstPiece.bytes), std::string(255, 'a'));
  // The byte after the first piece still has the fill, so a limit of 256 copies one piece and does
  // not clear the others.
  EXPECT_EQ(firstPiece.bytes[256], 0x5A);
}

TEST_F(FieldValues, CopyTakesOtherValuesByTheFieldLength) {
  Value dest;
  Value money = Value::Money(-123456);
  // The limit of 2 does not shorten a number: all six bytes arrive, and the fill in byte 6 shows
  // that copying ends at the field length.
  schm_copy(Field(kDecimal, 6), money.bytes, dest.bytes, 2);
  EXPECT_EQ(dest.Hundredths(), -123456);
  EXPECT_EQ(dest.bytes[6], 0x5A);
}

// --- The user's form ---

struct ScanCase {
  tFieldSchema field;
  const char* text;
  // What schm_scan returns. False does not mean that nothing was stored: "ABCDE" in a
  // four-character field is refused but leaves ABCD.
  bool ok;
  std::optional<int64_t> stored;  // an integer type's value as the field reads it
  const char* printed;            // the user's form of what was stored
};

// Widens to 64 bits so that one table column can hold both -2147483648 and 4294967295.
int64_t StoredInteger(const tFieldSchema& field, const Value& v) {
  bool u = field.flags & kFieldUnsigned;
  switch (field.type) {
    case kLong:
      // Without the cast both arms would meet as uint32_t, and a stored -42 would come out as
      // 4294967254.
      return u ? int64_t(v.As<uint32_t>()) : v.As<int32_t>();
    case kCharLong:
      return v.As<uint32_t>();
    case kShort:
      return u ? int64_t(v.As<uint16_t>()) : v.As<int16_t>();
    case kCharShort:
    case kBoolean:
      return v.As<uint16_t>();
    case kByte:
      return u ? int64_t(v.As<uint8_t>()) : v.As<int8_t>();
    default:
      // Reached by the one-byte character type; string rows give no stored value and so never get
      // here.
      return v.As<uint8_t>();
  }
}

void ExpectScans(const std::vector<ScanCase>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(FieldTypeName(c.field.type)) + " '" + c.text + "'");
    // Starts from zeros in the first four bytes, the widest integer in the tables. Rows that
    // expect 0 therefore do not prove that the scan wrote it.
    Value v = Value::Of(uint32_t(0));
    EXPECT_EQ(schm_scan(c.field, P(c.text), v.bytes), c.ok);
    if (c.stored) {
      EXPECT_EQ(StoredInteger(c.field, v), *c.stored);
    }
    // Printed for refused rows as well, which pins down what a partly read text leaves behind.
    EXPECT_EQ(Print(c.field, v), c.printed);
  }
}

// A long stops at the decimal separator, so "1,234.56" is 1234, whereas a short or byte skips it
// and reads "1.5" as 15. Empty text and text without digits succeed as 0. In a short, 'AB' in
// quotes is a character constant: 0x41 * 256 + 0x42 = 16706.
TEST_F(FieldValues, IntegersReadTheirDigitsAndPrintInFormatZero) {
  const tFieldSchema unsignedLong = Field(kLong, 4, kFieldUnsigned);
  ExpectScans({
      {Field(kLong, 4), "1,234.56", true, 1234, "1,234"},
      {Field(kLong, 4), "-42", true, -42, "-42"},
      {Field(kLong, 4), "", true, 0, "0"},
      {Field(kLong, 4), "no digits", true, 0, "0"},
      {Field(kLong, 4), "$ 12 345", true, 12345, "12,345"},
      {Field(kLong, 4), "2147483647", true, 2147483647, "2,147,483,647"},
      {Field(kLong, 4), "-2147483648", true, -2147483648LL, "-2,147,483,648"},
      {unsignedLong, "4294967295", true, 4294967295LL, "4,294,967,295"},
      {Field(kShort, 2), "'AB'", true, 16706, "16,706"},
      {Field(kShort, 2), "1,234", true, 1234, "1,234"},
      {Field(kShort, 2), "-32768", true, -32768, "-32,768"},
      {Field(kShort, 2, kFieldUnsigned), "40000", true, 40000, "40,000"},
      {Field(kByte, 1), "-128", true, -128, "-128"},
      {Field(kByte, 1), "1.5", true, 15, "15"},  // a short or byte has no decimal stop
      {Field(kByte, 1, kFieldUnsigned), "255", true, 255, "255"},
  });
}

struct RefusedCase {
  tFieldSchema field;
  const char* text;
};

// A number that does not fit is refused rather than wrapped; the value stays as it was.
TEST_F(FieldValues, IntegerThatDoesNotFitTheFieldIsRefusedAndLeftAlone) {
  // Most rows sit just outside a range. "1,234.56" is too large for a short because both
  // separators are skipped, and 'AB' is 16706, far over a byte's 127. The long row of nines
  // exceeds 64 bits too, so the reader has to notice overflow while it gathers digits, not only at
  // the end.
  const RefusedCase cases[] = {
      {Field(kLong, 4), "2147483648"},
      {Field(kLong, 4), "-2147483649"},
      {Field(kLong, 4), "12345678901"},
      {Field(kLong, 4), "99999999999999999999999999999"},
      {Field(kLong, 4, kFieldUnsigned), "4294967296"},
      {Field(kLong, 4, kFieldUnsigned), "-1"},
      {Field(kShort, 2), "70000"},
      {Field(kShort, 2), "1,234.56"},  // 123456
      {Field(kShort, 2), "32768"},
      {Field(kShort, 2, kFieldUnsigned), "65536"},
      {Field(kByte, 1), "128"},
      {Field(kByte, 1), "300"},
      {Field(kByte, 1), "'AB'"},
      {Field(kByte, 1, kFieldUnsigned), "256"},
  };
  for (const auto& c : cases) {
    Value v;
    EXPECT_FALSE(schm_scan(c.field, P(c.text), v.bytes)) << c.text;
    // Uses the same value on purpose: the first refusal must have left it alone, and the safe
    // reader must refuse the text as well.
    EXPECT_FALSE(schm_scan_safe(c.field, P(c.text), v.bytes)) << c.text;
    EXPECT_EQ(v.bytes[0], 0x5A) << c.text;
  }
}

// Characters are packed with the first one highest and blanks filling the rest: "B" gives 0x42 and
// 0x20, so 0x4220. Text that is too long returns false but keeps the characters that fit. Only
// trailing blanks vanish in print; the one inside "A C" stays.
TEST_F(FieldValues, PackedCharactersReadBlankPaddedAndPrintWithoutTrailingBlanks) {
  ExpectScans({
      {Field(kCharShort, 2), "BK", true, 0x424B, "BK"},
      {Field(kCharShort, 2), "B", true, 0x4220, "B"},
      {Field(kCharShort, 2), "", true, 0x2020, ""},
      {Field(kCharShort, 2), "'AB'", false, 0x2741, "'A"},  // only a short reads constants
      {Field(kCharLong, 4), "ABCD", true, 0x41424344, "ABCD"},
      {Field(kCharLong, 4), "A C", true, 0x41204320, "A C"},
      {Field(kCharLong, 4), "ABCDE", false, 0x41424344, "ABCD"},
  });
  // A value never written holds zeros, which print as nothing too.
  EXPECT_EQ(Print(Field(kCharLong, 4), Value::Of(uint32_t(0))), "");
  EXPECT_EQ(Print(Field(kCharShort, 2), Value::Of(uint16_t(0x4100))), "A");
}

// The test is on the text, not its numeric value: "0" alone is false, while "00" is true.
TEST_F(FieldValues, BooleansAreFalseOnlyForEmptyZeroAndWordsStartingFOrN) {
  ExpectScans({
      {Field(kBoolean, 2), "no", true, 0, "False"},
      {Field(kBoolean, 2), "False", true, 0, "False"},
      {Field(kBoolean, 2), "f", true, 0, "False"},
      {Field(kBoolean, 2), "0", true, 0, "False"},
      {Field(kBoolean, 2), "", true, 0, "False"},
      {Field(kBoolean, 2), "yes", true, 1, "True"},
      {Field(kBoolean, 2), "T", true, 1, "True"},
      {Field(kBoolean, 2), "1", true, 1, "True"},
      {Field(kBoolean, 2), "00", true, 1, "True"},
  });
  EXPECT_EQ(Print(Field(kBoolean, 2), Value::Of(uint16_t(9))), "True");
}

TEST_F(FieldValues, TextTypesReadAndPrintWithinTheField) {
  ExpectScans({
      {Field(kChar, 1), "xyz", true, 'x', "x"},
      {Field(kString, 6), "abcdefgh", true, std::nullopt, "abcde"},
      {Field(kString, 6), "abcd\xC3\xA9", true, std::nullopt, "abcd"},
      {Field(kString, 32), "", true, std::nullopt, ""},
  });
  // Begins at 1, so the 0 expected below can only come from the scan of the empty text.
  Value empty = Value::Of(uint8_t(1));
  EXPECT_TRUE(schm_scan(Field(kChar, 1), P(""), empty.bytes));
  EXPECT_EQ(empty.bytes[0], 0);

  // A large string is read into its first piece only: the record reader scans it piece by
  // piece into the same field description.
  Value large;
  EXPECT_TRUE(schm_scan(Field(kString, 1024), P("first piece"), large.bytes));
  EXPECT_EQ(PToStd(large.bytes), "first piece");
  EXPECT_EQ(large.bytes[256], 0x5A);
  EXPECT_EQ(Print(Field(kString, 1024), large), "first piece");
}

// The first character of the prefix is not checked, so "?x" passes, while "AB" fails for want of
// the x. Pairs beyond the field are ignored and still succeed. An odd digit or a non-hex pair
// returns false after the good pairs before it have been stored.
TEST_F(FieldValues, BinaryReadsHexPairsAndKeepsWhatItReadBeforeAFault) {
  const tFieldSchema field = Field(kBinary, 3);
  struct Case {
    const char* text;
    bool ok;
    std::vector<unsigned char> bytes;
  };
  const Case cases[] = {
      {"0x0A1bFF", true, {0x0A, 0x1B, 0xFF}},
      {"0x0A1bFF99", true, {0x0A, 0x1B, 0xFF}},
      {"?x0a0b0c", true, {0x0A, 0x0B, 0x0C}},
      {"0x0A1", false, {0x0A, 0x5A, 0x5A}},
      {"0x0AZZ00", false, {0x0A, 0x5A, 0x5A}},
      {"AB0A1BFF", false, {0x5A, 0x5A, 0x5A}},
      {"", false, {0x5A, 0x5A, 0x5A}},
  };
  for (const auto& c : cases) {
    Value v;
    EXPECT_EQ(schm_scan(field, P(c.text), v.bytes), c.ok) << c.text;
    EXPECT_EQ(std::vector<unsigned char>(v.bytes, v.bytes + 3), c.bytes) << c.text;
  }
  // The literal looks reversed because a little-endian host lays it out as 0A 1B FF 00, and the
  // field takes the first three bytes.
  EXPECT_EQ(Print(field, Value::Of(uint32_t(0x00FF1B0A))), "0x0A1BFF");
}

TEST_F(FieldValues, MoneyAndRealsFollowTheUsersNumberFormat) {
  const tFieldSchema money = Field(kDecimal, 6);
  const tFieldSchema real = Field(kDouble, 8);
  Value v;
  EXPECT_TRUE(schm_scan(money, P("1,234.56"), v.bytes));
  EXPECT_EQ(v.Hundredths(), 123456);
  EXPECT_EQ(Print(money, v), "1,234.56");
  EXPECT_TRUE(schm_scan(money, P("-3"), v.bytes));
  EXPECT_EQ(v.Hundredths(), -300);
  EXPECT_EQ(Print(money, v), "-3.00");
  // The field's own number format wins over the type's.
  EXPECT_EQ(Print(Field(kDecimal, 6, 0, 13), Value::Money(123456)), "1,234.5600");

  EXPECT_TRUE(schm_scan(real, P("2.5"), v.bytes));
  EXPECT_EQ(v.As<double>(), 2.5);
  EXPECT_EQ(Print(real, v), "2.5");
  EXPECT_TRUE(schm_scan(Field(kFloat, 4), P("0.25"), v.bytes));
  EXPECT_EQ(v.As<float>(), 0.25f);
  EXPECT_EQ(Print(Field(kFloat, 4), v), "0.25");

  UseLocale("de_DE");
  EXPECT_TRUE(schm_scan(money, P("1.234,56"), v.bytes));
  EXPECT_EQ(v.Hundredths(), 123456);
  EXPECT_EQ(Print(money, v), "1.234,56");
  Value n;
  // In this locale the point groups digits and the comma is the decimal separator, so a long now
  // skips the point and stops at the comma: 1234.
  EXPECT_TRUE(schm_scan(Field(kLong, 4), P("1.234,56"), n.bytes));
  EXPECT_EQ(n.As<int32_t>(), 1234);
}

TEST_F(FieldValues, DatesAndTimesInTheUsersForm) {
  const tFieldSchema date = Field(kDate, 4);
  const tFieldSchema time = Field(kTime, 4);
  Value v;
  EXPECT_TRUE(schm_scan(date, P("15/3/2020"), v.bytes));
  EXPECT_EQ(v.As<tDate>(), At(2020, 3, 15));
  Str255 form0;
  // The expected text comes from the formatter's form 0 itself, which ties the field's print to
  // that form without spelling it out here.
  gFormat->FmtDtoP(0, At(2020, 3, 15), form0);
  EXPECT_EQ(Print(date, v), PToStd(form0));
  EXPECT_EQ(Print(date, Value::Of(tDate(0))), "");

  EXPECT_TRUE(schm_scan(time, P("15/3/2020 10:20:30 A"), v.bytes));
  EXPECT_EQ(v.As<tDate>(), At(2020, 3, 15, 10, 20, 30));
  // A time stamp shows its safe form, which reads back.
  EXPECT_EQ(Print(time, v), "20200315102030");
  Value back;
  // Fourteen digits are read back as a time stamp although the ISO switch is off.
  EXPECT_TRUE(schm_scan(time, P(Print(time, v)), back.bytes));
  EXPECT_EQ(back.As<tDate>(), v.As<tDate>());

  Str255 out;
  print_time(out, At(2020, 3, 15, 10, 20, 30));
  // The blank before "am" is a narrow no-break space, so an ordinary space would not match.
  EXPECT_EQ(PToStd(out), "15/3/20, 10:20:30\u202Fam");
}

TEST_F(FieldValues, IsoDateSwitchReadsAndPrintsDigitDates) {
  const tFieldSchema date = Field(kDate, 4);
  schm_scan_use_iso_dates = true;
  Value v;
  EXPECT_TRUE(schm_scan(date, P("20200315"), v.bytes));
  EXPECT_EQ(v.As<tDate>(), At(2020, 3, 15));
  EXPECT_EQ(Print(date, v), "20200315");
  EXPECT_TRUE(schm_scan(date, P("20200315102030"), v.bytes));
  EXPECT_EQ(v.As<tDate>(), At(2020, 3, 15, 10, 20, 30));
  // The time digits appear only when the time is not midnight; the plain date above printed just
  // eight digits.
  EXPECT_EQ(Print(date, v), "20200315102030");
  // Not in the user's form while the switch is on.
  EXPECT_TRUE(schm_scan(date, P("15/3/2020"), v.bytes));
  // The scan reports success yet stores 0, no date, over the earlier value. A caller cannot tell
  // from the return value that the text was not understood.
  EXPECT_EQ(v.As<tDate>(), 0u);
}

TEST_F(FieldValues, CLocaleSwitchReadsMoneyAndRealsWithAPoint) {
  UseLocale("de_DE");
  schm_scan_use_c_locale = true;
  Value v;
  // This is 123456.5 hundredths, exactly between two amounts, and the even one is kept. The
  // leading blanks are skipped.
  EXPECT_TRUE(schm_scan(Field(kDecimal, 6), P("  1234.565"), v.bytes));
  EXPECT_EQ(v.Hundredths(), 123456);  // ties to even
  EXPECT_TRUE(schm_scan(Field(kDecimal, 6), P("-2.5e2"), v.bytes));
  EXPECT_EQ(v.Hundredths(), -25000);
  EXPECT_TRUE(schm_scan(Field(kDecimal, 6), P("1,5"), v.bytes));
  // The comma ends the number under this switch, so "1,5" is 1.00 and the rest is ignored without
  // an error.
  EXPECT_EQ(v.Hundredths(), 100);
  EXPECT_TRUE(schm_scan(Field(kDouble, 8), P("2.75"), v.bytes));
  EXPECT_EQ(v.As<double>(), 2.75);
  EXPECT_TRUE(schm_scan(Field(kFloat, 4), P("1e300"), v.bytes));
  // A value too large for a float becomes infinity and is accepted, unlike an integer that does
  // not fit its field.
  EXPECT_EQ(v.As<float>(), std::numeric_limits<float>::infinity());
}

TEST_F(FieldValues, UnsignedIntegersPrintUnsignedInEitherForm) {
  EXPECT_EQ(Print(Field(kLong, 4, kFieldUnsigned), Value::Of(uint32_t(3000000000u))),
            "3,000,000,000");
  // The same four bytes as above, read as signed: 3000000000 - 4294967296 = -1294967296.
  EXPECT_EQ(Print(Field(kLong, 4), Value::Of(uint32_t(3000000000u))), "-1,294,967,296");
  EXPECT_EQ(PrintSafe(Field(kLong, 4, kFieldUnsigned), Value::Of(uint32_t(3000000000u))),
            "3000000000");
}

// --- The safe form ---

struct SafeCase {
  const char* what;
  tFieldSchema field;
  Value value;
  const char* safe;
};

// Prints a value, compares the text, then scans that text into a fresh buffer and compares bytes,
// so a double has to survive to its last bit. A date of 0 is written as 19040101 here, where the
// user's form prints nothing, so that it can be read back.
TEST_F(FieldValues, SafeFormOfEveryTypeReadsBackToTheSameValue) {
  const SafeCase cases[] = {
      {"long", Field(kLong, 4), Value::Of(int32_t(-5)), "-5"},
      {"long unsigned", Field(kLong, 4, kFieldUnsigned), Value::Of(uint32_t(4294967295u)),
       "4294967295"},
      {"short", Field(kShort, 2), Value::Of(int16_t(-1)), "-1"},
      {"short unsigned", Field(kShort, 2, kFieldUnsigned), Value::Of(uint16_t(65535)), "65535"},
      {"byte", Field(kByte, 1), Value::Of(int8_t(-1)), "-1"},
      {"byte unsigned", Field(kByte, 1, kFieldUnsigned), Value::Of(uint8_t(255)), "255"},
      {"date at midnight", Field(kDate, 4), Value::Of(At(2020, 3, 15)), "20200315"},
      {"time with seconds", Field(kTime, 4), Value::Of(At(2020, 3, 15, 0, 0, 7)),
       "20200315000007"},
      {"no date", Field(kDate, 4), Value::Of(tDate(0)), "19040101"},
      {"money", Field(kDecimal, 6), Value::Money(-300), "-3.00"},
      {"money large", Field(kDecimal, 6), Value::Money(123456789012LL), "1234567890.12"},
      {"double with decimals", Field(kDouble, 8), Value::Of(2.5), "2.5"},
      {"double whole", Field(kDouble, 8), Value::Of(3.0), "3"},
      {"double not exact in binary", Field(kDouble, 8), Value::Of(0.3), "0.3"},
      {"double negative", Field(kDouble, 8), Value::Of(-1234.0625), "-1234.0625"},
      {"double zero", Field(kDouble, 8), Value::Of(0.0), "0"},
      {"double large", Field(kDouble, 8), Value::Of(1e25), "1e+25"},
      {"double infinite", Field(kDouble, 8), Value::Of(-kInf), "-inf"},
      {"float", Field(kFloat, 4), Value::Of(0.25f), "0.25"},
      {"boolean", Field(kBoolean, 2), Value::Of(uint16_t(1)), "True"},
      {"char_short", Field(kCharShort, 2), Value::Of(uint16_t(0x424B)), "BK"},
      {"string", Field(kString, 32), Value::Text("Smith & Co"), "Smith & Co"},
      {"binary", Field(kBinary, 2), Value::Of(uint16_t(0xA00F)), "0x0FA0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(PrintSafe(c.field, c.value), c.safe);
    Value back;
    EXPECT_TRUE(schm_scan_safe(c.field, P(c.safe), back.bytes));
    // A string is compared by its length byte and characters only, since what follows them in the
    // field has no meaning. Other types are compared over the whole field.
    size_t n = c.field.type == kString ? size_t(c.value.bytes[0]) + 1 : c.field.length;
    EXPECT_EQ(std::memcmp(back.bytes, c.value.bytes, n), 0);
  }
}

TEST_F(FieldValues, SafeFormDoesNotFollowTheLocale) {
  UseLocale("de_DE");
  EXPECT_EQ(PrintSafe(Field(kDecimal, 6), Value::Money(123456)), "1234.56");
  EXPECT_EQ(PrintSafe(Field(kDouble, 8), Value::Of(2.5)), "2.5");
  EXPECT_EQ(PrintSafe(Field(kLong, 4), Value::Of(int32_t(1234567))), "1234567");
  Value v;
  EXPECT_TRUE(schm_scan_safe(Field(kDecimal, 6), P("1234.56"), v.bytes));
  EXPECT_EQ(v.Hundredths(), 123456);
  EXPECT_TRUE(schm_scan_safe(Field(kDouble, 8), P("-0.125"), v.bytes));
  EXPECT_EQ(v.As<double>(), -0.125);
}

TEST_F(FieldValues, SafeNumericTextOf62BytesIsAnInternalFailure) {
  Value v;
  std::string padded = std::string(60, '0') + "5";  // 61 bytes: read whole
  EXPECT_TRUE(schm_scan_safe(Field(kLong, 4), P(padded), v.bytes));
  EXPECT_EQ(v.As<int32_t>(), 5);
  // Text that is too long raises FailCalled instead of returning false, which sets it apart from a
  // number that merely does not fit.
  for (tType type : {kLong, kShort, kByte, kDecimal, kDouble, kFloat})
    EXPECT_THROW(schm_scan_safe(Field(type, 8), P(std::string(62, '1')), v.bytes),
                 qs_test::FailCalled)
        << FieldTypeName(type);
  // Text fields have no such limit.
  EXPECT_TRUE(schm_scan_safe(Field(kString, 256), P(std::string(200, '1')), v.bytes));
}

struct DecimalCase {
  const char* text;
  double value;
};

// Stray characters are passed over: "$12.50 CR" is 12.5, and the second point in "1.2.3" is
// dropped, giving 1.23. Text without any digits reads as 0 and still succeeds.
TEST_F(FieldValues, SafeNumberReaderSkipsStrayCharactersAndHandsExponentsOn) {
  const DecimalCase cases[] = {
      {"-12.50", -12.5},  {"inf", kInf},    {"-inf", -kInf},        {"1.5e3", 1500},
      {"2e-3", 0.002},    {"", 0},          {"abc", 0},             {"1,234.5", 1234.5},
      {"0.3", 0.3},       {"12.5 ", 12.5},  {"$12.50 CR", 12.5},    {".5", 0.5},
      {"7.", 7},          {"1e999", kInf},  {"1.2.3", 1.23},        {"-0.1", -0.1},
  };
  for (const auto& c : cases) {
    // Starts at a value no case expects, so the rows that give 0 prove that the reader wrote its
    // result.
    double x = -99;
    EXPECT_TRUE(scan_decimal_force_safe(P(c.text), x));
    EXPECT_EQ(x, c.value) << c.text;
  }
}

// Plain texts short and long, near the limits of exact reading, round once, as the C
// library's correctly rounded conversion does.
TEST_F(FieldValues, SafeNumberReaderRoundsPlainTextsOnce) {
  // The fixed seed makes a failing text come up again on the next run.
  std::mt19937 random(7);
  for (int i = 0; i < 20000; ++i) {
    std::string text = random() % 2 ? "-" : "";
    int length = int(1 + random() % 19);
    // A point at 0 or at the full length is never written, so such texts are whole numbers, and
    // every text begins with a digit. Up to 19 digits go beyond the 53 bits a double holds
    // exactly, where gathering digits in a double and then dividing would round twice.
    int point = int(random() % (length + 1));
    for (int d = 0; d < length; ++d) {
      if (d == point && d > 0) text += '.';
      text += char('0' + random() % 10);
    }
    double expected = 0;
    std::from_chars(text.data(), text.data() + text.size(), expected);
    double x = -99;
    EXPECT_TRUE(scan_decimal_force_safe(P(text.c_str()), x));
    EXPECT_EQ(x, expected) << text;
  }
}

// --- Hexadecimal and failures ---

TEST_F(FieldValues, HexTextHasRoomForAtMost126Bytes) {
  unsigned char bytes[127];
  // Each byte equals its index, so the last pair printed for 126 bytes must be 7D, which is 125.
  for (int i = 0; i < 127; ++i) bytes[i] = uint8_t(i);
  Str255 out;
  print_hex(out, 0, bytes);
  EXPECT_EQ(PToStd(out), "0x");
  print_hex(out, 126, bytes);
  // Two characters of prefix and 126 pairs make 2 + 252 = 254, within the 255 a length byte can
  // state. One more byte would need 256.
  EXPECT_EQ(out[0], 254);
  EXPECT_EQ(PToStd(out).substr(0, 10), "0x00010203");
  EXPECT_EQ(PToStd(out).substr(250), "7C7D");
  EXPECT_THROW(print_hex(out, 127, bytes), qs_test::FailCalled);
  EXPECT_THROW(print_hex(out, -1, bytes), qs_test::FailCalled);
  Value v;
  EXPECT_THROW(schm_print(Field(kBinary, 200), out, v.bytes), qs_test::FailCalled);
}

TEST_F(FieldValues, UnknownTypeIsAnInternalFailure) {
  // A type number the codecs do not know. Both directions, both text forms and the compare must
  // raise the failure rather than return a result.
  const tFieldSchema field = Field(tType(15), 4);
  Value v;
  Str255 out;
  EXPECT_THROW(schm_cmp(field, v.bytes, v.bytes, 256), qs_test::FailCalled);
  EXPECT_THROW(schm_scan(field, P("1"), v.bytes), qs_test::FailCalled);
  EXPECT_THROW(schm_scan_safe(field, P("1"), v.bytes), qs_test::FailCalled);
  EXPECT_THROW(schm_print(field, out, v.bytes), qs_test::FailCalled);
  EXPECT_THROW(schm_print_safe(field, out, v.bytes), qs_test::FailCalled);
}

// --- quicksort ---

// Sorts the values with quicksort and a compare that returns their difference, which
// for far-apart values does not fit 16 bits.
std::vector<int32_t> QuickSorted(std::vector<int32_t> values) {
  quicksort(
      int32_t(values.size()),
      [&](int32_t i, int32_t j) {
        // Subtracts in 64 bits because two far-apart values can differ by more than an int32_t
        // holds, and wrapping would flip the sign. Clamping shortens the distance but keeps the
        // sign, which is what decides the order.
        return int(std::clamp<int64_t>(int64_t(values[size_t(i)]) - values[size_t(j)], INT32_MIN,
                                       INT32_MAX));
      },
      [&](int32_t i, int32_t j) { std::swap(values[size_t(i)], values[size_t(j)]); });
  return values;
}

TEST(QuickSort, AgreesWithStdSortOnRandomData) {
  std::mt19937 random(20260720);
  for (size_t count : {2, 3, 5, 16, 100, 1000, 5000}) {
    // A range of 3 leaves seven distinct values and so plenty of duplicates; the largest range
    // produces differences that need the clamp.
    for (int range : {3, 100000, INT32_MAX}) {
      std::uniform_int_distribution<int32_t> pick(-range, range);
      std::vector<int32_t> values(count);
      for (auto& x : values) x = pick(random);
      std::vector<int32_t> expected = values;
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(QuickSorted(values), expected) << count << " values within " << range;
    }
  }
}

TEST(QuickSort, OrderedReversedAndEqualInputsSortWithoutDeepRecursion) {
  const int n = 3000;
  std::vector<int32_t> ascending(n), descending(n), equal(n, 7), organ(n);
  for (int i = 0; i < n; ++i) {
    ascending[size_t(i)] = i;
    descending[size_t(i)] = n - i;
    // Rises to 1500 in the middle and falls back to 1. Like the sorted and constant inputs, this
    // shape can split badly around a simply chosen pivot.
    organ[size_t(i)] = std::min(i, n - i);
  }
  for (auto* values : {&ascending, &descending, &equal, &organ}) {
    std::vector<int32_t> expected = *values;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(QuickSorted(*values), expected);
  }
}

TEST(QuickSort, NoCallbackForFewerThanTwoItems) {
  int calls = 0;
  auto compare = [&](int32_t, int32_t) { return ++calls, 0; };
  auto swap = [&](int32_t, int32_t) { ++calls; };
  // A negative count is taken as nothing to do and succeeds, just as 0 and 1 do.
  for (int32_t n : {0, 1, -5}) EXPECT_TRUE(quicksort(n, compare, swap));
  EXPECT_EQ(calls, 0);
}

TEST_F(FieldValues, QuickSortWithTheFieldCompareOrdersLikeStdSort) {
  const tFieldSchema money = Field(kDecimal, 6);
  std::mt19937 random(7);
  std::uniform_int_distribution<int64_t> pick(-(int64_t(1) << 40), int64_t(1) << 40);
  std::vector<Value> values;
  // The remainder keeps amounts between -999 and 999 hundredths, so signs mix and some amounts are
  // likely to repeat.
  for (int i = 0; i < 300; ++i) values.push_back(Value::Money(pick(random) % 1000));
  auto less = [&](const Value& a, const Value& b) {
    // Only a result below 0 counts as less, so equal amounts are not less than each other, as
    // std::sort requires.
    return schm_cmp(money, a.bytes, b.bytes, 256) < 0;
  };
  std::vector<Value> expected = values;
  std::sort(expected.begin(), expected.end(), less);
  quicksort(
      int32_t(values.size()),
      [&](int32_t i, int32_t j) {
        return int(schm_cmp(money, values[size_t(i)].bytes, values[size_t(j)].bytes, 256));
      },
      [&](int32_t i, int32_t j) { std::swap(values[size_t(i)], values[size_t(j)]); });
  for (size_t i = 0; i < values.size(); ++i)
    EXPECT_EQ(values[i].Hundredths(), expected[i].Hundredths()) << i;
}

}  // namespace

}  // namespace fieldvalues_test
