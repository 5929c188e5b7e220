/*
 * Drives the headless main queue by hand: posted tasks wait until a test calls RunPending, which
 * answers how many ran. The fixture installs its own TestClock and resets the one shared queue
 * before and after a test, so delayed tasks come due as the test moves time on. The CurrentEvent
 * test works without the fixture: it stamps events from a local clock and reads the modifier flags
 * through the current event.
 */
#include "platform/mainqueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/events.h"

namespace {

class MainQueue : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetClock(&clock);
    queue().Reset();
  }
  void TearDown() override {
    // The first test leaves a waiting task that refers to its locals, which are gone by now, so it
    // must not run later.
    queue().Reset();
    platform::SetClock(nullptr);
  }
  static platform::HeadlessMainQueue& queue() { return platform::HeadlessMainQueue::Instance(); }
  platform::TestClock clock;
};

TEST_F(MainQueue, TasksRunLaterInOrderAndDelayedOnesWhenDue) {
  std::vector<int> ran;
  platform::PostToMainQueueAfter(2, [&] { ran.push_back(3); });
  platform::PostToMainQueue([&] {
    ran.push_back(1);
    platform::PostToMainQueue([&] { ran.push_back(2); });  // posted meanwhile: runs too
  });
  EXPECT_TRUE(ran.empty());
  EXPECT_EQ(queue().RunPending(), 2u);
  EXPECT_EQ(ran, (std::vector<int>{1, 2}));
  clock.AdvanceNanoseconds(1'000'000'000 / 60);
  EXPECT_EQ(queue().RunPending(), 0u);
  // Each step is 16,666,666 ns after integer division, so two make 33,333,332, a shade under 2/60
  // second, and the task delayed by 2 must still count as due.
  clock.AdvanceNanoseconds(1'000'000'000 / 60);
  EXPECT_EQ(queue().RunPending(), 1u);
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));

  // A task that posts itself again forever is stopped by the limit.
  std::function<void()> again = [&] { platform::PostToMainQueue(again); };
  platform::PostToMainQueue(again);
  EXPECT_EQ(queue().RunPending(50), 50u);
  // The fiftieth run posted once more before the limit stopped it.
  EXPECT_EQ(queue().Waiting(), 1u);
}

TEST_F(MainQueue, AnyThreadMayPost) {
  std::atomic<int> count{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 100; ++i) platform::PostToMainQueue([&] { ++count; });
    });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(queue().RunPending(), 400u);
  EXPECT_EQ(count.load(), 400);
}

TEST(CurrentEvent, OneRecordForEveryReader) {
  platform::TestClock clock;
  clock.SetMonotonicNanoseconds(3'500'000'000);
  platform::SetClock(&clock);
  auto key = platform::MakeKeyEvent(platform::kKeyDown, platform::kTabKeyCode, "\t",
                                    platform::kShiftKeyFlag);
  auto click = platform::MakeMouseEvent(platform::kRightMouseDown, 10, 20, 0, 2);
  platform::SetClock(nullptr);
  EXPECT_DOUBLE_EQ(key->timestamp, 3.5);
  EXPECT_EQ(click->clickCount, 2);

  platform::SetCurrentEvent(key);
  EXPECT_EQ(platform::CurrentEvent(), key);
  EXPECT_EQ(platform::CurrentEventModifierFlags(), platform::kShiftKeyFlag);
  platform::SetCurrentEvent(nullptr);
  EXPECT_EQ(platform::CurrentEventModifierFlags(), 0u);
  EXPECT_EQ(key->keyCode, 48);  // still alive with its holder
}

}  // namespace
