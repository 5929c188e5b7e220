// The period and date built-ins, thin over the document's periods (gPeriods) and the date
// services. Period arguments are rounded halves away from zero and cut to 16 bits, except
// in Quarter, which truncates.
#include "parser/intrinsics/periodfns.h"

#include <cmath>

#include "foundation/core/dates.h"
#include "foundation/core/log.h"
#include "foundation/text/numformat.h"
#include "foundation/text/pstring.h"
#include "model/ledgers/periods.h"
#include "parser/intrinsics/querycontext.h"
#include "parser/intrinsics/registry.h"
#include "parser/parser.h"

namespace {

// Raised by Date for a part or a day it cannot store, and by TimeAdd for a sum outside the range
// of a date.
constexpr int16_t kErrDateOutOfRange = 22;

// Rounded (halves away from zero) and cut to its low 16 bits, as a stored period is; the
// cut is taken on the double, which holds every such integer exactly.
int16_t RoundedPeriod(double number) {
  // NaN and infinity have no remainder to cut, and casting NaN to an integer is undefined, so both
  // become period 0.
  if (!std::isfinite(number)) return 0;
  // fmod keeps the sign of its operand, so a negative remainder is lifted by 65536 before the
  // unsigned cast. For example, -1 becomes 65535 and is read back as -1, and 65537 becomes 1.
  double low = std::fmod(std::round(number), 65536.0);
  return int16_t(uint16_t(low < 0 ? low + 65536.0 : low));
}

// The argument as a period, rounded; false after raising its error.
bool RoundedPeriodArgument(CParser* parser, tValue* argument, int16_t* period) {
  if (!NumberArgument(parser, argument)) return false;
  *period = RoundedPeriod(argument->number);
  return true;
}

// The argument must already be a date value: error 14 otherwise.
bool DateArgument(CParser* parser, tValue* argument, tDate* date) {
  // An argument that is itself an error keeps its own code, so the user sees the first cause and
  // not a complaint about a missing date.
  if (argument->kind == VERROR) {
    parser->Error(argument->error);
    return false;
  }
  if (argument->kind != VDATE) {
    parser->Error(kErrDateRequired);
    return false;
  }
  *date = argument->date;
  return true;
}

// Whether the day can be stored as a date, the year read as MakeDate reads it (41-99 the
// 1900s, below 41 the 2000s): a day it cannot store would come back as no date at all.
bool Storable(int16_t day, int16_t month, int16_t year) {
  // The record's year is widened by the two-digit rule first: 41 becomes 1941, 40 becomes 2040,
  // and 100 or more stands as given. The final test reads date.year after FixDateRec has run on
  // the record, so it judges the corrected year and not the one passed in.
  DateTimeRec date;
  date.year = int16_t(year >= 41 && year <= 99 ? year + 1900 : year < 41 ? year + 2000 : year);
  date.month = month;
  date.day = day;
  FixDateRec(date);
  int64_t seconds = 0;
  DateToSeconds64(date, seconds);
  return date.year >= 1904 && seconds >= 0 && seconds <= int64_t(UINT32_MAX);
}

// The date arrives by value, so killing the old contents of result first cannot disturb it.
void SetDate(tValue* result, tDate date) {
  KillOperand(result);
  MakeDateValue(result, date);
}

// The position of a period counted from the first period with balances as 1, and back.
tPeriod FirstCountedPeriod() {
  // A 0 here means that no period was found, and the period at balance index 0 then serves as the
  // base.
  tPeriod first = gPeriods.FirstPeriodWithBals();
  return first != 0 ? first : gPeriods.BalIndexToPer(0);
}
// Encode adds the 1 that decode takes off, and both count from the same base, so they must be
// changed together. The base is looked up on every call, so a number stands for the same period
// only as long as that base does not move.
int32_t SafePerEncode(tPeriod p) { return gPeriods.Difference(FirstCountedPeriod(), p) + 1; }
tPeriod SafePerDecode(int32_t n) { return gPeriods.Offset(FirstCountedPeriod(), int16_t(n - 1)); }

// A date form from -12 to 3, or none.
bool DateFormArgument(CParser* parser, tParamList* arguments, int index, tDateForm* form,
                      bool* given) {
  *given = false;
  // A missing form is no error: the caller sees true with given false and uses its default format.
  if (arguments->Count() <= index) return true;
  if (!NumberArgument(parser, (*arguments)[index])) return false;
  double n = std::round((*arguments)[index]->number);
  // The range is tested after rounding and before the cast, so 3.4 selects form 3 while 3.5 rounds
  // to 4 and selects none. A number out of range raises no error; it counts as no form given.
  if (n >= -12 && n <= 3) {
    *form = tDateForm(n);
    *given = true;
  }
  return true;
}

// ISO 8601 week of the stored local day.
int16_t IsoWeekOfYear(tDate date) {
  // The week arithmetic relies on DayOfWeekOf numbering the days from Monday as 1 to Sunday as 7.
  int16_t year = YearOf(date);
  auto dayOfYear = [](tDate d) {
    return int32_t((d - MakeDate(1, 1, YearOf(d))) / 86400) + 1;
  };
  // A year has 53 ISO weeks when it starts on a Thursday, or is a leap year starting on a
  // Wednesday, as 2020 did.
  auto weeksIn = [](int16_t y) {
    int16_t jan1 = DayOfWeekOf(MakeDate(1, 1, y));
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return (jan1 == 4 || (leap && jan1 == 3)) ? 53 : 52;
  };
  // The first estimate can fall outside the year. Friday 1 January 2021 gives (1 - 5 + 10) / 7 =
  // 0, so it belongs to the last week of 2020, week 53. Tuesday 31 December 2024 gives (366 - 2 +
  // 10) / 7 = 53, but 2024 has 52 weeks, so it is week 1 of the next year.
  int32_t week = (dayOfYear(date) - DayOfWeekOf(date) + 10) / 7;
  if (week < 1) return int16_t(weeksIn(int16_t(year - 1)));
  if (week > weeksIn(year)) return 1;
  return int16_t(week);
}

// The part function is called only once the argument is known to be a date, so it need not check.
// After an error the result is left as it was.
template <typename Part>
void DatePart(CParser* parser, tParamList* arguments, tValue* result, Part part) {
  if (!CheckArgumentCount(parser, arguments, 1, 1)) return;
  tDate date = 0;
  if (DateArgument(parser, (*arguments)[0], &date)) SetNumber(result, part(date));
}

}  // namespace

void Fn_CurrentPeriod(CParser*, tParamList*, tValue* result) {
  if (RequireDocument(result)) SetNumber(result, gPeriods.CurrentPeriod());
}

void Fn_FirstUnlockedPeriod(CParser*, tParamList*, tValue* result) {
  if (RequireDocument(result)) SetNumber(result, gPeriods.FirstOpen(true));
}

void Fn_DateToPeriod(CParser* parser, tParamList* arguments, tValue* result) {
  // The document is asked for before the arguments are checked, so without one they are never
  // looked at.
  if (!RequireDocument(result)) return;
  if (!CheckArgumentCount(parser, arguments, 1, kAnyArgumentCount)) return;
  tDate date = 0;
  if (DateArgument(parser, (*arguments)[0], &date)) {
    SetNumber(result, gPeriods.FindPeriod(date, false));
  }
}

void Fn_PeriodToDate(CParser* parser, tParamList* arguments, tValue* result) {
  if (!RequireDocument(result)) return;
  if (!CheckArgumentCount(parser, arguments, 1, 1)) return;
  int16_t p = 0;
  if (!RoundedPeriodArgument(parser, (*arguments)[0], &p)) return;
  if (!gPeriods.IsValidPeriod(p)) return parser->Error(kErrInvalidPeriod);
  SetDate(result, gPeriods.REndDate(p));
}

void Fn_PeriodName(CParser* parser, tParamList* arguments, tValue* result) {
  if (!RequireDocument(result)) return;
  if (!CheckArgumentCount(parser, arguments, 1, 1)) return;
  int16_t p = 0;
  if (!RoundedPeriodArgument(parser, (*arguments)[0], &p)) return;
  Str255 name = {0};
  // An invalid period raises no error here, unlike in PeriodToDate: the name keeps its zero length
  // and the answer is empty text.
  if (gPeriods.IsValidPeriod(p)) gPeriods.LongName(p, name);
  PStringToValue(name, result);
}

void Fn_PeriodOffset(CParser* parser, tParamList* arguments, tValue* result) {
  if (!RequireDocument(result)) return;
  if (!CheckArgumentCount(parser, arguments, 2, 2)) return;
  int16_t p = 0;
  int16_t count = 0;
  if (!RoundedPeriodArgument(parser, (*arguments)[0], &p)) return;
  // The count is rounded and cut like a period, so 2.5 moves by 3, and a negative count such as -1
  // keeps its sign.
  if (!RoundedPeriodArgument(parser, (*arguments)[1], &count)) return;
  if (!gPeriods.IsValidPeriod(p)) {
    ConsoleOutput("[ERROR] %s ", ("invalid period " + std::to_string(p)).c_str());
    return parser->Error(kErrInvalidPeriod);
  }
  SetNumber(result, gPeriods.Offset(p, count));
}

void Fn_PeriodToNum(CParser* parser, tParamList* arguments, tValue* result) {
  if (!RequireDocument(result)) return;
  if (!CheckArgumentCount(parser, arguments, 1, 1)) return;
  int16_t p = 0;
  if (!RoundedPeriodArgument(parser, (*arguments)[0], &p)) return;
  // In a syntax check the argument may be a mere sample value, so the answer is fixed at 1 before
  // the period is tested for validity. It must still be a number.
  if (parser->syntaxCheck) return SetNumber(result, 1);
  if (!gPeriods.IsValidPeriod(p)) return parser->Error(kErrInvalidPeriod);
  SetNumber(result, SafePerEncode(p));
}

void Fn_NumToPeriod(CParser* parser, tParamList* arguments, tValue* result) {
  if (!RequireDocument(result)) return;
  if (!CheckArgumentCount(parser, arguments, 1, 1)) return;
  int16_t n = 0;
  // The argument is a position and not a period, so it is not tested with IsValidPeriod; 1 gives
  // the first counted period.
  if (RoundedPeriodArgument(parser, (*arguments)[0], &n)) SetNumber(result, SafePerDecode(n));
}

void Fn_Quarter(CParser* parser, tParamList* arguments, tValue* result) {
  if (!RequireDocument(result)) return;
  if (!CheckArgumentCount(parser, arguments, 1, kAnyArgumentCount)) return;
  tValue* first = (*arguments)[0];
  // A date is split by its calendar month and year, and anything else is taken as a period of the
  // document.
  bool calendar = first->kind == VDATE;
  tDate date = calendar ? first->date : 0;
  tPeriod p = 101;
  if (!calendar) {
    if (!NumberArgument(parser, first)) return;
    p = tPeriod(TruncateToInt32(first->number));
    if (!parser->syntaxCheck && !gPeriods.IsValidPeriod(p)) {
      return parser->Error(kErrInvalidPeriod);
    }
    // The sample number of a syntax check need not be a valid period, so a fixed one replaces it
    // before its month and year are taken.
    if (parser->syntaxCheck) p = 101;
  }
  int32_t parts = 4;
  if (arguments->Count() >= 2) {
    if (!NumberArgument(parser, (*arguments)[1])) return;
    parts = TruncateToInt32((*arguments)[1]->number);
  }
  // Only two parts default to H; every other number of parts gets Q unless a third argument names
  // the label.
  std::string label = parts == 2 ? "H" : "Q";
  if (arguments->Count() >= 3) {
    Str255 text;
    if (!PStringArg(parser, (*arguments)[2], text)) return;
    label = PToStd(text);
  }
  // No parts, or more parts than periods, leave no periods to a part: the text then names
  // no part rather than dividing by zero.
  int32_t perPart = parts > 0 ? gPeriods.NumPeriods() / parts : 0;
  int32_t within = calendar ? MonthOf(date) : CPeriods::PMonthOf(p);
  // The division rounds up so that the last period of a part stays in it. With 12 periods in 4
  // parts, each part has 3: month 3 gives 5 / 3 = 1 and month 4 gives 6 / 3 = 2, so a date in May
  // 2023 reads 2023:Q2.
  int32_t part = perPart > 0 ? (within + perPart - 1) / perPart : 0;
  std::string year;
  if (calendar) {
    year = std::to_string(YearOf(date));
  } else {
    Str255 name = {0};
    gPeriods.YearName(CPeriods::PYearOf(p), name);
    year = PToStd(name);
  }
  StringToValue(year + ":" + label + std::to_string(part), result);
}

// From here on the functions do not use gPeriods, so they work without a document.
void Fn_Date(CParser* parser, tParamList* arguments, tValue* result) {
  if (!CheckArgumentCount(parser, arguments, 3, 3)) return;
  int16_t parts[3];
  for (int i = 0; i < 3; ++i) {
    if (!NumberArgument(parser, (*arguments)[i])) return;
    // Day, month and year are 16-bit numbers: one beyond them names no date.
    double rounded = std::round((*arguments)[i]->number);
    // The test is written as a negation so that NaN, which fails every comparison, is refused as
    // well.
    if (!(rounded >= INT16_MIN && rounded <= INT16_MAX)) return parser->Error(kErrDateOutOfRange);
    parts[i] = int16_t(rounded);
  }
  // Three zeros skip the storable test and go straight to MakeDate; any other combination has to
  // pass it.
  const bool none = parts[0] == 0 && parts[1] == 0 && parts[2] == 0;
  if (!none && !Storable(parts[0], parts[1], parts[2])) return parser->Error(kErrDateOutOfRange);
  SetDate(result, MakeDate(parts[0], parts[1], parts[2]));
}

void Fn_Day(CParser* parser, tParamList* arguments, tValue* result) {
  DatePart(parser, arguments, result, DayOf);
}
void Fn_Month(CParser* parser, tParamList* arguments, tValue* result) {
  DatePart(parser, arguments, result, MonthOf);
}
void Fn_Year(CParser* parser, tParamList* arguments, tValue* result) {
  DatePart(parser, arguments, result, YearOf);
}
// This hands out the same day numbers that the ISO week calculation depends on, so a change to the
// numbering affects both.
void Fn_DayOfWeek(CParser* parser, tParamList* arguments, tValue* result) {
  DatePart(parser, arguments, result, DayOfWeekOf);
}
void Fn_WeekOfYear(CParser* parser, tParamList* arguments, tValue* result) {
  DatePart(parser, arguments, result, IsoWeekOfYear);
}

void Fn_DateToText(CParser* parser, tParamList* arguments, tValue* result) {
  if (!CheckArgumentCount(parser, arguments, 1, kAnyArgumentCount)) return;
  tValue* first = (*arguments)[0];
  tDate date = 0;
  if (first->kind == VDATE) {
    date = first->date;
  } else if (first->kind == VTEXT) {
    Str255 text;
    if (!PStringArg(parser, first, text, 32)) return;
    // Text is read as a date and then written out again, so the function can also turn a date text
    // from one form into another.
    date = NumberFormatter().PtoD(text);
  } else {
    return parser->Error(first->kind == VERROR ? first->error : kErrDateRequired);
  }
  tDateForm form = 0;
  bool given = false;
  if (!DateFormArgument(parser, arguments, 1, &form, &given)) return;
  Str255 out = {0};
  // The form holds a chosen value only when given is true; a form left out or out of range falls
  // back to DtoP.
  if (given) {
    NumberFormatter().FmtDtoP(form, date, out);
  } else {
    NumberFormatter().DtoP(date, out);
  }
  PStringToValue(out, result);
}

void Fn_TextToDate(CParser* parser, tParamList* arguments, tValue* result) {
  if (!CheckArgumentCount(parser, arguments, 1, kAnyArgumentCount)) return;
  Str255 text;
  if (!PStringArg(parser, (*arguments)[0], text, 63)) return;
  tDateForm form = 0;
  bool given = false;
  if (!DateFormArgument(parser, arguments, 1, &form, &given)) return;
  // The form says how the text is to be read, under the same rule as in DateToText: one out of
  // range is ignored.
  SetDate(result, given ? NumberFormatter().FmtPtoD(form, text) : NumberFormatter().PtoD(text));
}

void Fn_Today(CParser*, tParamList*, tValue* result) { SetDate(result, CurrentDate()); }

void Fn_Time(CParser*, tParamList*, tValue* result) { SetDate(result, CurrentDateTime()); }

void Fn_TimeAdd(CParser* parser, tParamList* arguments, tValue* result) {
  if (!CheckArgumentCount(parser, arguments, 2, 2)) return;
  tValue* date = (*arguments)[0];
  tValue* seconds = (*arguments)[1];
  // An error in the date keeps its own code, while seconds that do not become a number are
  // reported as a type conversion error.
  if (date->kind == VERROR) return parser->Error(date->error);
  parser->ForceNumeric(seconds);
  if (date->kind != VDATE || seconds->kind != VNUMBER) {
    return parser->Error(kErrTypeConversion);
  }
  // Truncated toward zero; a sum outside the dates a tDate holds is refused, not wrapped
  // round to another date.
  const double sum = double(date->date) + std::trunc(seconds->number);
  // The sum is formed as a double, which holds it exactly, so one second past the last date is
  // seen as too large and does not turn into 0. NaN fails the test too.
  if (!(sum >= 0 && sum <= double(UINT32_MAX))) return parser->Error(kErrDateOutOfRange);
  SetDate(result, tDate(sum));
}

void Fn_TimeDiff(CParser* parser, tParamList* arguments, tValue* result) {
  if (!CheckArgumentCount(parser, arguments, 2, 2)) return;
  tValue* first = (*arguments)[0];
  tValue* second = (*arguments)[1];
  if (first->kind != VDATE || second->kind != VDATE) {
    return parser->Error(kErrTypeConversion);
  }
  // Second minus first, widened to signed 64 bits before subtracting, so a first date 60 seconds
  // later than the second gives -60.
  SetNumber(result, double(int64_t(second->date) - int64_t(first->date)));
}
