// Money through the number formatter (format 1: grouping, two decimals, money rounding)
// against the C library's snprintf("%.2f") and strtod on the same amounts, in one run.
// The locale is pinned to en_AU so that runs compare on any machine.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/numformat.h"
#include "foundation/pstring.h"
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

void FormatSnprintf(benchmark::State& state) {
  const auto& amounts = Amounts();
  char text[64];
  size_t i = 0;
  for (auto _ : state) {
    std::snprintf(text, sizeof text, "%.2f", amounts[i++ % amounts.size()]);
    benchmark::DoNotOptimize(text);
  }
  state.SetItemsProcessed(state.iterations());
}

// The texts each reader reads are the ones its own writer wrote.
void ParseMoney(benchmark::State& state) {
  CNumFormatter& formatter = Formatter();
  std::vector<std::string> texts;
  for (double amount : Amounts()) {
    Str255 text;
    formatter.FmtFtoP(1, amount, text);
    texts.push_back(PToStd(text));
  }
  struct PText {
    Str255 bytes;
  };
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
  std::vector<std::string> texts;
  for (double amount : Amounts()) {
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", amount);
    texts.push_back(text);
  }
  size_t i = 0;
  for (auto _ : state) {
    double value = std::strtod(texts[i++ % texts.size()].c_str(), nullptr);
    benchmark::DoNotOptimize(value);
  }
  state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(FormatMoney);
BENCHMARK(FormatSnprintf);
BENCHMARK(ParseMoney);
BENCHMARK(ParseStrtod);
