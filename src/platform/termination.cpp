// The watch over termination requests (see termination.h): a thread of its own wakes on a
// semaphore the signal handler posts, then waits up to a second for the main loop to take the
// request; only while kill-safe work still runs does it end the process.
#include "platform/termination.h"

#include <semaphore.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace platform {

namespace {

sem_t gWake;
std::once_flag gStarted;
std::atomic<int> gPendingSignal{0};
std::atomic<int> gKillSafeDepth{0};

constexpr int kWaitSteps = 20;  // of 50 ms: the second a request may wait for the loop

[[noreturn]] void EndNow(int signal) {
  static const char kSaid[] = "termination requested while a document opened: ended at once, nothing written\n";
  [[maybe_unused]] ssize_t written = write(STDERR_FILENO, kSaid, sizeof kSaid - 1);
  _exit(128 + signal);
}

void Watch() {
  for (;;) {
    while (sem_wait(&gWake) != 0) {
    }
    for (int step = 0; step < kWaitSteps && gPendingSignal.load() != 0; ++step) {
      timespec pause{0, 50'000'000};
      nanosleep(&pause, nullptr);
    }
    const int signal = gPendingSignal.load();
    if (signal == 0 || gKillSafeDepth.load() == 0) continue;
    EndNow(signal);
  }
}

}  // namespace

void StartTerminationWatch() {
  std::call_once(gStarted, [] {
    sem_init(&gWake, 0, 0);
    std::thread(Watch).detach();
  });
}

void TerminationRequestNoted(int signal) {
  gPendingSignal.store(signal);
  sem_post(&gWake);
}

void TerminationRequestTaken() {
  // Taken by a loop that runs inside the work (an open's progress window, its questions), the
  // request would only be acted on once the work is done: the work is ended instead.
  const int signal = gPendingSignal.exchange(0);
  if (signal != 0 && gKillSafeDepth.load() != 0) EndNow(signal);
}

StKillSafeWork::StKillSafeWork() { gKillSafeDepth.fetch_add(1); }
StKillSafeWork::~StKillSafeWork() { gKillSafeDepth.fetch_sub(1); }

}  // namespace platform
