// CriticalSection over a recursive mutex. The owner and depth are kept beside it so that a
// Leave by a thread that does not hold the lock is refused instead of corrupting the mutex.
#include "foundation/core/critical.h"

CriticalSection::CriticalSection() = default;
CriticalSection::~CriticalSection() = default;

OSStatus CriticalSection::Enter() {
  mutex_.lock();
  owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
  ++depth_;
  return noErr;
}

OSStatus CriticalSection::Leave() {
  if (owner_.load(std::memory_order_relaxed) != std::this_thread::get_id()) return kNotHeld;
  if (--depth_ == 0) owner_.store(std::thread::id(), std::memory_order_relaxed);
  mutex_.unlock();
  return noErr;
}
