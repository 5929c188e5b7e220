// The exceptions' texts, and the call-stack dump a DieException leaves in the log so that
// the place it was thrown from can be found afterwards. what() never answers null: a
// handler formats it with %s.
#include "foundation/core/exceptions.h"

#include "foundation/core/fail.h"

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
