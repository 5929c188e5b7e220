// The main queue on the GLib loop: posts from any thread run on the main loop, in order,
// never on the spot.
#include <atomic>
#include <thread>
#include <vector>

#include "gui/platform/app_support.h"
#include "platform/clock.h"
#include "platform/mainqueue.h"

namespace {

using GLibMainQueue = qs_gui::GtkTest;

TEST_F(GLibMainQueue, TasksFromAnotherThreadRunOnTheMainLoopInOrder) {
  const std::thread::id main = std::this_thread::get_id();
  std::vector<int> ran;
  bool allOnMain = true;
  std::thread poster([&] {
    for (int i = 0; i < 200; ++i)
      platform::PostToMainQueue([&, i] {
        ran.push_back(i);
        allOnMain = allOnMain && std::this_thread::get_id() == main;
      });
  });
  poster.join();
  EXPECT_TRUE(qs_gui::SpinUntil([&] { return ran.size() == 200; }));
  std::vector<int> expected;
  for (int i = 0; i < 200; ++i) expected.push_back(i);
  EXPECT_EQ(ran, expected);
  EXPECT_TRUE(allOnMain);
}

TEST_F(GLibMainQueue, APostFromTheMainThreadWaitsForTheLoopAndADelayForItsTime) {
  std::vector<std::string> ran;
  uint64_t posted = platform::MonotonicNanoseconds(), delayedAt = 0;
  platform::PostToMainQueueAfter(6, [&] {
    ran.push_back("delayed");
    delayedAt = platform::MonotonicNanoseconds();
  });
  platform::PostToMainQueue([&] {
    ran.push_back("first");
    // Posted while a task runs: after it, not inside it.
    platform::PostToMainQueue([&] { ran.push_back("posted by first"); });
    ran.push_back("first done");
  });
  EXPECT_TRUE(ran.empty());
  EXPECT_TRUE(qs_gui::SpinUntil([&] { return ran.size() == 4; }));
  EXPECT_EQ(ran, (std::vector<std::string>{"first", "first done", "posted by first", "delayed"}));
  EXPECT_GE(delayedAt - posted, 100'000'000u);  // six ticks
}

}  // namespace
