// The recursive-descent parser: the grammar as one table of precedence levels, the
// factors, calls and array elements below them, the per-text state of Parse, the
// collected error messages, and the tree side of the parser: making nodes, folding
// constant parts and printing a tree as text.
#include "parser/parser.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <initializer_list>
#include <memory>

#include "foundation/core/fail.h"
#include "foundation/core/log.h"
#include "foundation/text/numformat.h"
#include "foundation/text/pstring.h"
#include "foundation/text/textencoding.h"
#include "parser/evaluator.h"
#include "parser/identifiers.h"
#include "parser/nametable.h"
#include "parser/textliteral.h"

CParser* gParser = nullptr;
bool (*gVolatileFunctionTest)(tBuiltInFunction implementation) = nullptr;

namespace {

// A set of tokens, built at compile time from a list.
struct TokenSet {
  // Token numbers map to one bit in two 64-bit words, so token 70 sets bit 6 of the second word.
  // The sets in this file are constexpr, so listing a token of 128 or more is refused at compile
  // time.
  constexpr TokenSet(std::initializer_list<tToken> tokens) {
    for (tToken token : tokens) bits[token / 64] |= uint64_t(1) << (token % 64);
  }
  constexpr bool Has(tToken token) const {
    // The range test comes first because the scanner's current token is passed in at run time. A
    // number from 128 up is in no set, and bits is not read past its end.
    return token < 128 && ((bits[token / 64] >> (token % 64)) & 1) != 0;
  }
  uint64_t bits[2] = {};
};

// One binary level of the grammar: the operators it takes (left-associative when it
// repeats) and the tokens that may follow it; any other token after it is a syntax error.
struct GrammarLevel {
  TokenSet operators;
  bool repeats;
  // Each level's followers are those of the level before it plus that level's operators;
  // TOK_RBRACKET joins from the sum level on because ParseIndex starts there. An operator added to
  // one level must therefore be added to the followers of all tighter levels.
  TokenSet followers;
};

// Loosest first. A comparison takes at most one operator, so 1 < 2 < 3 is refused.
constexpr GrammarLevel kGrammar[] = {
    // or
    {{TOK_OR}, true, {TOK_END, TOK_RPAREN, TOK_COMMA}},
    // and
    {{TOK_AND}, true, {TOK_END, TOK_RPAREN, TOK_COMMA, TOK_OR}},
    // comparison
    {{TOK_EQ, TOK_NE, TOK_LE, TOK_LT, TOK_GE, TOK_GT, TOK_EXACT},
     false,
     {TOK_END, TOK_RPAREN, TOK_COMMA, TOK_OR, TOK_AND}},
    // sum
    {{TOK_PLUS, TOK_MINUS},
     true,
     {TOK_END, TOK_RPAREN, TOK_COMMA, TOK_OR, TOK_AND, TOK_RBRACKET, TOK_EQ, TOK_NE, TOK_LE, TOK_LT,
      TOK_GE, TOK_GT, TOK_EXACT}},
    // product
    {{TOK_TIMES, TOK_DIVIDE},
     true,
     {TOK_END, TOK_RPAREN, TOK_COMMA, TOK_OR, TOK_AND, TOK_RBRACKET, TOK_EQ, TOK_NE, TOK_LE, TOK_LT,
      TOK_GE, TOK_GT, TOK_EXACT, TOK_PLUS, TOK_MINUS}},
};
// ParseLevel indexes the table with the Level values, so its order and length must match the enum
// up to kProductLevel. A new level needs an entry in both.
static_assert(std::size(kGrammar) == 5, "one entry per binary level");

// The tokens that can begin an expression.
constexpr TokenSet kStarters = {TOK_LPAREN, TOK_MINUS, TOK_IDENT, TOK_CONST, TOK_FUNCTION, TOK_NOT};

// How a binary node prints its operator.
struct OperatorSpelling {
  tToken op;
  const char* text;
};
// Print looks here first and puts parentheses around every operator it finds, so the printed text
// does not rely on precedence. An unfolded 1+2*3 prints as (1.000000 + (2.000000 * 3.000000)).
constexpr OperatorSpelling kSpellings[] = {
    {TOK_PLUS, " + "},   {TOK_MINUS, " - "}, {TOK_TIMES, " * "}, {TOK_DIVIDE, " / "},
    {TOK_EQ, " = "},     {TOK_NE, " <> "},   {TOK_LE, " <= "},   {TOK_LT, " < "},
    {TOK_GE, " >= "},    {TOK_GT, " > "},    {TOK_AND, " & "},   {TOK_OR, " | "},
    {TOK_EXACT, " == "},
};

constexpr int kMaxEmbeddedDepth = 32;  // expression variables evaluating one another
// The part of the source text quoted in a collected message.
constexpr size_t kMessageExpressionBytes = 50;
constexpr size_t kPrintedTextBytes = 1000;
// The top two bits are cleared before an object number is shown, so 0xC005 is reported as Object
// 5.
constexpr int16_t kObjectNumberFlags = int16_t(0xC000);

// A leaf the optimiser may compute with.
bool IsConstant(const tValue* value) {
  // An error value is not a constant, so an operation on one is not folded. A VCONST counts
  // although it is a name; ConstantValue fetches its value.
  return value != nullptr && (value->kind == VTEXT || value->kind == VNUMBER ||
                              value->kind == VDATE || value->kind == VCONST);
}

// A copy of a constant's value; a named constant gives its current value.
void ConstantValue(const tValue* constant, tValue* out) {
  if (constant->kind != VCONST) return CopyOperand(constant, out);
  // An identifier that is no CVariable yields error 9, which makes Fold leave the node as it is.
  if (auto* variable = dynamic_cast<CVariable*>(constant->ident)) return variable->GetValue(out);
  MakeErrorValue(out, 9);
}

bool IsArgumentLink(const tValue* link) {
  // A call's arguments are a chain of comma nodes: left holds the argument, right the next link or
  // null.
  return link->kind == VTREENODE && link->node.op == TOK_COMMA;
}

std::string NameOf(const CIdentifier* identifier) {
  return identifier != nullptr ? PToStd(identifier->GetName()) : std::string();
}

struct Disposer {
  // Lets a unique_ptr release a CObject through Dispose instead of delete.
  void operator()(CObject* object) const { object->Dispose(); }
};

// Computes a replacement for a node with the parser's first error kept aside: a
// computation that fails is left in the tree, for evaluation to report.
template <class Compute>
bool Fold(CParser& parser, tValue* node, Compute compute) {
  int16_t savedError = parser.error;
  int32_t savedPosition = parser.errorPosition;
  tValue value;
  compute(&value);
  // Three signs of failure count: an error value, no value at all, or a parser error that differs
  // from the one saved.
  bool failed = value.kind == VERROR || value.kind == VNONE || parser.error != savedError;
  parser.error = savedError;
  parser.errorPosition = savedPosition;
  if (failed) {
    KillOperand(&value);
    return false;
  }
  // The node may be overwritten only now, because compute reads its operands through the node.
  KillOperand(node);
  CopyOperandDestructive(&value, node);
  return true;
}

}  // namespace

CParser::CParser() = default;

void CParser::IParser() {
  operandBase = 0;
}

CParser& ConversionParser() {
  if (gParser != nullptr) return *gParser;
  // Made at the first call that finds gParser null and not destroyed afterwards. gParser is tested
  // on every call, so it takes over as soon as it is set.
  static CParser* fallback = new CParser;
  return *fallback;
}

// --- Parsing ---

bool CParser::Parse(const char* source, tValue* result, CNameTable* table) {
  // The old result goes before the source is scanned, so source must not point into text that
  // result owns.
  KillOperand(result);
  ResetScanner(source);
  nameTable = table;
  pendingCall = tValue();
  warningText[0] = 0;
  nesting = 0;
  if (textLength == 0) {
    MakeTextValue(result, "");
    gObjectNumber = 0;
    return true;
  }
  // The levels look at the current token, so the first one has to be read before the descent
  // starts.
  GetToken();
  tValue* value = ParseLevel(kOrLevel);
  // A closing parenthesis or a comma is a valid follower at every level, so "1)" comes back from
  // ParseLevel without an error. The leftover token is caught here.
  if (error == 0 && value->kind != VERROR && token != TOK_END) {
    ConsoleOutput("[ERROR] expected token %d at %d in %s", int(TOK_END), int(tokenStart), text);
    Error(1);
  }
  if (error != 0) {
    MakeErrorValue(result, error);
  } else {
    // The value lives on the operand stack, so it is copied out before the stack is freed below.
    CopyOperand(value, result);
  }
  // In tree mode the result is only the root; its children stay on the operand stack, which must
  // therefore survive the parse.
  if (!treeMode) KillOperandStack();
  // Runs before gObjectNumber is cleared, because the message names the object.
  CollectParseError(result);
  gObjectNumber = 0;
  return error == 0;
}

bool CParser::CheckSyntax(const char* source, tValue* result, CNameTable* table) {
  // While the flag is set, ParseCall does not run functions and gives the number 0 as the value of
  // every call.
  ScopedSetting<bool> checking(syntaxCheck, true);
  return Parse(source, result, table);
}

bool CParser::BuildParseTree(const char* source, tValue* result, CNameTable* table) {
  ScopedSetting<bool> building(treeMode, true);
  return Parse(source, result, table);
}

bool CParser::GetError(int32_t* position) const {
  // The position is stored whether or not there was an error, so it has meaning only when the
  // answer is true.
  if (position != nullptr) *position = errorPosition;
  return error != 0;
}

void CParser::CollectErrors(bool on, int16_t limit) {
  collectedErrors.clear();
  collecting = on;
  collectLimit = limit;
}

void CParser::CollectParseError(const tValue* result) {
  // Asked again before the warning, since the error message may have taken the last place. With a
  // limit of 1, an error and a warning from the same parse leave just the error.
  auto roomLeft = [this] { return collecting && int32_t(collectedErrors.size()) < collectLimit; };
  if (roomLeft() && result->kind == VERROR && result->error != uncollectedError) {
    tValue shown = *result;  // an error value owns nothing
    std::string message = TextOfValue(&shown);
    message += " - Expression is: ";
    message += CutOnCharacter(std::string_view(text, size_t(textLength)), kMessageExpressionBytes);
    if (gObjectNumber != 0) {
      message = "Object " + std::to_string(gObjectNumber & ~kObjectNumberFlags) + ", " + message;
    }
    collectedErrors.push_back(std::move(message));
  }
  if (warningText[0] != 0 && warnings && roomLeft()) collectedErrors.push_back(PToStd(warningText));
}

tValue* CParser::ErrorOperand() {
  // One member serves every failure and is overwritten each time, so callers test error and do not
  // keep the pointer. Without a raised error it carries number 1.
  MakeErrorValue(&errorOperand, error != 0 ? error : int16_t(1));
  return &errorOperand;
}

// Each operand is parsed one level tighter, which gives the precedence. In 1 + 2 * 3 the sum level
// reads 1, sees the plus, and its right operand comes back from the product level as 6, giving 7.
// In 10 - 4 - 3 the loop first makes left 6, then 3.
tValue* CParser::ParseLevel(int level) {
  if (level >= kFactorLevel) return ParseFactor();
  if (error != 0) return ErrorOperand();
  // Catches a missing operand: in "1 +" the right side begins at TOK_END, which starts nothing, so
  // error 1 is raised.
  if (!kStarters.Has(token)) {
    Error(1);
    return ErrorOperand();
  }
  const GrammarLevel& rule = kGrammar[level];
  tValue* left = ParseLevel(level + 1);
  while (error == 0 && rule.operators.Has(token)) {
    tToken op = token;
    GetToken();
    tValue* right = ParseLevel(level + 1);
    if (error != 0) break;
    left = ApplyOperator(op, left, right);
    if (!rule.repeats) break;
  }
  if (error != 0) return ErrorOperand();
  // Two operands in a row fail here: in "2 3" the product level has read 2 and finds a constant,
  // which is not among its followers. A second comparison operator fails the same way, as the loop
  // stopped after the first.
  if (!rule.followers.Has(token)) {
    Error(1);
    return ErrorOperand();
  }
  return left;
}

tValue* CParser::ParseFactor() {
  if (error != 0) return ErrorOperand();
  // Every parenthesis, unary operator, index and argument passes through here on its way down, so
  // this one counter bounds the whole descent. 256 factors may be open at once; one more raises
  // error 5.
  if (nesting >= kMaxNesting) {
    Error(5);
    return ErrorOperand();
  }
  ScopedSetting<int> nested(nesting, nesting + 1);
  switch (token) {
    case TOK_LPAREN: {
      GetToken();
      tValue* value = ParseLevel(kOrLevel);
      if (error == 0) Check(TOK_RPAREN);
      return error != 0 ? ErrorOperand() : value;
    }
    case TOK_MINUS:
    case TOK_NOT: {
      // A leading minus gets its own token, so that a tree can tell it from subtraction.
      tToken op = token == TOK_MINUS ? TOK_NEGATE : TOK_NOT;
      GetToken();
      // The operand is a single factor, so unary operators bind tighter than any binary one: -2 *
      // 3 is (-2) * 3, and !a = b is (!a) = b. Repeated signs nest through the same call.
      tValue* operand = ParseFactor();
      if (error != 0) return ErrorOperand();
      if (treeMode) return MakeTree(op, operand, nullptr);
      ApplyUnary(op, operand);
      return operand;
    }
    case TOK_IDENT: {
      // Taken before the next token is read, because the scanner puts each token's value in
      // tokenValue. The token that follows then decides between a plain name and an array element.
      tValue* name = tokenValue;
      GetToken();
      return token == TOK_LBRACKET ? ParseIndex(name) : name;
    }
    case TOK_CONST: {
      tValue* constant = tokenValue;
      GetToken();
      return constant;
    }
    case TOK_FUNCTION:
      return ParseCall();
    default:
      Error(1);
      return ErrorOperand();
  }
}

tValue* CParser::ParseIndex(tValue* name) {
  GetToken();
  // Starting at the sum level allows a[i + 1] but not a bare comparison: in a[1 < 2] the sum ends
  // at the operator and the check for the bracket fails. In parentheses a comparison is accepted.
  tValue* index = ParseLevel(kSumLevel);
  if (error == 0) Check(TOK_RBRACKET);
  if (error != 0) return ErrorOperand();
  if (treeMode) {
    // An array variable is a reference of class field; a plain variable of class ident.
    if (name->kind != VFIELD && name->kind != VIDENT) {
      Error(1);
      return ErrorOperand();
    }
    return MakeTree(TOK_LBRACKET, name, index);
  }
  if (name->kind != VARRAY || name->array == nullptr) {
    Error(1);
    return ErrorOperand();
  }
  // The element through a variable that borrows the array for the look-up.
  CVariable holder;
  holder.value = *name;
  CVariable* element = holder.GetIndexedValue(index);
  // Emptied before holder goes out of scope, so that it no longer refers to the array, which still
  // belongs to name.
  holder.value = tValue();
  KillOperand(name);
  element->GetValue(name);
  return name;
}

tValue* CParser::ParseCall() {
  tValue* function = tokenValue;
  GetToken();
  // Inside the parentheses a comma separates arguments, even where it is the decimal.
  ++callDepth;
  // This reads the first token of the arguments, so callDepth has to be raised before it.
  Check(TOK_LPAREN);
  tValue* arguments[kMaxArguments];
  int32_t count = 0;
  if (error == 0 && token != TOK_RPAREN) {
    for (;;) {
      tValue* argument = ParseLevel(kOrLevel);
      if (error != 0) break;
      arguments[count++] = argument;
      if (token != TOK_COMMA) break;
      // Tested after an argument is stored and another comma is seen, so exactly kMaxArguments are
      // accepted and the array is not overrun. One more raises error 58.
      if (count == kMaxArguments) {
        Error(58);
        break;
      }
      GetToken();
    }
  }
  // Lowered before the token after the closing parenthesis is read, so that token is scanned by
  // the rules of the surrounding text.
  --callDepth;
  if (error == 0 && token != TOK_RPAREN) Error(1);
  if (error != 0) return ErrorOperand();
  GetToken();

  if (treeMode) {
    tValue* chain = nullptr;
    tValue* last = nullptr;
    // Links are appended at the end, so the chain keeps the written order: f(1, 2) becomes a
    // function node whose right is the link for 1, whose right is the link for 2. A call without
    // arguments has a null chain.
    for (int32_t i = 0; i < count; ++i) {
      tValue* link = MakeTree(TOK_COMMA, arguments[i], nullptr);
      if (error != 0) return ErrorOperand();
      (last != nullptr ? last->node.right : chain) = link;
      last = link;
    }
    UsingFunction(function);
    tValue* call = MakeTree(TOK_FUNCTION, function, chain);
    return error != 0 ? ErrorOperand() : call;
  }

  tValue preset;
  // The value of a call during a syntax check, and of a function that sets no result. Folding
  // starts from an empty value instead, to notice that last case.
  MakeNumberValue(&preset, 0);
  tValue* result = MakeXOperand(&preset);
  if (error != 0) return ErrorOperand();
  if (!syntaxCheck) CallFunction(function, arguments, count, result);
  return result;
}

// --- Trees ---

tValue* CParser::MakeTree(tToken op, tValue* left, tValue* right) {
  tValue node;
  node.kind = VTREENODE;
  node.node = {op, left, right};
  return MakeXOperand(&node);
}

tValue* CParser::MakeOperand(tVarType kind, double number, const char* operandText) {
  tValue value;
  switch (kind) {
    case VTEXT:
      if (operandText != nullptr) {
        MakeTextValue(&value, operandText);
      } else {
        value.kind = VTEXT;
      }
      break;
    case VNUMBER:
      MakeNumberValue(&value, number);
      break;
    case VDATE:
      // Clamped to the range of the date: -5 and not-a-number give 0, and 5000000000 gives
      // 4294967295.
      MakeDateValue(&value, number >= 0 ? uint32_t(std::fmin(number, double(UINT32_MAX))) : 0);
      break;
    case VJUMP:
      value.kind = VJUMP;
      value.jump = TruncateToInt32(number);
      break;
    case VERROR:
      // Rounded first, then clamped to 16 bits: 2.6 gives error 3, and 40000 gives 32767.
      MakeErrorValue(&value, int16_t(std::clamp(TruncateToInt32(std::round(number)),
                                                int32_t(INT16_MIN), int32_t(INT16_MAX))));
      break;
    default:
      QS_FAIL("bad operand");
  }
  return MakeXOperand(&value);
}

bool CParser::IsConstantParamTree(const tValue* chain) const {
  // An empty chain passes, so a call without arguments can be folded too. The link test comes
  // before the look at left, which means something else in other nodes.
  for (const tValue* link = chain; link != nullptr; link = link->node.right) {
    if (!IsArgumentLink(link) || !IsConstant(link->node.left)) return false;
  }
  return true;
}

void CParser::StoreParameterList(tParamList* list, const tValue* chain) const {
  for (const tValue* link = chain; link != nullptr; link = link->node.right) {
    if (!IsArgumentLink(link)) QS_FAIL("StoreParameterList");
    list->params.push_back(link->node.left);
  }
}

bool CParser::OptimiseParseTree(tValue* tree) {
  ScopedSetting<bool> computing(treeMode, false);  // folding computes values
  return Optimise(tree, 0);
}

// Works bottom-up: (1 + 2) * x becomes 3 * x. The answer concerns this node alone; parts below it
// may have been replaced even when it is false. Anything deeper than kMaxTreeDepth is left
// unfolded.
bool CParser::Optimise(tValue* node, int depth) {
  if (node == nullptr || depth > kMaxTreeDepth) return false;
  if (IsReferenceKind(node->kind)) {
    auto* variable = dynamic_cast<CVariable*>(node->ident);
    // A variable's value is taken now only if it is non-volatile or is fixed for the name table in
    // use, so nameTable must still be the one the tree was built against.
    if (variable == nullptr || !(variable->NonVolatile() || (variable->fixedFor != nullptr &&
                                                             variable->fixedFor == nameTable))) {
      return false;
    }
    tValue value;
    variable->GetValue(&value);
    *node = value;  // a reference owns nothing
    return true;
  }
  if (node->kind != VTREENODE) return false;
  tParseTreeNode& n = node->node;
  switch (n.op) {
    case TOK_FUNCTION:
      return OptimiseCall(node, depth);
    case TOK_LBRACKET:
      // The array stays a name: evaluation looks it up.
      Optimise(n.right, depth + 1);
      return false;
    case TOK_NOT:
      Optimise(n.left, depth + 1);
      return false;
    case TOK_NEGATE:
      Optimise(n.left, depth + 1);
      // Tested after the operand was folded, so -(1 + 2) first becomes the negation of 3 and then
      // -3.
      if (!IsConstant(n.left)) return false;
      return Fold(*this, node, [&](tValue* out) {
        ConstantValue(n.left, out);
        ApplyUnary(TOK_NEGATE, out);
      });
    default:
      break;
  }
  if (!IsBinaryOperator(n.op)) return false;
  Optimise(n.left, depth + 1);
  Optimise(n.right, depth + 1);
  bool leftConstant = IsConstant(n.left), rightConstant = IsConstant(n.right);
  if (leftConstant && rightConstant) {
    tToken op = n.op;
    const tValue* left = n.left;
    const tValue* right = n.right;
    return Fold(*this, node, [&](tValue* out) {
      // The operator works on copies, because it converts and changes its operands in place. If
      // the fold fails, the leaves must still hold their own values.
      tValue second;
      ConstantValue(left, out);
      ConstantValue(right, &second);
      CombineInto(op, out, &second);
    });
  }
  if ((n.op != TOK_AND && n.op != TOK_OR) || (!leftConstant && !rightConstant)) return false;
  return FoldAndOr(node);
}

// An and or an or with one constant operand.
bool CParser::FoldAndOr(tValue* node) {
  tParseTreeNode& n = node->node;
  tToken op = n.op;
  bool leftConstant = IsConstant(n.left);
  const tValue* constant = leftConstant ? n.left : n.right;
  const tValue* other = leftConstant ? n.right : n.left;
  if (other == nullptr) return false;
  // A copy, because ForceNumeric converts in place and the constant may itself become the
  // replacement, in its own kind.
  tValue truth;
  ConstantValue(constant, &truth);
  ForceNumeric(&truth);
  // A constant with no numeric value decides nothing, so the node stays for evaluation.
  if (truth.kind != VNUMBER) {
    KillOperand(&truth);
    return false;
  }
  bool isTrue = IsTrue(truth.number);
  // And: a false constant decides, a true one leaves the other operand. Or: a true
  // constant decides (as itself), a false one leaves the other operand.
  tValue replacement;
  if (op == TOK_AND && !isTrue) {
    MakeNumberValue(&replacement, 0);
  } else if (op == TOK_OR && isTrue) {
    ConstantValue(constant, &replacement);
  } else {
    CopyOperand(other, &replacement);
  }
  *node = replacement;  // the node, an and or or, owned nothing
  return true;
}

bool CParser::OptimiseCall(tValue* node, int depth) {
  const tValue* function = node->node.left;
  // The compiler's own loop functions name no variable; their arguments stay as they are.
  if (function == nullptr || function->kind != VFUNCTION ||
      function->function.variable == nullptr) {
    return false;
  }
  // The arguments are folded even when the call itself cannot be, so the work is saved on every
  // later evaluation.
  for (tValue* link = node->node.right; link != nullptr && IsArgumentLink(link);
       link = link->node.right) {
    Optimise(link->node.left, depth + 1);
  }
  tBuiltInFunction implementation = function->function.function;
  // A call is kept when it has no built-in implementation, belongs to a handler, may be volatile,
  // or has an argument that is not constant. The test pointer is checked for null before it is
  // called.
  if (implementation == nullptr ||
      dynamic_cast<CHandler*>(function->function.variable) != nullptr ||
      gVolatileFunctionTest == nullptr || gVolatileFunctionTest(implementation) ||
      !IsConstantParamTree(node->node.right)) {
    return false;
  }
  const tValue* chain = node->node.right;
  return Fold(*this, node, [&](tValue* out) {
    // The function gets copies, so whatever it does to its arguments leaves the tree intact if the
    // fold fails.
    tValue values[kMaxArguments];
    tValue* arguments[kMaxArguments];
    int32_t count = 0;
    for (const tValue* link = chain; link != nullptr && count < kMaxArguments;
         link = link->node.right) {
      ConstantValue(link->node.left, &values[count]);
      arguments[count] = &values[count];
      ++count;
    }
    *out = tValue();  // a function that sets nothing leaves the call in the tree
    CallFunction(function, arguments, count, out);
    for (int32_t i = 0; i < count; ++i) KillOperand(&values[i]);
  });
}

void CParser::CatParseTree(const tValue* tree, std::string& out) {
  Print(tree, out, 0);
}

void CParser::Print(const tValue* node, std::string& out, int depth) {
  if (node == nullptr) return;
  if (depth > kMaxTreeDepth) {
    out += "?TOK?";
    return;
  }
  if (IsReferenceKind(node->kind)) {
    out += NameOf(node->ident);
    return;
  }
  switch (node->kind) {
    case VTEXT: {
      std::string_view shown = CutOnCharacter(TextOf(node), kPrintedTextBytes);
      shown = shown.substr(0, shown.find('\0'));  // a formula's text ends at a NUL
      // Escaped as the lexer reads it: searches and sorts parse the printed tree again.
      out += TextLiteral(shown, shown.find('"') != std::string_view::npos ? '`' : '"');
      return;
    }
    case VNUMBER: {
      // Large enough for any finite number: the largest double has 309 digits before the point, so
      // with sign, point and six decimals it takes 317 characters.
      char digits[400];
      auto printed =
          std::to_chars(digits, digits + sizeof digits, node->number, std::chars_format::fixed, 6);
      out.append(digits, printed.ec == std::errc() ? printed.ptr : digits);
      return;
    }
    case VDATE: {
      Str255 date;
      FmtDtoP_Fixed(-8, node->date, date);
      out += '\'' + PToStd(date) + '\'';
      return;
    }
    case VERROR:
      out += "<Error " + std::to_string(node->error) + ">";
      return;
    case VTREENODE:
      break;
    default:
      out += "<node type=" + std::to_string(int(node->kind)) + ">";
      return;
  }

  const tParseTreeNode& n = node->node;
  for (const OperatorSpelling& spelling : kSpellings) {
    if (spelling.op != n.op) continue;
    out += '(';
    Print(n.left, out, depth + 1);
    out += spelling.text;
    Print(n.right, out, depth + 1);
    out += ')';
    return;
  }
  switch (n.op) {
    case TOK_NOT:
    case TOK_NEGATE:
      // Parenthesised like the binary operators, so a negation inside a subtraction prints as (x -
      // (-y)).
      out += n.op == TOK_NOT ? "(!" : "(-";
      Print(n.left, out, depth + 1);
      out += ')';
      return;
    case TOK_FUNCTION: {
      const tValue* function = n.left;
      bool named = function != nullptr && function->kind == VFUNCTION &&
                   function->function.variable != nullptr;
      out += named ? NameOf(function->function.variable) : "__internal";
      out += '(';
      for (const tValue* link = n.right; link != nullptr; link = link->node.right) {
        if (link != n.right) out += ", ";
        // Anything but a comma node ends the chain: it is printed as the last argument, since its
        // right operand would not be a link.
        if (!IsArgumentLink(link)) {
          Print(link, out, depth + 1);
          break;
        }
        Print(link->node.left, out, depth + 1);
      }
      out += ')';
      return;
    }
    case TOK_LBRACKET:
      Print(n.left, out, depth + 1);
      out += '[';
      Print(n.right, out, depth + 1);
      out += ']';
      return;
    default:
      out += "?TOK?";
      return;
  }
}

// --- Virtual operations of a plain parser ---

void CParser::SyntaxColouring(tToken, int32_t, int32_t) {}

// File access stays refused unless a derived parser overrides this.
bool CParser::FileAccessAllowed() {
  return false;
}

void CParser::GetModuleName(StringPtr name) {
  // A zero length byte is the empty P-string.
  name[0] = 0;
}

void CParser::GetModuleMeta(std::string& meta) {
  meta.clear();
}

void CParser::UsingFunction(const tValue*) {}

bool CParser::ReadRecordField(const tFieldSpec&, tValue*) {
  return false;
}

void CParser::ParseVariableText(CVariable*, const char* source, tValue* result, int16_t* innerError,
                                StringPtr innerUnknownName) {
  // Static because each nested text gets a new parser, in which a member would start again at 0. A
  // variable whose text refers to itself ends with error 5 once 32 evaluations are open;
  // innerUnknownName is left untouched then.
  static int depth = 0;
  if (depth >= kMaxEmbeddedDepth) {
    MakeErrorValue(result, 5);
    *innerError = 5;
    return;
  }
  ScopedSetting<int> nested(depth, depth + 1);
  // A parser of its own keeps the outer one's scanner position and operand stack as they are in
  // the middle of its parse.
  std::unique_ptr<CParser, Disposer> inner(new CParser);
  // Form printing is handed on so that numbers and dates take the same forms inside. Error
  // collecting is not, so the inner parser gathers no messages.
  inner->formPrinting = formPrinting;
  inner->Parse(source, result, nameTable);
  *innerError = inner->error;
  // The name belongs to the inner parser, so it is copied before that parser is disposed of on
  // return.
  CopyPString(inner->unknownName, innerUnknownName);
}
