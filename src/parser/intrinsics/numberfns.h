// The number and logic built-ins of the expression language: arithmetic and rounding,
// counting, random numbers, 32-bit flag sets, choosing between values and asking a
// value's kind.
#pragma once

class CParser;
struct tParamList;
struct tValue;

void Fn_Abs(CParser* parser, tParamList* arguments, tValue* result);
void Fn_Sign(CParser* parser, tParamList* arguments, tValue* result);
void Fn_Int(CParser* parser, tParamList* arguments, tValue* result);
void Fn_Round(CParser* parser, tParamList* arguments, tValue* result);
void Fn_Mod(CParser* parser, tParamList* arguments, tValue* result);
void Fn_Pow(CParser* parser, tParamList* arguments, tValue* result);
void Fn_Sqrt(CParser* parser, tParamList* arguments, tValue* result);
void Fn_Log10(CParser* parser, tParamList* arguments, tValue* result);
void Fn_Log2(CParser* parser, tParamList* arguments, tValue* result);
void Fn_LogN(CParser* parser, tParamList* arguments, tValue* result);
void Fn_Sum(CParser* parser, tParamList* arguments, tValue* result);
void Fn_Average(CParser* parser, tParamList* arguments, tValue* result);
void Fn_Max(CParser* parser, tParamList* arguments, tValue* result);
void Fn_Min(CParser* parser, tParamList* arguments, tValue* result);
void Fn_Count(CParser* parser, tParamList* arguments, tValue* result);
void Fn_CountElements(CParser* parser, tParamList* arguments, tValue* result);
void Fn_Random(CParser* parser, tParamList* arguments, tValue* result);
void Fn_TestFlags(CParser* parser, tParamList* arguments, tValue* result);
void Fn_SetFlag(CParser* parser, tParamList* arguments, tValue* result);
void Fn_ClearFlag(CParser* parser, tParamList* arguments, tValue* result);
void Fn_If(CParser* parser, tParamList* arguments, tValue* result);
void Fn_Choose(CParser* parser, tParamList* arguments, tValue* result);
void Fn_Match(CParser* parser, tParamList* arguments, tValue* result);
void Fn_TypeOf(CParser* parser, tParamList* arguments, tValue* result);

// The built-in worked out on numbers alone, for callers that hold the arguments as
// numbers: true with the answer the built-in gives for them, false where the built-in
// would raise an error or answer anything else (the built-in itself is then to be called).
using tNumericForm = bool (*)(const double* numbers, int count, double* answer);
// The numeric form of the built-in, or null when it has none.
tNumericForm NumericFormOf(void (*implementation)(CParser*, tParamList*, tValue*));
