// The text built-ins through the expression language: cutting and measuring by character
// and by byte, case, padding, searching, replacing, trimming, conversions, encodings,
// amounts in words, Val, the argument-count and error rules, and the two text helpers.
#include "parser/intrinsics/textfns.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "foundation/core/country.h"
#include "foundation/core/log.h"
#include "foundation/text/numformat.h"
#include "parser/expression_support.h"
#include "parser/intrinsics/registry.h"
#include "parser/parser.h"

namespace textfns_test {
namespace {

using qs_test::Error;
using qs_test::Number;
using qs_test::Outcome;
using qs_test::Text;

using qs_test::AddVariable;
using qs_test::OwnedValue;
using qs_test::TextValue;

// The result of an expression: its number or text, or the error it raised.


// A test-only function whose result is an error value (8, "Divide by zero"), as a
// failed sub-expression hands it to the function that takes it.
void FnBroken(CParser*, tParamList*, tValue* result) {
  // The result may already hold a value, so it is released before the error overwrites it.
  KillOperand(result);
  MakeErrorValue(result, 8);
}

// Val, the number conversions and the amounts in words depend on globals, so the fixture pins the
// locale, clears the unsafe-function flag and restores the country after each test. Eval runs an
// expression in the scope and reads back its number, text or error.
class TextFunctionsTest : public testing::Test {
 protected:
  void SetUp() override {
    gSuppressUnsafeFuncs = false;
    InsertIntrinsics(scope.root);
    qs_test::AddFunction(scope.root, "Broken", FnBroken);
  }
  void TearDown() override {
    gSuppressUnsafeFuncs = false;
    gCountryCode = savedCountry;
  }

  Outcome Eval(const std::string& text) {
    OwnedValue result;
    bool ok = scope.parser->Parse(text.c_str(), result.get(), scope.table);
    return qs_test::ReadOutcome(*scope.parser, result.get(), ok);
  }

  // Grouping commas and the decimal point follow the locale, so "1,234.5" reads as 1234.5 only
  // under a known one.
  qs_test::PinnedLocale locale{"en_US"};
  qs_test::ParserScope scope;
  // Read while the fixture is being constructed, which is before the test body can change the
  // country. TearDown puts it back even after a failed assertion.
  tCountryLocalisation savedCountry = gCountryCode;
};

struct Case {
  const char* expression;
  Outcome expected;
};

// The argument is variadic because the preprocessor splits the braced cases at their commas, and
// __VA_ARGS__ joins them again. It calls Eval, so it works only inside this fixture's tests, and a
// failing case does not stop the rest.
#define EXPECT_CASES(...)                                                        \
  for (const Case& c : std::initializer_list<Case>{__VA_ARGS__}) {               \
    EXPECT_EQ(Eval(c.expression), c.expected) << c.expression;                   \
  }

// "é" is two bytes, "€" three and "😀" four.
TEST_F(TextFunctionsTest, CuttingCountsCharactersUnlessAskedForBytes) {
  // A count of 2.5 rounds to 3. Positions in Mid start at 1, so a start of 0 gives nothing. The
  // byte flag is the third argument of Left but the fourth of Mid and Right, so Right("xé", 1, 1)
  // still returns a whole character. Counting bytes may cut a character in half, as "\xC3" and
  // "\xA9" show.
  EXPECT_CASES(
      {"Left(\"abc\", -2)", Text("")}, {"Left(\"abc\", 2.5)", Text("abc")},
      {"Left(\"abc\", 2)", Text("ab")}, {"Left(\"abc\", 99)", Text("abc")},
      {"Left(\"é€😀x\", 3)", Text("é€😀")}, {"Left(\"é€😀x\", 1, 1)", Text("\xC3")},
      {"Left(\"é€😀x\", 2, 1)", Text("é")},
      {"Mid(\"hello\", 2, 3)", Text("ell")}, {"Mid(\"hello\", 0, 3)", Text("")},
      {"Mid(\"hello\", 2, 0)", Text("")}, {"Mid(\"hello\", 2, -10)", Text("")},
      {"Mid(\"hello\", 9, 2)", Text("")}, {"Mid(\"hello\", 4, 10)", Text("lo")},
      {"Mid(\"aé€😀b\", 2, 3)", Text("é€😀")}, {"Mid(\"aé€😀b\", 2, 2, 1)", Text("é")},
      {"Right(\"hello\", 0)", Text("")}, {"Right(\"hello\", 2)", Text("lo")},
      {"Right(\"hello\", 99)", Text("hello")}, {"Right(\"hello\", -1)", Text("")},
      {"Right(\"xé\", 1)", Text("é")}, {"Right(\"xé\", 1, 1)", Text("é")},
      {"Right(\"xé\", 2, 0, 1)", Text("é")}, {"Right(\"xé\", 1, 0, 1)", Text("\xA9")});
}

TEST_F(TextFunctionsTest, LengthsCountCharactersOrBytes) {
  // A number is measured as its text, so 12.5 has length 4. An error argument is handed on instead
  // of being measured.
  EXPECT_CASES({"Length(\"é\")", Number(1)}, {"Length(\"é\", 1)", Number(2)},
               {"ByteLength(\"é\")", Number(2)}, {"Length(\"\")", Number(0)},
               {"Length(\"a😀b\")", Number(3)}, {"Length(12.5)", Number(4)},
               {"Length(Broken())", Error(8)}, {"ByteLength(Broken())", Error(8)});
}

TEST_F(TextFunctionsTest, CaseMappingCoversLettersBeyondASCII) {
  // Upper can lengthen a text: "ß" becomes "SS", so the result may have more characters than the
  // argument.
  EXPECT_CASES({"Upper(\"abc xyZ1\")", Text("ABC XYZ1")}, {"Lower(\"ABC xyZ1\")", Text("abc xyz1")},
               {"Upper(\"éte\")", Text("ÉTE")}, {"Lower(\"ÉCOLE\")", Text("école")},
               {"Upper(\"straße\")", Text("STRASSE")},
               {"Proper(\"hello WORLD\")", Text("Hello World")},
               {"Proper(\"élan vital\")", Text("Élan Vital")}, {"Upper(\"\")", Text("")});
}

TEST_F(TextFunctionsTest, PadFillsAndCutsToTheWidth) {
  // Text that reads as a number is filled with zeros on the left, other text with spaces on the
  // right. The side letter must be a capital, and a fill of two characters is ignored. Only the
  // low eight bits of the width count: 260 acts as 4 and 256 as 0. Width is in bytes, so "aé" at 2
  // loses its whole "é" and gets a space.
  EXPECT_CASES({"Pad(\"42\", 5)", Text("00042")}, {"Pad(\"ab\", 5)", Text("ab   ")},
               {"Pad(\"ab\", 5, \"*\", \"R\")", Text("***ab")},
               {"Pad(\"ab\", 5, \"**\")", Text("ab   ")},
               {"Pad(\"abcdef\", 3)", Text("abc")}, {"Pad(\"ab\", 260)", Text("ab  ")},
               {"Pad(\"ab\", 256)", Text("")}, {"Pad(\"42\", 4, \"\", \"L\")", Text("4200")},
               {"Pad(\"ab\", 4, \"-\", \"r\")", Text("ab--")}, {"Pad(\"\", 2)", Text("  ")},
               // A cut never leaves half a character: the fill makes up the width.
               {"Pad(\"aé\", 2)", Text("a ")});
}

TEST_F(TextFunctionsTest, JoiningTexts) {
  // Empty pieces are skipped along with their separator, so no separator is doubled or left at
  // either end.
  EXPECT_CASES({"ConcatWith(\",\", \"a\", \"\", \"b\")", Text("a,b")},
               {"ConcatWith(\",\", \"\", \"a\", \"\")", Text("a")},
               {"ConcatWith(\",\")", Text("")}, {"Concat()", Text("")},
               {"Concat(\"a\", 1, \"b\")", Text("a1b")},
               {"Concat(\"a\", Broken(), \"b\")", Error(8)},
               {"ConcatWith(\"-\", \"a\", Broken())", Error(8)});
}

TEST_F(TextFunctionsTest, PositionIgnoresCaseAndCountsFromTheStart) {
  // The third argument is where the search starts, but the answer still counts from the beginning
  // of the text. A start below 1 acts as 1, and an empty search text is found at the start itself.
  // With the fourth argument positions are in bytes, moving "bc" from 3 to 4 after "é". Ignoring
  // case does not make "ß" match "SS", although Upper converts it.
  EXPECT_CASES({"PositionInText(\"Hello\", \"LL\")", Number(3)},
               {"Position(\"aXaX\", \"x\", 3)", Number(4)},
               {"PositionInText(\"Hello\", \"z\")", Number(0)},
               {"PositionInText(\"Hello\", \"\")", Number(1)},
               {"PositionInText(\"Hello\", \"\", 4)", Number(4)},
               {"PositionInText(\"Hello\", \"h\", -3)", Number(1)},
               {"PositionInText(\"Hello\", \"o\", 99)", Number(0)},
               {"PositionInText(\"éaBc\", \"bc\")", Number(3)},
               {"PositionInText(\"éaBc\", \"bc\", 1, 1)", Number(4)},
               {"PositionInText(\"xÉcole\", \"é\")", Number(2)},
               {"PositionInText(\"xÉcole é\", \"é\", 3)", Number(8)},
               {"PositionInText(\"straße ß\", \"SS\")", Number(0)});
}

TEST_F(TextFunctionsTest, ReplaceNeverSearchesTheInsertedText) {
  // Replacing moves on past the inserted text, so three letters become six and the call ends. An
  // empty search text changes nothing, and case matters here, unlike in PositionInText.
  EXPECT_CASES({"Replace(\"aaa\", \"a\", \"aa\")", Text("aaaaaa")},
               {"Replace(\"abcabc\", \"bc\", \"\")", Text("aa")},
               {"Replace(\"abc\", \"\", \"x\")", Text("abc")},
               {"Replace(\"aBc\", \"b\", \"x\")", Text("aBc")},
               {"Replace(\"ééé\", \"é\", \"e\")", Text("eee")});
}

TEST_F(TextFunctionsTest, TrimTakesSpacesOnlyOrAllWhiteSpaceWithASecondArgument) {
  // It is the presence of the second argument that counts, not its value: 0 and "x" both widen the
  // trim. Without it, a tab or newline at the end also shields the spaces behind it.
  EXPECT_CASES({"Trim(\"  a b  \")", Text("a b")},
               {"Trim(Concat(Char(9), \" a \", Char(10)))", Text("\t a \n")},
               {"Trim(Concat(Char(9), \" a \", Char(10)), 0)", Text("a")},
               {"Trim(Concat(Char(13), Char(11), Char(12)), \"x\")", Text("")},
               {"Trim(\"   \")", Text("")});
}

TEST_F(TextFunctionsTest, CharAndUnicodeConvertCodePoints) {
  // Char cuts 65.9 down to 65. It gives empty text for values that are no character: 0, negatives,
  // the surrogate 55296 (hex D800) and 1114112, one past the last code point. Unicode looks at the
  // first character only.
  EXPECT_CASES({"Char(233)", Text("é")}, {"Char(65.9)", Text("A")},
               {"Char(128512)", Text("😀")}, {"Char(0)", Text("")},
               {"Char(55296)", Text("")}, {"Char(-1)", Text("")},
               {"Char(1114112)", Text("")}, {"Unicode(\"\")", Number(0)},
               {"Unicode(\"éa\")", Number(233)}, {"Unicode(\"A\")", Number(65)},
               {"Unicode(\"😀\")", Number(128512)});
}

TEST_F(TextFunctionsTest, CharLogsTheCodePointsItRefuses) {
  Eval("Char(0)");
  EXPECT_NE(GetLastErrorFromLog().find("Char() called for NUL"), std::string::npos);
  // 55296 is d800 in hexadecimal, the form in which the log reports it.
  Eval("Char(55296)");
  EXPECT_NE(GetLastErrorFromLog().find("Char() called for invalid codepoint d800"),
            std::string::npos);
}

TEST_F(TextFunctionsTest, HexAndBase64RoundTrips) {
  // 57 bytes encode to 57 / 3 * 4 = 76 characters, exactly one full line.
  std::string line57(57, 'a');
  // A missing or invalid hex digit reads as 0, so "4" gives hex 40, "@", and "4zz1" gives hex 40
  // and 01. A decoded byte that is not valid UTF-8 turns into "?". Base64Decode passes over line
  // breaks and leading spaces and stops at "=", ignoring what follows.
  EXPECT_CASES({"HexEncode(\"Jk\")", Text("4a6b")}, {"HexDecode(\"4a6B\")", Text("Jk")},
               {"HexDecode(\"4\")", Text("@")}, {"HexDecode(\"4zz1\")", Text("@\x01")},
               {"HexDecode(\"c3a9\")", Text("é")}, {"HexDecode(\"ff41\")", Text("?A")},
               {"Base64Encode(\"Man\")", Text("TWFu")}, {"Base64Encode(\"Ma\")", Text("TWE=")},
               {"Base64Decode(\"TWFu\")", Text("Man")},
               {"Base64Decode(Concat(\"TW\", Char(13), Char(10), \"Fu\"))", Text("Man")},
               {"Base64Decode(\"  TWFu=junk\")", Text("Man")}, {"Base64Decode(\"TWFu=junk\")", Text("Man")}, {"Base64Decode(\"  TWFu\")", Text("Man")},
               {"Base64Decode(\"!!\")", Text("")});
  Outcome broken = Eval("Base64Encode(\"" + line57 + "\", 1)");
  // This has to hold before the next check, because substr throws when its start lies beyond the
  // end of the text.
  ASSERT_EQ(broken.text.size(), 78u);
  EXPECT_EQ(broken.text.substr(76), "\r\n");
  EXPECT_EQ(Eval("Base64Encode(\"" + line57 + "\")").text.size(), 76u);
  // Only a numeric flag turns line breaks on; the text "1" leaves the 76 characters unbroken.
  EXPECT_EQ(Eval("Base64Encode(\"" + line57 + "\", \"1\")").text.size(), 76u);
  EXPECT_EQ(Eval("Base64Decode(Base64Encode(\"" + line57 + line57 + "\", 1))"),
            Text(line57 + line57));
}

TEST_F(TextFunctionsTest, NumberTextConversions) {
  EXPECT_CASES({"TextToNum(\"12.5\")", Number(12.5)}, {"TextToNum(\"1,234.5\")", Number(1234.5)},
               {"NumToText(Broken())", Error(8)}, {"TextToNum(Broken())", Error(8)});
  EXPECT_EQ(Eval("NumToText(1234.5, 0)").error, 0);
}

TEST_F(TextFunctionsTest, NumToTextWithAFormatSetsTheDecimalPointHint) {
  // The hint is a global pointer that an earlier test may have set, so it is cleared to show which
  // call sets it.
  gDecimalPointHint = nullptr;
  Eval("NumToText(3)");
  EXPECT_EQ(gDecimalPointHint, nullptr);
  Eval("NumToText(3, 1)");
  ASSERT_NE(gDecimalPointHint, nullptr);
  Str255 sample;
  NumberFormatter().FmtFtoP(1, 1.23456, sample);
  // Dropping the leading "1" from the formatted sample leaves the decimal point and the decimals,
  // which is what the hint must hold for format 1.
  EXPECT_EQ(PToStd(gDecimalPointHint), PToStd(sample).substr(1));
}

TEST_F(TextFunctionsTest, AmountsInWords) {
  // Any country but the USA puts "and" before the last part of a number; the checks after the
  // switch to kCountryUSA expect the same kind of amounts without it.
  gCountryCode = 0;
  // Cents are rounded before the words are chosen, so 2.999 reads as three dollars, while
  // NumToEnglish drops the .4 of 2000105.4. Negative amounts and those from 1000000000 up give the
  // invalid text. The language name is matched without regard to case.
  EXPECT_CASES(
      {"DollarsToEnglish(1234.56)",
       Text("One thousand, two hundred and thirty four dollars and fifty six cents")},
      {"DollarsToEnglish(1001)", Text("One thousand and one dollar only")},
      {"DollarsToEnglish(100)", Text("One hundred dollars only")},
      {"DollarsToEnglish(2.01, \"GBP\")", Text("Two pounds and one penny")},
      {"DollarsToEnglish(0.5)", Text("Fifty cents")},
      {"DollarsToEnglish(2.999)", Text("Three dollars only")},
      {"DollarsToEnglish(-1)", Text("#INVALID NUMBER - 999 mil max")},
      {"DollarsToEnglish(1000000000)", Text("#INVALID NUMBER - 999 mil max")},
      {"DollarsToEnglish(0.05, \"\", \"FRench\")", Text("0 dollars et 05/100")},
      {"NumToEnglish(1005)", Text("One thousand and five")},
      {"NumToEnglish(1000000)", Text("One million")},
      {"NumToEnglish(2000105.4)", Text("Two million, one hundred and five")},
      {"NumToEnglish(1002003)", Text("One million, two thousand and three")},
      {"NumToEnglish(71, \"fr\")", Text("Soixante et onze")},
      {"NumToEnglish(80, \"fr\")", Text("Quatre-vingts")},
      {"NumToEnglish(81, \"fr\")", Text("Quatre-vingt-un")},
      {"NumToEnglish(99, \"fr\")", Text("Quatre-vingt-dix-neuf")},
      {"NumToEnglish(21, \"fr\")", Text("Vingt et un")},
      {"NumToEnglish(200, \"fr\")", Text("Deux cents")},
      {"NumToEnglish(201, \"fr\")", Text("Deux cent un")},
      {"NumToEnglish(1000, \"fr\")", Text("Mille")},
      {"NumToEnglish(1500000, \"fr\")", Text("Million cinq cent mille")},
      {"NumToEnglish(2000000, \"fr\")", Text("Deux millions")});
  gCountryCode = kCountryUSA;
  EXPECT_EQ(Eval("NumToEnglish(105)"), Text("One hundred five"));
  EXPECT_EQ(Eval("DollarsToEnglish(1.25)"), Text("One dollar twenty five cents"));
}

TEST_F(TextFunctionsTest, CentsTheWordListsCannotSayGiveTheInvalidText) {
  gCountryCode = 0;
  // This local Case hides the file's own Case, so EXPECT_CASES cannot be used in this test.
  struct Case {
    int16_t cents;
    const char* words;
  };
  // Only 0 to 99 can be put into words. INT16_MIN is listed because its negation does not fit in
  // 16 bits, so a sign change alone could not handle it.
  const Case cases[] = {
      {-1, "#INVALID NUMBER - 999 mil max"},
      {-250, "#INVALID NUMBER - 999 mil max"},
      {INT16_MIN, "#INVALID NUMBER - 999 mil max"},
      {2100, "#INVALID NUMBER - 999 mil max"},
      {9999, "#INVALID NUMBER - 999 mil max"},
      {INT16_MAX, "#INVALID NUMBER - 999 mil max"},
      {0, "Twelve dollars only"},
      {1, "Twelve dollars and one cent"},
      {99, "Twelve dollars and ninety nine cents"},
  };
  for (const Case& c : cases) {
    char words[512];
    NumToEnglish(12, c.cents, words, sizeof words, true, true, nullptr);
    EXPECT_STREQ(words, c.words) << c.cents;
  }
}

TEST_F(TextFunctionsTest, ValEvaluatesTextInTheCallersNames) {
  // Val looks names up in the caller's table, so "1 + 2 * rate" gives 7. Backquotes delimit text
  // as well, which lets a text sit inside the quoted expression.
  AddVariable(scope.table, "rate", qs_test::NumberValue(3));
  // Val("again") only reads the variable and returns its text. Val(again) evaluates that text,
  // which calls Val(again) once more without end, and must stop with error 5.
  AddVariable(scope.table, "again", TextValue("Val(again)"));
  EXPECT_CASES({"Val(\"1 + 2 * rate\")", Number(7)}, {"Val(\"Upper(`x`)\")", Text("X")},
               {"Val(\"\")", Text("")}, {"Val(\"1 +\")", Error(Eval("1 +").error)},
               {"Val(\"again\")", Text("Val(again)")}, {"Val(again)", Error(5)});
}

TEST_F(TextFunctionsTest, ValLetsNoUnsafeFunctionRunWhileTheyAreSuppressed) {
  EXPECT_EQ(Eval("Val(\"SysLog(`fine`)\")"), Text("fine"));
  // Val must not be a way round the flag: the same call that returned its text above is now
  // refused inside the evaluated text.
  gSuppressUnsafeFuncs = true;
  EXPECT_EQ(Eval("Val(\"SysLog(`refused`)\")"), Error(kErrUnsafeFunction));
}

TEST_F(TextFunctionsTest, WrongArgumentCountsRaiseError6) {
  // Functions with optional arguments are tried with too few; those taking a fixed number, such as
  // Char, Val and Replace, also with one too many.
  for (const char* expression :
       {"ConcatWith()", "DollarsToEnglish()", "NumToEnglish()", "Length()", "Trim()",
        "NumToText()", "Base64Encode()", "Left(\"a\")", "Right(\"a\")", "Pad(\"a\")",
        "PositionInText(\"a\")", "Position(\"a\")", "Mid(\"a\", 1)", "Char()", "Char(1, 2)",
        "ByteLength()", "Lower()", "Upper(\"a\", 1)", "Proper()", "Unicode()", "TextToNum()",
        "Val()", "Val(\"1\", \"2\")", "HexEncode()", "HexDecode(\"a\", 1)", "Base64Decode()",
        "Replace(\"a\", \"b\")", "Replace(\"a\", \"b\", \"c\", \"d\")"}) {
    EXPECT_EQ(Eval(expression), Error(kErrWrongArgumentCount)) << expression;
  }
}

TEST_F(TextFunctionsTest, ErrorArgumentsArePassedOn) {
  // The error is placed in different positions, optional ones included, such as the byte flags of
  // Length and Right. Each call has a valid argument count, so the result must be 8 and not the
  // count error.
  for (const char* expression :
       {"Char(Broken())", "Left(Broken(), 1)", "Left(\"a\", Broken())", "Right(\"a\", 1, 0, Broken())",
        "Mid(\"a\", 1, Broken())", "Lower(Broken())", "Upper(Broken())", "Proper(Broken())", "Pad(\"a\", Broken())",
        "Pad(\"a\", 3, Broken())", "PositionInText(\"a\", Broken())", "Replace(\"a\", \"a\", Broken())",
        "Trim(Broken())", "Unicode(Broken())", "Val(Broken())", "HexEncode(Broken())", "HexDecode(Broken())",
        "Base64Encode(Broken())", "Base64Decode(Broken())", "DollarsToEnglish(Broken())",
        "NumToEnglish(1, Broken())", "Length(\"a\", Broken())"}) {
    EXPECT_EQ(Eval(expression), Error(8)) << expression;
  }
}

TEST(TextHelpersTest, TrimAndCleanMakesOneLine) {
  // White space at both ends goes. Inside, a tab, newline or vertical tab becomes an underscore,
  // while a carriage return or form feed stays.
  EXPECT_EQ(trim_and_clean(" \t\r\n a\tb\nc\vd\re\ff \n\v\f"), "a_b_c_d\re\ff");
  EXPECT_EQ(trim_and_clean(" \t "), "");
  // The second argument is a set of characters, not a sequence, so the lone "\r" after b is
  // removed as well.
  EXPECT_EQ(StripAll("a\r\nb\rc", "\r\n"), "abc");
  EXPECT_EQ(StripAll("abc", ""), "abc");
  EXPECT_EQ(StripAll("abc", "abc"), "");
}

TEST(TextHelpersTest, AmountWritersNeverOverrunTheirBuffer) {
  // Eight bytes leave room for seven characters and the closing null, so the words for 777 are cut
  // in the middle of "hundred", and the returned length is that of the text actually written.
  char small[8];
  EXPECT_EQ(NumToEnglish(777, 0, small, sizeof small, false, false, nullptr), 7);
  EXPECT_STREQ(small, "seven h");
}

}  // namespace

}  // namespace textfns_test
