// Work handed to the main thread's loop: any thread may post a task, which runs later on
// the main thread, never on the spot. A window toolkit's backend runs posted tasks from
// its main loop; the headless one keeps them until a test (or a run without windows)
// drains the queue.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

namespace platform {

using MainQueueTask = std::function<void()>;

class MainQueueBackend {
 public:
  virtual ~MainQueueBackend() = default;
  // Any thread. The task runs no sooner than delayTicks (1/60 s) from now.
  virtual void Post(MainQueueTask task, uint32_t delayTicks) = 0;
};

// The backend in use; never null. Setting null restores the headless backend.
MainQueueBackend& CurrentMainQueue();
void SetMainQueueBackend(MainQueueBackend* backend);

void PostToMainQueue(MainQueueTask task);
void PostToMainQueueAfter(uint32_t delayTicks, MainQueueTask task);

// Tasks wait here until RunPending runs them on the calling thread. Delays are measured
// on the monotonic clock (platform/clock.h), so a test clock decides when they fall due.
class HeadlessMainQueue : public MainQueueBackend {
 public:
  static HeadlessMainQueue& Instance();
  void Post(MainQueueTask task, uint32_t delayTicks) override;

  // Runs, in the order posted, every task posted without a delay (those posted meanwhile
  // too) and every delayed task due when the call began, at most `limit` of them; answers
  // how many ran.
  size_t RunPending(size_t limit = SIZE_MAX);
  size_t Waiting();
  void Reset();  // drops every waiting task

 private:
  struct Entry {
    MainQueueTask task;
    uint64_t dueNanoseconds;
    bool delayed;
  };
  std::mutex lock_;
  std::deque<Entry> tasks_;
};

}  // namespace platform
