// GetBalance over a document of 10,000 ledgers: 1,000 calls, each searching the Ledger
// table for one ledger by its Concat (through the index) and summing its balance; beside
// it the same search on a field without an index, which reads every ledger.
#include <benchmark/benchmark.h>

#include <string>

#include "model/records/record.h"
#include "parser/intrinsics/queryfns.h"
#include "parser/intrinsics/registry.h"
#include "parser/nametable.h"
#include "parser/parser.h"
#include "../tests/support/querydocument.h"

namespace {

constexpr int kLedgers = 10000;
constexpr int kCalls = 1000;

class Books {
 public:
  Books() {
    for (int i = 0; i < kLedgers; ++i) {
      doc.AddLedger(std::to_string(100000 + i), "", TwoLetterCode("AS"), {{101, double(i)}});
    }
    root->INameTable(nullptr);
    InsertIntrinsics(root);
    parser->IParser();
  }
  ~Books() {
    parser->Dispose();
    root->DisposeAll();
  }

  double Evaluate(const std::string& text) {
    tValue result;
    parser->Parse(text.c_str(), &result, root);
    double number = result.kind == VNUMBER ? result.number : -1;
    KillOperand(&result);
    return number;
  }

  qs_test::QueryDocument doc;
  CNameTable* root = new CNameTable;
  CParser* parser = new CParser;
};

Books& TheBooks() {
  static Books books;
  return books;
}

void BM_GetBalanceByConcat(benchmark::State& state) {
  Books& books = TheBooks();
  for (auto _ : state) {
    double total = 0;
    for (int i = 0; i < kCalls; ++i) {
      int code = 100000 + (i * 7919) % kLedgers;
      total += books.Evaluate("GetBalance(\"Concat = \\\"" + std::to_string(code) + "-\\\"\", 203)");
    }
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() * kCalls);
}
BENCHMARK(BM_GetBalanceByConcat)->Unit(benchmark::kMillisecond);

void BM_GetBalanceByUnindexedField(benchmark::State& state) {
  Books& books = TheBooks();
  for (auto _ : state) {
    double total = 0;
    for (int i = 0; i < 10; ++i) {
      int code = 100000 + (i * 7919) % kLedgers;
      total += books.Evaluate("GetBalance(\"AccountCode = \\\"" + std::to_string(code) + "\\\"\", 203)");
    }
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() * 10);
}
BENCHMARK(BM_GetBalanceByUnindexedField)->Unit(benchmark::kMillisecond);

}  // namespace
