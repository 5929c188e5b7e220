// A formula parsed once and evaluated per record, as searches and sorts run it, against
// the same formula compiled as C++ and against parsing the text again for every record.
// The formula has ten terms, arithmetic and a comparison; its variables change between
// evaluations so that nothing can be folded away. The locale is pinned to en_US.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "foundation/text/numformat.h"
#include "foundation/text/pstring.h"
#include "parser/identifiers.h"
#include "parser/nametable.h"
#include "parser/parser.h"
#include "platform/locale.h"

namespace {

constexpr const char* kFormula = "(a + b * c - d / e + f) * g - h > i + j";
constexpr int64_t kEvaluations = 1'000'000;

// The formula's variables in a name table, a..j holding 1..10.
struct Record {
  Record() {
    platform::SetLocaleID("en_US");
    if (gFormat == nullptr) gFormat = new CNumFormatter;
    table = new CNameTable;
    table->INameTable(nullptr);
    for (int i = 0; i < 10; ++i) {
      Str255 name;
      StdToP(std::string(1, char('a' + i)), name);
      CVariable* variable = MakeVariable(name, VNUMBER, double(i + 1));
      table->Insert(variable);
      variables.push_back(variable);
    }
  }
  ~Record() { table->DisposeAll(); }

  // The next record: a and h move.
  void Next(double n) {
    variables[0]->value.number = n;
    variables[7]->value.number = n * 0.5;
  }

  CNameTable* table = nullptr;
  std::vector<CVariable*> variables;
};

void SetRate(benchmark::State& state) {
  state.counters["evaluations/s"] =
      benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void TreeParsedOnce(benchmark::State& state) {
  Record record;
  auto* parser = new CParser;
  tValue tree, result;
  if (!parser->BuildParseTree(kFormula, &tree, record.table)) state.SkipWithError("parse failed");
  parser->OptimiseParseTree(&tree);
  double n = 0;
  for (auto _ : state) {
    record.Next(n++);
    parser->Evaluate(&tree, &result);
    benchmark::DoNotOptimize(result.number);
  }
  SetRate(state);
  KillOperand(&result);
  KillOperand(&tree);
  parser->Dispose();
}
BENCHMARK(TreeParsedOnce)->Iterations(kEvaluations);

void CompiledAsCpp(benchmark::State& state) {
  double v[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  double n = 0;
  for (auto _ : state) {
    v[0] = n;
    v[7] = n * 0.5;
    n += 1;
    benchmark::DoNotOptimize(v);
    double result = (v[0] + v[1] * v[2] - v[3] / v[4] + v[5]) * v[6] - v[7] > v[8] + v[9] ? 1 : 0;
    benchmark::DoNotOptimize(result);
  }
  SetRate(state);
}
BENCHMARK(CompiledAsCpp)->Iterations(kEvaluations);

void ParsedEveryTime(benchmark::State& state) {
  Record record;
  auto* parser = new CParser;
  tValue result;
  double n = 0;
  for (auto _ : state) {
    record.Next(n++);
    parser->Parse(kFormula, &result, record.table);
    benchmark::DoNotOptimize(result.number);
  }
  SetRate(state);
  KillOperand(&result);
  parser->Dispose();
}
BENCHMARK(ParsedEveryTime)->Iterations(kEvaluations / 10);

}  // namespace
