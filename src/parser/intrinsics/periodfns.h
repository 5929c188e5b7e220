// The period and date built-ins: the current period, periods of dates and dates of
// periods, period names and arithmetic, quarters, the parts of a date, dates to and from
// text, today and now.
#pragma once

class CParser;
struct tParamList;
struct tValue;

void Fn_CurrentPeriod(CParser* parser, tParamList* arguments, tValue* result);
void Fn_FirstUnlockedPeriod(CParser* parser, tParamList* arguments, tValue* result);
void Fn_DateToPeriod(CParser* parser, tParamList* arguments, tValue* result);
void Fn_PeriodToDate(CParser* parser, tParamList* arguments, tValue* result);
void Fn_PeriodName(CParser* parser, tParamList* arguments, tValue* result);
void Fn_PeriodOffset(CParser* parser, tParamList* arguments, tValue* result);
void Fn_PeriodToNum(CParser* parser, tParamList* arguments, tValue* result);
void Fn_NumToPeriod(CParser* parser, tParamList* arguments, tValue* result);
void Fn_Quarter(CParser* parser, tParamList* arguments, tValue* result);
void Fn_Date(CParser* parser, tParamList* arguments, tValue* result);
void Fn_Day(CParser* parser, tParamList* arguments, tValue* result);
void Fn_Month(CParser* parser, tParamList* arguments, tValue* result);
void Fn_Year(CParser* parser, tParamList* arguments, tValue* result);
void Fn_DayOfWeek(CParser* parser, tParamList* arguments, tValue* result);
void Fn_WeekOfYear(CParser* parser, tParamList* arguments, tValue* result);
void Fn_DateToText(CParser* parser, tParamList* arguments, tValue* result);
void Fn_TextToDate(CParser* parser, tParamList* arguments, tValue* result);
void Fn_Today(CParser* parser, tParamList* arguments, tValue* result);
void Fn_Time(CParser* parser, tParamList* arguments, tValue* result);
void Fn_TimeAdd(CParser* parser, tParamList* arguments, tValue* result);
void Fn_TimeDiff(CParser* parser, tParamList* arguments, tValue* result);
