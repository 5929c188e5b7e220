// The queue of requests from outside that wait for a question, a modal form or a document
// operation to end.
#include "framework/core/entryqueue.h"

#include <deque>
#include <utility>

#include "foundation/core/alerts.h"
#include "foundation/core/panels.h"
#include "framework/core/appdelegate.h"
#include "platform/mainqueue.h"

namespace {

std::deque<std::function<void()>> gWaiting;
bool gRunningWaiting = false;  // a waiting request is running now
bool gCheckPosted = false;
int gDocumentOperations = 0;

// How often the main loop looks again while requests wait (ticks).
constexpr uint32_t kLookAgainTicks = 6;

// The documents named on the command line open first.
bool SomethingInTheWay() {
  return gAlertIsUp > 0 || gModal || gProgress != nullptr || gInSavePanel ||
         gDocumentOperations > 0 || !file_args.empty();
}

// Nothing tells this queue when a question ends: the main loop looks again shortly, as
// long as requests wait.
void LookAgainLater() {
  if (gCheckPosted) return;
  gCheckPosted = true;
  platform::PostToMainQueueAfter(kLookAgainTicks, [] {
    gCheckPosted = false;
    RunWaitingEntries();
  });
}

}  // namespace

bool EntryMustWait() {
  // While a waiting request runs, those behind it are not in its way.
  return SomethingInTheWay() || (!gRunningWaiting && !gWaiting.empty());
}

void QueueEntry(std::function<void()> entry) {
  gWaiting.push_back(std::move(entry));
  LookAgainLater();
}

bool RunOrQueueEntry(const std::function<void()>& entry) {
  if (EntryMustWait()) {
    QueueEntry(entry);
    return false;
  }
  entry();
  return true;
}

void RunWaitingEntries() {
  if (!gRunningWaiting) {
    struct Running {
      Running() { gRunningWaiting = true; }
      // A request that threw leaves those behind it waiting, not forgotten.
      ~Running() {
        gRunningWaiting = false;
        if (!gWaiting.empty()) LookAgainLater();
      }
    } running;
    while (!gWaiting.empty() && !SomethingInTheWay()) {
      std::function<void()> entry = std::move(gWaiting.front());
      gWaiting.pop_front();
      if (entry) entry();
    }
    return;
  }
  // Called from inside a waiting request's own loop: the rest waits for it to end.
  if (!gWaiting.empty()) LookAgainLater();
}

size_t WaitingEntries() {
  return gWaiting.size();
}

void ForgetWaitingEntries() {
  gWaiting.clear();
  gCheckPosted = false;
  gDocumentOperations = 0;
}

DocumentOperation::DocumentOperation() {
  ++gDocumentOperations;
}

DocumentOperation::~DocumentOperation() {
  --gDocumentOperations;
}

bool DocumentOperation::Running() {
  return gDocumentOperations > 0;
}
