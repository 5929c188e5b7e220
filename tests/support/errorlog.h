// The errors a test's code logs while an ErrorLog lives (the text after "[ERROR] "),
// gathered from the log's error hook; the hook it replaced comes back when it goes.
#pragma once

#include <string>
#include <vector>

#include "foundation/core/log.h"

namespace qs_test {

class ErrorLog {
 public:
  ErrorLog() {
    Lines().clear();
    saved_ = gErrorHook;
    gErrorHook = [](const char* message) { Lines().push_back(message); };
  }
  ~ErrorLog() { gErrorHook = saved_; }
  ErrorLog(const ErrorLog&) = delete;
  ErrorLog& operator=(const ErrorLog&) = delete;
  static std::vector<std::string>& Lines() {
    static std::vector<std::string> lines;
    return lines;
  }
  bool Has(const std::string& text) const {
    for (const auto& line : Lines())
      if (line.find(text) != std::string::npos) return true;
    return false;
  }

 private:
  ErrorHook saved_;
};

}  // namespace qs_test
