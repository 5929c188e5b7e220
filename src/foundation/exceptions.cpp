// The exceptions' texts, and the call-stack dump a DieException leaves in the log so that
// the place it was thrown from can be found afterwards. what() never answers null: a
// handler formats it with %s.
#include "foundation/exceptions.h"

#include <execinfo.h>

#include <cstdlib>

#include "foundation/log.h"

namespace {

void DumpBacktrace() {
  void* frames[128];
  int count = backtrace(frames, 128);
  char** symbols = backtrace_symbols(frames, count);
  if (!symbols) return;
  for (int i = 0; i < count; ++i) ConsoleOutput("%s", symbols[i]);
  std::free(symbols);
}

}  // namespace

const char* Exception::what() const noexcept {
  return message_ ? message_ : "";
}

DieException::DieException(const char* message) : message_(message) {
  DumpBacktrace();
}

const char* DieException::what() const noexcept {
  return message_ ? message_ : "";
}

const char* ShutdownException::what() const noexcept {
  return message_ ? message_ : "";
}
