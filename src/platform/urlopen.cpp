// The installed address launcher.
#include "platform/urlopen.h"

namespace platform {

namespace {
URLLauncher gLauncher = nullptr;
}

void SetURLLauncher(URLLauncher launcher) { gLauncher = launcher; }

URLLauncher CurrentURLLauncher() { return gLauncher; }

bool LaunchURL(const std::string& address, std::string* error) {
  if (!gLauncher) {
    if (error) *error = "no application to open addresses";
    return false;
  }
  return gLauncher(address, error);
}

}  // namespace platform
