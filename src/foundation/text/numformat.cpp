// The number formatter over ICU. Numbers go through ICU decimal formatters built from
// our own patterns with the locale's symbols; dates through ICU date formatters with a
// Gregorian calendar in UTC, fed a tDate's local wall-clock seconds as if they were UTC,
// so that no time zone or daylight-saving rule ever moves a stored date. The plain and
// fixed forms are written with std::to_chars and fixed English names, never through the
// C library's locale.
#include "foundation/text/numformat.h"

#include <unicode/datefmt.h>
#include <unicode/dcfmtsym.h>
#include <unicode/decimfmt.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>
#include <string>
#include <string_view>

#include "foundation/core/fail.h"
#include "foundation/core/log.h"
#include "foundation/text/pstring.h"
#include "foundation/text/textencoding.h"
#include "foundation/core/timezone.h"
#include "platform/locale.h"

CNumFormatter* gFormat = nullptr;
char gDecimalSeparator = '.';
unsigned char gThousandsSeparator[4] = {1, ','};
char gSeparator = 0;
const unsigned char nullDateStr[1] = {0};
ConstStringPtr gDecimalPointHint = nullptr;

namespace {

constexpr int kFormatCount = 20;
constexpr int kWideFormatter = -1;
constexpr int kDateFormatterCount = 8;  // forms -5 to 2
constexpr int kFirstFormatterForm = -5;
constexpr size_t kMaxSymbolBytes = 9;
constexpr size_t kMaxThousandsBytes = 3;
constexpr int64_t kUnixEpochIn1904Seconds = 2'082'844'800;
constexpr int64_t kMaxInt48 = (int64_t(1) << 47) - 1;

struct NumberFormat {
  const char* pattern;
  int8_t decimals;       // rounding before formatting; -1 none
  int8_t plainDecimals;  // fixed decimals of the plain-output mode
  bool plainTrimZeros;
  const char* hint;  // P-string, or null
};

// Indexes 18 and 19 are printf forms; their patterns serve only a format with flags.
constexpr NumberFormat kFormats[kFormatCount] = {
    {"###,###,###,###,##0;-###,###,###,###,##0", 0, 0, false, nullptr},
    {"###,###,###,###,##0.00;-###,###,###,###,##0.00", 2, 2, false, "\3.00"},
    {"###,###,###,###,##0;(###,###,###,###,##0)", 2, 0, false, nullptr},
    {"###,###,###,###,##0.00;(###,###,###,###,##0.00)", 2, 2, false, "\4.00)"},
    {"###,###,###,###,##0 DB;###,###,###,###,##0 CR", 2, 0, false, nullptr},
    {"###,###,###,###,##0.00 DB;###,###,###,###,##0.00 CR", 2, 2, false, "\6.00 DB"},
    {"###,###,###,###,##0;###,###,###,###,##0 CR", 2, 0, false, nullptr},
    {"###,###,###,###,##0.00;###,###,###,###,##0.00 CR", 2, 2, false, "\6.00 CR"},
    {"###,###,###,###,##0.000;-###,###,###,###,##0.000", 3, 3, false, "\4.000"},
    {"###############0.########;-##################0.########", 8, 8, true, "\4.000"},
    {"###,###,###,###,##0.##;-###,###,###,###,##0.##", 2, 2, true, "\3.00"},
    {"###,###,###,###,##0.####;-###,###,###,###,##0.####", 4, 4, true, "\5.0000"},
    {"###,###,###,###,##0.00##;-###,###,###,###,##0.00##", 4, 4, false, "\3.00"},
    {"###,###,###,###,##0.0000;-###,###,###,###,##0.0000", 4, 4, false, "\5.0000"},
    {"###,###,###,###,##0.0;-###,###,###,###,##0.0", 1, 1, false, "\2.0"},
    {"###,###,###,###,##0.000000;-###,###,###,###,##0.000000", 6, 6, false, "\7.000000"},
    {"##############0.####;-##############0.####", 4, 4, true, nullptr},
    {"##############0.00;-##############0.00", 2, 2, false, "\3.00"},
    {"0.000000E+00", -1, 6, false, nullptr},
    {"###############0.########;-###############0.########", -1, 6, false, nullptr},
};
constexpr const char* kWidePattern = "###,###,###,###,##0.########;-###,###,###,###,##0.########";
// Other indexes in the plain-output mode.
constexpr int8_t kPlainOtherDecimals = 6;

constexpr const char* kMonthPatterns[12] = {"Ja@",  "F@",  "Mar@", "Ap@", "May", "Jun@",
                                            "Jul@", "Au@", "S@",   "O@",  "N@",  "D@"};
constexpr const char* kEnglishDays[7] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
constexpr const char* kEnglishMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

int FlagsCleared(tFmtIndex index) {
  return index >= 0 ? index & ~(kFmtCurrencySymbol | kFmtPercent) : index;
}

bool IsMoneyFormat(tFmtIndex index) {
  if (index == -1) return true;
  int base = FlagsCleared(index);
  return base == 1 || base == 3 || base == 5 || base == 7 || base == 10;
}

// UTF-8 into a P-string, cut on a whole character.
void StoreText(std::string_view text, StringPtr out) {
  uint32_t n = uint32_t(std::min<size_t>(text.size(), 255));
  if (n < text.size()) UTF8TruncatePartial(text.data(), n);
  out[0] = static_cast<unsigned char>(n);
  if (n > 0) std::memcpy(out + 1, text.data(), n);
}

std::string ToUTF8(const icu::UnicodeString& text) {
  std::string utf8;
  text.toUTF8String(utf8);
  return utf8;
}

icu::UnicodeString FromUTF8(std::string_view text) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), int32_t(text.size())));
}

std::string_view PascalView(ConstStringPtr text) {
  return {reinterpret_cast<const char*>(text + 1), text[0]};
}

bool IsDecimalDigit(char c) {
  return c >= '0' && c <= '9';
}

bool SameTextIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// "-0", "-0.00" and "-0.000000e+00" lose their sign: no amount is negative zero.
void DropNegativeZeroSign(std::string& text) {
  if (text.empty() || text[0] != '-') return;
  std::string_view mantissa = std::string_view(text).substr(1, text.find_first_of("eE") - 1);
  if (mantissa.find_first_not_of("0.") == std::string_view::npos) text.erase(0, 1);
}

// Fixed or scientific decimals in the C locale whatever the process's locale.
std::string DoubleText(double x, std::chars_format form, int decimals) {
  char digits[512];
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, x, form, decimals);
  if (ec != std::errc()) return "0";
  std::string text(digits, end);
  DropNegativeZeroSign(text);
  return text;
}

void TrimTrailingZeros(std::string& text) {
  if (text.find('.') == std::string::npos) return;
  while (!text.empty() && text.back() == '0') text.pop_back();
}

void DropFinalPoint(std::string& text, char point) {
  if (!text.empty() && text.back() == point) text.pop_back();
}

// The printf forms: "%1.Nf" with optional trailing zeros removed and no final point.
std::string PlainNumberText(int base, double x) {
  int decimals = kPlainOtherDecimals;
  bool trim = false;
  if (base >= 0 && base < kFormatCount) {
    decimals = kFormats[base].plainDecimals;
    trim = kFormats[base].plainTrimZeros;
  }
  std::string text = DoubleText(x, std::chars_format::fixed, decimals);
  if (trim) TrimTrailingZeros(text);
  DropFinalPoint(text, '.');
  return text;
}

double RoundedAsMoney(double x) {
  int48 fixed;
  Num2Fi48(x, fixed);
  double rounded;
  Fi482Num(fixed, rounded);
  return rounded;
}

// To d decimals, halves away from zero; no negative zero. Beyond 1e15 a double has no
// fractional digits left to round.
double RoundToDecimals(double x, int decimals) {
  if (decimals < 0 || std::fabs(x) >= 1e15) return x;
  double scale = std::pow(10.0, decimals);
  double rounded = std::round(x * scale) / scale;
  return rounded == 0 ? 0.0 : rounded;
}

// The ICU calendar runs in UTC on a tDate's local wall-clock seconds.
UDate ToUDate(tDate date) {
  return double(Date32ToTime(date)) * 1000.0;
}

tDate FromUDate(UDate moment) {
  double seconds = std::floor(moment / 1000.0) + double(kUnixEpochIn1904Seconds);
  if (!(seconds > 0 && seconds <= double(UINT32_MAX))) return 0;
  return tDate(seconds);
}

// A tDate in range from wide arithmetic, or 0.
tDate DateInRange(int64_t seconds) {
  return seconds > 0 && seconds <= int64_t(UINT32_MAX) ? tDate(seconds) : 0;
}

char DateSeparator(const CNumFormatter& formatter = NumberFormatter()) {
  if (gSeparator == 0) {
    Str255 text;
    formatter.FmtDtoP(0, MakeDate(12, 12, 1992), text);
    gSeparator = '/';
    for (char c : PascalView(text)) {
      if (IsDecimalDigit(c)) continue;
      // A separator beyond ASCII could not be matched byte by byte.
      if (static_cast<unsigned char>(c) < 0x80) gSeparator = c;
      break;
    }
  }
  return gSeparator;
}

// Whether the locale's short date puts the month first: 30 November 2012 then starts "11".
bool MonthComesFirst(const CNumFormatter& formatter = NumberFormatter()) {
  Str255 text;
  formatter.FmtDtoP(0, MakeDate(30, 11, 2012), text);
  return text[0] >= 2 && text[2] == '1';
}

// The leading digits of a field, at most what a 16-bit field holds.
int16_t FieldValue(std::string_view field) {
  size_t start = field.find_first_not_of(' ');
  if (start == std::string_view::npos) return 0;
  int32_t value = 0;
  for (size_t i = start; i < field.size() && IsDecimalDigit(field[i]); ++i)
    value = std::min(value * 10 + (field[i] - '0'), int32_t(INT16_MAX));
  return int16_t(value);
}

// A month number, or a month name matched by its leading letters; 0 when neither.
int16_t MonthValue(std::string_view field) {
  if (field.empty() || IsDecimalDigit(field[0]) || field[0] == ' ') return FieldValue(field);
  Str255 name;
  StoreText(field, name);
  for (int m = 0; m < 12; ++m) {
    if (CompPCStrings(name, kMonthPatterns[m]) == 0) return int16_t(m + 1);
  }
  return 0;
}

// Splits at the separator into at most three fields.
struct DateFields {
  std::string_view part[3];
  int count = 0;
};

DateFields SplitDate(std::string_view text, char separator) {
  DateFields fields;
  while (fields.count < 3) {
    size_t end = fields.count < 2 ? text.find(separator) : std::string_view::npos;
    fields.part[fields.count++] = text.substr(0, end);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return fields;
}

struct Today {
  int16_t day, month, year;
};

Today TodayFields() {
  int16_t d, m, y, h, n, s;
  GetDMYHMS(CurrentDate(), d, m, y, h, n, s);
  return {d, m, y};
}

// A numeric field, or the default when it is missing or blank; false when it is there
// but not a number, which makes the whole date unreadable.
bool ReadField(const DateFields& fields, int i, int16_t fallback, int16_t& value) {
  std::string_view field = i < fields.count ? fields.part[i] : std::string_view();
  size_t start = field.find_first_not_of(' ');
  if (start == std::string_view::npos) {
    value = fallback;
    return true;
  }
  value = FieldValue(field);
  return IsDecimalDigit(field[start]);
}

// A month number or name, or the default when it is missing or blank; 0 when unreadable.
int16_t ReadMonth(const DateFields& fields, int i, int16_t fallback) {
  std::string_view field = i < fields.count ? fields.part[i] : std::string_view();
  return field.find_first_not_of(' ') == std::string_view::npos ? fallback : MonthValue(field);
}

tDate YMDWithTime(std::string_view text) {
  if (text.size() < 8 || !std::all_of(text.begin(), text.begin() + 8, IsDecimalDigit)) return 0;
  auto number = [&](size_t at, size_t width) {
    int value = 0;
    for (size_t i = at; i < at + width; ++i) value = value * 10 + (text[i] - '0');
    return int16_t(value);
  };
  tDate date = MakeExactDate(number(6, 2), number(4, 2), number(0, 4));
  if (date == 0) return 0;
  int64_t seconds = 0;
  const int unit[3] = {3600, 60, 1};
  size_t at = 8;
  for (int i = 0; i < 3 && at + 2 <= text.size() && IsDecimalDigit(text[at]) && IsDecimalDigit(text[at + 1]);
       ++i, at += 2)
    seconds += number(at, 2) * unit[i];
  return DateInRange(int64_t(date) + seconds);
}

}  // namespace

char ShortDateSeparator() {
  return DateSeparator();
}

struct CNumFormatter::Formatters {
  icu::Locale locale;
  std::unique_ptr<icu::DecimalFormat> number[kFormatCount];
  std::unique_ptr<icu::DecimalFormat> wide;
  std::unique_ptr<icu::DateFormat> date[kDateFormatterCount];
  std::unique_ptr<icu::DateFormat> parsing;

  const icu::DecimalFormat& Number(int formatter) const {
    return formatter == kWideFormatter ? *wide : *number[formatter];
  }

  // Like the platform's reader, a number at the start of the text is enough.
  bool Read(int formatter, std::string_view text, double& value) const {
    icu::Formattable result;
    icu::ParsePosition position(0);
    Number(formatter).parse(FromUTF8(text), result, position);
    if (position.getIndex() == 0) return false;
    UErrorCode status = U_ZERO_ERROR;
    value = result.getDouble(status);
    return U_SUCCESS(status);
  }
};

namespace {

std::unique_ptr<icu::DecimalFormat> MakeNumberFormatter(const char* pattern,
                                                        const icu::DecimalFormatSymbols& symbols) {
  UErrorCode status = U_ZERO_ERROR;
  auto formatter = std::make_unique<icu::DecimalFormat>(
      icu::UnicodeString(pattern, -1, US_INV), new icu::DecimalFormatSymbols(symbols), status);
  if (U_FAILURE(status)) QS_FAIL("number formatter");
  // Our own rounding already applies halves away from zero; the formatter agrees with it.
  formatter->setRoundingMode(icu::DecimalFormat::kRoundHalfUp);
  formatter->setDecimalSeparatorAlwaysShown(false);
  // Blanks are removed before reading, so " CR" must match "CR".
  formatter->setLenient(true);
  return formatter;
}

std::unique_ptr<icu::DateFormat> MakeDateFormatter(icu::DateFormat* made) {
  if (!made) QS_FAIL("date formatter");
  std::unique_ptr<icu::DateFormat> formatter(made);
  formatter->adoptTimeZone(icu::TimeZone::createTimeZone(UNICODE_STRING_SIMPLE("Etc/UTC")));
  formatter->setLenient(true);
  // Two-digit years read as MakeDate reads them: 41-99 the 1900s, 00-40 the 2000s.
  if (auto* simple = dynamic_cast<icu::SimpleDateFormat*>(formatter.get())) {
    UErrorCode status = U_ZERO_ERROR;
    simple->set2DigitYearStart(ToUDate(MakeDate(1, 1, 1941)), status);
  }
  return formatter;
}

}  // namespace

CNumFormatter::CNumFormatter() {
  INumFormatter();
}

CNumFormatter::~CNumFormatter() = default;

void CNumFormatter::INumFormatter() {
  StoreText(",", gThousandsSeparator);
  auto made = std::make_unique<Formatters>();
  UErrorCode status = U_ZERO_ERROR;
  made->locale = icu::Locale(platform::CurrentLocaleID().c_str());
  made->locale.setKeywordValue("calendar", "gregorian", status);
  status = U_ZERO_ERROR;
  icu::DecimalFormatSymbols symbols(made->locale, status);
  if (U_FAILURE(status)) QS_FAIL("number formatter");
  std::string grouping =
      ToUTF8(symbols.getSymbol(icu::DecimalFormatSymbols::kGroupingSeparatorSymbol));
  std::string decimal =
      ToUTF8(symbols.getSymbol(icu::DecimalFormatSymbols::kDecimalSeparatorSymbol));
  // Amounts are split and aligned on this byte throughout the program.
  if (decimal.size() != 1) QS_FAIL("Must have ASCII decimal separator");

  for (int i = 0; i < kFormatCount; ++i)
    made->number[i] = MakeNumberFormatter(kFormats[i].pattern, symbols);
  made->wide = MakeNumberFormatter(kWidePattern, symbols);

  using icu::DateFormat;
  const icu::Locale& locale = made->locale;
  made->date[0] = MakeDateFormatter(DateFormat::createTimeInstance(DateFormat::kShort, locale));
  made->date[1] = MakeDateFormatter(DateFormat::createTimeInstance(DateFormat::kMedium, locale));
  made->date[2] = MakeDateFormatter(
      DateFormat::createDateTimeInstance(DateFormat::kShort, DateFormat::kMedium, locale));
  made->date[3] = MakeDateFormatter(
      DateFormat::createDateTimeInstance(DateFormat::kLong, DateFormat::kMedium, locale));
  made->date[4] = MakeDateFormatter(
      DateFormat::createDateTimeInstance(DateFormat::kFull, DateFormat::kMedium, locale));
  made->date[5] = MakeDateFormatter(DateFormat::createDateInstance(DateFormat::kShort, locale));
  made->date[6] = MakeDateFormatter(DateFormat::createDateInstance(DateFormat::kFull, locale));
  made->date[7] = MakeDateFormatter(DateFormat::createDateInstance(DateFormat::kLong, locale));
  made->parsing = MakeDateFormatter(DateFormat::createDateInstance(DateFormat::kShort, locale));
  // Lenient about blanks, separators and names, but a day the calendar lacks (31 February,
  // month 13) is refused rather than rolled over into another day.
  made->parsing->setCalendarLenient(false);

  StoreText(grouping.substr(0, kMaxThousandsBytes), gThousandsSeparator);
  UTF8TruncatePartialPstr(gThousandsSeparator);
  gDecimalSeparator = decimal[0];
  gSeparator = 0;  // derived again from the new locale's dates

  formatters_ = std::move(made);
  GetDefaultCurrencySymbol();
  defaultFormat_ = 1;
  defaultDateForm_ = 0;
}

void CNumFormatter::GetDefaultCurrencySymbol() {
  UErrorCode status = U_ZERO_ERROR;
  icu::DecimalFormatSymbols symbols(formatters_->locale, status);
  icu::UnicodeString symbol = symbols.getSymbol(icu::DecimalFormatSymbols::kCurrencySymbol);
  std::unique_ptr<icu::NumberFormat> currency(
      icu::NumberFormat::createCurrencyInstance(formatters_->locale, status));
  bool after = false;
  if (U_SUCCESS(status) && currency && !symbol.isEmpty()) {
    icu::UnicodeString one;
    currency->format(1.0, one);
    after = !one.isEmpty() && one.char32At(one.moveIndex32(one.length(), -1)) ==
                                  symbol.char32At(symbol.moveIndex32(symbol.length(), -1));
  }
  Str255 text;
  StoreText(ToUTF8(symbol), text);
  SetCurrencySymbol(text, after);
}

void CNumFormatter::SetCurrencySymbol(ConstStringPtr symbol, bool after) {
  StoreText(PascalView(symbol).substr(0, kMaxSymbolBytes), currencySymbol_);
  UTF8TruncatePartialPstr(currencySymbol_);
  symbolAfter_ = after;
}

void CNumFormatter::FmtFtoP(tFmtIndex index, double x, StringPtr out) const {
  if (!std::isfinite(x)) return StoreText("-", out);
  if (IsMoneyFormat(index)) x = RoundedAsMoney(x);
  if (index == 18) return StoreText(DoubleText(x, std::chars_format::scientific, 6), out);
  if (index == 19) {
    std::string text = DoubleText(x, std::chars_format::fixed, 8);
    TrimTrailingZeros(text);
    DropFinalPoint(text, '.');
    return StoreText(text, out);
  }
  if (index == -1 || index == -2) index = 9;
  int base = FlagsCleared(index);
  if (plainOutput_) return StoreText(PlainNumberText(base, x), out);
  if (index < 0 || base >= kFormatCount) return StoreText("#.##", out);

  const icu::DecimalFormat& formatter = *formatters_->number[base];
  auto format = [&](double value) {
    icu::UnicodeString formatted;
    formatter.format(value, formatted);
    std::string text = ToUTF8(formatted);
    const char zeroDecimal[] = {gDecimalSeparator, '0', 0};
    if ((base == 10 || base == 11) && text.ends_with(zeroDecimal)) text.resize(text.size() - 2);
    return text;
  };
  x = RoundToDecimals(x, kFormats[base].decimals);
  std::string text = format(x);
  // A pattern without decimals would show a small negative amount as a negative zero.
  if (x > -0.5 && x < 0) {
    Str255 shown;
    StoreText(text, shown);
    if (FmtPtoF(tFmtIndex(base), shown) == 0) text = format(0.0);
  }
  DropFinalPoint(text, gDecimalSeparator);

  if (index & kFmtCurrencySymbol) {
    std::string_view symbol = PascalView(currencySymbol_);
    if (!symbolAfter_) {
      // The sign leads a negative amount: "-$943.00", "($943.00)".
      size_t at = 0;
      if (text.starts_with('-') || text.starts_with('('))
        at = 1;
      else if (text.starts_with("\xE2\x88\x92"))  // the minus sign of some locales
        at = 3;
      text.insert(at, symbol);
    }
    else
      text.append(symbol.size() >= 2 ? " " : "").append(symbol);
  }
  if (index & kFmtPercent) text += '%';
  StoreText(text, out);
}

// The plain forms in which numbers are stored and mostly typed: an optional "-", digits,
// in groups of three after "," when grouped, and one "." with digits after it. Read here
// without ICU when the locale reads them the same way (its separators are "." and ","); a
// formatter whose negatives are bracketed or marked CR, and a negative zero, are left to
// ICU. Both roads round the exact decimal once to the nearest double.
static bool ReadPlainNumber(tFmtIndex index, std::string_view text, double& value) {
  constexpr int kMostDigits = 15;
  bool minusNegatives = index == 0 || index == 1 || (index >= 8 && index <= 17);
  if (!minusNegatives || gDecimalSeparator != '.' || text.empty()) return false;
  // Formats 16 and 17 have no grouping: their reader stops at a ",".
  bool grouping = gThousandsSeparator[0] == 1 && gThousandsSeparator[1] == ',' && index != 16 && index != 17;
  size_t at = text[0] == '-' ? 1 : 0;
  char digits[kMostDigits + 3];
  size_t count = 0;
  if (at) digits[count++] = '-';
  int run = 0;           // digits since the start or the last ","
  bool grouped = false;  // a "," seen
  bool point = false;
  int significant = 0;
  for (; at < text.size(); ++at) {
    char c = text[at];
    if (IsDecimalDigit(c)) {
      if (++significant > kMostDigits) return false;
      digits[count++] = c;
      ++run;
      if (grouped && !point && run > 3) return false;
    } else if (c == ',' && grouping && !point && run > 0 && (grouped ? run == 3 : run <= 3)) {
      grouped = true;
      run = 0;
    } else if (c == '.' && !point && (!grouped || run == 3)) {
      point = true;
      digits[count++] = '.';
      run = 0;
    } else {
      return false;
    }
  }
  // Digits must end the text: after the whole part's last group or after the point.
  if (significant == 0 || run == 0 || (grouped && !point && run != 3)) return false;
  auto [end, ec] = std::from_chars(digits, digits + count, value);
  // Money rounding makes any zero +0; otherwise ICU decides the sign of a negative zero.
  return ec == std::errc() && end == digits + count && (value != 0 || index == 1 || text[0] != '-');
}

double CNumFormatter::FmtPtoF(tFmtIndex index, ConstStringPtr text) const {
  double plain = 0;
  if (ReadPlainNumber(index, PascalView(text), plain)) return index == 1 ? RoundedAsMoney(plain) : plain;
  return ReadThroughLocale(index, text);
}

double CNumFormatter::ReadThroughLocale(tFmtIndex index, ConstStringPtr text) const {
  std::string copy(PascalView(text));
  if (SameTextIgnoringCase(copy, "inf")) return std::numeric_limits<double>::infinity();
  if (SameTextIgnoringCase(copy, "-inf")) return -std::numeric_limits<double>::infinity();
  if (index == 18 || index == 19) {
    // The printf forms, read back in the C locale.
    std::string_view number = copy;
    number.remove_prefix(std::min(number.find_first_not_of(" \t"), number.size()));
    if (number.starts_with('+')) number.remove_prefix(1);
    double value = 0;
    auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
    return ec == std::errc() && !std::isnan(value) ? value : 0.0;
  }

  for (const std::string_view minus : {std::string_view("\xEF\xBC\x8D"), std::string_view("\xE2\x88\x92")}) {
    if (copy.starts_with(minus)) {
      copy.erase(0, minus.size() - 1);
      copy[0] = '-';
    }
  }
  bool bracketed = !copy.empty() && copy.front() == '(' && copy.back() == ')';
  if (copy.empty()) return 0;
  size_t start = 0;
  while (start < copy.size() && !IsDecimalDigit(copy[start]) && copy[start] != ',' && copy[start] != '-' &&
         copy[start] != '.')
    ++start;
  copy.erase(0, start);
  if (copy.empty()) return 0;
  // The sign before the currency symbol, as money is shown: "-$5.00".
  if (copy[0] == '-') {
    size_t number = 1;
    while (number < copy.size() && !IsDecimalDigit(copy[number]) && copy[number] != ',' && copy[number] != '.')
      ++number;
    copy.erase(1, number - 1);
  }
  if ((copy[0] == ',' || copy[0] == '.') && copy[0] != gDecimalSeparator) copy.erase(0, 1);
  std::erase(copy, ' ');

  int base = FlagsCleared(index);
  int formatter = base >= 0 && base < kFormatCount ? base : kWideFormatter;
  if (base == 9 && gThousandsSeparator[0] > 0 &&
      copy.find(PascalView(gThousandsSeparator)) != std::string::npos)
    formatter = kWideFormatter;
  double value = 0;
  if (!formatters_->Read(formatter, copy, value) && !formatters_->Read(kWideFormatter, copy, value))
    value = 0;
  if (index == 1) value = RoundedAsMoney(value);
  if (bracketed && value > 0) value = -value;
  return std::isnan(value) ? 0.0 : value;
}

int32_t CNumFormatter::PtoL(ConstStringPtr text) const {
  double value = std::round(FmtPtoF(0, text));
  if (std::isnan(value)) return 0;
  return int32_t(std::clamp(value, double(INT32_MIN), double(INT32_MAX)));
}

void CNumFormatter::FmtDtoP(tDateForm form, tDate date, StringPtr out) const {
  if ((form >= -12 && form <= -6) || form == 3) return FmtDtoP_Fixed(form, date, out);
  if (form < -12 || form > 3) return StoreText("", out);
  if (date == 0 && form > -4) return StoreText(PascalView(nullDateStr), out);
  icu::UnicodeString text;
  formatters_->date[form - kFirstFormatterForm]->format(ToUDate(date), text);
  StoreText(ToUTF8(text), out);
}

void CNumFormatter::DtoP(tDate date, StringPtr out) const {
  if (date == 0) return StoreText(PascalView(nullDateStr), out);
  FmtDtoP(defaultDateForm_, date, out);
}

tDate CNumFormatter::PtoD(ConstStringPtr text) const {
  std::string_view original = PascalView(text);
  if (original.empty() || original == PascalView(nullDateStr)) return 0;
  bool eightDigits =
      original.size() >= 8 && std::all_of(original.begin(), original.begin() + 8, IsDecimalDigit);
  if ((original.size() == 8 || original.size() == 14) && eightDigits)
    return ParseYMDDateNoSep(text);
  if (original.size() == 10 && std::all_of(original.begin(), original.begin() + 4, IsDecimalDigit) &&
      original[4] == '-')
    return ParseYMDDate(text, '-');

  DateSeparator(*this);
  Str255 copy;
  CopyPString(text, copy);
  ConvertWeirdoSeparatorsToSlashes(copy);
  bool sixDigits = original.size() == 6 && std::all_of(original.begin(), original.end(), IsDecimalDigit);
  if (original.size() <= 5 || sixDigits)
    return MonthComesFirst(*this) ? ParseMDYDate(copy) : ParseDMYDate(copy);
  if (SameTextIgnoringCase(PascalView(copy), PascalView(nullDateStr))) return 0;

  icu::ParsePosition position(0);
  UDate moment = formatters_->parsing->parse(FromUTF8(PascalView(copy)), position);
  if (position.getIndex() > 0) return FromUDate(moment);
  return copy[0] > 0 && IsDecimalDigit(char(copy[1])) ? ParseDMYDate(copy) : ParseMDYDate(copy);
}

tDate CNumFormatter::FmtPtoD(tDateForm form, ConstStringPtr text) const {
  std::string_view whole = PascalView(text);
  if (whole.empty()) return 0;
  switch (form) {
    case -10: {
      uint32_t seconds = 0;
      auto [end, ec] = std::from_chars(whole.data(), whole.data() + whole.size(), seconds);
      return ec == std::errc() ? seconds : 0;
    }
    case -9:
      return ParseYMDDate(text, '-');
    case -8:
    case -7:
      return ParseYMDDateNoSep(text);
    case 3: {
      gSeparator = '/';
      tDate date = ParseDMYDate(text);
      gSeparator = 0;
      return date;
    }
    default:
      break;
  }

  // The date ends at the blank before the time, or at an ISO "T" when there is no blank
  // or it comes late. Without a time the whole text is the date, so that dates written
  // with blanks ("15 March 2020") are read whole.
  size_t colon = whole.find(':');
  size_t split = std::string_view::npos;
  if (colon != std::string_view::npos) {
    split = whole.rfind(' ', colon);
    size_t isoT = whole.find('T');
    if ((split == std::string_view::npos || split >= 18) && isoT < colon) split = isoT;
  }
  if (split == std::string_view::npos) return PtoD(text);
  Str255 datePart;
  StoreText(whole.substr(0, split), datePart);
  tDate date = PtoD(datePart);
  if (date == 0) return 0;

  std::string_view rest = whole.substr(split + 1);
  size_t firstColon = rest.find(':');
  size_t secondColon =
      firstColon == std::string_view::npos ? firstColon : rest.find(':', firstColon + 1);
  int hour = FieldValue(rest.substr(0, firstColon));
  int minute = firstColon == std::string_view::npos
                   ? 0
                   : FieldValue(rest.substr(firstColon + 1, secondColon - firstColon - 1));
  int second =
      secondColon == std::string_view::npos ? 0 : FieldValue(rest.substr(secondColon + 1, 2));
  if (rest.find_first_of("Pp") != std::string_view::npos) {
    if (hour < 12) hour += 12;
  } else if (rest.find_first_of("Aa") != std::string_view::npos && hour == 12) {
    hour = 0;
  }
  int64_t value = int64_t(date) + hour * 3600 + minute * 60 + second;

  std::string_view zone = rest.substr(std::min<size_t>(8, rest.size()));
  if (zone.starts_with('.')) zone.remove_prefix(std::min<size_t>(4, zone.size()));
  zone.remove_prefix(std::min(zone.find_first_not_of(' '), zone.size()));
  int64_t utc;
  if (SameTextIgnoringCase(zone, "Z") || zone == "+0000") {
    utc = value - kUnixEpochIn1904Seconds;
  } else if (zone.size() >= 5 && (zone[0] == '+' || zone[0] == '-') &&
             std::all_of(zone.begin() + 1, zone.begin() + 5, IsDecimalDigit)) {
    int64_t offset = ((zone[1] - '0') * 10 + (zone[2] - '0')) * 3600 +
                     ((zone[3] - '0') * 10 + (zone[4] - '0')) * 60;
    utc = value - kUnixEpochIn1904Seconds - (zone[0] == '+' ? offset : -offset);
  } else {
    return DateInRange(value);
  }
  // Local time of that moment, with the daylight saving in force then.
  return DateInRange(utc + local_utc_offset_seconds_at(utc) + kUnixEpochIn1904Seconds);
}

CNumFormatter& NumberFormatter() {
  if (gFormat) return *gFormat;
  static CNumFormatter fallback;
  return fallback;
}

void ShortDate(tDate date, StringPtr out) {
  NumberFormatter().FmtDtoP(0, date, out);
}

void FmtDtoP_Fixed(tDateForm form, tDate date, StringPtr out) {
  int16_t day, month, year, hour, minute, second;
  GetDMYHMS(date, day, month, year, hour, minute, second);
  char text[64];
  switch (form) {
    case -12:
      std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.000+0000", year, month, day,
                    hour, minute, second);
      break;
    case -11:
      std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d +0000",
                    kEnglishDays[DayOfWeekOf(date) - 1], day, kEnglishMonths[month - 1], year, hour,
                    minute, second);
      break;
    case -10:
      std::snprintf(text, sizeof text, "%u", unsigned(date));
      break;
    case -9:
      std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
      break;
    case -8:
      std::snprintf(text, sizeof text, "%04d%02d%02d", year, month, day);
      break;
    case -7:
      std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d", year, month, day, hour, minute,
                    second);
      break;
    case -6:
      std::snprintf(text, sizeof text, "%d/%d/%02d %d:%02d:%02d %s", day, month, year,
                    hour % 12 == 0 ? 12 : hour % 12, minute, second, hour < 12 ? "A" : "P");
      break;
    case 3:
      std::snprintf(text, sizeof text, "%d/%d/%d", day, month, year);
      break;
    default:
      QS_FAIL("FmtDtoP_Fixed");
  }
  StoreText(text, out);
}

tDate ParseDMYDate(ConstStringPtr text) {
  std::string_view whole = PascalView(text);
  char separator = DateSeparator();
  if (whole.find(separator) == std::string_view::npos) {
    auto other = std::find_if_not(whole.begin(), whole.end(), IsDecimalDigit);
    if (other != whole.end()) separator = *other;
  }
  DateFields fields = SplitDate(whole, separator);
  Today today = TodayFields();
  int16_t day, year, month = ReadMonth(fields, 1, today.month);
  if (month == 0 || !ReadField(fields, 0, today.day, day) ||
      !ReadField(fields, 2, today.year, year))
    return 0;
  return MakeExactDate(day, month, year);
}

tDate ParseMDYDate(ConstStringPtr text) {
  Str255 copy;
  CopyPString(text, copy);
  ConvertWeirdoSeparatorsToSlashes(copy);
  DateFields fields = SplitDate(PascalView(copy), DateSeparator());
  Today today = TodayFields();
  int16_t day, year;
  if (fields.count == 1) {
    if (!ReadField(fields, 0, today.day, day)) return 0;
    return MakeExactDate(day, today.month, today.year);
  }
  int16_t month = ReadMonth(fields, 0, today.month);
  if (month == 0 || !ReadField(fields, 1, today.day, day) ||
      !ReadField(fields, 2, today.year, year))
    return 0;
  return MakeExactDate(day, month, year);
}

tDate ParseYMDDate(ConstStringPtr text, char separator) {
  if (separator == 0) separator = DateSeparator();
  DateFields fields = SplitDate(PascalView(text), separator);
  Today today = TodayFields();
  int16_t year, month, day;
  if (!ReadField(fields, 0, today.year, year) || !ReadField(fields, 1, today.month, month) ||
      !ReadField(fields, 2, today.day, day) || year == 0)
    return 0;
  return MakeExactDate(day, month, year);
}

tDate ParseYMDDateNoSep(ConstStringPtr text) {
  return YMDWithTime(PascalView(text));
}

void ConvertWeirdoSeparatorsToSlashes(StringPtr text) {
  char separator = DateSeparator();
  std::string_view source = PascalView(text);
  source.remove_prefix(std::min(source.find_first_not_of(' '), source.size()));
  // Trailing blanks too: "5 " is the 5th, not a day with an empty month.
  source = source.substr(0, source.find_last_not_of(' ') + 1);
  std::string converted;
  bool sawSeparator = false;
  for (char c : source) {
    if (c == ' ' || c == '-' || c == '.' || c == '/' || c == '\\' || c == separator) {
      sawSeparator = true;
      c = !converted.empty() && converted.back() == separator ? '0' : separator;
    }
    converted += c;
  }

  size_t n = converted.size();
  if (!sawSeparator && (n == 8 || n == 6 || n == 4) &&
      std::all_of(converted.begin(), converted.end(), IsDecimalDigit)) {
    int first = (converted[0] - '0') * 10 + (converted[1] - '0');
    int second = (converted[2] - '0') * 10 + (converted[3] - '0');
    int year;
    if (n > 4) {
      year = FieldValue(std::string_view(converted).substr(4));
    } else {
      // A day and month typed in January for December mean last December.
      Today today = TodayFields();
      int month = MonthComesFirst() ? first : second;
      year = today.year - (month == 12 && today.month == 1 ? 1 : 0);
    }
    char rewritten[32];
    std::snprintf(rewritten, sizeof rewritten, "%d%c%d%c%d", first, separator, second, separator,
                  year);
    converted = rewritten;
  }
  StoreText(converted, text);
}

ConstStringPtr DecimalPointHintForFormat(tFmtIndex index) {
  int base = FlagsCleared(index);
  if (base < 0 || base >= kFormatCount || !kFormats[base].hint) return nullptr;
  return reinterpret_cast<ConstStringPtr>(kFormats[base].hint);
}

void FindDecimal(ConstStringPtr text, StringPtr out) {
  std::string_view source = PascalView(text);
  if (source.size() >= 128) {
    uint32_t n = 127;
    UTF8TruncatePartial(source.data(), n);
    source = source.substr(0, n);
  }
  size_t at = source.find(gDecimalSeparator);
  if (at == std::string_view::npos || at == 0) return StoreText("", out);
  StoreText(source.substr(at), out);
}

int16_t FindDecimalPointOffset(const char* text, int16_t length) {
  if (!text || length <= 0) return 0;
  for (int16_t i = 0; i < length; ++i) {
    if (text[i] == gDecimalSeparator) return i;
  }
  return text[length - 1] == ')' ? int16_t(length - 1) : length;
}

bool Num2Fi48(double x, int48& out) {
  int64_t hundredths = 0;
  if (std::isnan(x)) {
    ConsoleOutput("[ERROR] amount is not a number; stored as 0");
  } else {
    // Snapping to 1/100,000 first removes the binary noise (0.285 is 0.28499999...).
    double scaled = std::nearbyint(x * 100'000.0);
    double rounded = std::nearbyint(scaled / 1000.0);
    if (std::fabs(rounded) > double(kMaxInt48)) {
      ConsoleOutput("[ERROR] amount %s is beyond what a record holds; clamped",
                    DoubleText(x, std::chars_format::general, 6).c_str());
      hundredths = rounded < 0 ? -kMaxInt48 : kMaxInt48;
    } else {
      hundredths = int64_t(rounded);
    }
  }
  out.high = int16_t(hundredths >> 32);
  out.low = uint32_t(hundredths);
  return true;
}

void Fi482Num(const int48& value, double& out) {
  int64_t hundredths = int64_t(value.high) * (int64_t(1) << 32) + int64_t(value.low);
  out = double(hundredths) / 100.0;
}

tStrictAmount ReadAmountStrictly(std::string_view text, double& amount, bool& finerThanCents) {
  constexpr size_t kMostWholeDigits = 12;
  finerThanCents = false;
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  const char decimal = gDecimalSeparator;
  const std::string_view grouping = PascalView(gThousandsSeparator);
  // Locales that group with a (no-break or narrow) space: a typed blank is the same mark.
  const bool spaceGrouping = grouping == " " || grouping == "\xC2\xA0" || grouping == "\xE2\x80\xAF";
  std::string whole, fraction;
  bool grouped = false, point = false;
  int run = 0;  // digits since the start, the last thousands mark or the decimal mark
  for (size_t at = 0; at < text.size();) {
    const char c = text[at];
    if (IsDecimalDigit(c)) {
      (point ? fraction : whole).push_back(c);
      if (++run > 3 && grouped && !point) return kStrictUnreadable;
      ++at;
      continue;
    }
    if (c == decimal && !point) {
      if (grouped && run != 3) return kStrictUnreadable;
      point = true;
      run = 0;
      ++at;
      continue;
    }
    size_t mark = 0;
    if (!grouping.empty() && text.substr(at).starts_with(grouping))
      mark = grouping.size();
    else if (spaceGrouping && c == ' ')
      mark = 1;
    // A group mark between digits of the whole part only: never first, after a leading
    // zero, or after a group that is not three digits.
    if (mark == 0 || point || run == 0 || (grouped ? run != 3 : run > 3) || whole.front() == '0')
      return kStrictUnreadable;
    grouped = true;
    run = 0;
    at += mark;
  }
  if ((whole.empty() && fraction.empty()) || (point && fraction.empty()) || (grouped && !point && run != 3))
    return kStrictUnreadable;
  const size_t lead = std::min(whole.find_first_not_of('0'), whole.size());
  if (whole.size() - lead > kMostWholeDigits) return kStrictTooLarge;
  int64_t cents = 0;
  for (size_t n = lead; n < whole.size(); ++n) cents = cents * 10 + (whole[n] - '0');
  for (size_t n = 0; n < 2; ++n) cents = cents * 10 + (n < fraction.size() ? fraction[n] - '0' : 0);
  if (fraction.size() > 2) {
    finerThanCents = fraction.find_first_not_of('0', 2) != std::string::npos;
    if (fraction[2] >= '5') ++cents;
  }
  const double value = double(cents) / 100;
  if (value > kLargestStrictAmount) return kStrictTooLarge;
  amount = negative && cents != 0 ? -value : value;
  return kStrictRead;
}

int64_t StringToInt(ConstStringPtr text) {
  return NumberFormatter().PtoL(text);
}

double StringToDouble(ConstStringPtr text) {
  return NumberFormatter().PtoF(text);
}
