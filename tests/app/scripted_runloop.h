// A modal loop for tests that runs what the user does, one step a loop, innermost last.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/application.h"

namespace qs_test {

class ScriptedRunLoop : public platform::RunLoopBackend {
 public:
  void ScheduleTimer(const std::shared_ptr<platform::RepeatingTimer>&) override {}
  void RunModal() override {
    if (steps.empty()) return;
    auto step = steps.front();
    steps.erase(steps.begin());
    step();
  }
  void AbortModal() override {}
  void Terminated() override {}
  std::vector<std::function<void()>> steps;
};

}  // namespace qs_test
