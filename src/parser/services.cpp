// The locale-independent stand-ins for the number formatter's and the evaluator's
// conversions, and the fixed date-time text shared by literals and array keys.
#include "parser/services.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

#include "foundation/dates.h"
#include "foundation/printf.h"
#include "foundation/pstring.h"
#include "foundation/stringlists.h"
#include "foundation/textencoding.h"
#include "parser/values.h"

namespace {

// Supplies working conversions between P-string text and numbers, dates and values through a table
// of function pointers. Callers go through gExpressionServices, which starts as a copy of the
// default table and can be overwritten. The default number reader itself asks that live table for
// its separators, so replacing only those entries changes what it accepts. Readers answer 0 for
// text they reject, and the value writer builds its text in a local buffer before cutting it to
// the caller's limit.
constexpr unsigned char kNoSeparator[1] = {0};

char DefaultDecimalSeparator() {
  return '.';
}

ConstStringPtr DefaultThousandsSeparator() {
  return kNoSeparator;
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

// Blanks around the number are allowed, thousands separators are dropped and the
// decimal separator read as "."; anything else left over makes the text unreadable.
double DefaultReadNumber(ConstStringPtr text) {
  ConstStringPtr thousands = gExpressionServices.thousandsSeparator();
  char decimal = gExpressionServices.decimalSeparator();
  std::string plain;
  for (int i = 1; i <= text[0]; ++i) {
    // The length test comes first so that the comparison stays inside the text. With "," as
    // separator, "1,234.5" becomes "1234.5"; the grouping itself is not checked.
    if (thousands[0] > 0 && i + thousands[0] - 1 <= text[0] &&
        std::memcmp(text + i, thousands + 1, thousands[0]) == 0) {
      // The loop's own increment steps over the separator's last byte.
      i += thousands[0] - 1;
      continue;
    }
    char c = char(text[i]);
    plain += c == decimal ? '.' : c;
  }
  size_t first = 0, last = plain.size();
  while (first < last && IsBlank(plain[first])) ++first;
  while (last > first && IsBlank(plain[last - 1])) --last;
  // from_chars accepts a leading minus but no plus.
  if (first < last && plain[first] == '+') ++first;
  double number = 0;
  auto [end, error] = std::from_chars(plain.data() + first, plain.data() + last, number);
  // A partial read such as "12x" counts as unreadable, and so does a number out of double's range.
  if (error != std::errc() || end != plain.data() + last) return 0;
  return number;
}

// The caller checks the length first; on failure out may hold the digits read so far.
bool ReadDigits(ConstStringPtr text, int from, int count, int& out) {
  out = 0;
  for (int i = from; i < from + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    out = out * 10 + (text[i] - '0');
  }
  return true;
}

int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && year % 4 == 0 && (year % 100 != 0 || year % 400 == 0) ? 29
                                                                             : kDays[month - 1];
}

// "YYYYMMDD" or "YYYYMMDDhhmmss", the forms the fixed date text writes.
uint32_t DefaultReadDate(ConstStringPtr text) {
  int length = text[0];
  if (length != 8 && length != 14) return 0;
  int year, month, day, hour = 0, minute = 0, second = 0;
  if (!ReadDigits(text, 1, 4, year) || !ReadDigits(text, 5, 2, month) ||
      !ReadDigits(text, 7, 2, day)) {
    return 0;
  }
  if (length == 14 && (!ReadDigits(text, 9, 2, hour) || !ReadDigits(text, 11, 2, minute) ||
                       !ReadDigits(text, 13, 2, second))) {
    return 0;
  }
  // The month is tested before DaysInMonth uses it as an array index.
  if (year < 1904 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) ||
      hour > 23 || minute > 59 || second > 59) {
    return 0;
  }
  DateTimeRec fields;
  fields.year = int16_t(year);
  fields.month = int16_t(month);
  fields.day = int16_t(day);
  fields.hour = int16_t(hour);
  fields.minute = int16_t(minute);
  fields.second = int16_t(second);
  int64_t seconds = 0;
  DateToSeconds64(fields, seconds);
  // Seconds beyond 32 bits give 0 instead of wrapping round to another date.
  return seconds <= 0 || seconds > int64_t(UINT32_MAX) ? 0 : uint32_t(seconds);
}

void DefaultNumberLiteral(double number, StringPtr out) {
  if (!std::isfinite(number)) {
    StdToP("-", out);
    return;
  }
  // Fixed notation, so that the lexer can read the literal back.
  char text[400];
  // Without a precision this writes the shortest digits that read back as the same double. Even
  // the longest, about 330 characters for tiny numbers, fits the buffer.
  auto result = std::to_chars(text, text + sizeof text, number, std::chars_format::fixed);
  StdToP(std::string_view(text, size_t(result.ptr - text)), out);
}

void DefaultValueToPStr(tValue* value, StringPtr out, int16_t maximum) {
  Str255 text = {0};
  switch (value->kind) {
    case VTEXT:
      StdToP(TextOf(value), text);
      // The cut to a P-string may have split a UTF-8 character, whose leftover bytes are dropped.
      if (TextOf(value).size() > text[0]) UTF8TruncatePartialPstr(text);
      break;
    case VNUMBER:
      DefaultNumberLiteral(value->number, text);
      break;
    case VDATE:
      FixedDateTimeText(value->date, text);
      break;
    case VINT:
      LongToPString(value->integer, text);
      break;
    case VERROR:
      GetIndStringFromResource(text, 144, value->error);
      break;
    default:
      break;
  }
  // Without this, a maximum of -1 would become a length byte of 255 below.
  if (maximum < 0) maximum = 0;
  if (text[0] > maximum) {
    text[0] = uint8_t(maximum);
    UTF8TruncatePartialPstr(text);
  }
  CopyPString(text, out);
}

}  // namespace

const tExpressionServices kDefaultExpressionServices = {
    DefaultReadNumber,  DefaultReadDate,         DefaultNumberLiteral,
    DefaultValueToPStr, DefaultDecimalSeparator, DefaultThousandsSeparator,
};

tExpressionServices gExpressionServices = kDefaultExpressionServices;

// Zero padding fixes the width at fourteen digits, midnight included, so DefaultReadDate can find
// each part by position: 5 March 2024, 14:07:09 gives "20240305140709".
void FixedDateTimeText(uint32_t date, StringPtr out) {
  int16_t day, month, year, hour, minute, second;
  GetDMYHMS(date, day, month, year, hour, minute, second);
  psprintf(out, "%04d%02d%02d%02d%02d%02d", int(year), int(month), int(day), int(hour), int(minute),
           int(second));
}
