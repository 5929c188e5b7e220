// Termination requests (SIGTERM, SIGINT, SIGHUP) and work a kill leaves safe. The main loop
// takes a request and the program quits in order. While the main thread is inside work that
// may run long without the loop and that a kill leaves whole (a document's open writes
// nothing the next run cannot clean up), a request the loop has not taken within a second
// ends the process at once, so that a user's or the session's request is never ignored.
#pragma once

namespace platform {

// The window system's backend: starts the watch once; each handled signal calls Noted.
void StartTerminationWatch();
void TerminationRequestNoted(int signal);  // async-signal-safe
// The main loop has the request; taken while kill-safe work runs, it ends the process at once.
void TerminationRequestTaken();

// Marks the main thread's work as safe to end by a kill while it lasts; nests.
class StKillSafeWork {
 public:
  StKillSafeWork();
  ~StKillSafeWork();
  StKillSafeWork(const StKillSafeWork&) = delete;
  StKillSafeWork& operator=(const StKillSafeWork&) = delete;
};

}  // namespace platform
