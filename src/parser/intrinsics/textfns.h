// The text built-ins of the expression language: cutting, measuring, searching, case,
// padding, encoding and spelling amounts in words; and the two text helpers that code
// outside the expression language shares with them.
#pragma once

#include <cstdint>
#include <string>

#include "platform/mactypes.h"

class CParser;
struct tParamList;
struct tValue;

// The text without the blanks, line feeds, carriage returns, tabs, form feeds and vertical
// tabs at either end, and with every vertical tab, tab and line feed left inside made "_"
// (the auto-fill of fields stores a single line).
std::string trim_and_clean(const std::string& text);
// A copy of the text without any of the bytes of `characters`.
std::string StripAll(const std::string& text, const char* characters);

// An amount in words into `out` (NUL-terminated, at most `size` bytes); answers the length
// written. Cents are 0 to 99; with `currency` the unit names of `currencyCode` (null or
// empty: the country's currency) and the cents follow; `capital` upper-cases the first
// letter. Whole amounts outside 0 to 999,999,999, and English cents outside 0 to 999,
// give "#INVALID NUMBER - 999 mil max".
int32_t NumToEnglish(int64_t whole, int16_t cents, char* out, size_t size, bool currency,
                     bool capital, ConstStringPtr currencyCode);
int32_t NumToFrench(int64_t whole, int16_t cents, char* out, size_t size, bool currency,
                    bool capital, ConstStringPtr currencyCode);

void Fn_Char(CParser* parser, tParamList* arguments, tValue* result);
void Fn_Concat(CParser* parser, tParamList* arguments, tValue* result);
void Fn_ConcatWith(CParser* parser, tParamList* arguments, tValue* result);
void Fn_DollarsToEnglish(CParser* parser, tParamList* arguments, tValue* result);
void Fn_NumToEnglish(CParser* parser, tParamList* arguments, tValue* result);
void Fn_Left(CParser* parser, tParamList* arguments, tValue* result);
void Fn_Right(CParser* parser, tParamList* arguments, tValue* result);
void Fn_Mid(CParser* parser, tParamList* arguments, tValue* result);
void Fn_Length(CParser* parser, tParamList* arguments, tValue* result);
void Fn_ByteLength(CParser* parser, tParamList* arguments, tValue* result);
void Fn_Lower(CParser* parser, tParamList* arguments, tValue* result);
void Fn_Upper(CParser* parser, tParamList* arguments, tValue* result);
void Fn_Proper(CParser* parser, tParamList* arguments, tValue* result);
void Fn_Pad(CParser* parser, tParamList* arguments, tValue* result);
void Fn_PositionInText(CParser* parser, tParamList* arguments, tValue* result);
void Fn_Replace(CParser* parser, tParamList* arguments, tValue* result);
void Fn_Trim(CParser* parser, tParamList* arguments, tValue* result);
void Fn_Unicode(CParser* parser, tParamList* arguments, tValue* result);
void Fn_TextToNum(CParser* parser, tParamList* arguments, tValue* result);
void Fn_NumToText(CParser* parser, tParamList* arguments, tValue* result);
void Fn_Val(CParser* parser, tParamList* arguments, tValue* result);
void Fn_HexEncode(CParser* parser, tParamList* arguments, tValue* result);
void Fn_HexDecode(CParser* parser, tParamList* arguments, tValue* result);
void Fn_Base64Encode(CParser* parser, tParamList* arguments, tValue* result);
void Fn_Base64Decode(CParser* parser, tParamList* arguments, tValue* result);
