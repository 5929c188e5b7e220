// Replace and PositionInText on 1 MB of text, called directly with prepared arguments
// so that only the functions are timed: a plain ASCII text (the byte paths) and the same
// text with an accented letter in every line (the code-point path of the search).
#include <benchmark/benchmark.h>

#include <string>

#include "parser/intrinsics/textfns.h"
#include "parser/parser.h"
#include "parser/values.h"

namespace {

constexpr size_t kTextBytes = size_t(1) << 20;

std::string Filler(bool accented) {
  std::string line = accented ? "Invoice 1042 for café supplies, net 30 days;\n"
                              : "Invoice 1042 for cafe supplies, net 30 days;\n";
  std::string text;
  text.reserve(kTextBytes + line.size());
  while (text.size() < kTextBytes) text += line;
  return text;
}

// Calls the function with fresh text arguments each time: Left and the like take their
// argument's handle, and the functions may convert arguments in place.
template <size_t N>
void Call(CParser* parser, tBuiltInFunction function, const std::string (&texts)[N],
          benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    tValue values[N];
    tParamList arguments;
    for (size_t i = 0; i < N; ++i) {
      MakeTextValue(&values[i], texts[i]);
      arguments.params.push_back(&values[i]);
    }
    tValue result;
    state.ResumeTiming();
    function(parser, &arguments, &result);
    benchmark::DoNotOptimize(result);
    state.PauseTiming();
    KillOperand(&result);
    for (tValue& value : values) KillOperand(&value);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kTextBytes));
}

void BM_Replace(benchmark::State& state) {
  CParser parser;
  parser.IParser();
  const std::string texts[] = {Filler(state.range(0) != 0), "supplies", "goods and services"};
  Call(&parser, Fn_Replace, texts, state);
}
BENCHMARK(BM_Replace)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The sought text is at the very end, so the whole text is searched.
void BM_PositionInText(benchmark::State& state) {
  CParser parser;
  parser.IParser();
  const std::string texts[] = {Filler(state.range(0) != 0) + "END OF LEDGER", "end of ledger"};
  Call(&parser, Fn_PositionInText, texts, state);
}
BENCHMARK(BM_PositionInText)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
