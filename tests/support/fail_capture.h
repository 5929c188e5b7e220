// What Fail throws inside the test programs, so a test can expect a fatal failure.
#pragma once

#include <stdexcept>
#include <string>

namespace qs_test {

struct FailCalled : std::runtime_error {
  FailCalled(const char* message, const char* function, int line)
      : std::runtime_error(message), function(function), line(line) {}
  std::string function;
  int line;
};

}  // namespace qs_test
