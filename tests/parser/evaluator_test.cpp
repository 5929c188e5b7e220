// The evaluator: the operators over every pair of kinds, comparisons (case, "@"
// wildcards, the 0.0001 tolerance, not-a-number), truth, the conversions to numbers and
// to text, the text of values and of errors, and the tree evaluator's own cases.
#include "parser/evaluator.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "foundation/core/dates.h"
#include "foundation/core/log.h"
#include "foundation/text/numformat.h"
#include "parser/expression_support.h"
#include "parser/identifiers.h"
#include "parser/nametable.h"
#include "parser/parser.h"
#include "platform/memory.h"

namespace evaluator_test {
namespace {

using qs_test::AddFunction;
using qs_test::AddVariable;
using qs_test::DateValue;
using qs_test::IntValue;
using qs_test::NumberValue;
using qs_test::OwnedValue;
using qs_test::P;
using qs_test::TextValue;

constexpr double kInf = std::numeric_limits<double>::infinity();
// Besides being an operand, it stands in the expected column of ComparisonOperators for "error 9",
// as a comparison that works gives 1 or 0.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The value as a short description the tables compare.
std::string Describe(const tValue* value) {
  // Gives kind and value together, so a text "3" (in quotes) cannot pass for the number 3 or for a
  // date.
  switch (value->kind) {
    case VTEXT:
      return "\"" + std::string(TextOf(value)) + "\"";
    case VNUMBER: {
      // Tested first because the spelling to_chars gives not-a-number is not the same everywhere.
      if (std::isnan(value->number)) return "nan";
      char digits[64];
      // to_chars gives the shortest digits that read back as the same double, so differences are
      // not rounded away. It writes no terminating zero, so the string is built up to the returned
      // end.
      auto end = std::to_chars(digits, digits + sizeof digits, value->number).ptr;
      return std::string(digits, end);
    }
    case VDATE: {
      Str255 text;
      // Date form -7 writes year, month, day, hour, minute and second without separators, so the
      // time of day is compared too.
      FmtDtoP_Fixed(-7, value->date, text);
      return "date " + PToStd(text);
    }
    case VERROR:
      return "error " + std::to_string(value->error);
    default:
      // A kind without a text of its own still gives something readable in a failed comparison.
      return "kind " + std::to_string(int(value->kind));
  }
}

// Stands in for a selection: counts its disposals.
class FakeSelection : public CObject {
 public:
  // Static, so it can be read after the object itself has been released.
  static int disposals;
  void Dispose() override {
    ++disposals;
    CObject::Dispose();
  }
};
int FakeSelection::disposals = 0;

// Sets up a parser and a table with operands that cannot be written as literals: an int, two dates
// and a value that is already an error. AtOnce and ThroughTree run the same text on the two ways
// of evaluation.
class EvaluatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    table = qs_test::NewNameTable();
    // NULL is a constant of the int kind with value 0. A literal 0 is a number, which is why "NULL
    // = 0" is true while "NULL == 0" is not.
    CVariable* null = MakeVariable(P("NULL"), VCONST);
    tValue zero = IntValue(0);
    null->SetValue(&zero);
    table->Insert(null);
    AddVariable(table, "when", DateValue(March1));
    // 43200 seconds is half a day, so "later" falls on the same day as "when" but at another time.
    AddVariable(table, "later", DateValue(March1 + 43200));
    tValue error;
    MakeErrorValue(&error, 9);
    // Reading this variable gives error 9, which lets the tables show how an operator treats an
    // operand that has already failed.
    AddVariable(table, "broken", error);
    parser = new CParser;
  }
  void TearDown() override {
    parser->Dispose();
    table->DisposeAll();
  }

  // Evaluates while parsing, with no tree in between.
  std::string AtOnce(const std::string& text) {
    OwnedValue result;
    parser->Parse(text.c_str(), result.get(), table);
    return Describe(result.get());
  }
  std::string ThroughTree(const std::string& text) {
    OwnedValue tree, result;
    // When no tree can be built, the error is in the tree value, so that is what gets described.
    if (!parser->BuildParseTree(text.c_str(), tree.get(), table)) return Describe(tree.get());
    parser->Evaluate(tree.get(), result.get());
    return Describe(result.get());
  }

  qs_test::PinnedLocale locale{"en_US"};
  // 1 March of a leap year: one day earlier is 29 February and two days earlier 28 February.
  const tDate March1 = MakeDate(1, 3, 2024);
  CNameTable* table = nullptr;
  CParser* parser = nullptr;
};

TEST_F(EvaluatorTest, OperatorsOverEachPairOfKinds) {
  // An operator joins or repeats text, shifts dates or calculates, depending on both kinds. Repeat
  // counts are cut, so 2.9 gives two copies, while days added to a date are rounded, so 1.5 moves
  // it by 2. The difference of two dates keeps its fraction: 43200 / 86400 = 0.5.
  struct {
    const char* text;
    const char* value;
  } cases[] = {
      {"\"abc\" + 1", "\"abc1\""},
      {"1 + \"abc\"", "\"1abc\""},
      {"\"a\" + \"b\" + 2.5", "\"ab2.5\""},
      {"\"ab\" * 3", "\"ababab\""},
      {"3 * \"ab\"", "\"ababab\""},
      {"\"ab\" * 2.9", "\"abab\""},
      {"\"ab\" * 0", "\"\""},
      {"\"ab\" * -2", "\"\""},
      {"\"ab\" * 100000000000", "error 60"},  // refused rather than allocated
      {"\"5\" - 2", "3"},
      {"\"5\" * \"2\"", "10"},
      {"\"9\" / \"3\"", "3"},
      {"when + 1.5", "date 20240303000000"},  // 1.5 days round to 2
      {"1.5 + when", "date 20240303000000"},
      {"when - 1.5", "date 20240228000000"},
      {"when + NULL", "date 20240301000000"},  // a date with another kind stays
      {"when + when", "error 7"},
      {"when - later", "-0.5"},
      {"later - when", "0.5"},
      {"when + 1000000000000", "error 22"},
      {"NULL + NULL", "error 12"},
      {"NULL + 1", "1"},
      {"1 / 0", "inf"},
      {"-1 / 0", "-inf"},
      {"0 / 0", "nan"},
      {"-\"3\"", "-3"},
      {"broken + 1", "error 9"},  // an error operand is the result
      {"1 - broken", "error 9"},
      {"-broken", "error 9"},
  };
  for (auto& c : cases) {
    // The same expected value serves both ways of evaluation, so a change to an operator in one of
    // them must be made in the other too.
    EXPECT_EQ(AtOnce(c.text), c.value) << c.text;
    EXPECT_EQ(ThroughTree(c.text), c.value) << c.text;
  }
}

TEST_F(EvaluatorTest, ComparisonOperators) {
  // 0.30001 and 0.3 differ by 0.00001, inside the tolerance of 0.0001; 0.3002 differs by 0.0002
  // and is outside. The tolerance also makes "<=" true and ">" false for the first pair. Number
  // against text compares characters, so 10 is less than "9" because "1" sorts before "9".
  struct {
    const char* text;
    double value;
  } cases[] = {
      {"\"Smith\" = \"smith\"", 1},
      {"\"Smith\" = \"Smi@\"", 1},  // the wildcard on either side
      {"\"Smi@\" = \"Smith\"", 1},
      {"\"Smith\" = \"@mit@\"", 1},  // contains
      {"\"Smith\" = \"@MIT@\"", 1},
      {"\"Smith\" = \"@xyz@\"", 0},
      {"\"Smith\" <> \"@xyz@\"", 1},
      {"\"Smith\" == \"Smi@\"", 0},  // == has no wildcard
      {"\"Smith\" == \"SMITH\"", 1},
      {"\"Smith\" < \"Smyth\"", 1},
      {"\"Smi\" < \"Smith@\"", 1},
      {"\"\" = \"@\"", 1},
      {"\"\" < \"a\"", 1},
      {"0.30001 = 0.3", 1},  // within 0.0001
      {"0.3002 = 0.3", 0},
      {"0.30001 <= 0.3", 1},
      {"0.30001 > 0.3", 0},
      {"10 < \"9\"", 1},  // a number against a text compares as text
      {"\"10\" < 9", 1},
      {"when < later", 1},
      {"when >= later", 0},
      {"when = later", 0},  // to the second
      {"when == later", 1},  // by the day
      {"when == when + 1", 0},
      {"later == when", 1},
      {"0/0 = 0/0", 0},  // not-a-number is unordered
      {"0/0 <> 0/0", 1},
      {"0/0 < 1", 0},
      {"0/0 >= 1", 0},
      {"0/0 > 1", 0},
      {"1/0 = 1/0", 1},
      {"1/0 > 999999999999", 1},
      {"NULL = 0", 1},
      {"NULL == 0", 0},  // an int equals only an int
      {"NULL == NULL", 1},
      {"broken = 1", kNaN},
  };
  for (auto& c : cases) {
    // Not-a-number equals nothing, itself included, so the mark has to be found with isnan before
    // the comparison with 1.
    std::string expected = std::isnan(c.value) ? "error 9" : c.value == 1 ? "1" : "0";
    EXPECT_EQ(AtOnce(c.text), expected) << c.text;
    EXPECT_EQ(ThroughTree(c.text), expected) << c.text;
  }
}

TEST_F(EvaluatorTest, TruthAndNot) {
  // The two ways of evaluation differ here, so each has its own column. At once, "&" and "|" give
  // plain 1 or 0; in a tree they can give the right operand, so "(0/0) & 5" is 1 in one and 5 in
  // the other. "!" answers the same in both.
  struct {
    const char* text;
    const char* atOnce;
    const char* inTree;
  } cases[] = {
      {"!0.5", "1", "1"},  // not truncates
      {"!-0.5", "1", "1"},
      {"!0", "1", "1"},
      {"!2", "0", "0"},
      {"!(0/0)", "0", "0"},  // not-a-number counts as true
      {"(0/0) & 1", "1", "1"},
      {"(0/0) & 5", "1", "5"},
      {"(0/0) | 0", "1", "1"},
      {"0 | (0/0)", "1", "nan"},  // a tree's or gives its right operand as a number
      {"0.5 & 3", "1", "3"},  // a tree's and gives its right operand
      {"\"abc\" | 0", "0", "0"},
      {"\"2\" & \"4\"", "1", "4"},
      {"0 | \"4\"", "1", "4"},
      {"broken & 1", "error 9", "0"},  // a tree's and is 0 unless its left is true
      {"broken | 1", "error 9", "1"},  // a tree's or goes on past an error
  };
  // A change that makes the two columns agree would alter what existing scripts compute, so both
  // are held fixed.
  for (auto& c : cases) {
    EXPECT_EQ(AtOnce(c.text), c.atOnce) << c.text;
    EXPECT_EQ(ThroughTree(c.text), c.inTree) << c.text;
  }
}

TEST_F(EvaluatorTest, CompareAndCompareExactAnswers) {
  // Compare answers -1, 0 or 1 by order, and CompareExact answers 0 for equal and 1 for different,
  // with no order. Dates 10 and 20 lie within one day, so they are equal to CompareExact; 10 and
  // 86410 are exactly 86400 seconds apart and fall on neighbouring days.
  struct {
    tValue left, right;
    int16_t compare, exact;
  } cases[] = {
      {NumberValue(1), NumberValue(2), -1, 1},    {NumberValue(2), NumberValue(2.00005), 0, 0},
      {NumberValue(3), NumberValue(2), 1, 1},     {NumberValue(kNaN), NumberValue(kNaN), 1, 1},
      {TextValue("abc"), TextValue("ABC"), 0, 0}, {TextValue("ab@"), TextValue("abc"), 0, 1},
      {DateValue(10), DateValue(20), -1, 0},  // "==" compares dates by the day
      {DateValue(10), DateValue(86410), -1, 1},
      {IntValue(5), IntValue(5), 0, 0},           {IntValue(5), NumberValue(5), 0, 1},
      {TextValue("5"), NumberValue(5), 0, 0},
  };
  for (auto& c : cases) {
    // Each comparison gets its own copies, so nothing the first does to its operands can affect
    // the second, and the originals stay whole for the failure message.
    OwnedValue a, b, c2, d;
    CopyOperand(&c.left, a.get());
    CopyOperand(&c.right, b.get());
    CopyOperand(&c.left, c2.get());
    CopyOperand(&c.right, d.get());
    EXPECT_EQ(parser->Compare(a.get(), b.get()), c.compare)
        << Describe(&c.left) << " " << Describe(&c.right);
    EXPECT_EQ(parser->CompareExact(c2.get(), d.get()), c.exact)
        << Describe(&c.left) << " " << Describe(&c.right);
    // The table's values are not held by an OwnedValue, so their text has to be released by hand.
    KillOperand(&c.left);
    KillOperand(&c.right);
  }
  // A text without its handle compares as the empty text, and says so.
  OwnedValue bare, empty;
  bare->kind = VTEXT;
  MakeTextValue(empty.get(), "");
  // Empties the log's last error, so that "bad text" below must come from this comparison.
  ClearLastError();
  EXPECT_EQ(parser->Compare(bare.get(), empty.get()), 0);
  EXPECT_EQ(GetLastErrorFromLog(), "bad text");
}

TEST_F(EvaluatorTest, ForceNumericByKind) {
  // Builds a value of a kind that has no maker here. The handle is put in as it is, not copied,
  // and the loop below releases it with KillOperand.
  auto withKind = [](tVarType kind, Handle text) {
    tValue value;
    value.kind = kind;
    value.text = text;
    return value;
  };
  CVariable* loop = MakeVariable(P("loop"), VNUMBER, 42.0);
  // A reference to the variable rather than a copy of its 42; ForceNumeric has to follow it.
  tValue loopReference;
  loopReference.kind = VLOOPCONTROL;
  loopReference.ident = loop;
  // The long text is a 1 and 40 zeros. The first 31 bytes are the 1 and 30 zeros, which gives
  // 1e+30. The date of three days and 3600 seconds gives 3, as the hour is dropped. Kinds with no
  // number to give become error 19.
  struct {
    tValue value;
    const char* number;
  } cases[] = {
      {TextValue("12.5"), "12.5"},
      {TextValue("1,234.5"), "1234.5"},
      {TextValue("-"), "inf"},
      {TextValue("abc"), "0"},
      {TextValue("1" + std::string(40, '0')), "1e+30"},  // the first 31 bytes are read
      {withKind(VTEXT, nullptr), "0"},
      {DateValue(86400 * 3 + 3600), "3"},  // whole days since 1904
      {DateValue(86400), "1"},
      {IntValue(-7), "-7"},
      {NumberValue(2.5), "2.5"},
      {loopReference, "42"},
      {withKind(VUNEVAL, NewHandle(4)), "error 19"},
      {withKind(VEXPR, NewHandle(4)), "error 19"},
      {withKind(VLIST, nullptr), "error 19"},
      {tValue(), "error 19"},
  };
  tValue error;
  MakeErrorValue(&error, 8);
  parser->ForceNumeric(&error);
  // An error value keeps its own number and is not replaced by error 19.
  EXPECT_EQ(Describe(&error), "error 8");
  for (auto& c : cases) {
    parser->ForceNumeric(&c.value);
    EXPECT_EQ(Describe(&c.value), c.number);
    KillOperand(&c.value);
  }
  // This variable was never put into a table, so no DisposeAll reaches it. It goes last because
  // loopReference points to it.
  loop->Dispose();
}

TEST_F(EvaluatorTest, ForceTextByKindAndFormat) {
  // Hexadecimal forms keep the low bits: 65537 is 10001 in hexadecimal, so 16 bits leave 0001, and
  // -1 fills all 32 bits. 3661 seconds after midnight is 01:01:01. An int in the default format is
  // filled with zeros to 20 digits, unlike a number, and a text ignores the format.
  struct {
    tValue value;
    int16_t format;
    int8_t dateForm;
    const char* text;
  } cases[] = {
      {NumberValue(255), kFmtHex32, 0, "\"000000ff\""},
      {NumberValue(-1), kFmtHex32, 0, "\"ffffffff\""},
      {NumberValue(65537), kFmtHex16, 0, "\"0001\""},
      {NumberValue(kNaN), kFmtHex32, 0, "\"00000000\""},
      {NumberValue(2.5), kFmtDefault, 0, "\"2.5\""},
      {NumberValue(1234.5), 1, 0, "\"1,234.50\""},
      {NumberValue(1.0 / 3), 9, 0, "\"0.33333333\""},
      {DateValue(MakeDate(1, 3, 2024) + 3661), 0, -7, "\"20240301010101\""},
      {IntValue(42), kFmtDefault, 0, "\"00000000000000000042\""},
      {IntValue(255), kFmtHex32, 0, "\"000000ff\""},
      {IntValue(65537), kFmtHex16, 0, "\"0001\""},
      {TextValue("as is"), 1, 0, "\"as is\""},
  };
  for (auto& c : cases) {
    EXPECT_TRUE(parser->ForceText(&c.value, c.format, c.dateForm));
    EXPECT_EQ(Describe(&c.value), c.text);
    KillOperand(&c.value);
  }

  OwnedValue error;
  MakeErrorValue(error.get(), 9);
  ClearLastError();
  // ForceText answers false when there is no text to be had. An error stays as it was and is
  // written to the log.
  EXPECT_FALSE(parser->ForceText(error.get()));
  EXPECT_EQ(GetLastErrorFromLog(), "error 9");
  EXPECT_EQ(error->kind, VERROR);

  OwnedValue uneval;
  // Made as a text and then given the other kind, so the value carries a real handle. Unlike the
  // error above it is replaced, by error 17.
  MakeTextValue(uneval.get(), "1+1");
  uneval->kind = VUNEVAL;
  EXPECT_FALSE(parser->ForceText(uneval.get()));
  EXPECT_EQ(Describe(uneval.get()), "error 17");

  // A selection gives the empty text and is released.
  OwnedValue selection;
  selection->kind = VSELECTION;
  selection->selection = new FakeSelection;
  // Counted from 0 here, so the one disposal found below is the one ForceText made when it
  // replaced the selection with a text.
  FakeSelection::disposals = 0;
  EXPECT_TRUE(parser->ForceText(selection.get()));
  EXPECT_EQ(Describe(selection.get()), "\"\"");
  EXPECT_EQ(FakeSelection::disposals, 1);

  // An array is its name-table dump.
  auto* array = new CAssociativeArray;
  array->IAssociativeArray();
  // Inserted b before a, while the dump lists a first: the table's order decides, not the order of
  // insertion.
  array->Insert(MakeVariable(P("b"), VTEXT, P("two").bytes));
  array->Insert(MakeVariable(P("a"), VNUMBER, 1.0));
  OwnedValue arrayValue;
  arrayValue->kind = VARRAY;
  arrayValue->array = array;
  EXPECT_TRUE(parser->ForceText(arrayValue.get()));
  EXPECT_EQ(TextOf(arrayValue.get()), "NAMETABLE:\na\tident\t1\nb\tident\ttwo\n");
}

TEST_F(EvaluatorTest, FormPrintingUsesTheDocumentDefaults) {
  gFormat->DefaultFormat(1);
  gFormat->DefaultDateFormat(-8);
  OwnedValue number, date;
  MakeNumberValue(number.get(), 2.5);
  MakeDateValue(date.get(), March1);
  // With this on, a number and a date with no format asked for take the defaults set above: 2.5
  // becomes "2.50" under format 1, and the date loses its time under form -8.
  parser->formPrinting = true;
  char buffer[64];
  parser->ValueToText(number.get(), buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "2.50");
  parser->ForceText(number.get());
  parser->ForceText(date.get());
  EXPECT_EQ(Describe(number.get()), "\"2.50\"");
  EXPECT_EQ(Describe(date.get()), "\"20240301\"");

  parser->formPrinting = false;
  // ForceText turned the number into a text in place, so it has to be released and made again
  // before the other setting can be tried.
  KillOperand(number.get());
  MakeNumberValue(number.get(), 2.5);
  parser->ForceText(number.get());
  EXPECT_EQ(Describe(number.get()), "\"2.5\"");
}

TEST_F(EvaluatorTest, TextOfValues) {
  OwnedValue error, number, text, integer;
  MakeErrorValue(error.get(), 9);
  MakeNumberValue(number.get(), 2.5);
  MakeTextValue(text.get(), "h\xC3\xA9llo");
  integer.value = IntValue(3);
  char buffer[64];
  parser->ValueToText(error.get(), buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "Unknown identifier");
  // The message for error 9 gets this name added when it is not empty, as the two results around
  // this line show.
  StdToP("Foo", parser->unknownName);
  parser->ValueToText(error.get(), buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "Unknown identifier Foo");
  parser->ValueToText(number.get(), buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "2.5");
  parser->ValueToText(integer.get(), buffer, sizeof buffer);
  // An int gives an empty text here, although ForceText writes its digits.
  EXPECT_STREQ(buffer, "");
  // Cut on whole characters: "hé" does not fit in 2 bytes.
  parser->ValueToText(text.get(), buffer, 3);
  EXPECT_STREQ(buffer, "h");
  parser->ValueToText(text.get(), buffer, 0);  // no room at all: nothing written

  Str255 pText;
  parser->ValueToPStr(text.get(), pText, 2);
  EXPECT_EQ(PToStd(pText), "h");
  OwnedValue longText;
  MakeTextValue(longText.get(), std::string(5000, 'a'));
  parser->ValueToPStr(longText.get(), pText, 1000);
  // The limit of 1000 is more than a Str255 can hold, so the text stops at 255, the most its
  // length byte can express. ValueToString below has no such limit and gives all 5000 bytes.
  EXPECT_EQ(pText[0], 255);
  EXPECT_EQ(parser->ValueToString(longText.get()).size(), 5000u);
  EXPECT_EQ(parser->ValueToString(number.get()), "2.5");
}

TEST_F(EvaluatorTest, ErrorTextsByNumber) {
  // Numbers outside the list, here 0 and 61, give an empty text, so a caller cannot take an empty
  // text to mean that there was no error.
  struct {
    int16_t error;
    const char* text;
  } cases[] = {
      {1, "Syntax error"},
      {2, "Unterminated quote"},
      {5, "Expression too complex. You may be calling a handler recursively."},
      {7, "Can\xE2\x80\x99t add two dates"},
      {8, "Divide by zero"},
      {18, "Expected a \xE2\x80\xA6"},
      {33, "string constant too big"},
      {39, "Identifier is not assignable by  'let'"},
      {44, "Parameter was not provided"},
      {58, "Maximum number of function parameters exceeded"},
      {59, "Error in Regex"},
      {0, ""},
      {60, "Text too long: a text holds at most 16 MB"},
      {61, ""},
  };
  for (auto& c : cases) {
    OwnedValue error;
    MakeErrorValue(error.get(), c.error);
    EXPECT_EQ(parser->ValueToString(error.get()), c.text) << c.error;
  }
}

TEST_F(EvaluatorTest, TreeEvaluatorRefusesWhatItCannotRun) {
  // The trees here are built by hand. Parse and BuildParseTree, which are given the table, are not
  // called, so the parser's table is set directly.
  parser->nameTable = table;
  int16_t before = parser->operandCount;
  tValue one = NumberValue(1);
  // 99 is no operator the evaluator knows. Its answer is error 41, in the returned value and in
  // parser->error alike, with a line in the log.
  tValue* unknown = parser->MakeTree(99, parser->MakeXOperand(&one), parser->MakeXOperand(&one));
  ClearLastError();
  tValue* value = parser->EvaluateTree(unknown);
  EXPECT_EQ(Describe(value), "error 41");
  EXPECT_EQ(GetLastErrorFromLog(), "Baad c0de");
  EXPECT_EQ(parser->error, 41);

  // A tree deeper than the limit is refused, not recursed through.
  std::vector<tValue> chain(CParser::kMaxTreeDepth + 10);
  MakeNumberValue(&chain.back(), 1);
  for (size_t i = 0; i + 1 < chain.size(); ++i) {
    chain[i].kind = VTREENODE;
    chain[i].node = {TOK_NEGATE, &chain[i + 1], nullptr};
  }
  OwnedValue result;
  EXPECT_FALSE(parser->Evaluate(&chain[0], result.get()));
  EXPECT_EQ(Describe(result.get()), "error 5");
  // The refused evaluations may leave values behind. After this the stack must be back at the
  // count noted before the first of them.
  parser->KillOperandStack();
  EXPECT_EQ(parser->operandCount, before);
}

TEST_F(EvaluatorTest, RecordLeafWithoutARecordReadsTheLoopVariable) {
  CVariable* loop = AddVariable(table, "rec", NumberValue(8));
  tValue leaf;
  leaf.kind = VRECORD;
  // The variable holds the number 8 instead of a record, so there is no field to read. Evaluation
  // still succeeds with the variable's own value, and the log notes the case.
  leaf.field = {loop, 5, 17};
  parser->nameTable = table;
  OwnedValue result;
  ClearLastError();
  EXPECT_TRUE(parser->Evaluate(&leaf, result.get()));
  EXPECT_EQ(GetLastErrorFromLog(), "TOK_FIELDIDENT");
  EXPECT_EQ(Describe(result.get()), "8");
}

// Globals, because the function below is passed as a plain function pointer and has no other place
// to leave what it saw.
tValue gSeenArgument;
tValue gSeenPendingCall;

// Notes its first argument and the pending call, and leaves its result alone, so the test can see
// what value was there beforehand. The copies are shallow, which will do for a reference that is
// just compared.
void FnSeeArgument(CParser* parser, tParamList* arguments, tValue*) {
  gSeenArgument = *(*arguments)[0];
  gSeenPendingCall = parser->pendingCall;
}

TEST_F(EvaluatorTest, LoopFunctionsTakeTheLoopVariableItselfAndCallsAreThePendingCall) {
  CVariable* loop = MakeVariable(P("each"), VLOOPCONTROL);
  table->Insert(loop);
  parser->nameTable = table;
  tValue reference;
  reference.kind = VLOOPCONTROL;
  reference.ident = loop;
  tValue function;
  function.kind = VFUNCTION;
  function.function = {nullptr, FnSeeArgument};  // names no variable: a compiler loop function
  // A call has the function on its left and its arguments on the right as a comma node; the null
  // in that node ends the list after one argument.
  tValue* call =
      parser->MakeTree(TOK_FUNCTION, parser->MakeXOperand(&function),
                       parser->MakeTree(TOK_COMMA, parser->MakeXOperand(&reference), nullptr));
  OwnedValue result;
  EXPECT_TRUE(parser->Evaluate(call, result.get()));
  EXPECT_EQ(gSeenArgument.kind, VLOOPCONTROL);
  // The function got the variable itself and not its value, so a loop function can assign to it.
  EXPECT_EQ(gSeenArgument.ident, loop);
  EXPECT_EQ(gSeenPendingCall.function.function, FnSeeArgument);
  EXPECT_EQ(Describe(result.get()), "1");  // preset by the tree evaluator
  parser->KillOperandStack();
}

TEST_F(EvaluatorTest, EvaluateTreeLeavesItsValueOnTheOperandStack) {
  OwnedValue tree;
  ASSERT_TRUE(parser->BuildParseTree("when - 1", tree.get(), table));
  // Counted after the tree is built, so anything parsing left on the stack is not taken for the
  // evaluator's.
  int16_t before = parser->operandCount;
  tValue* value = parser->EvaluateTree(tree.get());
  EXPECT_EQ(parser->operandCount, before + 1);
  // The value is a slot in the parser's own stack and not a copy, so it must be used before later
  // work reuses that slot. Evaluate, by contrast, puts its answer in a value the caller supplies.
  EXPECT_EQ(value, &parser->operands[before]);
  EXPECT_EQ(Describe(value), "date 20240229000000");
}

}  // namespace

}  // namespace evaluator_test
