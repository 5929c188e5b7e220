/*
 * Checks how the lexer turns expression text into tokens, values and errors, one GetToken at a
 * time. The fixture joins a scripted lexer to a name table and feeds it through ResetScanner for a
 * new expression, or SetText for a further line of a script; the tests then read the lexer's
 * public state. The scripted lexer overrides the two hooks that would need a parser, so embedded
 * expressions are not really evaluated. The lexer reads its text in place, so the text has to
 * outlive the scan. Names resolve through the table, which tests fill before scanning.
 */
#include "parser/lexer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "foundation/core/log.h"
#include "foundation/text/pstring.h"
#include "parser/identifiers.h"
#include "parser/nametable.h"
#include "parser/expression_support.h"

namespace lexer_test {
namespace {

// Lets a test pass ordinary text where a Pascal string is wanted. The bytes live in the object, so
// a temporary is good until the end of the statement that creates it and its pointer must not be
// kept.
struct PName {
  explicit PName(const std::string& text) { StdToP(text, bytes); }
  operator ConstStringPtr() const { return bytes; }
  Str255 bytes;
};

// Does nothing; the tests compare its address to see that a function's pointer comes through the
// lexer unchanged.
void FunctionStub(CParser*, tParamList*, tValue*) {}

// A lexer whose parser hooks are scripted: embedded expressions "evaluate" to their
// length, and a loop variable named "rec" walks a table whose only field is "Amount".
class TestLexer : public CLexer {
 public:
  // Counts the evaluations the lexer asks for, which is how a test tells a stored result from a
  // fresh one.
  int parses = 0;
  int16_t innerErrorToGive = 0;

 protected:
  // Called when the lexer meets a variable that holds an expression. It reports through the
  // result, the inner error and, when there is an error, the name that was unknown.
  void ParseVariableText(CVariable*, const char* source, tValue* result, int16_t* innerError,
                         StringPtr innerUnknown) override {
    ++parses;
    std::string text = source;
    if (text == "self") {
      // Reading the variable again while it is being evaluated.
      ResetScannerKeepingState(text, result);
      return;
    }
    // The number is the length of the source and not its value: "1+2" gives 3 by either reading,
    // but "1+2+3" gives 5, not 6.
    MakeNumberValue(result, double(text.size()));
    *innerError = innerErrorToGive;
    if (innerErrorToGive != 0) StdToP("Inner", innerUnknown);
  }
  bool MakeRecordField(CVariable* loop, ConstStringPtr name, tFieldSpec* field) override {
    // The base class decides when to split a dotted name and asks here; false means that the loop
    // variable has no such field, and the lexer then reports the name as unknown.
    if (PToStd(loop->GetName()) != "rec" || PToStd(name) != "Amount") return false;
    *field = {loop, 5, 17};
    return true;
  }

 private:
  // Lexes the text with the same chain, as a nested parser would.
  void ResetScannerKeepingState(const std::string& source, tValue* result) {
    // A separate lexer leaves the outer one's text and position alone. It shares the name table,
    // so it meets the very variable that the outer lexer has marked as being evaluated.
    TestLexer inner;
    inner.nameTable = nameTable;
    inner.ResetScanner(source.c_str());
    inner.GetToken();
    // The inner lexer goes out of scope on return, so its value has to be copied out.
    CopyOperand(inner.tokenValue, result);
  }
};

// Holds a lexer and its name table, both new for each test. Tests add the names they need and then
// scan through Tokens or FirstValue, or drive the lexer directly when they check its state between
// tokens.
class LexerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    table = new CNameTable;
    table->INameTable(nullptr);
    lexer = new TestLexer;
    lexer->nameTable = table;
  }
  void TearDown() override {
    // The lexer points at the table, so it goes first.
    lexer->Dispose();
    table->DisposeAll();
  }

  void UseLocale(const char* id) { locale.Use(id); }

  // Every token of the text up to the end; at most 1000.
  // The lexer reads the text in place, so the fixture keeps it.
  std::vector<tToken> Tokens(const std::string& text, int16_t callDepth = 0) {
    current = text;
    lexer->ResetScanner(current.c_str());
    lexer->callDepth = callDepth;
    std::vector<tToken> tokens;
    do {
      lexer->GetToken();
      tokens.push_back(lexer->token);
    } while (lexer->token != TOK_END && tokens.size() < 1000);
    return tokens;
  }

  // The value of the first token.
  tValue* FirstValue(const std::string& text, int16_t callDepth = 0) {
    current = text;
    lexer->ResetScanner(current.c_str());
    lexer->callDepth = callDepth;
    lexer->GetToken();
    // The pointer belongs to the lexer and serves until the next text is scanned, so each result
    // is checked before FirstValue is called again.
    return lexer->tokenValue;
  }

  void Add(CVariable* variable) { table->Insert(variable); }

  qs_test::PinnedLocale locale{"en_US"};  // numbers are read in a pinned locale
  std::string current;
  CNameTable* table = nullptr;
  TestLexer* lexer = nullptr;
};

TEST_F(LexerTest, EveryOperatorSpelling) {
  struct {
    const char* text;
    tToken token;
  } cases[] = {
      {"(", TOK_LPAREN},   {")", TOK_RPAREN}, {"+", TOK_PLUS},   {"-", TOK_MINUS},
      {"*", TOK_TIMES},    {"/", TOK_DIVIDE}, {"=", TOK_EQ},     {"<>", TOK_NE},
      {"!=", TOK_NE},      {"≠", TOK_NE},     {"<=", TOK_LE},    {"≤", TOK_LE},
      {"<", TOK_LT},       {">=", TOK_GE},    {"≥", TOK_GE},     {">", TOK_GT},
      {"&", TOK_AND},      {"&&", TOK_AND},   {"|", TOK_OR},     {"||", TOK_OR},
      {"!", TOK_NOT},      {",", TOK_COMMA},  {"==", TOK_EXACT}, {"[", TOK_LBRACKET},
      {"]", TOK_RBRACKET}, {";", TOK_END},    {"//", TOK_END},   {"@", TOK_BAD},
      {"±", TOK_BAD},      {"é", TOK_BAD},    {"\x80", TOK_BAD},
  };
  for (auto& c : cases) {
    // These spellings end the expression, so the 1 behind them must not be seen. The others are
    // followed by a parenthesis instead: if a character of several bytes gave one token for each
    // byte, extra tokens would appear before it.
    if (c.token == TOK_END) {
      EXPECT_EQ(Tokens(std::string(c.text) + " 1"), std::vector<tToken>{TOK_END}) << c.text;
    } else {
      // The whole spelling, a multi-byte character included, was one token.
      EXPECT_EQ(Tokens(std::string(c.text) + " )"),
                (std::vector<tToken>{c.token, TOK_RPAREN, TOK_END}))
          << c.text;
    }
  }
}

TEST_F(LexerTest, TokenSequences) {
  Add(MakeVariable(PName("a"), VNUMBER, 1.0));
  Add(MakeVariable(PName("b"), VNUMBER, 2.0));
  // The word operators are not built into the scanner. They are reserved names whose value is the
  // number of the token to give, and the lookup ignores case, so "AND" in the text finds "And".
  Add(MakeVariable(PName("And"), VRESERVED, double(TOK_AND)));
  Add(MakeVariable(PName("Or"), VRESERVED, double(TOK_OR)));
  Add(MakeVariable(PName("Not"), VRESERVED, double(TOK_NOT)));
  const tToken I = TOK_IDENT, C = TOK_CONST, E = TOK_END;
  // Operators are read at their longest: "a<>b" gives TOK_NE and not TOK_LT with TOK_GT, and "=="
  // gives TOK_EXACT and not two TOK_EQ. The "!" in "a!b" has no "=" behind it and stays TOK_NOT.
  struct {
    const char* text;
    std::vector<tToken> tokens;
  } cases[] = {
      {"a && b", {I, TOK_AND, I, E}},
      {"a & b", {I, TOK_AND, I, E}},
      {"a AND b", {I, TOK_AND, I, E}},
      {"a || b", {I, TOK_OR, I, E}},
      {"a | b", {I, TOK_OR, I, E}},
      {"not a or b", {TOK_NOT, I, TOK_OR, I, E}},
      {"1;2", {C, E}},
      {"1 // 2", {C, E}},
      {"1/2", {C, TOK_DIVIDE, C, E}},
      {"a<>b<=a>=b==a!b", {I, TOK_NE, I, TOK_LE, I, TOK_GE, I, TOK_EXACT, I, TOK_NOT, I, E}},
      {"a[1]", {I, TOK_LBRACKET, C, TOK_RBRACKET, E}},
      {" \t\r\n a\n", {I, E}},
      {"1 /* note */ + 2", {C, TOK_PLUS, C, E}},
      {"", {E}},
      {"\f", {TOK_BAD, E}},  // only space, tab, line feed and return are blanks
  };
  for (auto& c : cases) EXPECT_EQ(Tokens(c.text), c.tokens) << c.text;
}

TEST_F(LexerTest, EndRepeatsOnceReached) {
  // The semicolon ends the text for good: a further GetToken repeats TOK_END and does not go on to
  // the 2.
  lexer->ResetScanner("1;2");
  lexer->GetToken();
  lexer->GetToken();
  EXPECT_EQ(lexer->token, TOK_END);
  lexer->GetToken();
  EXPECT_EQ(lexer->token, TOK_END);
  // Set by hand to show that GetToken leaves an end token of either kind as it is, without turning
  // it into TOK_END.
  lexer->token = TOK_ENDSCRIPT;
  lexer->GetToken();
  EXPECT_EQ(lexer->token, TOK_ENDSCRIPT);
}

TEST_F(LexerTest, BlockCommentSpansLinesButNotTexts) {
  // Script lines: the comment opened on one line goes on in the next.
  lexer->ResetScanner("1 /* open");
  lexer->GetToken();
  lexer->GetToken();
  EXPECT_EQ(lexer->token, TOK_END);
  EXPECT_TRUE(lexer->inComment);
  // SetText brings in the next line but keeps inComment, unlike ResetScanner, which clears it.
  lexer->SetText("still comment */ 2");
  // The token is still TOK_END from the line before, and GetToken does not move on from an end
  // token, so another one has to be put in its place.
  lexer->token = TOK_BAD;
  lexer->GetToken();
  ASSERT_EQ(lexer->token, TOK_CONST);
  EXPECT_EQ(lexer->tokenValue->number, 2);
  EXPECT_FALSE(lexer->inComment);

  // A new expression starts outside any comment left open by the last one.
  Tokens("1 /* never closed");
  EXPECT_TRUE(lexer->inComment);
  EXPECT_EQ(Tokens("3"), (std::vector<tToken>{TOK_CONST, TOK_END}));
  // The last token was the end, which carries no value, so no pointer from the 3 may be left
  // behind.
  EXPECT_EQ(lexer->tokenValue, nullptr);
}

TEST_F(LexerTest, TextLiterals) {
  // A text may be enclosed in double quotes or backticks, and the other mark is then an ordinary
  // character inside it. A backslash before a letter with no special meaning is dropped and the
  // letter stays, so \x gives x.
  struct {
    const char* text;
    std::string value;
  } cases[] = {
      {"\"plain\"", "plain"},
      {"`say \"hi\"`", "say \"hi\""},
      {"\"a `b`\"", "a `b`"},
      {"\"tab\\there\\r\\n\"", "tab\there\r\n"},
      {"\"q\\\"q\\\\\"", "q\"q\\"},
      {"\"\\x\"", "x"},
      {"\"\"", ""},
      {"\"naïve\"", "naïve"},
  };
  for (auto& c : cases) {
    tValue* value = FirstValue(c.text);
    EXPECT_EQ(lexer->token, TOK_CONST) << c.text;
    ASSERT_EQ(value->kind, VTEXT) << c.text;
    EXPECT_EQ(TextOf(value), c.value) << c.text;
    EXPECT_EQ(lexer->error, 0) << c.text;
  }
}

TEST_F(LexerTest, LiteralErrors) {
  // The pairs at the end sit on both sides of a limit: 2047 characters of text are taken and 2048
  // give error 33, and 255 digits are taken and 256 give error 23. Error 2 is a literal that is
  // not closed, which includes one closed by the wrong mark or by an escaped one.
  struct {
    std::string text;
    int16_t error;
  } cases[] = {
      {"\"open", 2},
      {"`open\"", 2},
      {"\"ends in escape\\", 2},
      {"'20240101", 2},
      {"\"" + std::string(2047, 'x') + "\"", 0},
      {"\"" + std::string(2048, 'x') + "\"", 33},
      {std::string(255, '9'), 0},
      {std::string(256, '9'), 23},
  };
  for (auto& c : cases) {
    tValue* value = FirstValue(c.text);
    EXPECT_EQ(lexer->error, c.error) << c.text.substr(0, 20);
    EXPECT_EQ(lexer->token, TOK_CONST);
    if (c.error != 0) {
      EXPECT_EQ(value->kind, VERROR);
      EXPECT_EQ(value->error, c.error);
      // The position is where the literal starts, not where the scanner gave up.
      EXPECT_EQ(lexer->errorPosition, 0);
    }
  }
  // The oversized text literal is skipped whole.
  EXPECT_EQ(Tokens("\"" + std::string(3000, 'x') + "\" + 1"),
            (std::vector<tToken>{TOK_CONST, TOK_PLUS, TOK_CONST, TOK_END}));
}

TEST_F(LexerTest, DateLiterals) {
  tValue* value = FirstValue("'19040102'");
  ASSERT_EQ(value->kind, VDATE);
  // One day after 1 January 1904 is 86400, so dates count seconds from that day.
  EXPECT_EQ(value->date, 86400u);
  // Text that is no date gives date 0 and not an error, and the same goes for one far too long for
  // a date, as the 300 digits below show.
  value = FirstValue("'not a date'");
  ASSERT_EQ(value->kind, VDATE);
  EXPECT_EQ(value->date, 0u);
  value = FirstValue("'" + std::string(300, '1') + "'");
  EXPECT_EQ(value->date, 0u);
}

TEST_F(LexerTest, NumbersWithThePointDecimal) {
  // A leading "#" means hexadecimal in either case. In #1FFFFFFFF the ninth digit pushes the
  // leading 1 out of the 32 bits, which leaves FFFFFFFF, 4294967295. A sign or point with no
  // digits counts as 0.
  struct {
    const char* text;
    double number;
  } cases[] = {
      {"42", 42},
      {"3.25", 3.25},
      {".5", 0.5},
      {"7.", 7},
      {"#ff", 255},
      {"#FF", 255},
      {"#FFFFFFFF", 4294967295.0},
      {"#1FFFFFFFF", 4294967295.0},  // accumulated in 32 bits
      {"#", 0},
      {".", 0},
      {"1.2.3", 1.2},  // the formatter reads as far as the text is a number
  };
  for (auto& c : cases) {
    tValue* value = FirstValue(c.text);
    ASSERT_EQ(value->kind, VNUMBER) << c.text;
    EXPECT_EQ(value->number, c.number) << c.text;
  }
  // A number ends at the first character that cannot belong to it, and no blank is needed before
  // the name that follows.
  EXPECT_EQ(Tokens("12abc"), (std::vector<tToken>{TOK_CONST, TOK_IDENT, TOK_END}));
}

TEST_F(LexerTest, CommaDecimalAtTopLevelAndArgumentsInsideCalls) {
  UseLocale("nb_NO");  // "," decimal, a two-byte no-break space between thousands
  // The depth stands for the function calls around the text. At depth 0 "1,5" is one number in
  // this locale, and at depth 1 the same text gives 1 and 5, as the comma must be free to separate
  // arguments.
  struct {
    const char* text;
    int16_t depth;
    std::vector<double> numbers;
  } cases[] = {
      {"1,5", 0, {1.5}},
      {"1.5", 0, {1.5}},  // "." is read as the decimal character in force
      {"1\xC2\xA0"
       "000,5",
       0,
       {1000.5}},          // the two-byte separator is dropped
      {"1,5", 1, {1, 5}},  // inside Max(1,5) the comma separates
      {"1.5", 1, {1.5}},   // and "." is the decimal there
  };
  for (auto& c : cases) {
    lexer->ResetScanner(c.text);
    lexer->callDepth = c.depth;
    std::vector<double> numbers;
    for (lexer->GetToken(); lexer->token != TOK_END; lexer->GetToken()) {
      if (lexer->token == TOK_CONST) numbers.push_back(lexer->tokenValue->number);
    }
    EXPECT_EQ(numbers, c.numbers) << c.text << " at depth " << c.depth;
  }
}

TEST_F(LexerTest, CommaThousandsIsRefusedInsideCalls) {
  // In en_US the comma separates thousands and is dropped at the top level. Inside a call the next
  // check expects two constants with a comma between them, so "1,000" is no longer one number
  // there.
  EXPECT_EQ(FirstValue("1,000.5")->number, 1000.5);
  EXPECT_EQ(Tokens("1,000", 1), (std::vector<tToken>{TOK_CONST, TOK_COMMA, TOK_CONST, TOK_END}));

  UseLocale("de_DE");  // "," decimal, "." between thousands
  EXPECT_EQ(FirstValue("2,25")->number, 2.25);
  EXPECT_EQ(Tokens("2,25", 1), (std::vector<tToken>{TOK_CONST, TOK_COMMA, TOK_CONST, TOK_END}));
  // The point separates thousands in this locale, yet 2.25 is still read as two and a quarter and
  // not as 225, at either depth.
  EXPECT_EQ(FirstValue("2.25")->number, 2.25);
  EXPECT_EQ(FirstValue("2.25", 1)->number, 2.25);

  UseLocale("fr_FR");  // a three-byte narrow no-break space between thousands
  // The literal is in two pieces because a hexadecimal escape in C++ takes all the hex digits that
  // follow, and would swallow the 345.
  EXPECT_EQ(FirstValue("12\xE2\x80\xAF" "345,5")->number, 12345.5);
}

TEST_F(LexerTest, NameLengthLimit) {
  std::string name63(63, 'n'), name64(64, 'n');
  Add(MakeVariable(PName(name63), VNUMBER, 6.0));
  tValue* value = FirstValue(name63);
  EXPECT_EQ(lexer->token, TOK_IDENT);
  EXPECT_EQ(value->number, 6);
  EXPECT_EQ(lexer->error, 0);

  value = FirstValue(name64 + " + 1");
  EXPECT_EQ(lexer->error, 9);
  EXPECT_EQ(value->kind, VERROR);
  // The name reported is cut to the 63 characters that are allowed, although the text has 64.
  EXPECT_EQ(PToStd(lexer->unknownName), name63);
  lexer->GetToken();
  EXPECT_EQ(lexer->token, TOK_PLUS);  // the whole name was passed over
}

TEST_F(LexerTest, NamesResolveToWhatTheyDenote) {
  Add(MakeVariable(PName("Total"), VTEXT, PName("abc").bytes));
  CVariable* function = MakeVariable(PName("Max"), VFUNCTION);
  // A function variable's value carries both the variable and the code to call, so whoever gets
  // the token needs no second lookup.
  function->value.function = {function, FunctionStub};
  Add(function);
  Add(MakeVariable(PName("Handler"), VHANDLER));
  Add(MakeVariable(PName("Total.Amount"), VNUMBER, 8.0));
  // Colons, underscores, points and digits may be part of a name, so this is a single token.
  Add(MakeVariable(PName("x:y_1"), VNUMBER, 9.0));

  tValue* value = FirstValue("total");
  EXPECT_EQ(lexer->token, TOK_IDENT);
  EXPECT_EQ(TextOf(value), "abc");
  EXPECT_TRUE(table->referenced);

  value = FirstValue("MAX(");
  EXPECT_EQ(lexer->token, TOK_FUNCTION);
  EXPECT_EQ(value->kind, VFUNCTION);
  EXPECT_EQ(value->function.function, FunctionStub);

  value = FirstValue("handler");
  EXPECT_EQ(lexer->token, TOK_FUNCTION);
  ASSERT_EQ(value->kind, VFUNCTION);
  // A handler has no function of its own. It is presented as one whose variable is the handler, so
  // that the function supplied with it can tell what to run.
  EXPECT_EQ(value->function.variable, table->Lookup(PName("Handler")));
  tValue result;
  // Starts as a number, so the error found afterwards must have been written by the call.
  MakeNumberValue(&result, 0);
  value->function.function(nullptr, nullptr, &result);
  EXPECT_EQ(result.kind, VERROR);  // no virtual machine to dispatch to
  EXPECT_EQ(result.error, 54);

  // Total is an ordinary variable: the dotted name is looked up whole.
  EXPECT_EQ(FirstValue("Total.Amount")->number, 8);
  EXPECT_EQ(FirstValue("x:y_1")->number, 9);
  FirstValue("Total.Other");
  EXPECT_EQ(lexer->error, 9);
  EXPECT_EQ(PToStd(lexer->unknownName), "Total.Other");
}

TEST_F(LexerTest, TreeModeGivesReferences) {
  CVariable* total = MakeVariable(PName("Total"), VNUMBER, 3.0);
  Add(total);
  CVariable* constant = MakeVariable(PName("Pi"), VCONST);
  Add(constant);
  // When a tree is being built, names give references instead of current values: Total comes back
  // as the variable itself and not as 3, and a constant keeps its own kind, VCONST.
  lexer->treeMode = true;
  tValue* value = FirstValue("Total");
  EXPECT_EQ(lexer->token, TOK_IDENT);
  EXPECT_EQ(value->kind, VIDENT);
  EXPECT_EQ(value->ident, total);
  value = FirstValue("pi");
  EXPECT_EQ(value->kind, VCONST);
  EXPECT_EQ(value->ident, constant);

  // A variable of a class that no reference carries keeps its value.
  CVariable* selection = MakeVariable(PName("Sel"), VSELECTION, static_cast<CObject*>(nullptr));
  Add(selection);
  value = FirstValue("Sel");
  EXPECT_EQ(value->kind, VSELECTION);
  EXPECT_EQ(value->selection, nullptr);
}

TEST_F(LexerTest, DottedNameOfALoopRecordIsAFieldWhenBuildingATree) {
  Add(MakeVariable(PName("rec"), VLOOPCONTROL));
  lexer->treeMode = true;
  tValue* value = FirstValue("rec.Amount");
  EXPECT_EQ(lexer->token, TOK_IDENT);
  ASSERT_EQ(value->kind, VRECORD);
  // The table and field numbers are those set by MakeRecordField above, and the loop variable
  // comes along so that the field can be read from its record later.
  EXPECT_EQ(value->field.table, 5);
  EXPECT_EQ(value->field.field, 17);
  EXPECT_EQ(PToStd(value->field.loopVariable->GetName()), "rec");

  FirstValue("rec.Missing");
  EXPECT_EQ(lexer->error, 9);
  // Without tree mode the name is not split at the point, so "rec.Amount" is looked up whole and
  // is unknown, although the same text was a field a moment ago.
  lexer->treeMode = false;
  FirstValue("rec.Amount");
  EXPECT_EQ(lexer->error, 9);
}

TEST_F(LexerTest, SyntaxCheckDeclaresUnknownNamesAsNumbers) {
  lexer->syntaxCheck = true;
  tValue* value = FirstValue("Undeclared");
  EXPECT_EQ(lexer->error, 0);
  EXPECT_EQ(value->kind, VNUMBER);
  EXPECT_EQ(value->number, 0);
  // The name is really added to the table, as a number with value 0, so later uses find it like
  // any other variable.
  EXPECT_NE(table->Lookup(PName("undeclared")), nullptr);
}

TEST_F(LexerTest, UnknownNameRaisesError9) {
  tValue* value = FirstValue("  Nowhere + 1");
  EXPECT_EQ(lexer->token, TOK_IDENT);
  EXPECT_EQ(value->kind, VERROR);
  EXPECT_EQ(value->error, 9);
  EXPECT_EQ(lexer->error, 9);
  // Counted from 0 at the start of the text, so the two blanks put the name at 2.
  EXPECT_EQ(lexer->errorPosition, 2);
  EXPECT_EQ(PToStd(lexer->unknownName), "Nowhere");
}

TEST_F(LexerTest, DeclaringMakesTheNameAndRefusesConflicts) {
  lexer->treeMode = true;
  // With a declaration kind set, an unknown name is created instead of reported, and lastDeclared
  // points to it.
  lexer->declarationKind = VIDENT;
  tValue* value = FirstValue("Counter");
  EXPECT_EQ(lexer->token, TOK_DECLIDENT);
  ASSERT_NE(lexer->lastDeclared, nullptr);
  EXPECT_EQ(PToStd(lexer->lastDeclared->GetName()), "Counter");
  EXPECT_EQ(table->Lookup(PName("counter")), lexer->lastDeclared);
  EXPECT_EQ(value->ident, lexer->lastDeclared);

  // A parameter may not reuse a name that is something else.
  lexer->declarationKind = VPARAM;
  FirstValue("Counter");
  EXPECT_EQ(lexer->error, 46);
  FirstValue("Amount");
  EXPECT_EQ(lexer->error, 0);
  FirstValue("Amount");
  EXPECT_EQ(lexer->error, 0);  // already a parameter

  // Nor may any declaration reuse a global variable.
  class GlobalVariable : public CVariable {
   public:
    // The class alone marks the variable as a global one; its name and value are like those of any
    // other.
    tVarType GetIdentClass() const override { return VVAR; }
  };
  auto* global = new GlobalVariable;
  global->IVariable(PName("Today"));
  Add(global);
  lexer->declarationKind = VIDENT;
  FirstValue("Today");
  EXPECT_EQ(lexer->error, 46);
}

TEST_F(LexerTest, UnevalIsEvaluatedOnceAndExprOnEveryRead) {
  CVariable* once = MakeVariable(PName("Once"), VUNEVAL);
  MakeTextValue(&once->value, "1+2");
  // MakeTextValue makes an ordinary text, so the kind has to be changed after it. The text is then
  // kept as the source to evaluate, and the kind says whether that happens once or on each read.
  once->value.kind = VUNEVAL;
  once->objectNumber = 7;
  Add(once);
  CVariable* every = MakeVariable(PName("Every"), VEXPR);
  MakeTextValue(&every->value, "1+2+3");
  every->value.kind = VEXPR;
  Add(every);

  EXPECT_EQ(FirstValue("Once")->number, 3);
  EXPECT_EQ(FirstValue("Once")->number, 3);
  // The second read found the number stored by the first, whose kind has replaced VUNEVAL.
  EXPECT_EQ(lexer->parses, 1);
  EXPECT_EQ(once->value.kind, VNUMBER);
  EXPECT_FALSE(once->evaluating);
  // Once belongs to object 7, but the global object number must be back at 0 when its evaluation
  // is over.
  EXPECT_EQ(gObjectNumber, 0);

  EXPECT_EQ(FirstValue("Every")->number, 5);
  EXPECT_EQ(FirstValue("Every")->number, 5);
  // One evaluation for Once and two for Every: the kind of Every stays VEXPR, so its text is
  // evaluated again at each read.
  EXPECT_EQ(lexer->parses, 3);
  EXPECT_EQ(every->value.kind, VEXPR);

  // An error within the embedded expression must become the lexer's own, together with the name
  // that caused it.
  lexer->innerErrorToGive = 17;
  FirstValue("Every");
  EXPECT_EQ(lexer->error, 17);
  EXPECT_EQ(PToStd(lexer->unknownName), "Inner");
}

TEST_F(LexerTest, VariableReadWhileItIsEvaluatedIsACircularReference) {
  CVariable* self = MakeVariable(PName("self"), VEXPR);
  MakeTextValue(&self->value, "self");
  self->value.kind = VEXPR;
  Add(self);
  // The first read marks the variable and calls the hook, which scans "self" again. The inner
  // lexer finds the mark and gives error 11 instead of recursing without end, and that error
  // travels back as the value.
  tValue* value = FirstValue("self");
  ASSERT_EQ(value->kind, VERROR);
  EXPECT_EQ(value->error, 11);
  // The mark has to be cleared on failure as well, or each later read would look circular.
  EXPECT_FALSE(self->evaluating);
}

TEST_F(LexerTest, FullOperandStackGivesError5) {
  std::string text;
  // Numbers with no operators between them, one more than the stack can hold. Nothing takes them
  // off again, so each stays on the stack.
  for (int i = 0; i < CLexer::kOperandStackSize + 1; ++i) text += "1 ";
  lexer->ResetScanner(text.c_str());
  for (int i = 0; i < CLexer::kOperandStackSize; ++i) {
    lexer->GetToken();
    ASSERT_EQ(lexer->tokenValue->kind, VNUMBER);
  }
  EXPECT_EQ(lexer->error, 0);
  lexer->GetToken();
  EXPECT_EQ(lexer->error, 5);
  EXPECT_EQ(lexer->tokenValue->kind, VERROR);
  EXPECT_EQ(lexer->tokenValue->error, 5);
  // The count stops at the size of the stack: the operand that does not fit is reported and is not
  // written past the end.
  EXPECT_EQ(lexer->operandCount, CLexer::kOperandStackSize);
}

TEST_F(LexerTest, CheckRaisesTheErrorOfTheMissingToken) {
  struct {
    tToken expected;
    int16_t error;
  } cases[] = {{TOK_RPAREN, 4}, {TOK_LPAREN, 3}, {TOK_RBRACKET, 1}};
  for (auto& c : cases) {
    lexer->ResetScanner("+ 1");
    lexer->GetToken();
    // Empties the last logged error before each check, so the message compared after the loop is
    // that of the last case, the missing right bracket.
    ClearLastError();
    lexer->Check(c.expected);
    EXPECT_EQ(lexer->error, c.error);
    // A token that does not match is left in place. When it does match, as in the second half of
    // this test, Check moves on to the next one.
    EXPECT_EQ(lexer->token, TOK_PLUS);
  }
  EXPECT_EQ(GetLastErrorFromLog(), "expected token 86 at 0 in + 1");

  lexer->ResetScanner("( 1");
  lexer->GetToken();
  lexer->Check(TOK_LPAREN);
  EXPECT_EQ(lexer->token, TOK_CONST);
  EXPECT_EQ(lexer->error, 0);
}

TEST_F(LexerTest, FirstErrorWinsAndLineOffsetShiftsItsPosition) {
  lexer->ResetScanner("a b");
  lexer->lineOffset = 100;
  lexer->GetToken();
  lexer->GetToken();
  EXPECT_EQ(lexer->error, 9);
  // Neither name is known, and the second must not replace the error of the first. The first name
  // stands at 0, and taking off the line offset of 100 gives -100.
  EXPECT_EQ(lexer->errorPosition, -100);
  EXPECT_EQ(PToStd(lexer->unknownName), "a");  // the name of the first error
  lexer->lineOffset = 0;
}

TEST_F(LexerTest, RandomBytesNeverCrashTheScanner) {
  Add(MakeVariable(PName("a"), VNUMBER, 1.0));
  CVariable* expr = MakeVariable(PName("e"), VEXPR);
  MakeTextValue(&expr->value, "a");
  expr->value.kind = VEXPR;
  Add(expr);
  const std::string alphabet = "ae19#.,;'\"`\\/*-+<>=!&|()[]_: \n\t\xE2\x89\xA5\xC2\xA0\x80\xFF";
  // A fixed seed gives the same texts on each run, so a failure can be repeated.
  std::mt19937 random(12345);
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    size_t length = random() % 80;
    for (size_t i = 0; i < length; ++i) {
      // One byte in four is arbitrary; the others come from characters that mean something to the
      // scanner, among them the pieces of multi-byte characters, which may turn up whole, cut or
      // out of order.
      text += random() % 4 == 0 ? char(random() % 256) : alphabet[random() % alphabet.size()];
    }
    // The modes change with different periods, so the rounds also run through their combinations:
    // a syntax check while building a tree, say, or a text that continues an open comment inside a
    // call.
    lexer->syntaxCheck = round % 3 == 0;
    lexer->treeMode = round % 5 == 0;
    if (round % 7 == 0) {
      lexer->SetText(text.c_str());  // a script line: a comment may stay open
      lexer->token = TOK_BAD;
    } else {
      lexer->ResetScanner(text.c_str());
    }
    lexer->callDepth = int16_t(round % 2);
    int tokens = 0;
    do {
      int32_t before = lexer->position;
      lexer->GetToken();
      ASSERT_LE(lexer->position, lexer->textLength);
      // Each token but the end must use up at least one byte. One that did not would keep a caller
      // looping on the same spot.
      ASSERT_TRUE(lexer->token == TOK_END || lexer->position > before);
    } while (lexer->token != TOK_END && ++tokens < 200);
    // Releasing the operands between rounds must leave the lexer fit for the next text, whichever
    // way that text is set.
    if (round % 11 == 0) lexer->KillOperandStack();
  }
}

}  // namespace

}  // namespace lexer_test
