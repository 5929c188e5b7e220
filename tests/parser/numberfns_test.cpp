// The number and logic built-ins through the expression language: arithmetic and
// rounding, counting, random ranges, 32-bit flag sets, choosing and matching, value kinds,
// and the argument-count and error rules.
#include "parser/intrinsics/numberfns.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "parser/expression_support.h"
#include "parser/intrinsics/registry.h"
#include "parser/nametable.h"
#include "parser/parser.h"

namespace numberfns_test {
namespace {

using qs_test::AddVariable;
using qs_test::OwnedValue;

// One evaluation reduced to plain values. The defaulted equality compares the four fields
// together, so a field that does not apply has to stay 0 or empty. A NaN number is unequal even to
// itself, which is why such results are checked with std::isnan and not in a case table.
struct Outcome {
  tVarType kind = VNONE;
  double number = 0;
  std::string text;
  int16_t error = 0;
  bool operator==(const Outcome&) const = default;
};

// Found by gtest through the argument's namespace, so a failed comparison prints the fields and
// not raw bytes.
std::ostream& operator<<(std::ostream& out, const Outcome& o) {
  return out << "{kind " << int(o.kind) << ", number " << o.number << ", text \"" << o.text
             << "\", error " << o.error << "}";
}

Outcome Number(double number) {
  return {VNUMBER, number, "", 0};
}

Outcome Text(const std::string& text) {
  return {VTEXT, 0, text, 0};
}

// Stands for both an error value and a parse that failed, since Eval turns either one into this
// form.
Outcome Error(int16_t error) {
  return {VERROR, 0, "", error};
}

// A test-only function whose result is an error value (8, "Divide by zero"), as a
// failed sub-expression hands it to the function that takes it.
void FnBroken(CParser*, tParamList*, tValue* result) {
  // Whatever the result already holds is released before the error value takes its place.
  KillOperand(result);
  MakeErrorValue(result, 8);
}

class NumberFunctionsTest : public testing::Test {
 protected:
  // Broken goes into the same root table as the built-ins, so one expression can nest it inside
  // them.
  void SetUp() override { InsertIntrinsics(scope.root);
    qs_test::AddFunction(scope.root, "Broken", FnBroken); }

  // Parses and evaluates in one pass. For kinds other than number, text and error only the kind is
  // reported.
  Outcome Eval(const std::string& text) {
    OwnedValue result;
    bool ok = scope.parser->Parse(text.c_str(), result.get(), scope.table);
    // Failure shows either as a false return or as an error value. The value's own number is
    // preferred, and the parser's is used when the result carries none.
    if (!ok || result->kind == VERROR) {
      return Error(result->kind == VERROR ? result->error : scope.parser->error);
    }
    Outcome outcome;
    outcome.kind = result->kind;
    if (result->kind == VNUMBER) outcome.number = result->number;
    // Copied into a std::string because the outcome outlives the owned result.
    if (result->kind == VTEXT) outcome.text = std::string(TextOf(result.get()));
    return outcome;
  }

  qs_test::PinnedLocale locale{"en_US"};
  qs_test::ParserScope scope;
};

struct Case {
  const char* expression;
  Outcome expected;
};

// Variadic because the preprocessor splits on commas inside braces; __VA_ARGS__ puts the list
// together again. The expression is added to the message, as the loop gives each case the same
// source line.
#define EXPECT_CASES(...)                                          \
  for (const Case& c : std::initializer_list<Case>{__VA_ARGS__}) { \
    EXPECT_EQ(Eval(c.expression), c.expected) << c.expression;     \
  }

TEST_F(NumberFunctionsTest, Arithmetic) {
  // Sign has no zero answer: 0 counts as positive. Int cuts towards zero, so -3.7 gives -3. Mod
  // keeps the sign and the fraction of its dividend, but its divisor is cut to a whole number
  // first: 0.5 and -0.99 become 0 and give error 8, while -1 is accepted.
  EXPECT_CASES({"Abs(-2.5)", Number(2.5)}, {"Abs(3)", Number(3)}, {"Sign(0)", Number(1)},
               {"Sign(-0.1)", Number(-1)}, {"Sign(\"7\")", Number(1)},
               {"Int(-3.7)", Number(-3)}, {"Int(3.7)", Number(3)},
               {"Int(\"12.9\")", Number(12)}, {"Mod(-7, 3)", Number(-1)},
               {"Mod(5.5, 2)", Number(1.5)}, {"Mod(7, 0.5)", Error(8)},
               {"Mod(7, -0.99)", Error(8)}, {"Mod(7, -1)", Number(0)}, {"Pow(2, 10)", Number(1024)},
               {"Sqrt(16)", Number(4)}, {"Log10(1000)", Number(3)}, {"Log2(8)", Number(3)},
               {"LogN(1)", Number(0)}, {"Sum()", Number(0)}, {"Sum(1, \"2\", 3.5)", Number(6.5)},
               {"Average()", Number(0)}, {"Average(1, 2, 6)", Number(3)},
               {"Max(3, 9, -2)", Number(9)}, {"Min(3, 9, -2)", Number(-2)}, {"Max(4)", Number(4)});
  // Domain problems give what the C library gives, and no error.
  EXPECT_TRUE(std::isnan(Eval("Sqrt(-1)").number));
  EXPECT_TRUE(std::isinf(Eval("Log10(0)").number));
  EXPECT_EQ(Eval("Sqrt(-1)").error, 0);
}

TEST_F(NumberFunctionsTest, RoundingHalvesToEvenUnlessAwayFromZeroIsAsked) {
  // A tie goes to the even neighbour: 1250 at -2 places is 12.5 hundreds, so 1200, and 1300 when
  // the third argument asks for away from zero. 1.15 is stored slightly below its decimal value
  // and must still reach 1.2. The text "1" does not select the other mode, and 0.9 places is cut
  // to 0, as 2.4 becomes 2.
  EXPECT_CASES({"Round(2.5, 0)", Number(2)}, {"Round(3.5, 0)", Number(4)},
               {"Round(2.5, 0, 1)", Number(3)}, {"Round(3.5, 0, 1)", Number(4)},
               {"Round(-2.5, 0, 1)", Number(-3)}, {"Round(-2.5, 0)", Number(-2)},
               {"Round(1234, -2)", Number(1200)}, {"Round(1250, -2)", Number(1200)},
               {"Round(1250, -2, RoundHalfAwayFromZero)", Number(1300)},
               {"Round(1.15, 1, 1)", Number(1.2)}, {"Round(12.3456, 2)", Number(12.35)}, {"Round(0.125, 2, 1)", Number(0.13)},
               {"Round(2.5, 0, \"1\")", Number(2)}, {"Round(2.4, 0.9)", Number(2)},
               {"Round(Broken(), 2)", Error(8)}, {"Round(1, Broken())", Error(8)});
}

TEST_F(NumberFunctionsTest, IntRefusesAnyErrorAsATypeConversionFailure) {
  // The other arithmetic functions hand on error 8 from Broken; Int replaces it with 17.
  EXPECT_EQ(Eval("Int(Broken())"), Error(17));
}

TEST_F(NumberFunctionsTest, FlagsAreUnsigned32BitSets) {
  // TestFlags returns the shared bits and not a yes or no: 7 and 6 share 6. A negative number
  // wraps to its 32-bit pattern, so -1 has every bit set and clearing bit 1 leaves 4294967294.
  // Fractions are cut before the bits are combined: 2.9 and 1.9 act as 2 and 1, giving 3.
  EXPECT_CASES({"TestFlags(6, 2)", Number(2)}, {"TestFlags(6, 1)", Number(0)},
               {"TestFlags(7, 6)", Number(6)}, {"SetFlag(4294967295, 1)", Number(4294967295.0)},
               {"SetFlag(4, 1)", Number(5)}, {"ClearFlag(-1, 1)", Number(4294967294.0)},
               {"ClearFlag(7, 2)", Number(5)}, {"TestFlags(-1, 2147483648)", Number(2147483648.0)},
               {"SetFlag(2.9, 1.9)", Number(3)},
               {"TestFlags(Broken(), 1)", Error(8)}, {"SetFlag(1, Broken())", Error(8)});
}

TEST_F(NumberFunctionsTest, RandomStaysInItsRange) {
  for (int i = 0; i < 200; ++i) {
    // The limit itself is excluded, so a limit of 6 draws whole numbers from 0 to 5.
    double small = Eval("Random(6)").number;
    EXPECT_TRUE(small >= 0 && small <= 5 && small == std::floor(small)) << small;
    // A limit of zero or below selects the full range up to 2147483647.
    for (const char* wide : {"Random(0)", "Random(-5)"}) {
      double drawn = Eval(wide).number;
      EXPECT_TRUE(drawn >= 0 && drawn <= 2147483647.0 && drawn == std::floor(drawn)) << drawn;
    }
  }
  EXPECT_EQ(Eval("Random(1)"), Number(0));
}

TEST_F(NumberFunctionsTest, ChoosingKeepsTheChosenValuesKind) {
  // If takes NaN and even an error value as true, while a text that is no number counts as 0.
  // Choose rounds its index, so 2.5 picks the third value, and an index out of range gives an
  // empty text. 65537 would become 1 if cut to 16 bits and wrongly pick "a". Match returns the
  // position of the first equal value counted from 1, or 0, ignoring case and letting the number 2
  // equal the text "2".
  EXPECT_CASES({"If(1, \"yes\", 2)", Text("yes")}, {"If(0, \"yes\", 2)", Number(2)},
               {"If(\"0\", 1, 2)", Number(2)}, {"If(0.001, 1, 2)", Number(1)},
               {"If(\"x\", 1, 2)", Number(2)}, {"If(Sqrt(-1), 1, 2)", Number(1)}, {"If(Broken(), 1, 2)", Number(1)},
               {"Choose(2, \"a\", \"b\", \"c\")", Text("b")},
               {"Choose(2.5, \"a\", \"b\", \"c\")", Text("c")},
               {"Choose(0, \"a\", \"b\")", Text("")}, {"Choose(3, \"a\", \"b\")", Text("")},
               {"Choose(65537, \"a\")", Text("")}, {"Choose(1)", Text("")},
               {"Choose(Broken(), \"a\")", Error(8)}, {"Choose(1, 42)", Number(42)},
               {"Match(\"b\")", Number(0)}, {"Match(\"b\", \"a\", \"B\", \"b\")", Number(2)},
               {"Match(2, 1, \"2\", 2)", Number(2)}, {"Match(\"z\", \"a\", \"b\")", Number(0)});
}

TEST_F(NumberFunctionsTest, CountingAndKinds) {
  tValue list = qs_test::TextValue("x");
  AddVariable(scope.table, "word", list);
  // Count and TypeOf accept an error argument without passing it on: it counts as one argument and
  // has kind -1. TypeOf(word) gives the kind of the variable's value.
  EXPECT_CASES({"Count()", Number(0)}, {"Count(1, \"a\", Broken())", Number(3)},
               {"CountElements(3)", Number(0)}, {"CountElements(\"abc\")", Number(0)},
               {"TypeOf(\"a\")", Number(1)}, {"TypeOf(2)", Number(2)},
               {"TypeOf(word)", Number(1)}, {"TypeOf(Broken())", Number(-1)});
}

TEST_F(NumberFunctionsTest, WrongArgumentCountsRaiseError6) {
  // Sum, Average and Count are absent because they accept an empty argument list.
  for (const char* expression :
       {"Abs()", "Abs(1, 2)", "Sign()", "Int(1, 2)", "Round(1)", "Mod(1)", "Mod(1, 2, 3)",
        "Pow(1)", "Sqrt()", "Log10(1, 2)", "Log2()", "LogN()", "Max()", "Min()",
        "CountElements()", "CountElements(1, 2)", "Random()", "Random(1, 2)", "TestFlags(1)",
        "SetFlag(1, 2, 3)", "ClearFlag()", "If(1, 2)", "If(1, 2, 3, 4)", "Choose()",
        "Match()", "TypeOf()", "TypeOf(1, 2)"}) {
    EXPECT_EQ(Eval(expression), Error(kErrWrongArgumentCount)) << expression;
  }
}

TEST_F(NumberFunctionsTest, ErrorArgumentsArePassedOn) {
  // The error is placed first in some calls and last in others, so both positions are covered.
  for (const char* expression :
       {"Abs(Broken())", "Sign(Broken())", "Mod(Broken(), 2)", "Pow(2, Broken())", "Sqrt(Broken())", "Log2(Broken())",
        "Sum(1, Broken())", "Average(Broken())", "Max(1, Broken())", "Min(Broken(), 2)", "Random(Broken())",
        "ClearFlag(Broken(), 1)"}) {
    EXPECT_EQ(Eval(expression), Error(8)) << expression;
  }
}


// The forms on numbers answer what the built-ins answer, bit for bit, and decline exactly
// where the built-in fails: signed zeros, fractions, negative and huge numbers, the
// infinities, not-a-number, divisors cut to 0, wrong counts.
TEST_F(NumberFunctionsTest, NumericFormsAnswerAsTheBuiltIns) {
  const double numbers[] = {0.0, -0.0, 1, 2, 3, 7, -7, 0.5, 2.5, -2.5, 99, 100, 2147483647,
                            2147483648.0, 4294967296.0, -2147483649.0, 1e300, INFINITY,
                            -INFINITY, NAN};
  void (*const builtIns[])(CParser*, tParamList*, tValue*) = {Fn_Abs, Fn_Sign, Fn_Int,
                                                              Fn_Mod, Fn_Sqrt};
  int answered = 0;
  for (auto builtIn : builtIns) {
    tNumericForm form = NumericFormOf(builtIn);
    ASSERT_NE(form, nullptr);
    // Counts 0 to 3 give each function too few, the right number and too many arguments.
    for (int count = 0; count <= 3; ++count) {
      for (double first : numbers) {
        for (double second : numbers) {
          double arguments[3] = {first, second, 1};
          tValue values[3];
          tParamList list;
          for (int i = 0; i < count; ++i) {
            MakeNumberValue(&values[i], arguments[i]);
            list.params.push_back(&values[i]);
          }
          tValue result;
          // The result starts as a number, so a built-in that reports failure only through the
          // parser's error is caught by the first half of the test below.
          MakeNumberValue(&result, 1);
          scope.parser->error = 0;
          builtIn(scope.parser, &list, &result);
          bool failed = scope.parser->error != 0 || result.kind != VNUMBER;
          double answer = 0;
          bool took = form(arguments, count, &answer);
          EXPECT_EQ(took, !failed) << count << " " << first << " " << second;
          if (took && !failed) {
            // 0.0 == -0.0 is true, so the sign needs its own check.
            EXPECT_EQ(std::signbit(answer), std::signbit(result.number)) << first << " " << second;
            // NaN never equals NaN, so two NaN answers are accepted as agreement.
            EXPECT_TRUE(answer == result.number || (std::isnan(answer) && std::isnan(result.number)))
                << count << " " << first << " " << second << ": " << answer;
            ++answered;
          }
          KillOperand(&result);
          for (int i = 0; i < count; ++i) KillOperand(&values[i]);
          scope.parser->error = 0;
        }
      }
    }
  }
  // Guards against a hollow pass in which both sides decline everything: the four one-argument
  // functions alone offer 4 * 400 = 1600 rounds at count 1.
  EXPECT_GT(answered, 1000);
  EXPECT_EQ(NumericFormOf(Fn_Round), nullptr);
}

}  // namespace

}  // namespace numberfns_test
