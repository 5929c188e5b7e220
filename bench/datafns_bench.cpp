// Sorting table text of 100,000 rows (already sorted and shuffled) and reading a JSON
// text of about 10 MB.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "parser/intrinsics/jsonfns.h"
#include "parser/intrinsics/tablefns.h"

namespace {

// Every key from 1000000 to 1099999 has seven digits, so the keys sort alike as text and as
// numbers.
std::string Rows(bool shuffled) {
  std::vector<int> keys(100000);
  for (int i = 0; i < int(keys.size()); ++i) keys[size_t(i)] = 1000000 + i;
  // The fixed seed repeats the same shuffle on each run, which keeps timings comparable.
  if (shuffled) std::shuffle(keys.begin(), keys.end(), std::mt19937(42));
  std::string text;
  for (int key : keys) text += std::to_string(key) + "\tname\t12.50\n";
  return text;
}

void BM_SortTextSorted(benchmark::State& state) {
  std::string text = Rows(false);
  for (auto _ : state) benchmark::DoNotOptimize(sort_text(text, 1, false, false, false, '\n'));
}
BENCHMARK(BM_SortTextSorted)->Unit(benchmark::kMillisecond);

void BM_SortTextRandom(benchmark::State& state) {
  std::string text = Rows(true);
  // The fourth argument is true here but false in the sorted benchmark, so the two times differ by
  // more than row order.
  for (auto _ : state) benchmark::DoNotOptimize(sort_text(text, 1, false, true, false, '\n'));
}
BENCHMARK(BM_SortTextRandom)->Unit(benchmark::kMillisecond);

void BM_ParseJson10MB(benchmark::State& state) {
  std::string json = "[";
  while (json.size() < (size_t(10) << 20)) {
    json += R"({"code": "A1", "qty": 2, "price": 9.95, "memo": "caf\u00e9", "ok": true},)";
  }
  json += "]";
  for (auto _ : state) {
    // A fresh value per pass means its construction and destruction are timed too.
    jsonxx::Value value;
    benchmark::DoNotOptimize(value.parse(json));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(json.size()));
}
BENCHMARK(BM_ParseJson10MB)->Unit(benchmark::kMillisecond);

}  // namespace
