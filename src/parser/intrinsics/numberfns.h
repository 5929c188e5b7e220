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
