// What the progress window costs the work that reports to it: one ProgressUpdate call
// that the throttle turns away (the common case, many per drawn update), and a loop of
// 10 million small steps with and without a progress window, headless. The window stays
// hidden in the second (it shows only once half a second has passed in real ticks, and
// then draws at most every 5 ticks), so the loop measures the bookkeeping, not drawing.
#include <benchmark/benchmark.h>

#include "framework/core/application.h"
#include "framework/views/desktop.h"
#include "framework/forms/form.h"
#include "framework/forms/progress.h"

namespace {

constexpr int32_t kSteps = 10'000'000;

// A desktop and an application for the window, for the length of one benchmark.
struct Setting {
  Setting() {
    application = new CApplication;
    application->IApplication();
    gApplication = application;
    desktop = new CDesktop;
    desktop->IDesktop(application);
    gDesktop = desktop;
    InstallProgressHooks();
  }
  ~Setting() {
    while (CurrentProgress()) ProgressClose();
    desktop->Dispose();
    gDesktop = nullptr;
    application->Dispose();
    gApplication = nullptr;
  }
  CApplication* application;
  CDesktop* desktop;
};

void BM_ThrottledProgressUpdate(benchmark::State& state) {
  Setting setting;
  if (!ProgressOpen(0, INT32_MAX, false)) return state.SkipWithError("no progress window");
  ProgressUpdate();  // the next calls fall within the throttle's ticks
  for (auto _ : state) ProgressUpdate();
  state.SetItemsProcessed(state.iterations());
  ProgressClose();
}
BENCHMARK(BM_ThrottledProgressUpdate);

// The work: a running sum the compiler cannot drop.
int64_t Work(int32_t i, int64_t sum) { return sum + (i ^ (sum >> 3)); }

void BM_LoopWithoutProgress(benchmark::State& state) {
  for (auto _ : state) {
    int64_t sum = 0;
    for (int32_t i = 0; i < kSteps; ++i) {
      sum = Work(i, sum);
      benchmark::DoNotOptimize(sum);
    }
  }
  state.SetItemsProcessed(state.iterations() * kSteps);
}
BENCHMARK(BM_LoopWithoutProgress)->Unit(benchmark::kMillisecond);

void BM_LoopWithProgress(benchmark::State& state) {
  Setting setting;
  for (auto _ : state) {
    if (!ProgressOpen(0, kSteps, false)) return state.SkipWithError("no progress window");
    int64_t sum = 0;
    for (int32_t i = 0; i < kSteps; ++i) {
      sum = Work(i, sum);
      benchmark::DoNotOptimize(sum);
      ProgressUpdate();
      if (ProgressStopped()) break;
    }
    ProgressClose();
  }
  state.SetItemsProcessed(state.iterations() * kSteps);
}
BENCHMARK(BM_LoopWithProgress)->Unit(benchmark::kMillisecond);

}  // namespace
