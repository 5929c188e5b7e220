// What the expression language's values mean: truth, the number formats and date forms
// the conversions use, the operators that have an evaluation rule, and the name-table
// dump that is an array's text. The operations themselves (EvaluateTree, the operators,
// ForceText, ForceNumeric, ValueToText...) are CParser's, declared in parser.h, because
// the form-printing mode and the unknown name of a parser shape their results.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "parser/values.h"

class CNameTable;

// Number formats and date forms of expressions.
inline constexpr int16_t kFmtExpression = 9;  // reading and writing numbers
inline constexpr int16_t kFmtDefault = -2;    // ForceText's default
inline constexpr int16_t kFmtHex32 = -32;     // "%08x"
inline constexpr int16_t kFmtHex16 = -16;     // "%04x"
inline constexpr int8_t kDateFormDocument = 0;

// The one truth rule of the language, of conditions, and, or, not and If alike: a number
// is true when it is not 0, and not-a-number counts as true.
inline bool IsTrue(double number) {
  return number != 0;
}

// The kinds by which a tree names an identifier, read when the tree is evaluated.
inline bool IsReferenceKind(tVarType kind) {
  return kind == VFIELD || kind == VVAR || kind == VIDENT || kind == VCONST || kind == VLOOPCONTROL;
}

// Whether the token is an operator with two operands that the evaluator combines
// (arithmetic, comparison, and, or).
bool IsBinaryOperator(tToken token);

// What evaluating `left op right` gives for two numbers, for the operators IsBinaryOperator
// accepts (and and or as the immediate operators, not a tree's short circuit); false for
// any other operator.
bool CombineNumbers(tToken op, double left, double right, double* result);

// How two numbers compare, for the comparisons' tests: numbers within kEqualWithin of each
// other are equal; not-a-number is unordered.
enum : uint8_t { kLess = 1, kEqual = 2, kGreater = 4, kUnordered = 8 };
inline constexpr double kEqualWithin = 0.0001;
inline uint8_t CompareNumbers(double left, double right) {
  if (left == right) return kEqual;
  if (left != left || right != right) return kUnordered;
  double apart = left - right;
  if (apart < kEqualWithin && apart > -kEqualWithin) return kEqual;
  return left < right ? kLess : kGreater;
}
// What not (TOK_NOT) or negation (TOK_NEGATE) gives for a number.
double ApplyUnaryToNumber(tToken op, double number);

// The text cut to at most `maximum` bytes, never inside a UTF-8 character.
std::string_view CutOnCharacter(std::string_view text, size_t maximum);

// Appends "NAMETABLE:" and one line per identifier of the table: its name, a tab, its
// class's kind name, a tab and, for the classes with a value, the value as text.
void AppendNT(const CNameTable* table, std::string& out);
