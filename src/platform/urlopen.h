// Handing an address to the user's own application for it (a web page to the browser, a
// mail address to the mail program). The window toolkit installs the launcher; with none
// installed nothing opens. Callers decide which addresses may be opened.
#pragma once

#include <string>

namespace platform {

// True when the address was handed over; false with a reason otherwise.
using URLLauncher = bool (*)(const std::string& address, std::string* error);
void SetURLLauncher(URLLauncher launcher);
URLLauncher CurrentURLLauncher();
bool LaunchURL(const std::string& address, std::string* error);

}  // namespace platform
