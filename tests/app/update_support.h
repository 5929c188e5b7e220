// What the update and news tests share: the addresses the program hands to the browser,
// recorded in place of the desktop's launcher while a recorder lives, and dates as the
// news service writes them.
#pragma once

#include <string>
#include <vector>

#include "foundation/core/dates.h"
#include "platform/urlopen.h"

namespace qs_test {

class AddressRecorder {
 public:
  AddressRecorder() : saved_(platform::CurrentURLLauncher()) {
    Opened().clear();
    platform::SetURLLauncher([](const std::string& address, std::string*) {
      Opened().push_back(address);
      return true;
    });
  }
  ~AddressRecorder() { platform::SetURLLauncher(saved_); }
  AddressRecorder(const AddressRecorder&) = delete;
  AddressRecorder& operator=(const AddressRecorder&) = delete;

  static std::vector<std::string>& Opened() {
    static std::vector<std::string> opened;
    return opened;
  }

 private:
  platform::URLLauncher saved_;
};

// "day/month/year" of the date.
inline std::string DMY(tDate date) {
  return std::to_string(DayOf(date)) + "/" + std::to_string(MonthOf(date)) + "/" +
         std::to_string(YearOf(date));
}

}  // namespace qs_test
