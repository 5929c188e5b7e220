// The number and logic built-ins. Numbers are doubles throughout; a function that needs
// an integer says how it makes one. Flag sets are unsigned 32-bit words, so that every bit
// of a 32-bit flags field (transactions use the top ones) survives a round trip.
#include "parser/intrinsics/numberfns.h"

#include <cmath>
#include <cstdlib>
#include <random>

#include "parser/evaluator.h"
#include "parser/intrinsics/registry.h"
#include "parser/nametable.h"
#include "parser/parser.h"

namespace {

constexpr int16_t kErrDivideByZero = 8;

// The single number argument of a one-argument function, or false after an error.
bool OnlyNumber(CParser* parser, tParamList* arguments, double* number) {
  if (!CheckArgumentCount(parser, arguments, 1, 1)) return false;
  if (!NumberArgument(parser, (*arguments)[0])) return false;
  *number = (*arguments)[0]->number;
  return true;
}

// Both number arguments of a two-argument function, the first's error first.
bool TwoNumbers(CParser* parser, tParamList* arguments, double* first, double* second) {
  if (!CheckArgumentCount(parser, arguments, 2, 2)) return false;
  if (!NumberArgument(parser, (*arguments)[0]) || !NumberArgument(parser, (*arguments)[1])) {
    return false;
  }
  *first = (*arguments)[0]->number;
  *second = (*arguments)[1]->number;
  return true;
}

// Toward zero, then the low 32 bits: a negative value gives its two's complement and
// 4294967295 stays all ones (a saturating 32-bit cut would lose the top bit).
uint32_t FlagBits(double number) {
  if (!std::isfinite(number)) return 0;
  double whole = std::trunc(number);
  if (whole < -9.2e18 || whole > 9.2e18) return 0;
  return uint32_t(int64_t(whole));
}

template <typename Apply>
void ApplyOneNumber(CParser* parser, tParamList* arguments, tValue* result, Apply apply) {
  double number = 0;
  if (OnlyNumber(parser, arguments, &number)) SetNumber(result, apply(number));
}

template <typename Combine>
void CombineFlags(CParser* parser, tParamList* arguments, tValue* result, Combine combine) {
  double value = 0;
  double mask = 0;
  if (TwoNumbers(parser, arguments, &value, &mask)) {
    SetNumber(result, double(combine(FlagBits(value), FlagBits(mask))));
  }
}

// Every argument as a number, or false after the first error.
bool AllNumbers(CParser* parser, tParamList* arguments) {
  for (int32_t i = 0; i < arguments->Count(); ++i) {
    if (!NumberArgument(parser, (*arguments)[i])) return false;
  }
  return true;
}

template <typename Better>
void Extreme(CParser* parser, tParamList* arguments, tValue* result, Better better) {
  if (!CheckArgumentCount(parser, arguments, 1, kAnyArgumentCount)) return;
  if (!AllNumbers(parser, arguments)) return;
  double best = (*arguments)[0]->number;
  for (int32_t i = 1; i < arguments->Count(); ++i) {
    if (better((*arguments)[i]->number, best)) best = (*arguments)[i]->number;
  }
  SetNumber(result, best);
}

double SumFromLast(const tParamList* arguments) {
  double sum = 0;
  for (int32_t i = arguments->Count() - 1; i >= 0; --i) sum += (*arguments)[i]->number;
  return sum;
}

void SetCopy(const tValue* chosen, tValue* result) {
  KillOperand(result);
  CopyOperand(chosen, result);
}

// A power of ten that is exact for the precisions money uses.
double PowerOfTen(int exponent) {
  return std::pow(10.0, double(exponent));
}

}  // namespace

// --- Arithmetic and rounding ---

void Fn_Abs(CParser* parser, tParamList* arguments, tValue* result) {
  ApplyOneNumber(parser, arguments, result, [](double x) { return x < 0 ? -x : x; });
}

void Fn_Sign(CParser* parser, tParamList* arguments, tValue* result) {
  ApplyOneNumber(parser, arguments, result, [](double x) { return x < 0 ? -1.0 : 1.0; });
}

void Fn_Int(CParser* parser, tParamList* arguments, tValue* result) {
  if (!CheckArgumentCount(parser, arguments, 1, 1)) return;
  tValue* argument = (*arguments)[0];
  parser->ForceNumeric(argument);
  // Whatever error the argument carried, the answer is that it is no number.
  if (argument->kind != VNUMBER) return parser->Error(kErrTypeConversion);
  SetNumber(result, double(TruncateToInt32(argument->number)));
}

void Fn_Round(CParser* parser, tParamList* arguments, tValue* result) {
  if (!CheckArgumentCount(parser, arguments, 2, kAnyArgumentCount)) return;
  if (!NumberArgument(parser, (*arguments)[0]) || !NumberArgument(parser, (*arguments)[1])) {
    return;
  }
  int16_t precision = int16_t(TruncateToInt32((*arguments)[1]->number));
  // The mode is read as it stands: a number (or integer) selects, anything else is 0.
  int32_t mode = 0;
  if (arguments->Count() >= 3) {
    const tValue* modeArgument = (*arguments)[2];
    if (modeArgument->kind == VNUMBER) mode = TruncateToInt32(modeArgument->number);
    if (modeArgument->kind == VINT) mode = TruncateToInt32(double(modeArgument->integer));
  }
  double number = (*arguments)[0]->number;
  // Scale by an exact power of ten on both sides: 1.15 to one place is 1.2, not
  // 1.2000000000000002 as a multiplication by 0.1 would give.
  double scaled =
      precision >= 0 ? number * PowerOfTen(precision) : number / PowerOfTen(-precision);
  double whole = mode == 1 ? std::round(scaled) : std::nearbyint(scaled);
  SetNumber(result, precision >= 0 ? whole / PowerOfTen(precision) : whole * PowerOfTen(-precision));
}

void Fn_Mod(CParser* parser, tParamList* arguments, tValue* result) {
  double number = 0;
  double divisor = 0;
  if (!TwoNumbers(parser, arguments, &number, &divisor)) return;
  if (TruncateToInt32(divisor) == 0) return parser->Error(kErrDivideByZero);
  SetNumber(result, std::fmod(number, divisor));
}

void Fn_Pow(CParser* parser, tParamList* arguments, tValue* result) {
  double value = 0;
  double exponent = 0;
  if (TwoNumbers(parser, arguments, &value, &exponent)) SetNumber(result, std::pow(value, exponent));
}

void Fn_Sqrt(CParser* parser, tParamList* arguments, tValue* result) {
  ApplyOneNumber(parser, arguments, result, [](double x) { return std::sqrt(x); });
}

void Fn_Log10(CParser* parser, tParamList* arguments, tValue* result) {
  ApplyOneNumber(parser, arguments, result, [](double x) { return std::log10(x); });
}

void Fn_Log2(CParser* parser, tParamList* arguments, tValue* result) {
  ApplyOneNumber(parser, arguments, result, [](double x) { return std::log2(x); });
}

void Fn_LogN(CParser* parser, tParamList* arguments, tValue* result) {
  ApplyOneNumber(parser, arguments, result, [](double x) { return std::log(x); });
}

void Fn_Sum(CParser* parser, tParamList* arguments, tValue* result) {
  if (!AllNumbers(parser, arguments)) return;
  SetNumber(result, SumFromLast(arguments));
}

void Fn_Average(CParser* parser, tParamList* arguments, tValue* result) {
  if (!AllNumbers(parser, arguments)) return;
  int32_t count = arguments->Count();
  SetNumber(result, count == 0 ? 0.0 : SumFromLast(arguments) / count);
}

void Fn_Max(CParser* parser, tParamList* arguments, tValue* result) {
  Extreme(parser, arguments, result, [](double a, double b) { return a > b; });
}

void Fn_Min(CParser* parser, tParamList* arguments, tValue* result) {
  Extreme(parser, arguments, result, [](double a, double b) { return a < b; });
}

namespace {

bool NumericAbs(const double* numbers, int count, double* answer) {
  if (count != 1) return false;
  *answer = numbers[0] < 0 ? -numbers[0] : numbers[0];
  return true;
}

bool NumericSign(const double* numbers, int count, double* answer) {
  if (count != 1) return false;
  *answer = numbers[0] < 0 ? -1.0 : 1.0;
  return true;
}

bool NumericInt(const double* numbers, int count, double* answer) {
  if (count != 1) return false;
  *answer = double(TruncateToInt32(numbers[0]));
  return true;
}

bool NumericMod(const double* numbers, int count, double* answer) {
  if (count != 2) return false;
  double number = numbers[0], divisor = numbers[1];
  // Whole numbers from 0 and below 2^31 divide as integers, exactly as fmod answers them
  // (0 keeps its sign).
  if (number >= 0 && divisor >= 1 && number < 2147483648.0 && divisor < 2147483648.0) {
    auto n = uint32_t(number), d = uint32_t(divisor);
    if (double(n) == number && double(d) == divisor) {
      *answer = n == 0 ? number : double(n % d);
      return true;
    }
  }
  if (TruncateToInt32(divisor) == 0) return false;
  *answer = std::fmod(number, divisor);
  return true;
}

bool NumericSqrt(const double* numbers, int count, double* answer) {
  if (count != 1) return false;
  *answer = std::sqrt(numbers[0]);
  return true;
}

}  // namespace

tNumericForm NumericFormOf(void (*implementation)(CParser*, tParamList*, tValue*)) {
  if (implementation == Fn_Abs) return NumericAbs;
  if (implementation == Fn_Sign) return NumericSign;
  if (implementation == Fn_Int) return NumericInt;
  if (implementation == Fn_Mod) return NumericMod;
  if (implementation == Fn_Sqrt) return NumericSqrt;
  return nullptr;
}

// --- Counting ---

void Fn_Count(CParser*, tParamList* arguments, tValue* result) {
  SetNumber(result, arguments->Count());
}

void Fn_CountElements(CParser* parser, tParamList* arguments, tValue* result) {
  if (!CheckArgumentCount(parser, arguments, 1, 1)) return;
  const tValue* array = (*arguments)[0];
  bool isArray = array->kind == VARRAY && array->array != nullptr;
  SetNumber(result, isArray ? array->array->GetNumItems() : 0);
}

// --- Random numbers ---

void Fn_Random(CParser* parser, tParamList* arguments, tValue* result) {
  double range = 0;
  if (!OnlyNumber(parser, arguments, &range)) return;
  uint32_t drawn = uint32_t(random());
  // A range of 0 or less divides by all ones, which keeps every drawn value.
  uint32_t divisor = uint32_t(TruncateToInt32(range));
  if (TruncateToInt32(range) <= 0) divisor = UINT32_MAX;
  SetNumber(result, double(drawn % divisor));
}

// --- Flags ---

void Fn_TestFlags(CParser* parser, tParamList* arguments, tValue* result) {
  CombineFlags(parser, arguments, result, [](uint32_t v, uint32_t m) { return v & m; });
}

void Fn_SetFlag(CParser* parser, tParamList* arguments, tValue* result) {
  CombineFlags(parser, arguments, result, [](uint32_t v, uint32_t f) { return v | f; });
}

void Fn_ClearFlag(CParser* parser, tParamList* arguments, tValue* result) {
  CombineFlags(parser, arguments, result, [](uint32_t v, uint32_t f) { return v & ~f; });
}

// --- Choosing ---

void Fn_If(CParser* parser, tParamList* arguments, tValue* result) {
  if (!CheckArgumentCount(parser, arguments, 3, 3)) return;
  tValue* test = (*arguments)[0];
  parser->ForceNumeric(test);
  // Only a number that is 0 chooses the false result; an error value is no such number.
  bool isFalse = test->kind == VNUMBER && !IsTrue(test->number);
  SetCopy((*arguments)[isFalse ? 2 : 1], result);
}

void Fn_Choose(CParser* parser, tParamList* arguments, tValue* result) {
  if (!CheckArgumentCount(parser, arguments, 1, kAnyArgumentCount)) return;
  if (!NumberArgument(parser, (*arguments)[0])) return;
  int32_t choice = TruncateToInt32(std::round((*arguments)[0]->number));
  if (choice >= 1 && choice < arguments->Count()) return SetCopy((*arguments)[choice], result);
  KillOperand(result);
  MakeTextValue(result, "");
}

void Fn_Match(CParser* parser, tParamList* arguments, tValue* result) {
  if (!CheckArgumentCount(parser, arguments, 1, kAnyArgumentCount)) return;
  int32_t found = 0;
  for (int32_t i = 1; i < arguments->Count() && found == 0; ++i) {
    if (parser->Compare((*arguments)[0], (*arguments)[i]) == 0) found = i;
  }
  SetNumber(result, found);
}

void Fn_TypeOf(CParser* parser, tParamList* arguments, tValue* result) {
  if (!CheckArgumentCount(parser, arguments, 1, 1)) return;
  tVarType kind = (*arguments)[0]->kind;
  SetNumber(result, kind == VERROR ? -1.0 : double(kind));
}
