// The addresses handed to the desktop while a test runs, recorded instead of opened; the
// launcher before is put back at the end.
#pragma once

#include <string>
#include <vector>

#include "platform/urlopen.h"

namespace qs_test {

class RecordedLaunches {
 public:
  RecordedLaunches() : saved_(platform::CurrentURLLauncher()) {
    Addresses().clear();
    platform::SetURLLauncher([](const std::string& address, std::string*) {
      Addresses().push_back(address);
      return true;
    });
  }
  ~RecordedLaunches() { platform::SetURLLauncher(saved_); }
  RecordedLaunches(const RecordedLaunches&) = delete;
  RecordedLaunches& operator=(const RecordedLaunches&) = delete;

  static std::vector<std::string>& Addresses() {
    static std::vector<std::string> addresses;
    return addresses;
  }

 private:
  platform::URLLauncher saved_;
};

}  // namespace qs_test
