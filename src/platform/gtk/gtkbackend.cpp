// Bringing the GTK backend up.
#include "platform/gtk/gtkbackend.h"

#include "platform/application.h"
#include "platform/gtk/gtkinternal.h"

namespace platform::gtk {

namespace {
bool gInstalled = false;
}

void (*gWindowMade)(NativeWindow& window, GtkWindow* toplevel, GtkBox* menuBarSlot) = nullptr;

void TakeToolkitArguments(int* argc, char*** argv) {
  // GDK heeds this only if it is set before a display is opened; Install sets it too, so it does
  // not depend on this call.
  gdk_set_allowed_backends("x11");
  gtk_parse_args(argc, argv);
}

bool Install() {
  if (gInstalled) return true;
  // Placing windows and reading global coordinates needs X11.
  gdk_set_allowed_backends("x11");
  // Unlike gtk_init, this reports a missing display instead of ending the process; gInstalled then
  // stays false, so a later call tries again.
  if (!gtk_init_check(nullptr, nullptr)) return false;
  InstallScreens();
  InstallWindowSystem();
  InstallServices();
  gInstalled = true;
  return true;
}

bool IsInstalled() {
  return gInstalled;
}

void Guarded(const std::function<void()>& work) {
  QSApplication::Shared().RunGuarded(work);
}

}  // namespace platform::gtk
