// The family's bounded form against the C library's snprintf on the same formats and
// arguments; each pair runs side by side as <Mine> and <Libc>.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "foundation/text/printf.h"

namespace {

// Run takes this type as its Engine and calls the static Format directly, so both engines must
// keep the same signature.
struct Mine {
  template <typename... Args>
  static int Format(char* buffer, uint32_t size, const char* format, Args... args) {
    return my_snprintf(buffer, size, format, args...);
  }
};

struct Libc {
  template <typename... Args>
  static int Format(char* buffer, uint32_t size, const char* format, Args... args) {
    return std::snprintf(buffer, size, format, args...);
  }
};

// Engine is named by the caller and Args are deduced; taken by value, string literals arrive as
// plain pointers, as a variadic %s needs.
template <typename Engine, typename... Args>
void Run(benchmark::State& state, const char* format, Args... args) {
  // The longest text, from Mixed, is under 60 characters, so snprintf never truncates here.
  char buffer[256];
  for (auto _ : state) {
    int length = Engine::Format(buffer, sizeof buffer, format, args...);
    // Without these two uses the compiler could drop the formatting, since nothing else reads its
    // results.
    benchmark::DoNotOptimize(length);
    benchmark::DoNotOptimize(buffer);
  }
}

template <typename Engine>
void LiteralsAndInt(benchmark::State& state) {
  Run<Engine>(state, "Posted transaction number %d to the ledger", 123456);
}

template <typename Engine>
void Text(benchmark::State& state) {
  Run<Engine>(state, "Opening %s", "/home/user/Documents/Company Books.qsd");
}

template <typename Engine>
void TwoDecimals(benchmark::State& state) {
  // Rounding is part of the work: snprintf gives 1234.57.
  Run<Engine>(state, "%0.2f", 1234.5678);
}

template <typename Engine>
void Mixed(benchmark::State& state) {
  // snprintf pads 7 to 07 and prints the unsigned last argument as beef.
  Run<Engine>(state, "Invoice %d for %s: %0.2f due in %02d days (%x)", 4711, "Smith & Co", 99.95, 7,
              0xbeefu);
}

BENCHMARK_TEMPLATE(LiteralsAndInt, Mine);
BENCHMARK_TEMPLATE(LiteralsAndInt, Libc);
BENCHMARK_TEMPLATE(Text, Mine);
BENCHMARK_TEMPLATE(Text, Libc);
BENCHMARK_TEMPLATE(TwoDecimals, Mine);
BENCHMARK_TEMPLATE(TwoDecimals, Libc);
BENCHMARK_TEMPLATE(Mixed, Mine);
BENCHMARK_TEMPLATE(Mixed, Libc);

}  // namespace
