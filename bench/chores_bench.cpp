// The application's chore passes: urgent chores queued from producer threads and performed
// by the urgent pass on the main thread, and an idle pass over many idle chores under a
// deep chain of command.
#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>
#include <vector>

#include "framework/core/application.h"
#include "framework/core/chore.h"
#include "platform/mainqueue.h"

namespace {

// Both benchmarks build their own application with MakeApplication and dispose it at the end. In
// the first, producer threads hand over chores while the benchmark's thread drains the main queue,
// and gPerformed tells it when a round is complete. In the second, one Idle call is one iteration.
std::atomic<int64_t> gPerformed{0};

class CountingChore : public CChore {
 public:
  // Relaxed order is enough: the counter is a bare tally and publishes no other data.
  void Perform(int32_t&) override { gPerformed.fetch_add(1, std::memory_order_relaxed); }
};

class IdleChore : public CChore {
 public:
  void Perform(int32_t& sleep) override {
    // The limit only lowers the shared value, so call order doesn't matter: 200 ends at 30 whether
    // this or Dawdler's 120 comes first.
    if (sleep > 30) sleep = 30;
  }
};

class Dawdler : public CBureaucrat {
 public:
  void Dawdle(int32_t& sleep) override {
    if (sleep > 120) sleep = 120;
  }
};

CApplication* MakeApplication() {
  auto* app = new CApplication;
  app->IApplication();
  gApplication = app;
  return app;
}

void BM_UrgentChoresQueuedAndPerformed(benchmark::State& state) {
  const int producers = int(state.range(0));
  constexpr int kEach = 2000;
  CApplication* app = MakeApplication();
  auto& queue = platform::HeadlessMainQueue::Instance();
  for (auto _ : state) {
    gPerformed = 0;
    const int64_t total = int64_t(producers) * kEach;
    std::vector<std::thread> threads;
    for (int p = 0; p < producers; ++p)
      threads.emplace_back([app] {
        for (int i = 0; i < kEach; ++i) app->AssignUrgentChore(new CountingChore);
      });
    while (gPerformed.load(std::memory_order_relaxed) < total) queue.RunPending();
    // The count can reach the total before the last producer returns from AssignUrgentChore, so
    // join first, then drain what was queued late.
    for (std::thread& thread : threads) thread.join();
    queue.RunPending();
  }
  state.SetItemsProcessed(state.iterations() * producers * kEach);
  app->Dispose();
  queue.Reset();
}
// Wall time, because the producers' work falls outside the main thread's CPU time.
BENCHMARK(BM_UrgentChoresQueuedAndPerformed)->Arg(1)->Arg(4)->Arg(8)->UseRealTime();

void BM_IdlePass(benchmark::State& state) {
  CApplication* app = MakeApplication();
  std::vector<Dawdler*> chain;
  CBureaucrat* supervisor = app;
  for (int level = 0; level < 10; ++level) {
    auto* b = new Dawdler;
    b->IBureaucrat(supervisor);
    chain.push_back(b);
    supervisor = b;
  }
  // The gopher is the deepest of the ten, with the application at the top.
  CBureaucrat::SetGopher(supervisor);
  for (int i = 0; i < 100; ++i) app->AssignIdleChore(new IdleChore);
  for (auto _ : state) {
    app->Idle(nullptr);
    benchmark::DoNotOptimize(gSleepTime);
  }
  state.SetItemsProcessed(state.iterations());
  // Deepest first, so no bureaucrat outlives its supervisor.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) (*it)->Dispose();
  app->Dispose();
}
BENCHMARK(BM_IdlePass);

}  // namespace
