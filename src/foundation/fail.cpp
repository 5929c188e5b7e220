// Fail ends the process after saying why. The alert, backtrace and log upload are added
// by the layers that own them; here the message is logged and the process aborted.
#include "foundation/fail.h"

#include <atomic>
#include <cstdlib>

namespace {
std::atomic<FailHandler> failHandler{nullptr};
}

FailHandler SetFailHandler(FailHandler handler) { return failHandler.exchange(handler); }

void Fail(const char* message, const char* function, int line) {
  if (FailHandler handler = failHandler.load()) handler(message, function, line);
  ConsoleOutput("Unrecoverable Error: %s (%s, %d)", message, function, line);
  std::abort();
}
