// Requests from outside the program's own flow (files a second copy hands over, a
// termination signal or the session's end, events of other processes) arrive from the
// main loop, and a question, a modal form or a progress window runs a nested main loop of
// its own: taken there, such a request would open, close or quit under the feet of
// whatever asked. While anything of that kind runs, or a document is being opened, closed
// or saved, the requests wait here and run once it has ended, in the order they came.
#pragma once

#include <cstddef>
#include <functional>

// True while a request from outside must not run now: an alert, a modal form, a progress
// window, a file panel or a document operation is under way, documents named on the
// command line have still to open, or requests that came earlier are still waiting.
bool EntryMustWait();
// Queues the request behind those waiting; it runs from the main loop once nothing is in
// the way.
void QueueEntry(std::function<void()> entry);
// Runs the request now when it need not wait, else queues it; answers whether it ran now.
bool RunOrQueueEntry(const std::function<void()>& entry);
// Runs the waiting requests in order while nothing is in the way (the main loop calls it).
void RunWaitingEntries();
size_t WaitingEntries();
// Drops every waiting request (tests).
void ForgetWaitingEntries();

// A document being opened, closed or saved: requests from outside wait until it ends.
class DocumentOperation {
 public:
  DocumentOperation();
  ~DocumentOperation();
  DocumentOperation(const DocumentOperation&) = delete;
  DocumentOperation& operator=(const DocumentOperation&) = delete;
  static bool Running();
};
