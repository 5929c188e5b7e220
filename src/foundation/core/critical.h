// A re-entrant lock for the few structures that worker threads share with the main thread:
// the log, the handle allocator's master pointers, the urgent-chore list and the folder
// traversal list. The thread that holds it may enter again; each Enter needs its Leave.
#pragma once

#include <atomic>
#include <mutex>
#include <thread>

#include "platform/mactypes.h"

class CriticalSection {
 public:
  CriticalSection();
  ~CriticalSection();
  CriticalSection(const CriticalSection&) = delete;
  CriticalSection& operator=(const CriticalSection&) = delete;

  OSStatus Enter();  // waits until the lock is free or already held by this thread
  OSStatus Leave();  // kNotHeld, releasing nothing, when this thread does not hold it

  static constexpr OSStatus kNotHeld = -50;

 private:
  std::recursive_mutex mutex_;
  std::atomic<std::thread::id> owner_{};
  int32_t depth_ = 0;
};
