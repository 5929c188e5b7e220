// Handing an address to the user's own application for it (a web page to the browser, a
// mail address to the mail program) through GIO; tests install a launcher of their own,
// null restoring the desktop's. Callers decide which addresses may be opened.
#pragma once

#include <string>

namespace platform {

// True when the address was handed over; false with a reason otherwise.
using URLLauncher = bool (*)(const std::string& address, std::string* error);
void SetURLLauncher(URLLauncher launcher);
URLLauncher CurrentURLLauncher();
bool LaunchURL(const std::string& address, std::string* error);

// The name of the desktop's application for addresses of the scheme ("mailto"); empty
// when none is set.
std::string DefaultApplicationName(const std::string& scheme);

// Shows the file selected in the user's file manager (its ShowItems service on the
// session bus, else its folder opened). Tests replace the revealer; null restores it.
using FileRevealer = bool (*)(const std::string& path, std::string* error);
void SetFileRevealer(FileRevealer revealer);
bool RevealFile(const std::string& path, std::string* error);

}  // namespace platform
