// The meaning of the expression language: how each operator combines values of each
// kind (one table of rules), how comparisons treat text ("@" wildcards, no case) and
// numbers (a tolerance of 0.0001), the conversions to numbers and to text, and the tree
// evaluator that runs a parse tree against the variables of the current name-table chain.
#include "parser/evaluator.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "database/selection.h"
#include "foundation/core/fail.h"
#include "foundation/core/log.h"
#include "foundation/text/numformat.h"
#include "foundation/text/pstring.h"
#include "foundation/text/stringlists.h"
#include "foundation/text/textencoding.h"
#include "parser/identifiers.h"
#include "parser/intrinsics/lookupfns.h"
#include "parser/intrinsics/tablefns.h"
#include "parser/keys.h"
#include "parser/nametable.h"
#include "parser/parser.h"
#include "platform/memory.h"

namespace {

// The outcomes of a comparison; an operator gives 1 when the outcome is one it accepts.

enum class Operation : uint8_t {
  kAdd,
  kSubtract,
  kMultiply,
  kDivide,
  kCompare,
  kCompareExact,
  kAnd,
  kOr
};

// One row for each binary operator. `trueWhen` is a set of outcome bits tested with & against the
// outcome of a comparison: TOK_LE accepts kLess | kEqual. Operands without an order give
// kUnordered, which TOK_NE alone accepts, so they count as different and fail the other
// comparisons.
struct OperatorRule {
  tToken token;
  Operation operation;
  uint8_t trueWhen;  // comparisons
};

// IsBinaryOperator, CombineNumbers and ApplyBinary all read this table, so a token added here is
// at once taken for a binary operator by each of them. A new Operation also needs a case in both
// switches.
constexpr OperatorRule kOperatorRules[] = {
    {TOK_PLUS, Operation::kAdd, 0},
    {TOK_MINUS, Operation::kSubtract, 0},
    {TOK_TIMES, Operation::kMultiply, 0},
    {TOK_DIVIDE, Operation::kDivide, 0},
    {TOK_EQ, Operation::kCompare, kEqual},
    {TOK_NE, Operation::kCompare, kLess | kGreater | kUnordered},
    {TOK_LE, Operation::kCompare, kLess | kEqual},
    {TOK_LT, Operation::kCompare, kLess},
    {TOK_GE, Operation::kCompare, kGreater | kEqual},
    {TOK_GT, Operation::kCompare, kGreater},
    {TOK_EXACT, Operation::kCompareExact, kEqual},
    {TOK_AND, Operation::kAnd, 0},
    {TOK_OR, Operation::kOr, 0},
};

constexpr double kSecondsPerDay = 86400;
constexpr size_t kNumberTextBytes = 31;   // a text read as a number
constexpr size_t kValueTextBytes = 1019;  // the text of a value, in its 1020-byte buffer

// The rules by token, for a look-up per operation.
struct RulesByToken {
  // The token is the index, so tokens must lie between 0 and 255. An entry left null marks a token
  // that is no binary operator.
  const OperatorRule* rule[256] = {};
  constexpr RulesByToken() {
    for (const OperatorRule& r : kOperatorRules) rule[r.token] = &r;
  }
};
constexpr RulesByToken kRulesByToken;

const OperatorRule* RuleFor(tToken token) {
  return kRulesByToken.rule[token];
}

void ReplaceWithNumber(tValue* value, double number) {
  KillOperand(value);
  MakeNumberValue(value, number);
}

void ReplaceWithError(tValue* value, int16_t error) {
  KillOperand(value);
  MakeErrorValue(value, error);
}

// The old value is let go before `text` is read, so `text` must not be a view into that same
// value. RepeatText and ForceText build the new text in storage of their own first.
void ReplaceWithText(tValue* value, std::string_view text) {
  KillOperand(value);
  MakeTextValue(value, text);
}

// When either operand is an error the left one becomes that error (the left first).
bool TakeError(tValue* left, tValue* right) {
  // True tells the caller that `left` now holds an error and that the arithmetic must be skipped.
  // The caller runs this after the conversions, since those can turn an operand into an error.
  if (left->kind == VERROR) return true;
  if (right->kind != VERROR) return false;
  KillOperand(left);
  CopyOperandDestructive(right, left);
  return true;
}

void AppendText(tValue* value, std::string_view more) {
  if (!AppendToText(value, more)) ReplaceWithError(value, kErrTextTooLong);
}

// The date moved by the number of days, rounded to whole days; error 22 outside the dates.
void MoveDate(tValue* date, double days) {
  // The sum is made in double so that a result below zero or above 32 bits is seen before it is
  // narrowed. A move of 1.5 days rounds to 2 and adds 172800 seconds. The negated test also
  // refuses not-a-number, for which both comparisons are false.
  double seconds = double(date->date) + std::round(days) * kSecondsPerDay;
  if (!(seconds >= 0 && seconds <= double(UINT32_MAX))) return ReplaceWithError(date, 22);
  date->date = uint32_t(seconds);
}

// The text repeated; none for a count of 0 or less.
void RepeatText(tValue* into, std::string_view text, double times) {
  // The fraction of the count is dropped, so 2.9 gives two copies, and not-a-number counts as 0.
  double count = std::isnan(times) ? 0 : std::trunc(times);
  if (count <= 0 || text.empty()) return ReplaceWithText(into, "");
  // Dividing the limit by the length avoids a product that could overflow, and an infinite count
  // fails here too, before the count is converted to an integer.
  if (count > double(kMaxTextBytes / text.size())) return ReplaceWithError(into, kErrTextTooLong);
  std::string repeated;
  repeated.reserve(text.size() * size_t(count));
  for (size_t i = 0; i < size_t(count); ++i) repeated += text;
  ReplaceWithText(into, repeated);
}

uint8_t OutcomeOf(int16_t order) {
  return order < 0 ? kLess : order == 0 ? kEqual : kGreater;
}

// Texts compare ignoring ASCII case. A right text "@...@" asks whether the left holds
// what lies between; otherwise an "@" in either text matches the rest.
uint8_t CompareTexts(const tValue* left, const tValue* right, bool exact) {
  if (left->text == nullptr || right->text == nullptr) ConsoleOutput("[ERROR] bad text");
  std::string_view a = TextOf(left), b = TextOf(right);
  int32_t lengthA = int32_t(std::min<size_t>(a.size(), INT32_MAX));
  int32_t lengthB = int32_t(std::min<size_t>(b.size(), INT32_MAX));
  // The exact form returns before the "@...@" test, so an enclosing pair of "@" does not start a
  // search under TOK_EXACT.
  if (exact) return OutcomeOf(strncmp_nowild(a.data(), b.data(), lengthA, lengthB));
  // At least one byte must stand between the signs, so "@@" is not taken for a search. For "@ab@"
  // the pattern is the two bytes "ab". A miss is reported as kGreater, which makes TOK_NE and
  // TOK_GT true and TOK_LT false.
  if (b.size() >= 3 && b.front() == '@' && b.back() == '@') {
    BoyerMooreSearch search(b.data() + 1, uint32_t(lengthB - 2), true);
    return search.Find(a.data(), uint32_t(lengthA)) >= 0 ? kEqual : kGreater;
  }
  return OutcomeOf(strncmp_nocase(a.data(), b.data(), lengthA, lengthB));
}

// Toward zero into 32 bits, keeping the low bits of larger numbers; not-a-number gives 0.
uint32_t LowBits(double number) {
  if (std::isnan(number)) return 0;
  double limit = double(std::numeric_limits<int64_t>::max());
  return uint32_t(int64_t(std::fmax(std::fmin(std::trunc(number), limit), -limit)));
}

// The 32-bit form keeps eight digits and the other keeps four, cutting higher bits off: 255 gives
// "000000ff" or "00ff", and 65537 gives "00010001" or "0001".
std::string HexText(uint64_t bits, int16_t format) {
  char text[24];
  if (format == kFmtHex32) {
    std::snprintf(text, sizeof text, "%08x", unsigned(uint32_t(bits)));
  } else {
    std::snprintf(text, sizeof text, "%04x", unsigned(bits & 0xFFFF));
  }
  return text;
}

}  // namespace

bool IsBinaryOperator(tToken token) {
  return RuleFor(token) != nullptr;
}

// The same rules for plain numbers, with no value to convert and no error to raise. It must agree
// with ApplyBinary on two numbers. False means that the token is no binary operator and that
// `result` was left as it was.
bool CombineNumbers(tToken op, double left, double right, double* result) {
  const OperatorRule* rule = RuleFor(op);
  if (rule == nullptr) return false;
  switch (rule->operation) {
    case Operation::kAdd: *result = left + right; break;
    case Operation::kSubtract: *result = left - right; break;
    case Operation::kMultiply: *result = left * right; break;
    // Division by zero is let through as in ApplyBinary, giving an infinity or not-a-number.
    case Operation::kDivide: *result = left / right; break;
    case Operation::kCompare:
    case Operation::kCompareExact:
      *result = (CompareNumbers(left, right) & rule->trueWhen) != 0 ? 1 : 0;
      break;
    case Operation::kAnd: *result = IsTrue(left) && IsTrue(right) ? 1 : 0; break;
    case Operation::kOr: *result = IsTrue(left) || IsTrue(right) ? 1 : 0; break;
  }
  return true;
}

// Every token other than TOK_NEGATE is treated as the logical not, so the caller must pass one of
// the two.
double ApplyUnaryToNumber(tToken op, double number) {
  if (op == TOK_NEGATE) return -number;
  // Not truncates: the not of 0.5 is 1; not-a-number is true, so its not is 0.
  return std::trunc(number) == 0 ? 1 : 0;
}

// The result is a view into `text`, not a copy, and lives no longer than it does. It can be
// shorter than `maximum`: "a" followed by a two-byte character, cut to 2 bytes, leaves just "a".
std::string_view CutOnCharacter(std::string_view text, size_t maximum) {
  if (text.size() <= maximum) return text;
  uint32_t length = uint32_t(std::min<size_t>(maximum, UINT32_MAX));
  UTF8TruncatePartial(text.data(), length);
  return text.substr(0, length);
}

// Appends one line for each identifier, with name, type and value divided by tabs. Items count
// from 1. An identifier that is no variable still gets both tabs, so the columns stay in step.
void AppendNT(const CNameTable* table, std::string& out) {
  out += "NAMETABLE:\n";
  if (table == nullptr) return;
  for (int32_t i = 1; i <= table->GetNumItems(); ++i) {
    CIdentifier* identifier = table->IdentifierAt(i);
    if (identifier == nullptr) continue;
    out += PToStd(identifier->GetName());
    out += '\t';
    if (auto* variable = dynamic_cast<CVariable*>(identifier)) {
      tVarType identClass = variable->GetIdentClass();
      if (identClass < VARRAY) out += VarTypeName(identClass);
      out += '\t';
      // Kinds not named here, arrays among them, get an empty value column, so the dump does not
      // descend into nested arrays. The values shown pass through a Str255 and have at most 255
      // bytes.
      switch (identClass) {
        case VERROR:
        case VTEXT:
        case VNUMBER:
        case VDATE:
        case VFIELD:
        case VVAR:
        case VTABLE:
        case VIDENT: {
          Str255 text;
          variable->GetPString(text);
          out += PToStd(text);
          break;
        }
        default:
          break;
      }
    } else {
      out += '\t';
    }
    out += '\n';
  }
}

// --- Operators ---

tValue* CParser::Add(tValue* left, tValue* right) {
  return ApplyOperator(TOK_PLUS, left, right);
}

tValue* CParser::Subtract(tValue* left, tValue* right) {
  return ApplyOperator(TOK_MINUS, left, right);
}

tValue* CParser::Multiply(tValue* left, tValue* right) {
  return ApplyOperator(TOK_TIMES, left, right);
}

// In tree mode nothing is computed and a node is returned. Otherwise the result is one of the two
// operands: `left`, holding the computed value or its own error, or `right` when that alone is an
// error. The caller must look at which one came back before letting either go.
tValue* CParser::ApplyOperator(tToken op, tValue* left, tValue* right) {
  if (treeMode) return MakeTree(op, left, right);
  if (left->kind == VERROR) return left;
  if (right->kind == VERROR) return right;
  ApplyBinary(op, left, right);
  return left;
}

// Leaves the result in `left` and `right` used up, whichever operand ApplyOperator returned. It
// counts on treeMode being off, which EvaluateTree and Evaluate see to before they walk the tree.
void CParser::CombineInto(tToken op, tValue* left, tValue* right) {
  tValue* result = ApplyOperator(op, left, right);
  if (result == right) {
    KillOperand(left);
    CopyOperandDestructive(right, left);
  } else {
    KillOperand(right);
  }
}

// Both operands are values, neither an error. The result goes into `left`; an error it
// makes is raised.
void CParser::ApplyBinary(tToken op, tValue* left, tValue* right) {
  const OperatorRule* rule = RuleFor(op);
  if (rule == nullptr) return BadCode(left);
  // These are the kinds on entry. The conversions below change the operands themselves, while `l`
  // and `r` keep telling what was given; adding a number to a date depends on that after `left`
  // has been overwritten.
  tVarType l = left->kind, r = right->kind;
  switch (rule->operation) {
    case Operation::kAdd:
      // Text wins over every other kind: if one operand is text, the other is converted to text
      // and the two are joined. That is why this test stands before those for dates and numbers.
      if (l == VTEXT || r == VTEXT) {
        ForceText(left, kFmtDefault, kDateFormDocument);
        ForceText(right, kFmtDefault, kDateFormDocument);
        if (TakeError(left, right)) break;
        if (left->text == nullptr || right->text == nullptr) {
          ConsoleOutput("[ERROR] bad string Add");
          break;
        }
        AppendText(left, TextOf(right));
      } else if (l == VDATE || r == VDATE) {
        if (l == VDATE && r == VDATE) {
          ReplaceWithError(left, 7);
        } else if (l == VDATE && r == VNUMBER) {
          MoveDate(left, right->number);
        } else if (r == VDATE) {
          // With the date on the right, the number of days must be saved first, because the date
          // then takes the place of `left`, where the result has to be.
          double days = l == VNUMBER ? left->number : 0;
          KillOperand(left);
          CopyOperandDestructive(right, left);
          if (l == VNUMBER) MoveDate(left, days);
        }
      } else if (l == VNUMBER || r == VNUMBER) {
        ForceNumeric(left);
        ForceNumeric(right);
        if (!TakeError(left, right)) left->number += right->number;
      } else {
        ReplaceWithError(left, 12);
      }
      break;
    case Operation::kSubtract:
      // Two dates give their distance in days with the fraction kept: 43200 seconds apart gives
      // 0.5. A date less a number is a date again, and the remaining pairs are subtracted as
      // numbers.
      if (l == VDATE && r == VDATE) {
        ReplaceWithNumber(left, (double(left->date) - double(right->date)) / kSecondsPerDay);
      } else if (l == VDATE && r == VNUMBER) {
        MoveDate(left, -right->number);
      } else {
        ForceNumeric(left);
        ForceNumeric(right);
        if (!TakeError(left, right)) left->number -= right->number;
      }
      break;
    case Operation::kMultiply:
      // A number and a text in either order repeat the text, so 3 times "ab" is "ababab". Two
      // texts do not come here: both are read as numbers and multiplied.
      if (l == VNUMBER && r == VTEXT) {
        RepeatText(left, TextOf(right), left->number);
      } else if (l == VTEXT && r == VNUMBER) {
        std::string text(TextOf(left));
        RepeatText(left, text, right->number);
      } else {
        ForceNumeric(left);
        ForceNumeric(right);
        if (!TakeError(left, right)) left->number *= right->number;
      }
      break;
    case Operation::kDivide:
      // No test for zero: the quotient is an infinity or not-a-number.
      ForceNumeric(left);
      ForceNumeric(right);
      if (!TakeError(left, right)) left->number /= right->number;
      break;
    case Operation::kCompare:
    case Operation::kCompareExact: {
      // CompareOutcome converts the operands in place and may leave an error in one. TakeError
      // therefore follows it; without that step a failed conversion, reported as kUnordered, would
      // make TOK_NE answer 1 in place of the error.
      uint8_t outcome = CompareOutcome(left, right, rule->operation == Operation::kCompareExact);
      if (TakeError(left, right)) break;
      ReplaceWithNumber(left, (outcome & rule->trueWhen) != 0 ? 1 : 0);
      break;
    }
    // Both operands are already computed here and the answer is 1 or 0. Trees do not pass this
    // way, since EvaluateInto sends these two tokens to EvaluateAndOr.
    case Operation::kAnd:
    case Operation::kOr: {
      ForceNumeric(left);
      ForceNumeric(right);
      if (TakeError(left, right)) break;
      bool a = IsTrue(left->number), b = IsTrue(right->number);
      left->number = (rule->operation == Operation::kAnd ? a && b : a || b) ? 1 : 0;
      break;
    }
  }
  // The helpers above put an error into the value without raising it, so this one place reports it
  // to the parser.
  if (left->kind == VERROR) Error(left->error);
}

// An operand that is already an error passes through untouched. One that cannot become a number is
// left as the error that ForceNumber has raised.
void CParser::ApplyUnary(tToken op, tValue* operand) {
  if (operand->kind == VERROR) return;
  ForceNumber(operand);
  if (operand->kind != VNUMBER) return;
  operand->number = ApplyUnaryToNumber(op, operand->number);
}

// ForceNumeric converts in silence; this form also raises the error it made. A value that was an
// error on entry is not raised a second time.
void CParser::ForceNumber(tValue* value) {
  bool wasError = value->kind == VERROR;
  ForceNumeric(value);
  if (!wasError && value->kind == VERROR) Error(value->error);
}

void CParser::BadCode(tValue* out) {
  ConsoleOutput("[ERROR] Baad c0de");
  Error(41);
  ReplaceWithError(out, 41);
}

// --- Comparisons ---

uint8_t CParser::CompareOutcome(tValue* left, tValue* right, bool exact) {
  // A text on either side turns the comparison into one of texts, so the number 10 against the
  // text "9" is ordered by characters and not by size. The conversion changes the operand itself,
  // which the callers must expect.
  if (left->kind == VTEXT && right->kind != VTEXT) {
    ForceText(right, kFmtDefault, kDateFormDocument);
  } else if (right->kind == VTEXT && left->kind != VTEXT) {
    ForceText(left, kFmtDefault, kDateFormDocument);
  }
  tVarType l = left->kind, r = right->kind;
  if (l == VERROR || r == VERROR) return kUnordered;
  if (l == VTEXT && r == VTEXT) return CompareTexts(left, right, exact);
  // Two integers are compared as they are, because as doubles 2^53 and 2^53 + 1 would be the same
  // number, and the tolerance of CompareNumbers would join still more neighbours.
  if (exact && l == VINT && r == VINT) {
    return left->integer == right->integer  ? kEqual
           : left->integer < right->integer ? kLess
                                            : kGreater;
  }
  // Under the exact comparison an integer equals no value of another kind, not even the number 5
  // for the integer 5. A text operand does not get this far as a mixed pair, since the integer was
  // made text above.
  if (exact && (l == VINT || r == VINT)) return kUnordered;
  // Two dates compare to the second under "="; under "==" they become day numbers, so the
  // times of one day are equal.
  if (!exact && l == VDATE && r == VDATE) {
    return left->date == right->date ? kEqual : left->date < right->date ? kLess : kGreater;
  }
  ForceNumeric(left);
  ForceNumeric(right);
  if (left->kind != VNUMBER || right->kind != VNUMBER) return kUnordered;
  return CompareNumbers(left->number, right->number);
}

// Operands without an order give 1, the same answer as for greater, so a caller cannot tell the
// two apart.
int16_t CParser::Compare(tValue* left, tValue* right) {
  uint8_t outcome = CompareOutcome(left, right, false);
  return outcome == kLess ? -1 : outcome == kEqual ? 0 : 1;
}

// The answer is 0 for equal and 1 for everything else, less included, so it tells sameness and
// cannot serve as an order for sorting.
int16_t CParser::CompareExact(tValue* left, tValue* right) {
  return CompareOutcome(left, right, true) == kEqual ? 0 : 1;
}

// --- Conversions ---

void CParser::ForceNumeric(tValue* value) {
  // Converts in place and leaves either a number or an error. It does not call Error; ForceNumber
  // and ApplyBinary do that for their callers.
  switch (value->kind) {
    case VNUMBER:
    case VERROR:
      return;
    case VTEXT: {
      std::string_view text = TextOf(value).substr(0, kNumberTextBytes);
      double number = std::numeric_limits<double>::infinity();
      // A lone minus sign gives infinity and does not go to the number reader.
      if (text != "-") {
        Str255 literal;
        StdToP(text, literal);
        number = NumberFormatter().FmtPtoF(kFmtExpression, literal);
      }
      return ReplaceWithNumber(value, number);
    }
    case VDATE:
      // The division is made on integers, so the time of day is dropped: 90000 seconds becomes day
      // 1.
      return ReplaceWithNumber(value, double(value->date / uint32_t(kSecondsPerDay)));
    case VINT:
      return ReplaceWithNumber(value, double(value->integer));
    case VLOOPCONTROL: {
      auto* variable = dynamic_cast<CVariable*>(value->ident);
      return ReplaceWithNumber(value, variable != nullptr ? variable->GetFloat() : 0);
    }
    case VVAR: {
      // A global variable's current value; one that answers a reference again is refused.
      tValue current;
      if (auto* variable = dynamic_cast<CVariable*>(value->ident)) variable->GetValue(&current);
      // VNONE means that there was no variable or that it gave no value. Refusing VVAR here keeps
      // the call below from following one reference to the next.
      if (current.kind == VVAR || current.kind == VNONE) return ReplaceWithError(value, 19);
      ForceNumeric(&current);
      *value = current;
      return;
    }
    default:
      return ReplaceWithError(value, 19);
  }
}

// Converts in place. True means that the value is now text; false means that it holds an error,
// which is logged or stored but not raised through Error.
bool CParser::ForceText(tValue* value, int16_t format, int8_t dateForm) {
  // Form printing shows numbers and dates in the document's own defaults.
  bool defaultNumber = formPrinting && format == kFmtDefault;
  bool defaultDate = formPrinting && dateForm == kDateFormDocument;
  Str255 text;
  switch (value->kind) {
    case VERROR:
      ConsoleOutput("[ERROR] error %d", int(value->error));
      return false;
    case VTEXT:
      return true;
    case VNUMBER:
      if (format == kFmtHex32 || format == kFmtHex16) {
        ReplaceWithText(value, HexText(LowBits(value->number), format));
        return true;
      }
      if (defaultNumber) {
        NumberFormatter().FtoP(value->number, text);
      } else {
        NumberFormatter().FmtFtoP(format, value->number, text);
      }
      break;
    case VDATE:
      if (defaultDate) {
        NumberFormatter().DtoP(value->date, text);
      } else {
        NumberFormatter().FmtDtoP(dateForm, value->date, text);
      }
      break;
    case VINT:
      if (format == kFmtHex32 || format == kFmtHex16) {
        ReplaceWithText(value, HexText(uint64_t(value->integer), format));
      } else {
        char digits[32];
        // The width of 20 includes the sign and is filled with zeros, so 42 becomes eighteen zeros
        // and "42". Two integers of zero or more thus have texts of equal length that sort like
        // their values.
        std::snprintf(digits, sizeof digits, "%020lld", static_cast<long long>(value->integer));
        ReplaceWithText(value, digits);
      }
      return true;
    case VVAR: {
      tValue current;
      if (auto* variable = dynamic_cast<CVariable*>(value->ident)) variable->GetValue(&current);
      if (current.kind == VVAR || current.kind == VNONE) {
        ReplaceWithError(value, 17);
        return false;
      }
      // The formats are passed on, so a referenced variable's value is shown as it would be if
      // given directly.
      bool converted = ForceText(&current, format, dateForm);
      *value = current;
      return converted;
    }
    case VARRAY: {
      std::string dump;
      AppendNT(value->array, dump);
      ReplaceWithText(value, dump);
      return true;
    }
    case VSELECTION:
      ReplaceWithText(value, "");
      return true;
    case VTABLE:
      ReplaceWithText(value, value->table != nullptr ? value->table->GetAsText() : "");
      return true;
    default:
      ReplaceWithError(value, 17);
      return false;
  }
  // Numbers and dates that were written into the Str255 arrive here; the other cases have
  // returned. Its first byte is the length and the characters follow.
  ReplaceWithText(value, std::string_view(reinterpret_cast<const char*>(text + 1), text[0]));
  return true;
}

// Unlike ForceText, this leaves the kind and contents of the value alone and returns the text. A
// text value is cut to 1019 bytes on a whole character, and an error gives its message.
std::string CParser::TextOfValue(tValue* value) {
  Str255 text;
  switch (value->kind) {
    case VTEXT:
      return std::string(CutOnCharacter(TextOf(value), kValueTextBytes));
    case VNUMBER:
      if (formPrinting) {
        NumberFormatter().FtoP(value->number, text);
      } else {
        NumberFormatter().FmtFtoP(kFmtExpression, value->number, text);
      }
      return PToStd(text);
    case VDATE:
      NumberFormatter().DtoP(value->date, text);
      return PToStd(text);
    case VERROR: {
      std::string message = ScriptErrorText(value->error);
      // The name is added whenever one is recorded in the parser, whatever the error number, which
      // is why Evaluate clears it before each run.
      if (unknownName[0] != 0) {
        message += ' ';
        message.append(reinterpret_cast<const char*>(unknownName + 1), unknownName[0]);
      }
      return message;
    }
    case VTABLE:
      return value->table != nullptr ? value->table->GetAsText() : std::string();
    case VSELECTION: {
      // Named afresh, so that a later expression can find the selection by that name.
      auto* selection = dynamic_cast<CSelection*>(value->selection);
      if (selection == nullptr) return std::string();
      MakeUniqueIdentifier(text);
      selection->AssignGlobalName(text);
      return PToStd(text);
    }
    default:
      return std::string();
  }
}

// One byte of `size` is kept for the closing zero, so a buffer of 10 takes up to 9 bytes of text.
// With a null buffer or a size of 0 or less nothing is written.
void CParser::ValueToText(tValue* value, char* buffer, int32_t size) {
  if (buffer == nullptr || size <= 0) return;
  std::string whole = TextOfValue(value);
  std::string_view text = CutOnCharacter(whole, size_t(size - 1));
  std::memcpy(buffer, text.data(), text.size());
  buffer[text.size()] = 0;
}

void CParser::ValueToPStr(tValue* value, StringPtr out, int16_t maximum) {
  std::string text = TextOfValue(value);
  // The length of a P-string is one byte, so the maximum is held between 0 and 255 before the cut.
  size_t limit = size_t(std::clamp<int16_t>(maximum, 0, 255));
  StdToP(CutOnCharacter(text, limit), out);
}

std::string CParser::ValueToString(tValue* value) {
  // A text value is returned whole; the 1019-byte limit of TextOfValue suits the callers that fill
  // a buffer.
  if (value->kind == VTEXT) return std::string(TextOf(value));
  return TextOfValue(value);
}

// --- Trees ---

tValue* CParser::EvaluateTree(const tValue* tree) {
  // The inner scope ends before MakeXOperand, so the result goes onto the operand stack with
  // treeMode back at the caller's setting. Errors recorded earlier are kept, while Evaluate starts
  // by clearing them.
  tValue value;
  {
    ScopedSetting<bool> computing(treeMode, false);
    EvaluateInto(tree, &value, 0);
  }
  return MakeXOperand(&value);
}

// Starts a run of its own: the error state is cleared and the old contents of `result` are let go,
// so `result` must be a valid value on entry. Operands left on the stack by the run are popped
// down to the mark, after a failure too. True means that no error was raised.
bool CParser::Evaluate(const tValue* tree, tValue* result) {
  error = 0;
  errorPosition = 0;
  unknownName[0] = 0;
  KillOperand(result);
  ScopedSetting<bool> computing(treeMode, false);
  int16_t mark = operandCount;
  EvaluateInto(tree, result, 0);
  PopOperandsTo(mark);
  return error == 0;
}

// Lets the operands go from the top down until `count` remain. A count at or above the present one
// does nothing, and the second test stops at an empty stack.
void CParser::PopOperandsTo(int16_t count) {
  while (operandCount > count && operandCount > 0) KillOperand(&operands[--operandCount]);
}

// `out` is empty on entry and holds the node's value on return.
void CParser::EvaluateInto(const tValue* node, tValue* out, int depth) {
  if (node == nullptr) return BadCode(out);
  // Each level of the tree is one more nested call, so this limit ends a very deep expression with
  // error 5 before it can exhaust the machine's stack.
  if (depth > kMaxTreeDepth) {
    Error(5);
    return ReplaceWithError(out, 5);
  }
  // The tree is read and not changed. Constants are copied out with CopyOperand so that the tree
  // still has them when it is run again.
  switch (node->kind) {
    case VTEXT:
    case VNUMBER:
    case VDATE:
    case VINT:
    case VERROR:
    case VARRAY:
    case VSELECTION:
      // Constants, and the values the optimiser put in place of names.
      return CopyOperand(node, out);
    case VRECORD:
      // When the field cannot be read, the loop variable is looked up by name as an ordinary
      // reference, and that gives the value or error 44.
      if (ReadRecordField(node->field, out)) return;
      ConsoleOutput("[ERROR] TOK_FIELDIDENT");
      return EvaluateReference(node->field.loopVariable, out);
    case VTREENODE:
      break;
    default:
      if (IsReferenceKind(node->kind)) return EvaluateReference(node->ident, out);
      return BadCode(out);
  }

  const tParseTreeNode& n = node->node;
  switch (n.op) {
    // These must leave before the general path below, which evaluates both sides; the right side
    // may not be evaluated once the left has settled the answer.
    case TOK_AND:
    case TOK_OR:
      return EvaluateAndOr(node, out, depth);
    case TOK_FUNCTION:
      return EvaluateCall(node, out, depth);
    case TOK_LBRACKET:
      return EvaluateElement(node, out, depth);
    case TOK_NOT:
    case TOK_NEGATE:
      EvaluateInto(n.left, out, depth + 1);
      return ApplyUnary(n.op, out);
    default:
      break;
  }
  if (!IsBinaryOperator(n.op) || n.right == nullptr) return BadCode(out);
  // The left side runs first, so its side effects come first. The right side is evaluated even if
  // the left is an error, and CombineInto then keeps the left error.
  EvaluateInto(n.left, out, depth + 1);
  tValue right;
  EvaluateInto(n.right, &right, depth + 1);
  CombineInto(n.op, out, &right);
}

// A name is looked up again in the current chain, so a tree compiled once reads the
// variables of each call.
void CParser::EvaluateReference(const CIdentifier* name, tValue* out) {
  Str63 sought = {0};
  if (name != nullptr) name->GetName(sought);
  auto* variable =
      nameTable != nullptr ? dynamic_cast<CVariable*>(nameTable->Lookup(sought)) : nullptr;
  // The cast gives null for an identifier that is no variable, so such a name ends in error 44
  // just as a missing one does.
  if (variable == nullptr) {
    ConsoleOutput(
        "[ERROR] variable %#s not found. Perhaps the caller failed to provide a parameter to a "
        "function call",
        sought);
    Error(44);
    return ReplaceWithError(out, 44);
  }
  variable->GetValue(out);
}

// Short-circuit: and gives the right operand as a number when the left is true, or 1 when
// the left is true and otherwise the right operand as a number.
void CParser::EvaluateAndOr(const tValue* node, tValue* out, int depth) {
  const tParseTreeNode& n = node->node;
  EvaluateInto(n.left, out, depth + 1);
  ForceNumber(out);
  bool leftTrue = out->kind == VNUMBER && IsTrue(out->number);
  // For example 0 and x gives 0, and 5 or x gives 1, both without evaluating x; 2 and 3 gives 3,
  // and 0 or 3 gives 3.
  if (n.op == TOK_AND && !leftTrue) return ReplaceWithNumber(out, 0);
  if (n.op == TOK_OR && leftTrue) return ReplaceWithNumber(out, 1);
  KillOperand(out);
  EvaluateInto(n.right, out, depth + 1);
  ForceNumber(out);
}

void CParser::EvaluateCall(const tValue* node, tValue* out, int depth) {
  const tValue* function = node->node.left;
  if (function == nullptr || function->kind != VFUNCTION) return BadCode(out);
  // The compiler's own loop functions, which name no variable, take a loop variable itself.
  bool loopFunction = function->function.variable == nullptr;
  if (EvaluateConstantLookup(node, out)) return;
  // The arguments live on the operand stack and `arguments` merely points at them. They must stay
  // there until the function has returned; popping to this mark then releases them, and also
  // whatever was pushed before a failure.
  int16_t mark = operandCount;
  tValue* arguments[kMaxArguments];
  int32_t count = 0;
  bool failed = false;
  // The arguments form a chain of TOK_COMMA nodes: the left of each is an argument and its right
  // is the next link, null at the end. Any other shape, or more than kMaxArguments of them, is
  // refused with error 41.
  for (const tValue* link = node->node.right; link != nullptr; link = link->node.right) {
    if (link->kind != VTREENODE || link->node.op != TOK_COMMA || count == kMaxArguments) {
      failed = true;
      BadCode(out);
      break;
    }
    const tValue* argument = link->node.left;
    tValue value;
    // The identifier is handed over in place of its value, so the function can work on the
    // variable. The one in the current chain is preferred, and the one stored in the tree serves
    // when the look-up finds none.
    if (loopFunction && argument != nullptr && argument->kind == VLOOPCONTROL) {
      Str63 name = {0};
      if (argument->ident != nullptr) argument->ident->GetName(name);
      CIdentifier* loop = nameTable != nullptr ? nameTable->Lookup(name) : nullptr;
      value.kind = VLOOPCONTROL;
      value.ident = loop != nullptr ? loop : argument->ident;
    } else {
      EvaluateInto(argument, &value, depth + 1);
    }
    int16_t before = operandCount;
    tValue* slot = MakeXOperand(&value);
    if (operandCount == before) {  // the operand stack is full
      failed = true;
      ReplaceWithError(out, 5);
      break;
    }
    arguments[count++] = slot;
  }
  if (!failed) {
    // The result starts as the number 1, so a function that leaves it alone answers 1.
    MakeNumberValue(out, 1);
    CallFunction(function, arguments, count, out);
  }
  PopOperandsTo(mark);
}

// Lookup of two text constants, the usual form of a call of it in a script, finds the
// table and field its texts name once rather than at every call.
bool CParser::EvaluateConstantLookup(const tValue* node, tValue* out) {
  const tValue* function = node->node.left;
  // The short way needs exactly two arguments, both present. Any other form returns false with
  // `out` untouched, and EvaluateCall goes on with the ordinary call.
  if (function->function.function != Fn_Lookup) return false;
  const tValue* first = node->node.right;
  if (first == nullptr || first->kind != VTREENODE || first->node.op != TOK_COMMA) return false;
  const tValue* second = first->node.right;
  if (second == nullptr || second->kind != VTREENODE || second->node.op != TOK_COMMA ||
      second->node.right != nullptr || first->node.left == nullptr ||
      second->node.left == nullptr) {
    return false;
  }
  // CallFunction is bypassed here, so the call in progress has to be recorded here as it is there.
  pendingCall = *function;
  bool clean = error == 0;
  MakeNumberValue(out, 1);
  if (!LookupWithConstantTexts(this, first->node.left, second->node.left, out)) {
    // The number 1 set above is taken out again, because the ordinary call that follows expects
    // `out` to be empty.
    KillOperand(out);
    return false;
  }
  if (clean && error != 0) ReplaceWithError(out, error);
  return true;
}

void CParser::EvaluateElement(const tValue* node, tValue* out, int depth) {
  const tValue* name = node->node.left;
  CVariable* array = nullptr;
  if (name != nullptr && IsReferenceKind(name->kind) && name->ident != nullptr &&
      nameTable != nullptr) {
    // The array is found by name in the current chain and used in place; evaluating the name as an
    // expression would fetch its value and not the variable that is to be indexed.
    array = dynamic_cast<CVariable*>(nameTable->Lookup(name->ident->GetName()));
  }
  if (array == nullptr || !array->IsArray()) {
    ConsoleOutput("[ERROR] Expected array");
    Error(40);
    return ReplaceWithError(out, 40);
  }
  tValue index;
  EvaluateInto(node->node.right, &index, depth + 1);
  CVariable* element = array->GetIndexedValue(&index);
  // The index has served once the element is found, so it is let go before the element's value is
  // fetched.
  KillOperand(&index);
  element->GetValue(out);
}

// Lists among the arguments are spread, each element an argument of its own.
void CParser::CallFunction(const tValue* function, tValue** arguments, int32_t count,
                           tValue* result) {
  // The list holds pointers to the arguments and to the elements of lists, not copies, so the
  // arguments must outlive the call. A number and a list of three reach the function as four
  // parameters, and an empty list adds none. The limit of kMaxArguments in EvaluateCall counts
  // before this spreading.
  tParamList list;
  list.params.reserve(size_t(count));
  for (int32_t i = 0; i < count; ++i) {
    if (arguments[i]->kind != VLIST) {
      list.params.push_back(arguments[i]);
      continue;
    }
    for (int32_t e = 0, n = ListCount(arguments[i]); e < n; ++e) {
      list.params.push_back(ListElement(arguments[i], e));
    }
  }
  pendingCall = *function;
  tBuiltInFunction implementation =
      function->kind == VFUNCTION ? function->function.function : nullptr;
  if (implementation == nullptr) {
    Error(10);
    return ReplaceWithError(result, 10);
  }
  // An error raised during the call replaces the result, whatever the function stored there. If an
  // error was already pending, the function's own result is kept, since the pending error cannot
  // be told from a new one.
  bool clean = error == 0;
  implementation(this, &list, result);
  if (clean && error != 0) ReplaceWithError(result, error);
}
