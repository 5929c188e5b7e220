// The parser: precedence and associativity in both modes (at once and through a tree),
// syntax errors and their numbers, the operand-stack and argument limits, calls, array
// elements, collected error messages, folding, the printed form of trees, parsing once
// and evaluating many times, and random input.
#include "parser/parser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "foundation/core/log.h"
#include "parser/evaluator.h"
#include "parser/expression_support.h"
#include "parser/identifiers.h"
#include "parser/nametable.h"
#include "parser/textliteral.h"
#include "platform/memory.h"
#include "support/fail_capture.h"

namespace {

using qs_test::AddFunction;
using qs_test::AddVariable;
using qs_test::NumberValue;
using qs_test::OwnedValue;
using qs_test::P;
using qs_test::TextValue;

// Counts runs of FnCalls, so a test can tell whether a call was made or skipped. It outlives each
// fixture and is therefore reset in SetUp.
int gCalls = 0;

// Converts each argument to a number in place and stops at the first error, which becomes the
// result.
void FnSum(CParser* parser, tParamList* arguments, tValue* result) {
  double sum = 0;
  for (int32_t i = 0; i < arguments->Count(); ++i) {
    tValue* argument = (*arguments)[i];
    parser->ForceNumeric(argument);
    if (argument->kind == VERROR) {
      CopyOperand(argument, result);
      return;
    }
    sum += argument->number;
  }
  KillOperand(result);
  MakeNumberValue(result, sum);
}

// Never looks at the arguments, so the number shows how many the parser handed over, for instance
// after a list was spread.
void FnCount(CParser*, tParamList* arguments, tValue* result) {
  KillOperand(result);
  MakeNumberValue(result, arguments->Count());
}

// Leaves the result untouched, which exposes the value the parser preset before the call.
void FnNothing(CParser*, tParamList*, tValue*) {}

void FnCalls(CParser*, tParamList*, tValue* result) {
  KillOperand(result);
  MakeNumberValue(result, ++gCalls);
}

// Reports through the parser and not through the result. It reads the first argument without
// converting it, so it must be called with at least one number.
void FnRaise(CParser* parser, tParamList* arguments, tValue*) {
  parser->Error(int16_t((*arguments)[0]->number));
}

// A list of copies of its arguments.
void FnList(CParser*, tParamList* arguments, tValue* result) {
  KillOperand(result);
  result->kind = VLIST;
  // The elements lie one after another in a single handle, so three arguments need 3 *
  // sizeof(tValue) bytes.
  result->text = NewHandle(Size(arguments->Count() * sizeof(tValue)));
  for (int32_t i = 0; i < arguments->Count(); ++i) {
    CopyOperand((*arguments)[i], ListElement(result, i));
  }
}

// Sum and Nothing may be folded; the others must run every time.
bool IsVolatile(tBuiltInFunction function) {
  // Installed as gVolatileFunctionTest for each test. The folding cases depend on it: Sum(1, 2)
  // may become 3, while Count(1, 2) has to stay a call.
  return function != FnSum && function != FnNothing;
}

// Functions live in root and variables in table, which is chained to root, so a lookup that starts
// in table reaches both. The helpers run the same text at once, through a tree or through a folded
// tree, so that the modes can be compared.
class ParserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gCalls = 0;
    // The hook is a global shared with other tests, so its old value is kept here and put back in
    // TearDown.
    savedVolatileTest = gVolatileFunctionTest;
    gVolatileFunctionTest = IsVolatile;
    root = qs_test::NewNameTable();
    AddFunction(root, "Sum", FnSum);
    AddFunction(root, "Count", FnCount);
    AddFunction(root, "Nothing", FnNothing);
    AddFunction(root, "Calls", FnCalls);
    AddFunction(root, "Raise", FnRaise);
    AddFunction(root, "List", FnList);
    table = qs_test::NewNameTable(root);
    // Kept as a pointer so that a test can change x while a tree that mentions it exists.
    x = AddVariable(table, "x", NumberValue(5));
    AddVariable(table, "name", TextValue("Smith"));
    parser = new CParser;
  }
  void TearDown() override {
    // Released in the reverse of the order they were built: the parser, then the inner table, then
    // the root it is chained to.
    parser->Dispose();
    table->DisposeAll();
    root->DisposeAll();
    gVolatileFunctionTest = savedVolatileTest;
  }

  // The value of the text evaluated at once; the error number when it failed.
  struct Outcome {
    // Starts as NaN, so a failed or non-numeric evaluation cannot equal an expected number, not
    // even 0.
    double number = NAN;
    std::string text;
    int16_t error = 0;
  };
  // An error value gives its own number; a failed parse without one gives the parser's. Checking
  // failure first keeps a half-finished result from being read as an answer.
  Outcome Read(const tValue* value, bool parsed) {
    Outcome outcome;
    if (!parsed || value->kind == VERROR) {
      outcome.error = value->kind == VERROR ? value->error : parser->error;
    } else if (value->kind == VNUMBER) {
      outcome.number = value->number;
    } else if (value->kind == VTEXT) {
      outcome.text = std::string(TextOf(value));
    }
    return outcome;
  }
  Outcome AtOnce(const std::string& text) {
    OwnedValue result;
    bool parsed = parser->Parse(text.c_str(), result.get(), table);
    return Read(result.get(), parsed);
  }
  // The same text built into a tree and evaluated.
  Outcome ThroughTree(const std::string& text, bool fold = false) {
    OwnedValue tree, result;
    // A failed build leaves no tree to run, so the error is read from the tree value or from the
    // parser.
    if (!parser->BuildParseTree(text.c_str(), tree.get(), table)) return Read(tree.get(), false);
    if (fold) parser->OptimiseParseTree(tree.get());
    bool evaluated = parser->Evaluate(tree.get(), result.get());
    return Read(result.get(), evaluated);
  }
  // The tree as printed, optionally folded first.
  std::string Printed(const std::string& text, bool fold = false) {
    OwnedValue tree;
    if (!parser->BuildParseTree(text.c_str(), tree.get(), table)) {
      // A failed build comes back as text, so a comparison of printed trees shows the error number
      // in its message.
      return "error " + std::to_string(parser->error);
    }
    if (fold) parser->OptimiseParseTree(tree.get());
    std::string printed;
    parser->CatParseTree(tree.get(), printed);
    return printed;
  }

  qs_test::PinnedLocale locale{"en_US"};
  bool (*savedVolatileTest)(tBuiltInFunction) = nullptr;
  CNameTable* root = nullptr;
  CNameTable* table = nullptr;
  CVariable* x = nullptr;
  CParser* parser = nullptr;
};

TEST_F(ParserTest, PrecedenceAndAssociativityInBothModes) {
  // Several cases are chosen so that another grouping gives another number: 2 - 3 - 4 is -5 from
  // the left but 3 from the right, and 8 / 4 / 2 is 1 or 4. -x + 1 is -4, and would be -6 if the
  // minus took in the whole sum. 1 | 0 & 0 is 1, but 0 when read strictly from left to right.
  struct {
    const char* text;
    double value;
  } cases[] = {
      {"1 + 2 * 3", 7},       {"(1 + 2) * 3", 9},   {"2 - 3 - 4", -5},
      {"8 / 4 / 2", 1},       {"-2 * 3", -6},       {"- -2", 2},
      {"-x + 1", -4},         {"!1 + 1", 1},     // not binds to its factor
      {"1 + 2 = 3", 1},                          // a sum before a comparison
      {"2 * 3 > 5", 1},       {"1 | 0 & 0", 1},  // and before or
      {"(1 | 0) & 0", 0},     {"1 = 1 & 2 = 2", 1}, {"x == 5", 1},
      {"x <> 5 | x >= 5", 1}, {"((((x))))", 5},     {"Sum(1, 2 * 3, x) - 1", 11},
  };
  for (auto& c : cases) {
    EXPECT_EQ(AtOnce(c.text).number, c.value) << c.text;
    EXPECT_EQ(ThroughTree(c.text).number, c.value) << c.text;
    EXPECT_EQ(ThroughTree(c.text, true).number, c.value) << c.text << " folded";
  }
}

TEST_F(ParserTest, SyntaxErrorsAndTheirNumbers) {
  // Most malformed texts give the general syntax error 1. The special numbers are 2 for a text
  // that is not closed, 3 for a function name without its parenthesis, 4 for a missing closing
  // parenthesis and 9 for an unknown name. Blanks alone are an error, unlike the empty text below.
  struct {
    const char* text;
    int16_t error;
  } cases[] = {
      {"1 < 2 < 3", 1},  // one comparison per level
      {"Sum(1,2", 1},    // the argument list ends on neither "," nor ")"
      {"(1 + 2", 4},    {"Sum 1", 3}, {"1 +", 1},     {"1 2", 1}, {"1)", 1},
      {"1 , 2", 1},     {"*1", 1},    {"Sum(,1)", 1}, {"x[1", 1}, {"Nowhere + 1", 9},
      {"\"open", 2},    {"1 @ 2", 1}, {"   ", 1},
  };
  for (auto& c : cases) {
    EXPECT_EQ(AtOnce(c.text).error, c.error) << c.text;
    EXPECT_EQ(ThroughTree(c.text).error, c.error) << c.text;
  }
  // An empty text is the empty text, and no error.
  Outcome empty = AtOnce("");
  EXPECT_EQ(empty.error, 0);
  EXPECT_EQ(empty.text, "");
}

TEST_F(ParserTest, ErrorPositionIsTheTokenWhereTheFirstErrorArose) {
  OwnedValue result;
  EXPECT_FALSE(parser->Parse("1 + Nowhere + Elsewhere", result.get(), table));
  int32_t position = -1;
  EXPECT_TRUE(parser->GetError(&position));
  // "1 + " fills positions 0 to 3, so Nowhere starts at 4. Elsewhere is unknown too but must not
  // replace the first error's position or name.
  EXPECT_EQ(position, 4);
  EXPECT_EQ(PToStd(parser->unknownName), "Nowhere");
  // A parse that succeeds clears the earlier error, so GetError then reports none.
  EXPECT_TRUE(parser->Parse("1", result.get(), table));
  EXPECT_FALSE(parser->GetError(&position));
}

TEST_F(ParserTest, OperandStackHoldsTwoHundredValues) {
  // Each constant keeps its place on the operand stack until the parse ends, even though the
  // additions are done on the way. A sum of 200 terms therefore just fits, and the 201st term
  // raises error 5.
  auto sumOf = [](int terms) {
    std::string text = "1";
    for (int i = 1; i < terms; ++i) text += "+1";
    return text;
  };
  EXPECT_EQ(AtOnce(sumOf(200)).number, 200);
  EXPECT_EQ(AtOnce(sumOf(201)).error, 5);
  EXPECT_EQ(parser->operandCount, 0);  // freed after the parse
}

TEST_F(ParserTest, CallTakesAtMostSixtyFourArguments) {
  auto callWith = [](int count) {
    std::string text = "Count(1";
    for (int i = 1; i < count; ++i) text += ",1";
    return text + ")";
  };
  // The limit is checked both at once and while a tree is built, with error 58 in either mode.
  EXPECT_EQ(AtOnce(callWith(64)).number, 64);
  EXPECT_EQ(AtOnce(callWith(65)).error, 58);
  EXPECT_EQ(ThroughTree(callWith(65)).error, 58);
  EXPECT_EQ(AtOnce("Count()").number, 0);
}

TEST_F(ParserTest, DeepNestingIsRefusedNotRecursedInto) {
  // Each opening nests by a different route: a parenthesis, a sign, a not and a call. A route
  // without a depth check would exhaust the machine stack at 100000 levels.
  for (const char* open : {"(", "-", "!", "Sum("}) {
    std::string text;
    for (int i = 0; i < 100000; ++i) text += open;
    text += "1";
    EXPECT_EQ(AtOnce(text).error, 5) << open;
  }
  // Nesting just below the limit must still parse, so the check may not strike early.
  std::string fine(CParser::kMaxNesting - 1, '(');
  fine += "1" + std::string(CParser::kMaxNesting - 1, ')');
  EXPECT_EQ(AtOnce(fine).number, 1);
}

TEST_F(ParserTest, FunctionCallsAtOnceAndThroughTrees) {
  // The preset result: 0 at once, 1 from a tree.
  EXPECT_EQ(AtOnce("Nothing()").number, 0);
  EXPECT_EQ(ThroughTree("Nothing()").number, 1);
  // A list argument is spread into its elements.
  EXPECT_EQ(AtOnce("Count(List(1, 2, 3), 4)").number, 4);
  // Three list elements and one plain argument make 4; an unspread list would give 2.
  EXPECT_EQ(ThroughTree("Count(List(1, 2, 3), 4)").number, 4);
  // An error raised inside the call becomes the result.
  EXPECT_EQ(AtOnce("Raise(32) + 1").error, 32);
  EXPECT_EQ(ThroughTree("Raise(32)").error, 32);
  // A syntax check calls nothing.
  OwnedValue result;
  // CheckSyntax also accepts an unknown name and enters it in the table, where evaluation would
  // end in error 9. The lookup below ignores case.
  EXPECT_TRUE(parser->CheckSyntax("Calls() + Undeclared", result.get(), table));
  EXPECT_EQ(gCalls, 0);
  EXPECT_EQ(result->number, 0);
  EXPECT_NE(table->Lookup(P("undeclared")), nullptr);
}

TEST_F(ParserTest, AndAndOrEvaluateBothOperandsAtOnceButShortCircuitInTrees) {
  // At once, the right operand is worked out even when the left one decides, so Calls runs, and
  // the answer is reduced to 0 or 1. A tree skips that operand and returns the deciding operand
  // itself: 2 & 5 is 1 here but 5 through a tree.
  EXPECT_EQ(AtOnce("0 & Calls()").number, 0);
  EXPECT_EQ(gCalls, 1);
  EXPECT_EQ(AtOnce("2 & 5").number, 1);
  EXPECT_EQ(AtOnce("0 | 7").number, 1);

  // Reset so that the zero checked below speaks for the trees alone.
  gCalls = 0;
  EXPECT_EQ(ThroughTree("0 & Calls()").number, 0);
  EXPECT_EQ(ThroughTree("1 | Calls()").number, 1);
  EXPECT_EQ(gCalls, 0);
  EXPECT_EQ(ThroughTree("2 & 5").number, 5);
  EXPECT_EQ(ThroughTree("0 | 7").number, 7);
  EXPECT_EQ(ThroughTree("Nowhere | 7").error, 9);  // a parse error stops the build
}

TEST_F(ParserTest, ArrayElementsAtOnceAndThroughTrees) {
  auto* array = new CAssociativeArray;
  array->IAssociativeArray();
  CVariable* list = MakeVariable(P("list"), VARRAY, static_cast<CObject*>(array));
  table->Insert(list);
  EXPECT_EQ(AtOnce("list[3] + 1").number, 1);  // created as 0
  // The index is turned into a text key padded with leading zeros. An assertion, because the
  // element is dereferenced next.
  ASSERT_NE(array->Lookup(P("00000000000003")), nullptr);
  tValue seven = NumberValue(7);
  static_cast<CVariable*>(array->Lookup(P("00000000000003")))->SetValue(&seven);
  // A computed index reaches the same key as the literal 3, so the stored 7 is found.
  EXPECT_EQ(AtOnce("list[1 + 2]").number, 7);
  EXPECT_EQ(ThroughTree("list[1 + 2] * 2").number, 14);
  EXPECT_EQ(ThroughTree("x[1]").error, 40);  // a plain variable is no array
  // The index is printed as an expression, not as its value, so the text can be parsed again for
  // another x.
  EXPECT_EQ(Printed("list[x + 1]"), "list[(x + 1.000000)]");
}

TEST_F(ParserTest, CollectedErrorsKeepAtMostTheLimit) {
  // With a limit of 1 the second failure is dropped and the first one stays.
  parser->CollectErrors(true, 1);
  OwnedValue result;
  parser->Parse("Nowhere + 1", result.get(), table);
  parser->Parse("1 +", result.get(), table);
  ASSERT_EQ(parser->CollectedErrors().size(), 1u);
  EXPECT_EQ(parser->CollectedErrors()[0],
            "Unknown identifier Nowhere - Expression is: Nowhere + 1");

  // The object number of form printing, its flag bits cleared, leads; the expression is
  // cut at 50 bytes.
  parser->CollectErrors(true, 5);
  // Clearing the flag bit 0x4000 leaves 12, the number expected in the message.
  gObjectNumber = int16_t(0x4000 | 12);
  // The text has 4 + 60 = 64 bytes, so the cut at 50 keeps "1 + " and 46 parentheses.
  std::string longText = "1 + " + std::string(60, '(');
  parser->Parse(longText.c_str(), result.get(), table);
  // Reset once used, so the object is not named again in a later message.
  EXPECT_EQ(gObjectNumber, 0);
  ASSERT_EQ(parser->CollectedErrors().size(), 1u);
  EXPECT_EQ(parser->CollectedErrors()[0],
            "Object 12, Syntax error - Expression is: " + longText.substr(0, 50));

  // One error number is never collected, and a parse that succeeds adds nothing.
  parser->uncollectedError = 9;
  parser->Parse("Nowhere", result.get(), table);
  parser->Parse("1", result.get(), table);
  EXPECT_EQ(parser->CollectedErrors().size(), 1u);

  // Switching collection off also drops the message gathered so far, and the failure that follows
  // adds none.
  parser->CollectErrors(false, 5);
  parser->Parse("1 +", result.get(), table);
  EXPECT_TRUE(parser->CollectedErrors().empty());
}

TEST_F(ParserTest, WarningTextIsCollectedWhenWarningsAreOn) {
  // Captures nothing, so it converts to the plain function pointer AddFunction takes.
  static auto warn = [](CParser* p, tParamList*, tValue*) { StdToP("careful", p->warningText); };
  AddFunction(root, "Warn", warn);
  parser->CollectErrors(true, 5);
  OwnedValue result;
  parser->Parse("Warn()", result.get(), table);
  EXPECT_TRUE(parser->CollectedErrors().empty());
  parser->warnings = true;
  parser->Parse("Warn()", result.get(), table);
  // A warning is stored as it stands, without the expression that an error message carries.
  EXPECT_EQ(parser->CollectedErrors(), std::vector<std::string>{"careful"});
  parser->Parse("1", result.get(), table);
  // Byte 0 of a Pascal string is its length, so 0 means no warning text.
  EXPECT_EQ(parser->warningText[0], 0);  // cleared by the next parse
}

TEST_F(ParserTest, EachParseStartsOutsideAnyComment) {
  // The open comment swallows the rest of the text without an error. The second parse would find
  // nothing if the comment state carried over.
  EXPECT_EQ(AtOnce("1 /* never closed").number, 1);
  EXPECT_EQ(AtOnce("2").number, 2);
}

TEST_F(ParserTest, FoldingReplacesConstantParts) {
  // Folds for every parser because the variable itself is marked as not volatile.
  CVariable* fixed = AddVariable(table, "fixed", NumberValue(4));
  fixed->isVolatile = false;
  CVariable* forThisTable = AddVariable(table, "local", NumberValue(6));
  // Fixes the variables for parsers that work on this table. The next two lines must follow it:
  // local is marked volatile so that only this route can fold it, and x is taken out again.
  table->SetNonVolatileFor(table);
  forThisTable->isVolatile = true;
  x->fixedFor = nullptr;  // x stays a name
  CVariable* pi = MakeVariable(P("Pi"), VCONST);
  tValue three = NumberValue(3);
  pi->SetValue(&three);
  table->Insert(pi);

  // When the left side of an and or an or is constant, it decides the outcome: 1 & x leaves x, and
  // 0 & x is 0. Two constants are worked out as at once, so 2 & 5 becomes 1. An operation that
  // would fail stays in the tree, and so does a call that sets no result, even if its function is
  // stable.
  struct {
    const char* text;
    const char* folded;
  } cases[] = {
      {"1 + 2 * 3", "7.000000"},
      {"x + 2 * 3", "(x + 6.000000)"},
      {"1 & x", "x"},
      {"0 & x", "0.000000"},
      {"0 | x", "x"},
      {"2 | x", "2.000000"},
      {"x & 0", "0.000000"},
      {"2 & 5", "1.000000"},
      {"-(1 + 1)", "-2.000000"},
      {"!1", "(!1.000000)"},  // not nodes stay
      {"\"a\" + \"b\"", "\"ab\""},
      {"\"b\" > \"a\"", "1.000000"},
      {"Pi * 2", "6.000000"},                                    // a named constant
      {"fixed + 1", "5.000000"},                                 // a variable that is not volatile
      {"local + 1", "7.000000"},                                 // fixed for the parser's table
      {"Sum(1, 2) * x", "(3.000000 * x)"},                       // a stable built-in with constants
      {"Count(1, 2)", "Count(1.000000, 2.000000)"},              // a volatile one
      {"Sum(1, x)", "Sum(1.000000, x)"},                         // arguments that are not constant
      {"Nothing()", "Nothing()"},                                // no result: left to run
      {"'19040101' + '19040101'", "('19040101' + '19040101')"},  // an error is not folded
  };
  for (auto& c : cases) EXPECT_EQ(Printed(c.text, true), c.folded) << c.text;
  // Trying the sum of two dates must not leave its error behind in the parser.
  EXPECT_EQ(parser->error, 0);

  // The root itself is replaced, and says so.
  OwnedValue tree;
  parser->BuildParseTree("1 + 1", tree.get(), table);
  // The return value tells whether the root itself was replaced, here by the number 2.
  EXPECT_TRUE(parser->OptimiseParseTree(tree.get()));
  EXPECT_EQ(tree->kind, VNUMBER);
  // Only the literal is constant, so the root stays an addition and the answer is false.
  parser->BuildParseTree("x + 1", tree.get(), table);
  EXPECT_FALSE(parser->OptimiseParseTree(tree.get()));
}

TEST_F(ParserTest, PrintedTrees) {
  CVariable* loop = MakeVariable(P("loop"), VLOOPCONTROL);
  table->Insert(loop);
  // Each operator node is printed with its own parentheses, so the grouping is visible: 1 * 2 / 3
  // shows the product inside the division. Numbers carry six decimals, and a text that holds
  // double quotes is wrapped in backquotes.
  struct {
    const char* text;
    const char* printed;
  } cases[] = {
      {"x + 1", "(x + 1.000000)"},
      {"x - 1 * 2 / 3", "(x - ((1.000000 * 2.000000) / 3.000000))"},
      {"x = 1 | x <> 2 & x <= 3", "((x = 1.000000) | ((x <> 2.000000) & (x <= 3.000000)))"},
      {"x < 1 | x >= 2 | x > 3 | x == 4",
       "((((x < 1.000000) | (x >= 2.000000)) | (x > 3.000000)) | (x == 4.000000))"},
      {"\"say\"", "\"say\""},
      {"`he said \"hi\"`", "`he said \"hi\"`"},
      {"'19040102'", "'19040102'"},
      {"!x", "(!x)"},
      {"-name", "(-name)"},
      {"Sum(1, x, \"t\")", "Sum(1.000000, x, \"t\")"},
      {"Count()", "Count()"},
  };
  for (auto& c : cases) EXPECT_EQ(Printed(c.text), c.printed) << c.text;

  // Leaves and nodes the parser does not make itself.
  std::string printed;
  // CatParseTree appends, so the four pieces printed here are compared as one string below, and
  // the string has to be cleared before the long text.
  parser->CatParseTree(parser->MakeOperand(VERROR, 9, nullptr), printed);
  tValue integer = qs_test::IntValue(3);
  parser->CatParseTree(parser->MakeXOperand(&integer), printed);
  parser->CatParseTree(parser->MakeTree(99, nullptr, nullptr), printed);
  // A function value without a variable behind it has no name to print and appears as __internal.
  tValue loopFunction;
  loopFunction.kind = VFUNCTION;
  parser->CatParseTree(parser->MakeTree(TOK_FUNCTION, parser->MakeXOperand(&loopFunction), nullptr),
                       printed);
  EXPECT_EQ(printed, "<Error 9><node type=12>?TOK?__internal()");

  // A text constant is printed up to 1000 bytes.
  std::string longText(1500, 'a');
  printed.clear();
  parser->CatParseTree(parser->MakeOperand(VTEXT, 0, longText.c_str()), printed);
  EXPECT_EQ(printed, "\"" + std::string(1000, 'a') + "\"");
  // Operands made by hand stay on the parser's stack until it is emptied.
  parser->KillOperandStack();
}

// Searches and sorts parse a printed tree again: every text constant must read back as
// itself, whatever quoting marks and escapes it holds.
TEST_F(ParserTest, PrintedTextsReadBackAsTheSameText) {
  const std::string texts[] = {"a\\b", "a\\\\", "\\", "say \"hi\"", "both \" and `", "`", "line\rbreak\ttab\n",
                               "trailing \\", "\\\"", "@x@"};
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    const std::string literal = TextLiteral(text);
    // Folding joins the two texts into one constant, so what is printed is a single literal that
    // must read back as the original.
    const std::string printed = Printed(literal + " + \"\"", true);
    ASSERT_EQ(AtOnce(printed).text, text) << printed;
    // The unfolded tree keeps the literal beside an operator, where a wrong quoting mark or escape
    // would make the parse fail.
    EXPECT_EQ(AtOnce(Printed("x & " + literal)).error, 0);
  }
  EXPECT_EQ(Printed(R"("a\\b")"), R"("a\\b")");
  // The marks inside need no escape once backquotes surround the text, but the backslash stays
  // doubled.
  EXPECT_EQ(Printed(R"("say \"hi\" \\")"), R"(`say "hi" \\`)");
}

TEST_F(ParserTest, TreeIsParsedOnceAndEvaluatedPerRecord) {
  std::string text = "x * 2 + Sum(x, 1)";
  OwnedValue tree;
  ASSERT_TRUE(parser->BuildParseTree(text.c_str(), tree.get(), table));
  // Overwritten at the same length, so a tree that still pointed into the text would meet question
  // marks.
  text.assign(text.size(), '?');  // the tree never reads its text again
  // Taken after the build, since the tree's own operands may still be counted.
  int16_t operands = parser->operandCount;
  for (int record = 0; record < 50; ++record) {
    tValue value = NumberValue(record);
    x->SetValue(&value);
    OwnedValue result;
    ASSERT_TRUE(parser->Evaluate(tree.get(), result.get()));
    // x * 2 + x + 1 is three times the record number plus 1, so record 10 gives 31.
    EXPECT_EQ(result->number, record * 3 + 1);
    // An evaluation has to give back the operands it used; with room for 200, a small leak for
    // each record would soon end in error 5.
    EXPECT_EQ(parser->operandCount, operands);
  }
}

TEST_F(ParserTest, TreeReadsTheVariablesOfTheChainInForceWhenItRuns) {
  OwnedValue tree, result;
  ASSERT_TRUE(parser->BuildParseTree("x + 1", tree.get(), table));
  // A second table beside the first, also chained to root. Its X differs in case and value, so 101
  // shows that the name is looked up when the tree runs and not tied to the variable found at
  // build time.
  CNameTable* frame = qs_test::NewNameTable(root);
  AddVariable(frame, "X", NumberValue(100));
  parser->nameTable = frame;
  EXPECT_TRUE(parser->Evaluate(tree.get(), result.get()));
  EXPECT_EQ(result->number, 101);

  // A name the chain lacks at run time.
  parser->nameTable = root;
  // Cleared so that the message read below can only come from this evaluation.
  ClearLastError();
  EXPECT_FALSE(parser->Evaluate(tree.get(), result.get()));
  EXPECT_EQ(result->error, 44);
  EXPECT_EQ(GetLastErrorFromLog(),
            "variable x not found. Perhaps the caller failed to provide a parameter to a function "
            "call");
  // TearDown disposes only table and root. The parser already points at root, so it is not left
  // with a disposed table.
  frame->DisposeAll();
}

// The number is fitted to the kind asked for: a negative date becomes 0, an error number is
// rounded, so 8.6 gives 9, and a null text stays null. An array cannot be made this way and ends
// in the failure handler, which throws here so that the test can go on.
TEST_F(ParserTest, MakeOperandKinds) {
  tValue* text = parser->MakeOperand(VTEXT, 0, "abc");
  EXPECT_EQ(TextOf(text), "abc");
  EXPECT_EQ(parser->MakeOperand(VTEXT, 0, nullptr)->text, nullptr);
  EXPECT_EQ(parser->MakeOperand(VNUMBER, 2.5, nullptr)->number, 2.5);
  EXPECT_EQ(parser->MakeOperand(VDATE, 86400, nullptr)->date, 86400u);
  EXPECT_EQ(parser->MakeOperand(VDATE, -5, nullptr)->date, 0u);
  EXPECT_EQ(parser->MakeOperand(VJUMP, 12, nullptr)->jump, 12);
  EXPECT_EQ(parser->MakeOperand(VERROR, 8.6, nullptr)->error, 9);
  EXPECT_THROW(parser->MakeOperand(VARRAY, 0, nullptr), qs_test::FailCalled);
  parser->KillOperandStack();
}

TEST_F(ParserTest, ParameterListsFromArgumentChains) {
  OwnedValue tree;
  ASSERT_TRUE(parser->BuildParseTree("Sum(1, \"a\", x)", tree.get(), table));
  // The right side of a call node holds the arguments as a chain in which each node's right side
  // leads to the next one.
  const tValue* chain = tree->node.right;
  tParamList list;
  parser->StoreParameterList(&list, chain);
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list[0]->number, 1);
  EXPECT_EQ(TextOf(list[1]), "a");
  // The list holds the variable itself, not its value 5, because nothing has been evaluated yet.
  EXPECT_EQ(list[2]->ident, x);
  EXPECT_FALSE(parser->IsConstantParamTree(chain));
  // Three steps to the right pass the last argument. An empty chain counts as constant, which is
  // what lets a call without arguments be considered for folding.
  EXPECT_TRUE(parser->IsConstantParamTree(chain->node.right->node.right->node.right));  // none
  // The call node is not an argument chain, and passing it is refused instead of being read as
  // one.
  EXPECT_THROW(parser->StoreParameterList(&list, tree.get()), qs_test::FailCalled);
}

TEST_F(ParserTest, ExpressionVariablesAreParsedByAFreshParser) {
  CVariable* doubled = MakeVariable(P("doubled"), VEXPR);
  MakeTextValue(&doubled->value, "x * 2");
  // Set again after the text is stored, so that the value is parsed as an expression and not taken
  // as plain text. With x at 5, doubled + 1 gives 11.
  doubled->value.kind = VEXPR;
  table->Insert(doubled);
  EXPECT_EQ(AtOnce("doubled + 1").number, 11);

  CVariable* broken = MakeVariable(P("broken"), VEXPR);
  MakeTextValue(&broken->value, "Nowhere * 2");
  broken->value.kind = VEXPR;
  table->Insert(broken);
  EXPECT_EQ(AtOnce("1 + broken").error, 9);
  // The name comes from the inner parser and has to be handed out together with its error number.
  EXPECT_EQ(PToStd(parser->unknownName), "Nowhere");

  // A chain of expression variables deeper than the limit ends in error 5, not a crash.
  for (int i = 0; i < 40; ++i) {
    CVariable* link = MakeVariable(P("e" + std::to_string(i)), VEXPR);
    MakeTextValue(&link->value, i == 0 ? "1" : "e" + std::to_string(i - 1) + " + 1");
    link->value.kind = VEXPR;
    table->Insert(link);
  }
  EXPECT_EQ(AtOnce("e20").number, 21);
  EXPECT_EQ(AtOnce("e39").error, 5);
}

// Random token strings and random bytes: every mode runs to an answer, nothing crashes or
// reads out of bounds (the sanitizers watch), and the operand stack is left clean.
TEST_F(ParserTest, RandomInputNeverCrashes) {
  auto* array = new CAssociativeArray;
  array->IAssociativeArray();
  table->Insert(MakeVariable(P("arr"), VARRAY, static_cast<CObject*>(array)));
  AddVariable(table, "when", qs_test::DateValue(86400 * 400));
  // Whole tokens get deeper into the grammar than random bytes do. Among them are unclosed quotes
  // and comment marks, a bad date, an unknown name and a number too large for an integer.
  const std::vector<std::string> pieces = {"x",
                                           "name",
                                           "arr",
                                           "when",
                                           "Sum",
                                           "Count",
                                           "List",
                                           "Nothing",
                                           "Nowhere",
                                           "(",
                                           ")",
                                           "[",
                                           "]",
                                           ",",
                                           "+",
                                           "-",
                                           "*",
                                           "/",
                                           "=",
                                           "<>",
                                           "<",
                                           "<=",
                                           ">",
                                           ">=",
                                           "==",
                                           "&",
                                           "|",
                                           "!",
                                           "1",
                                           "0",
                                           "2.5",
                                           "#ff",
                                           "\"t\"",
                                           "\"@m@\"",
                                           "'19040102'",
                                           "'bad'",
                                           " ",
                                           "/*",
                                           "*/",
                                           "//",
                                           ";",
                                           "\"",
                                           "99999999999999999999",
                                           "0.0001"};
  // The fixed seed and the plain remainders below give the same sequence in each run, so a failure
  // can be repeated.
  std::mt19937 random(20240601);
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    // Every fourth round uses up to 59 random bytes, the others up to 24 pieces. A zero byte ends
    // the text early, because it is passed as a C string.
    if (round % 4 == 3) {
      for (size_t i = 0, n = random() % 60; i < n; ++i) text += char(random() % 256);
    } else {
      for (size_t i = 0, n = random() % 25; i < n; ++i) text += pieces[random() % pieces.size()];
    }
    OwnedValue result, tree, evaluated;
    parser->Parse(text.c_str(), result.get(), table);
    // Holds after failed parses too: an operand left behind would use up the stack over the 3000
    // rounds.
    ASSERT_EQ(parser->operandCount, 0) << text;
    // May enter unknown names in the table, so in later rounds Nowhere can be a known variable.
    parser->CheckSyntax(text.c_str(), result.get(), table);
    if (parser->BuildParseTree(text.c_str(), tree.get(), table)) {
      std::string printed;
      parser->CatParseTree(tree.get(), printed);
      parser->Evaluate(tree.get(), evaluated.get());
      // Folding changes the tree in place, so it is evaluated both before and after to cover the
      // two shapes.
      parser->OptimiseParseTree(tree.get());
      parser->Evaluate(tree.get(), evaluated.get());
    }
  }
}

}  // namespace
