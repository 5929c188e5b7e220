// Addresses open through GIO in the application the desktop chose for their scheme; no
// shell is involved.
#include <gio/gio.h>

#include "platform/gtk/gtkinternal.h"
#include "platform/urlopen.h"

namespace platform::gtk {

namespace {

bool LaunchWithGio(const std::string& address, std::string* error) {
  GError* failure = nullptr;
  bool launched = g_app_info_launch_default_for_uri(address.c_str(), nullptr, &failure);
  if (!launched && error) *error = failure ? failure->message : "not opened";
  if (failure) g_error_free(failure);
  return launched;
}

}  // namespace

void InstallURLLauncher() { SetURLLauncher(LaunchWithGio); }

}  // namespace platform::gtk
