// The main-queue switch and the headless queue.
#include "platform/mainqueue.h"

#include <utility>

#include "platform/clock.h"

namespace platform {

namespace {
// Sends posted tasks to the installed backend, or to a process-wide queue that holds them until
// RunPending drains it. Post stamps a delayed task with its due time, and RunPending compares that
// with a single clock reading. The queue's lock guards the deque but is released while a task
// runs.
MainQueueBackend* mainQueueBackend = nullptr;
constexpr uint64_t kNanosecondsPerTick = 1'000'000'000 / 60;
}  // namespace

MainQueueBackend& CurrentMainQueue() {
  return mainQueueBackend ? *mainQueueBackend : HeadlessMainQueue::Instance();
}
void SetMainQueueBackend(MainQueueBackend* newBackend) {
  mainQueueBackend = newBackend;
}

void PostToMainQueue(MainQueueTask task) {
  CurrentMainQueue().Post(std::move(task), 0);
}
void PostToMainQueueAfter(uint32_t delayTicks, MainQueueTask task) {
  CurrentMainQueue().Post(std::move(task), delayTicks);
}

HeadlessMainQueue& HeadlessMainQueue::Instance() {
  static HeadlessMainQueue instance;
  return instance;
}

void HeadlessMainQueue::Post(MainQueueTask task, uint32_t delayTicks) {
  // The product is 64-bit, so no delayTicks overflows it; 3 ticks add 49,999,998 ns.
  uint64_t due = delayTicks ? MonotonicNanoseconds() + delayTicks * kNanosecondsPerTick : 0;
  std::lock_guard<std::mutex> hold(lock_);
  tasks_.push_back({std::move(task), due, delayTicks != 0});
}

size_t HeadlessMainQueue::RunPending(size_t limit) {
  uint64_t now = MonotonicNanoseconds();
  size_t ran = 0;
  while (ran < limit) {
    MainQueueTask task;
    {
      std::lock_guard<std::mutex> hold(lock_);
      // The search restarts at the front on each pass, because a task run outside the lock may
      // have changed the deque and invalidated iterators.
      auto next = tasks_.begin();
      while (next != tasks_.end() && next->delayed && next->dueNanoseconds > now) ++next;
      if (next == tasks_.end()) break;
      task = std::move(next->task);
      tasks_.erase(next);
    }
    // Outside the lock: a task may post again.
    if (task) task();
    ++ran;
  }
  return ran;
}

size_t HeadlessMainQueue::Waiting() {
  std::lock_guard<std::mutex> hold(lock_);
  return tasks_.size();
}

void HeadlessMainQueue::Reset() {
  std::deque<Entry> dropped;
  {
    std::lock_guard<std::mutex> hold(lock_);
    // Swapping lets the tasks be destroyed after the lock is released, so a captured object's
    // destructor may use the queue without deadlock.
    dropped.swap(tasks_);
  }
}

}  // namespace platform
