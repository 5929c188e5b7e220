// The menu bar's update before a menu opens, over the authored bar under a ten-deep chain
// of command whose members each enable a few commands, and the deep search for a command's
// item that every enabling and checking does.
#include <benchmark/benchmark.h>

#include <vector>

#include "framework/core/application.h"
#include "framework/core/bartender.h"
#include "platform/mainqueue.h"
#include "platform/menu.h"

namespace {

class Enabler : public CBureaucrat {
 public:
  void UpdateMenus() override {
    for (int32_t command : commands) gBartender->EnableCmd(command);
    CBureaucrat::UpdateMenus();
  }
  std::vector<int32_t> commands;
};

struct Setup {
  Setup() {
    platform::HeadlessMainQueue::Instance().Reset();
    app = new CApplication;
    app->IApplication();
    gApplication = app;
    app->SetUpMenus();
    CBureaucrat* boss = app;
    const int32_t commands[] = {4, 5, 18, 19, 20, 3006, 12503, 12514, 2007, 12600, 1031, 1};
    for (int depth = 0; depth < 10; ++depth) {
      auto* member = new Enabler;
      member->IBureaucrat(boss);
      member->commands = {commands[depth], commands[depth + 1], commands[depth + 2]};
      chain.push_back(member);
      boss = member;
    }
    CBureaucrat::SetGopher(boss);
  }
  ~Setup() {
    CBureaucrat::SetGopher(nullptr);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) (*it)->Dispose();
    app->Dispose();
    gApplication = nullptr;
    platform::HeadlessMainQueue::Instance().Reset();
  }
  CApplication* app;
  std::vector<Enabler*> chain;
};

void BM_UpdateAllMenus(benchmark::State& state) {
  Setup setup;
  for (auto _ : state) {
    gBartender->UpdateAllMenus();
    platform::HeadlessMainQueue::Instance().Reset();  // the deferred invalidations
  }
}
BENCHMARK(BM_UpdateAllMenus);

void BM_DeepTagSearch(benchmark::State& state) {
  Setup setup;
  platform::Menu* bar = platform::MainMenu();
  // The last command of the last menu, and one that has no item.
  const int32_t sought[] = {13600, 99999};
  for (auto _ : state) {
    for (int32_t command : sought) {
      platform::Menu* menu = nullptr;
      int16_t item = 0;
      benchmark::DoNotOptimize(bar->FindTagDeep(command, &menu, &item));
    }
  }
}
BENCHMARK(BM_DeepTagSearch);

}  // namespace
