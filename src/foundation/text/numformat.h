// The number formatter: every number, amount and date the user sees or types passes
// through the one formatter gFormat, which follows the user's locale (separators,
// negative styles, currency symbol, date order and names). It also reads such texts
// back, leniently for dates. Money is a double in computations and an int48 count of
// hundredths in records; the rounding between the two lives here too.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "foundation/core/dates.h"
#include "platform/mactypes.h"

// Number formats 0-19; the flags below may be added.
using tFmtIndex = int16_t;
constexpr tFmtIndex kFmtCurrencySymbol = 128;
constexpr tFmtIndex kFmtPercent = 256;

// Date forms -12 to 3: negative forms carry a time or are fixed machine forms.
using tDateForm = int8_t;

// A signed count of hundredths in six bytes: value = high × 2^32 + low.
#pragma pack(push, 2)
struct int48 {
  int16_t high;
  uint32_t low;
};
#pragma pack(pop)
static_assert(sizeof(int48) == 6);

class CNumFormatter {
 public:
  // Builds the formatters of the current locale (INumFormatter).
  CNumFormatter();
  ~CNumFormatter();
  CNumFormatter(const CNumFormatter&) = delete;
  CNumFormatter& operator=(const CNumFormatter&) = delete;

  // (Re)builds every formatter for the current locale and resets the separators, the
  // currency symbol and the defaults (format 1, date form 0).
  void INumFormatter();
  void GetDefaultCurrencySymbol();
  // At most 9 bytes of the symbol are kept.
  void SetCurrencySymbol(ConstStringPtr symbol, bool after);
  ConstStringPtr CurrencySymbol() const { return currencySymbol_; }
  bool CurrencySymbolAfter() const { return symbolAfter_; }
  void DefaultFormat(tFmtIndex index) { defaultFormat_ = index; }
  void DefaultDateFormat(tDateForm form) { defaultDateForm_ = form; }

  // While set, numbers are written in fixed C-locale forms for machines to read.
  void SetPlainOutput(bool on) { plainOutput_ = on; }
  bool PlainOutput() const { return plainOutput_; }

  // Not a number and infinity give "-"; an index outside the table gives "#.##".
  void FmtFtoP(tFmtIndex index, double x, StringPtr out) const;
  void FtoP(double x, StringPtr out) const { FmtFtoP(defaultFormat_, x, out); }
  void FmtLtoP(tFmtIndex index, int32_t n, StringPtr out) const { FmtFtoP(index, double(n), out); }
  void LtoP(int32_t n, StringPtr out) const { FmtFtoP(0, double(n), out); }

  // A text that cannot be read gives 0.
  double FmtPtoF(tFmtIndex index, ConstStringPtr text) const;
  double PtoF(ConstStringPtr text) const { return FmtPtoF(9, text); }
  // FmtPtoF always through the locale's formatters, without its shortcut for plain texts;
  // the two agree to the bit.
  double ReadThroughLocale(tFmtIndex index, ConstStringPtr text) const;
  int32_t PtoL(ConstStringPtr text) const;

  // Date 0 gives the empty text except in the fixed and time-only forms.
  void FmtDtoP(tDateForm form, tDate date, StringPtr out) const;
  void DtoP(tDate date, StringPtr out) const;

  // A text that cannot be read gives 0 (no date).
  tDate PtoD(ConstStringPtr text) const;
  tDate FmtPtoD(tDateForm form, ConstStringPtr text) const;

 private:
  struct Formatters;  // the ICU formatters of the current locale

  tFmtIndex defaultFormat_ = 1;
  tDateForm defaultDateForm_ = 0;
  Str15 currencySymbol_ = {};
  bool symbolAfter_ = false;
  bool plainOutput_ = false;
  std::unique_ptr<Formatters> formatters_;
};

// Made by the application at start-up; null until then.
extern CNumFormatter* gFormat;
// gFormat, or while there is none a formatter of the current locale made on first use;
// the free functions below read and write through it.
CNumFormatter& NumberFormatter();
extern char gDecimalSeparator;                // one byte, "." until a locale is read
extern unsigned char gThousandsSeparator[4];  // P-string of up to 3 bytes
extern char gSeparator;                       // date separator; 0 until first needed
extern const unsigned char nullDateStr[1];    // the text of no date: empty
extern ConstStringPtr gDecimalPointHint;      // set by entry fields

void ShortDate(tDate date, StringPtr out);
// The separator of the short date form (an ASCII byte; "/" when the locale's has none).
char ShortDateSeparator();
// The fixed forms -12 to -6 and 3; any other form is a failure of the caller.
void FmtDtoP_Fixed(tDateForm form, tDate date, StringPtr out);

tDate ParseDMYDate(ConstStringPtr text);
tDate ParseMDYDate(ConstStringPtr text);
// separator 0: the date separator.
tDate ParseYMDDate(ConstStringPtr text, char separator);
// "YYYYMMDD", optionally followed by "hh", "mm" and "ss".
tDate ParseYMDDateNoSep(ConstStringPtr text);
// Blanks, "-", ".", "/" and "\" become the date separator; "DDMM", "DDMMYY" and
// "DDMMYYYY" (in the locale's order) gain separators and a year.
void ConvertWeirdoSeparatorsToSlashes(StringPtr text);

// The decimals an entry field shows for a format, as a P-string; null for none.
ConstStringPtr DecimalPointHintForFormat(tFmtIndex index);
// The text from the decimal separator on; empty when there is none or it comes first.
void FindDecimal(ConstStringPtr text, StringPtr out);
// Offset of the decimal separator among the first length bytes; without one the length,
// less one for a bracketed negative.
int16_t FindDecimalPointOffset(const char* text, int16_t length);

// Money rounding: x × 100,000 to the nearest integer, then to whole hundredths with
// ties to even. A value beyond the 48 bits is clamped and logged. Always true.
bool Num2Fi48(double x, int48& out);
void Fi482Num(const int48& value, double& out);

// An amount as the document writes it (its decimal and thousands separators), read
// strictly: blanks around it, an optional leading "-" or "+", digits either ungrouped or in
// groups of three after the thousands separator (a blank standing for a space separator),
// and at most one decimal separator with digits after it. Anything else is refused rather
// than read as some other number. The amount is rounded to the cent, halves away from
// zero; finerThanCents tells whether digits past the cents were not all zeros.
enum tStrictAmount : int8_t { kStrictRead = 0, kStrictUnreadable = 1, kStrictTooLarge = 2 };
// At most twelve whole digits: below a money field's limit.
constexpr double kLargestStrictAmount = 999999999999.99;
tStrictAmount ReadAmountStrictly(std::string_view text, double& amount, bool& finerThanCents);

int64_t StringToInt(ConstStringPtr text);
double StringToDouble(ConstStringPtr text);
