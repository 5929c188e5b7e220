// The kill point of the crash helpers: given as "name:n" on their command line, it ends the
// process with SIGKILL the n-th time the code under test reports reaching `name`; "none"
// never ends it.
#pragma once

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace qs_test {

class KillPoint {
 public:
  // False for a text that is neither "none" nor "name:n".
  bool Parse(const std::string& point) {
    if (point == "none") return true;
    const size_t colon = point.find(':');
    if (colon == std::string::npos) return false;
    where_ = point.substr(0, colon);
    left_ = std::atoi(point.c_str() + colon + 1);
    return true;
  }
  void Reached(const std::string& at) {
    if (!where_.empty() && at == where_ && --left_ == 0) kill(getpid(), SIGKILL);
  }

 private:
  std::string where_;
  int left_ = 0;
};

}  // namespace qs_test
