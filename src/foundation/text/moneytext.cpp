// Money amounts as text: the number formatter's once it exists, a fixed rendering before
// that, and the currency-coded form the money conversions with a code use.
#include "foundation/text/moneytext.h"

#include <charconv>
#include <cmath>

#include "foundation/text/numformat.h"
#include "foundation/text/printf.h"
#include "foundation/text/pstring.h"

namespace {

constexpr int16_t kCurrencySymbolFlag = 128;

}  // namespace

std::string FormatAmountText(double amount, int16_t formatIndex) {
  if (gFormat) {
    Str255 text;
    gFormat->FmtFtoP(formatIndex, amount, text);
    return PToStd(text);
  }
  std::string symbol = (formatIndex & kCurrencySymbolFlag) ? "$" : "";
  if (std::isnan(amount)) return "nan";
  if (std::isinf(amount)) return (amount < 0 ? "-" : "") + symbol + "inf";

  // to_chars, unlike printf, ignores the C library's locale.
  char digits[400];
  auto [end, ec] =
      std::to_chars(digits, digits + sizeof digits, std::fabs(amount), std::chars_format::fixed, 2);
  if (ec != std::errc()) return symbol + "0.00";
  std::string_view plain(digits, size_t(end - digits));
  size_t point = plain.find('.');
  std::string_view whole = plain.substr(0, point);

  // An amount that rounds to zero prints without its sign.
  bool negative = amount < 0 && plain.find_first_not_of("0.") != std::string_view::npos;
  std::string text = negative ? "-" : "";
  text += symbol;
  for (size_t i = 0; i < whole.size(); ++i) {
    if (i > 0 && (whole.size() - i) % 3 == 0) text += ',';
    text += whole[i];
  }
  text += plain.substr(point);
  return text;
}

StringPtr FormatCurrencySymbolic(double amount, ConstStringPtr code, StringPtr dest) {
  Str255 amountText;
  if (code && code[0] > 0) {
    StdToP(FormatAmountText(amount, 1), amountText);
    psprintf(dest, "%#s %#s", code, amountText);
  } else {
    StdToP(FormatAmountText(amount, 129), amountText);
    psprintf(dest, "%#s", amountText);
  }
  return dest;
}
