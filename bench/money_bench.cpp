// Money through the number formatter (format 1: grouping, two decimals, money rounding)
// against the C library on the same amounts and the same grouped texts, in one run: the
// peer writes with snprintf("%.2f") and then groups the whole part in threes, and reads by
// dropping the grouping commas and calling strtod. Plain texts (as stored and mostly typed)
// are read by both sides too. The locale is pinned to en_AU so that runs compare on any
// machine.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/text/numformat.h"
#include "foundation/text/pstring.h"
#include "platform/locale.h"

namespace {

const std::vector<double>& Amounts() {
  static const std::vector<double> amounts = {0.0,  12.5, -1234.5,     99.99,  1.005,     250000.75,
                                              -0.3, 7.1,  1234567.891, -42.42, 1000000.0, 0.01};
  return amounts;
}

CNumFormatter& Formatter() {
  static CNumFormatter* formatter = [] {
    platform::SetLocaleID("en_AU");
    return new CNumFormatter;
  }();
  return *formatter;
}

void FormatMoney(benchmark::State& state) {
  CNumFormatter& formatter = Formatter();
  const auto& amounts = Amounts();
  Str255 text;
  size_t i = 0;
  for (auto _ : state) {
    formatter.FmtFtoP(1, amounts[i++ % amounts.size()], text);
    benchmark::DoNotOptimize(text);
  }
  state.SetItemsProcessed(state.iterations());
}

// "%.2f" with the whole part grouped in threes by commas.
void GroupedPrintf(double amount, char* out, size_t size) {
  char plain[64];
  int length = std::snprintf(plain, sizeof plain, "%.2f", amount);
  const char* digits = plain[0] == '-' ? plain + 1 : plain;
  int whole = int(std::strchr(digits, '.') - digits);
  size_t at = 0;
  if (digits != plain) out[at++] = '-';
  for (int i = 0; i < whole; ++i) {
    if (i > 0 && (whole - i) % 3 == 0) out[at++] = ',';
    out[at++] = digits[i];
  }
  std::memcpy(out + at, digits + whole, size_t(length - (digits - plain) - whole) + 1);
  (void)size;
}

void FormatSnprintf(benchmark::State& state) {
  const auto& amounts = Amounts();
  char text[96];
  size_t i = 0;
  for (auto _ : state) {
    GroupedPrintf(amounts[i++ % amounts.size()], text, sizeof text);
    benchmark::DoNotOptimize(text);
  }
  state.SetItemsProcessed(state.iterations());
}

// strtod of a grouped text: the commas dropped first.
double GroupedStrtod(const char* text) {
  char plain[96];
  size_t at = 0;
  for (; *text != 0 && at + 1 < sizeof plain; ++text)
    if (*text != ',') plain[at++] = *text;
  plain[at] = 0;
  return std::strtod(plain, nullptr);
}

// Both sides read the same texts: the formatter's own grouped money texts, or plain ones.
std::vector<std::string> Texts(bool grouped) {
  std::vector<std::string> texts;
  for (double amount : Amounts()) {
    char text[96];
    if (grouped) {
      Str255 formatted;
      Formatter().FmtFtoP(1, amount, formatted);
      texts.push_back(PToStd(formatted));
    } else {
      std::snprintf(text, sizeof text, "%.2f", amount);
      texts.push_back(text);
    }
  }
  return texts;
}

void ParseMoney(benchmark::State& state) {
  CNumFormatter& formatter = Formatter();
  struct PText {
    Str255 bytes;
  };
  std::vector<std::string> texts = Texts(state.range(0) != 0);
  std::vector<PText> ptexts(texts.size());
  for (size_t k = 0; k < texts.size(); ++k) StdToP(texts[k], ptexts[k].bytes);
  size_t i = 0;
  for (auto _ : state) {
    double value = formatter.FmtPtoF(1, ptexts[i++ % ptexts.size()].bytes);
    benchmark::DoNotOptimize(value);
  }
  state.SetItemsProcessed(state.iterations());
}

void ParseStrtod(benchmark::State& state) {
  Formatter();
  std::vector<std::string> texts = Texts(state.range(0) != 0);
  size_t i = 0;
  for (auto _ : state) {
    double value = GroupedStrtod(texts[i++ % texts.size()].c_str());
    benchmark::DoNotOptimize(value);
  }
  state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(FormatMoney);
BENCHMARK(FormatSnprintf);
BENCHMARK(ParseMoney)->ArgName("grouped")->Arg(1)->Arg(0);
BENCHMARK(ParseStrtod)->ArgName("grouped")->Arg(1)->Arg(0);
